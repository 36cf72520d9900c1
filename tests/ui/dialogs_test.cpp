// The About and Information dialogs: captions in the current language at each
// showing, the links' colours and pages, non-blocking Information.
#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QtTest>

#include "localisation/phrase_table.h"
#include "localisation/phrases.h"
#include "tests/ui/support/main_window_access.h"
#include "ui/about_dialog.h"
#include "ui/desktop_services.h"
#include "ui/failed_deletions_dialog.h"

using namespace parvello;
using localisation::Translator;
using parvello::testing::Find;

namespace {

// Qt calls a URL handler as a slot looked up by name with one QUrl argument, so the recorder has
// to be a QObject. The addresses are kept in the order of the clicks.
class UrlRecorder : public QObject {
  Q_OBJECT
 public:
  QStringList opened;
 public slots:
  void open(const QUrl& url) { opened.append(url.toString()); }
};

// Puts `text` into the language layer for phrase `number`, as a language file would.
void Translate(int number, const char* text) {
  // The layer is chosen by the index: phrase 150 goes to PhraseCount() + 150, and the default at
  // 150 keeps its text.
  Translator().SetPhrase(Translator().PhraseCount() + number, text);
}

// What the main window does on a switch of language: its dialogs, children
// of it, are told with it.
void ChangeLanguage(QWidget& window) {
  // sendEvent delivers at once and QWidget hands this event on to its children, so the dialogs
  // have been told when the call returns. It takes no ownership, which is why the event may live
  // on the stack.
  QEvent change(QEvent::LanguageChange);
  QCoreApplication::sendEvent(&window, &change);
}

// Reads the palette instead of pixels, so fonts and antialiasing have no say in the colour checks.
QColor TextColour(QLabel* label) { return label->palette().color(QPalette::WindowText); }

}  // namespace

class DialogsTest : public QObject {
  Q_OBJECT

 private:
  UrlRecorder recorder_;

 private slots:
  void initTestCase() {
    localisation::LoadDefaultPhrases();
    // Without the handler a click on a link would start the desktop's browser. It stays registered
    // until cleanupTestCase, before recorder_ is destroyed.
    QDesktopServices::setUrlHandler("https", &recorder_, "open");
  }
  void cleanupTestCase() { QDesktopServices::unsetUrlHandler("https"); }
  // QtTest runs this before each test function. The recorder and the Translator are shared by
  // them, so both are emptied here and the order of the tests does not matter.
  void init() {
    recorder_.opened.clear();
    Translator().RestoreDefaultPhrases();
  }

  void aboutCaptionsFollowTheLanguage() {
    QWidget main;
    // The dialog must be a child of `main`, or ChangeLanguage(main) would not reach it. Being
    // declared later it is also destroyed first, so the parent does not delete it a second time.
    ui::AboutDialog about(&main);
    // open() shows the dialog modally but returns at once, whereas exec() would hold the test
    // here.
    about.open();
    QCOMPARE(Find<QLabel>(about, "support_link")->text(),
             QStringLiteral("FeedBack and Technical Support"));
    QCOMPARE(Find<QLabel>(about, "contact_link")->text(), QStringLiteral("Contact us..."));
    QCOMPARE(Find<QPushButton>(about, "ok_button")->text(), QStringLiteral("&OK"));
    Find<QPushButton>(about, "ok_button")->click();
    QVERIFY(!about.isVisible());
    QCOMPARE(about.result(), int(QDialog::Accepted));

    Translate(150, "Assistenza tecnica");
    Translate(151, "Contattaci...");
    Translate(152, "&Va bene");
    // A neighbouring caption is changed as well; the title check further down shows that the
    // dialog does not take it up.
    Translate(86, "Informazioni");  // the main window's, not the dialog's
    QCOMPARE(Find<QLabel>(about, "contact_link")->text(),
             QStringLiteral("Contact us..."));  // not before the change is told
    ChangeLanguage(main);
    about.open();
    QCOMPARE(Find<QLabel>(about, "support_link")->text(), QStringLiteral("Assistenza tecnica"));
    QCOMPARE(Find<QLabel>(about, "contact_link")->text(), QStringLiteral("Contattaci..."));
    QCOMPARE(Find<QPushButton>(about, "ok_button")->text(), QStringLiteral("&Va bene"));
    QCOMPARE(about.windowTitle(), QStringLiteral("About Parvello"));
    QCOMPARE(Find<QLabel>(about, "product_label")->text(), QStringLiteral("Parvello"));
    QCOMPARE(Find<QLabel>(about, "version_label")->text(), QStringLiteral("Version 2.0"));
    QCOMPARE(Find<QLabel>(about, "site_link")->text(),
             QString::fromLatin1(localisation::kSiteName));
    QCOMPARE(Find<QLabel>(about, "site_link")->toolTip(), QString::fromLatin1(ui::kSiteAddress));
    QVERIFY(about.width() >= 289 && about.height() >= 177);
    // The label must have room for the translated caption, not just for the one it was built with.
    QVERIFY(Find<QLabel>(about, "support_link")->sizeHint().width() <=
            Find<QLabel>(about, "support_link")->width());
    Find<QPushButton>(about, "ok_button")->click();
  }

  void aboutIsModalWithOnlyATitleBar() {
    ui::AboutDialog about(nullptr);
    QVERIFY(about.isModal());
    QVERIFY(!(about.windowFlags() & Qt::WindowCloseButtonHint));
    QVERIFY(!(about.windowFlags() & Qt::WindowSystemMenuHint));
    QCOMPARE(about.findChildren<QPushButton*>().size(), 1);
  }

  void linksOpenTheirPagesAndTheDialogStays() {
    ui::AboutDialog about(nullptr);
    about.open();
    // The clicks go site, support, contact, which is why the expected pages below come as 21, 20,
    // 24.
    for (QLabel* link : {Find<QLabel>(about, "site_link"), Find<QLabel>(about, "support_link"),
                         Find<QLabel>(about, "contact_link")})
      QTest::mouseClick(link, Qt::LeftButton);
    QCOMPARE(recorder_.opened,
             (QStringList{ui::WebPageAddress(21), ui::WebPageAddress(20), ui::WebPageAddress(24)}));
    QVERIFY(about.isVisible());
    // Only the left button follows a link: the count stays at 3 after this click.
    QTest::mouseClick(Find<QLabel>(about, "contact_link"), Qt::RightButton);
    QCOMPARE(recorder_.opened.size(), 3);
    Find<QPushButton>(about, "ok_button")->click();
  }

  void linksTurnAquaUnderThePointer() {
    ui::AboutDialog about(nullptr);
    about.open();
    const QColor blue(0, 0, 255), aqua(0, 255, 255);
    for (QLabel* link : {Find<QLabel>(about, "site_link"), Find<QLabel>(about, "support_link"),
                         Find<QLabel>(about, "contact_link")}) {
      QCOMPARE(TextColour(link), blue);
      QVERIFY(link->font().underline() && link->font().bold());
      QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);
      // The enter and leave events are sent straight to the label, so the result does not depend
      // on where the real pointer is or on the window system moving it.
      QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), link->mapToGlobal(QPointF(2, 2)));
      QApplication::sendEvent(link, &enter);
      QCOMPARE(TextColour(link), aqua);
      QEvent leave(QEvent::Leave);
      QApplication::sendEvent(link, &leave);
      QCOMPARE(TextColour(link), blue);
    }
    // The product name is no link and has a colour of its own.
    QCOMPARE(TextColour(Find<QLabel>(about, "product_label")), QColor(128, 0, 0));
    Find<QPushButton>(about, "ok_button")->click();
  }

  void informationShowsLinesWithoutBlockingAndInTheLanguage() {
    QWidget main;
    main.show();
    ui::FailedDeletionsDialog information(&main);
    // The second path holds the byte 0xFF, which is not valid UTF-8. The line must still appear as
    // a block of its own; only its tail is compared, as the byte has no fixed text form.
    information.SetLines(
        {"/a/one.txt  Permission denied", "/b/two\xff.txt  changed since the search"});
    information.ShowWithoutBlocking();
    QVERIFY(information.isVisible());
    QVERIFY(!information.isModal());
    // Checks the application as a whole: no other window is blocked while the list is open.
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(information.windowTitle(), QStringLiteral("Information"));
    QCOMPARE(Find<QLabel>(information, "heading")->text(),
             QStringLiteral("These files can't be deleted due to some errors"));
    QCOMPARE(Find<QPushButton>(information, "ok_button")->text(), QStringLiteral("&Ok"));
    QCOMPARE(Find<QPlainTextEdit>(information, "failures")->document()->blockCount(), 2);
    QCOMPARE(Find<QPlainTextEdit>(information, "failures")->document()->findBlockByNumber(0).text(),
             QStringLiteral("/a/one.txt  Permission denied"));
    QVERIFY(Find<QPlainTextEdit>(information, "failures")
                ->document()
                ->findBlockByNumber(1)
                .text()
                .endsWith("  changed since the search"));
    Find<QPushButton>(information, "ok_button")->click();
    QVERIFY(!information.isVisible());

    Translate(100, "Informazione");
    Translate(101, "Questi file non possono essere eliminati");
    Translate(102, "&Bene");
    ChangeLanguage(main);
    // The same dialog object is shown again after OK hid it, now with the captions it took from
    // the event.
    information.ShowWithoutBlocking();
    QCOMPARE(information.windowTitle(), QStringLiteral("Informazione"));
    QCOMPARE(Find<QLabel>(information, "heading")->text(),
             QStringLiteral("Questi file non possono essere eliminati"));
    QCOMPARE(Find<QPushButton>(information, "ok_button")->text(), QStringLiteral("&Bene"));
  }

  void informationAlreadyOpenGetsNewLinesAndComesToTheFront() {
    QWidget main;
    main.show();
    ui::FailedDeletionsDialog information(&main);
    information.SetLines({"first"});
    information.ShowWithoutBlocking();
    // The dialog has to be active first, so that `other` really takes the front from it and the
    // later wait proves that it came back.
    QVERIFY(QTest::qWaitForWindowActive(&information));
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    information.SetLines({"second", "third"});
    // The dialog is still visible here, so this call must raise and activate it rather than merely
    // show it. The lines set before it replace "first" and are not added to it.
    information.ShowWithoutBlocking();
    QVERIFY(QTest::qWaitForWindowActive(&information));
    QCOMPARE(Find<QPlainTextEdit>(information, "failures")->toPlainText(),
             QStringLiteral("second\nthird"));
  }
};

// Supplies main() with a QApplication and runs the private slots. The .moc include after it is
// needed because classes with Q_OBJECT are defined in this .cpp.
QTEST_MAIN(DialogsTest)
#include "dialogs_test.moc"
