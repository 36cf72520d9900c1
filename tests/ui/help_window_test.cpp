// The help window: the page of the language, links inside the help and to the
// desktop, a page that cannot be read, and readable text under a dark and a
// light palette.
#include "ui/help_window.h"

#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <QTextBrowser>
#include <QtTest>
#include <filesystem>
#include <string>

#include "localisation/language_choice.h"
#include "localisation/phrase_table.h"
#include "localisation/phrases.h"
#include "tests/support/temp_tree.h"
#include "tests/ui/support/main_window_access.h"
#include "tests/ui/support/rendered_contrast.h"

using namespace parvello;

namespace {

std::string HelpFolder() {
  // The folder is found from the source path, so the source tree must be there when the test runs:
  // /src/tests/ui/../../resources/help/ becomes /src/resources/help/. The trailing slash survives,
  // and callers append a page name directly.
  return (std::filesystem::path(__FILE__).parent_path() / "../../resources/help/")
      .lexically_normal()
      .string();
}

// The first page of `pages` that the window can show, as the F1 key would.
std::string ShowFirst(ui::HelpWindow& window, const std::vector<std::string>& pages) {
  // ShowPage returns an empty string on success and the reason otherwise. Pages that fail are
  // passed over, and an empty result means that none could be shown.
  for (const std::string& page : pages)
    if (window.ShowPage(page).empty()) return page;
  return {};
}

QTextBrowser* Browser(ui::HelpWindow& window) {
  return testing::Find<QTextBrowser>(window, "tbHelp");
}

QPalette Palette(QColor base, QColor text) {
  // Base and Window share one colour, as do Text and WindowText, so it makes no difference which
  // pair a widget paints with.
  QPalette palette;
  for (const auto role : {QPalette::Base, QPalette::Window}) palette.setColor(role, base);
  for (const auto role : {QPalette::Text, QPalette::WindowText}) palette.setColor(role, text);
  return palette;
}

}  // namespace

class HelpWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void theBundledPagesFollowTheLanguage_data() {
    QTest::addColumn<QString>("language_file");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("heading");
    QTest::newRow("English") << ""
                             << "Parvello.html"
                             << "Where Parvello keeps its files";
    QTest::newRow("Italian") << "/usr/share/parvello/Italian.lng"
                             << "Parvello.Italian.html"
                             << "Dove Parvello tiene i suoi file";
    // No German page is bundled, so the English one must be what ShowFirst ends up with.
    QTest::newRow("a language without a page") << "/usr/share/parvello/German.lng"
                                               << "Parvello.html"
                                               << "Where Parvello keeps its files";
  }
  void theBundledPagesFollowTheLanguage() {
    QFETCH(QString, language_file);
    QFETCH(QString, page);
    QFETCH(QString, heading);
    // This function receives the links meant for the desktop; with it nothing is opened outside
    // the test.
    ui::HelpWindow window(nullptr, [](const QUrl&) { return true; });
    const std::string shown =
        ShowFirst(window, localisation::HelpPages(language_file.toStdString(), {HelpFolder()}));
    QCOMPARE(QString::fromStdString(shown), QString::fromStdString(HelpFolder()) + page);
    QVERIFY(Browser(window)->toPlainText().contains(heading));
  }

  void linksStayInsideTheHelpOrGoToTheDesktop() {
    testing::TempTree tree;
    QString filler;
    // 200 paragraphs make the page far taller than the 300 pixel window. Without them the scroll
    // bar would have no range and a jump to an anchor could not be seen.
    for (int i = 0; i < 200; ++i) filler += QStringLiteral("<p>Line %1</p>").arg(i);
    tree.Write("Parvello.html", ("<p><a href=\"#end\">to the end</a></p>" + filler +
                                 "<p><a name=\"end\">The end</a></p>")
                                    .toStdString());
    tree.Write("Other.html", "<p>Another page</p>" + filler.toStdString() + "<p id=\"x\">X</p>");
    // Declared before the window because the window's function refers to it and must not outlive
    // it.
    QList<QUrl> opened;
    ui::HelpWindow window(nullptr, [&opened](const QUrl& url) {
      opened.append(url);
      return true;
    });
    window.resize(400, 300);
    window.show();
    // The page needs a laid-out window of its final size before scroll positions mean anything.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.ShowPage(tree.Path("Parvello.html")), std::string());
    QScrollBar* scroll = Browser(window)->verticalScrollBar();
    QCOMPARE(scroll->value(), 0);

    // The signal is emitted directly, which runs the window's link handling without having to find
    // the link's place on the screen.
    emit Browser(window)->anchorClicked(QUrl(QStringLiteral("#end")));
    QVERIFY(scroll->value() > 0);

    // A web link goes to the desktop function and leaves the help page where it was.
    emit Browser(window)->anchorClicked(QUrl(QStringLiteral("https://parvello.org/support")));
    QCOMPARE(opened, QList<QUrl>{QUrl(QStringLiteral("https://parvello.org/support"))});
    QVERIFY(Browser(window)->toPlainText().contains(QStringLiteral("The end")));

    // The file part is resolved against the page shown, and the fragment then scrolls to the
    // element with that id. The desktop function is not called, so the count stays at 1.
    emit Browser(window)->anchorClicked(QUrl(QStringLiteral("Other.html#x")));
    QVERIFY(Browser(window)->toPlainText().startsWith(QStringLiteral("Another page")));
    QVERIFY(scroll->value() > 0);
    QCOMPARE(opened.size(), 1);

    // A page outside the help's folder is no page of the help.
    emit Browser(window)->anchorClicked(QUrl(QStringLiteral("../elsewhere.html")));
    QCOMPARE(opened.size(), 2);
    QVERIFY(opened.last().isLocalFile());
  }

  void aPageThatCannotBeReadSaysWhy() {
    localisation::LoadDefaultPhrases();
    testing::TempTree tree;
    tree.Write("Parvello.html", "<p>Index <a href=\"Gone.html\">gone</a></p>");
    ui::HelpWindow window(nullptr, [](const QUrl&) { return true; });
    QCOMPARE(window.ShowPage(tree.Path("Parvello.html")), std::string());
    // A failed ShowPage gives its reason, with the path in it, to the caller and leaves the page
    // shown before in place.
    const std::string reason = window.ShowPage(tree.Path("Missing.html"));
    QVERIFY(reason.find(tree.Path("Missing.html")) != std::string::npos);
    QVERIFY(Browser(window)->toPlainText().startsWith(QStringLiteral("Index")));
    QVERIFY2(!window.ShowPage(tree.Root()).empty(), "a folder is no page");

    // A clicked link has no caller to take the reason, so here the message replaces the page in
    // the browser.
    emit Browser(window)->anchorClicked(QUrl(QStringLiteral("Gone.html")));
    const QString shown = Browser(window)->toPlainText();
    QVERIFY2(shown.startsWith(QStringLiteral("The help could not be shown: \"")),
             qPrintable(shown));
    QVERIFY(shown.contains(QStringLiteral("Gone.html")));
  }

  void theCaptionFollowsTheLanguage() {
    localisation::LoadDefaultPhrases();
    ui::HelpWindow window(nullptr);
    QCOMPARE(window.windowTitle(), QStringLiteral("Parvello help"));
    localisation::Translator().SetPhrase(
        localisation::Translator().PhraseCount() + localisation::phHelpCaption,
        "Guida di Parvello");
    QEvent change(QEvent::LanguageChange);  // as the main window hands it on
    QCoreApplication::sendEvent(&window, &change);
    QCOMPARE(window.windowTitle(), QStringLiteral("Guida di Parvello"));
    // The Translator is shared by the whole program, so the Italian caption is taken back for the
    // tests that follow.
    localisation::Translator().RestoreDefaultPhrases();
  }

  void theTextIsReadableUnderADarkAndALightPalette_data() {
    QTest::addColumn<QPalette>("palette");
    QTest::addColumn<QString>("page");
    // Two pages under two palettes give four rows, each named after its palette and page.
    for (const char* page : {"Parvello.html", "Parvello.Italian.html"}) {
      QTest::newRow(qPrintable(QStringLiteral("dark, %1").arg(page)))
          << Palette(QColor(0x1e, 0x1e, 0x1e), QColor(0xe0, 0xe0, 0xe0)) << page;
      QTest::newRow(qPrintable(QStringLiteral("light, %1").arg(page)))
          << Palette(Qt::white, Qt::black) << page;
    }
  }
  void theTextIsReadableUnderADarkAndALightPalette() {
    QFETCH(QPalette, palette);
    QFETCH(QString, page);
    ui::HelpWindow window(nullptr, [](const QUrl&) { return true; });
    // Set before the page is loaded, so the page is shown with the palette under test from the
    // start.
    window.setPalette(palette);
    window.resize(640, 480);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.ShowPage(HelpFolder() + page.toStdString()), std::string());
    // Grabbing the viewport leaves out the frame and the scroll bars, whose colours would disturb
    // the measurement.
    const QImage image = Browser(window)->viewport()->grab().toImage();
    // The pixel near the corner lies in the page's margin, so it shows the background: it must be
    // the palette's Base, not a colour of the page's own.
    QCOMPARE(image.pixelColor(1, 1), palette.color(QPalette::Base));
    // The heading and the first paragraph: text in the page's own colour,
    // no coloured samples.
    const QRect top(0, 0, image.width() - 1, qMin(image.height() - 1, 120));
    // The top left pixel serves as the background against which the text in the strip is measured.
    const double contrast = testing::BestContrast(image, top, image.pixelColor(top.topLeft()));
    // The measured value goes into the failure message, since the bare condition would not tell
    // how far off it was.
    QVERIFY2(contrast >= 4.5, qPrintable(QString::number(contrast)));
  }
};

QTEST_MAIN(HelpWindowTest)
#include "help_window_test.moc"
