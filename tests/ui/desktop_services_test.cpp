// The desktop's shell helpers: web pages, file URLs, the folder picker, the
// Properties (file manager over D-Bus, or our own dialog) and the context menu.
// Cases that need a session bus run where one is (dbus-run-session); the
// no-bus cases where none is.
#include "ui/desktop_services.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <QtTest>
#include <functional>

#include "localisation/phrases.h"
#include "platform/error_text.h"
#include "tests/support/temp_tree.h"

using namespace parvello;

namespace {

// Receives what QDesktopServices::openUrl would hand to the desktop.
class UrlRecorder : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> opened;
 public slots:
  // setUrlHandler finds this by the name "open" given in initTestCase, so it must stay a slot of
  // that name taking one QUrl.
  void open(const QUrl& url) { opened.append(url); }
};

// A file manager on its own bus connection; `hang` makes it never answer.
class FakeFileManager : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
 public:
  // Set before the first call arrives; Record reads it on each call.
  bool hang = false;
  QStringList calls;  // "Method uri"
 public slots:
  // The names and parameters of these two slots are what callers on the bus see, so they have to
  // match the FileManager1 interface. The second argument is not recorded.
  void ShowItemProperties(const QStringList& uris, const QString&) {
    Record("ShowItemProperties", uris);
  }
  void ShowItems(const QStringList& uris, const QString&) { Record("ShowItems", uris); }

 private:
  void Record(const QString& method, const QStringList& uris) {
    // value(0) gives an empty string for an empty list, where indexing would be out of range.
    calls.append(method + QLatin1Char(' ') + uris.value(0));
    // Tells Qt not to send the automatic reply when the slot returns. As no reply is sent later
    // either, the caller can only run into its own time-out, though the call itself is recorded.
    if (hang) setDelayedReply(true);
  }
};

// Runs the event loop until `done` holds; false after `timeout_ms`.
bool RunUntil(const std::function<bool()>& done, int timeout_ms = 5000) {
  // The condition is looked at before the time, so one that already holds returns true without
  // running any events.
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > timeout_ms) return false;
    // Events run in short slices, so that the condition and the clock are looked at again between
    // them.
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
  }
  return true;
}

// Finds the dialog by its object name, or gives null. Hidden ones are passed over, so a dialog
// that was closed but not yet deleted does not count as open.
QWidget* PropertiesDialog() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == QLatin1String("properties_dialog") && w->isVisible()) return w;
  return nullptr;
}

// Each close() hides one dialog, so the next search no longer finds it and the loop ends once none
// is visible.
void ClosePropertiesDialogs() {
  while (QWidget* w = PropertiesDialog()) {
    w->close();
    // Deferred deletions are asked for by type, because they otherwise wait for control to return
    // to an event loop. A dialog that deletes itself on closing is then gone before the next case.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

QString Row(QWidget* dialog, const char* name) {
  auto* label = dialog->findChild<QLabel*>(QString::fromLatin1(name));
  return label ? label->text() : QStringLiteral("<none>");
}

bool HaveBus() { return QDBusConnection::sessionBus().isConnected(); }

}  // namespace

class ShellFunctionsQtTest : public QObject {
  Q_OBJECT

 private:
  UrlRecorder recorder_;

 private slots:
  void initTestCase() {
    localisation::LoadDefaultPhrases();  // as the program does before any window
    // Routes these schemes to the recorder, so no case starts a real browser or file manager.
    for (const char* scheme : {"http", "https", "file"})
      QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &recorder_, "open");
  }
  void cleanupTestCase() {
    for (const char* scheme : {"http", "https", "file"})
      QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
  }
  void init() { recorder_.opened.clear(); }
  // Qt Test runs this after each data row, also after a failed check, so a dialog left open cannot
  // satisfy the next row's search.
  void cleanup() { ClosePropertiesDialogs(); }

  // An empty address stands for a number without a page. The rows cover the gap at 23, both sides
  // of the range, and -21, which must not be taken for 21.
  void webPagesByNumber_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("address");
    const QString site = QString::fromLatin1(ui::kSiteAddress);
    QTest::newRow("20 support") << 20 << site + "/tsupport.html";
    QTest::newRow("21 home") << 21 << site;
    QTest::newRow("22 plug-ins") << 22 << site + "/plugins.html";
    QTest::newRow("24 contact") << 24 << site + "/contact.html";
    QTest::newRow("25 tutorials") << 25 << site + "/tutorials/index.html";
    QTest::newRow("0 none") << 0 << QString();
    QTest::newRow("23 none") << 23 << QString();
    QTest::newRow("26 none") << 26 << QString();
    QTest::newRow("-21 none") << -21 << QString();
  }
  void webPagesByNumber() {
    QFETCH(int, page);
    QFETCH(QString, address);
    QCOMPARE(ui::WebPageAddress(page), address);
    // Called first with the default opener, which ends in recorder_, then with an opener of its
    // own, which must get the same URL instead of the desktop. That is why the recorder still
    // holds one URL after two calls.
    ui::OpenWebPage(page);
    QList<QUrl> given;
    ui::OpenWebPage(page, [&](const QUrl& url) {
      given.append(url);
      return true;
    });
    if (address.isEmpty()) {
      QVERIFY(recorder_.opened.isEmpty());
      QVERIFY(given.isEmpty());
    } else {
      QCOMPARE(recorder_.opened.size(), 1);
      QCOMPARE(recorder_.opened[0].toString(), address);
      QCOMPARE(given, recorder_.opened);
    }
  }

  // The page paths begin with a slash, so one at the end of the site address would be doubled when
  // they are joined.
  void siteAddressHasNoTrailingSlash() {
    const QUrl site(QString::fromLatin1(ui::kSiteAddress));
    QVERIFY(site.isValid());
    QVERIFY(!site.host().isEmpty());
    QVERIFY(!QString::fromLatin1(ui::kSiteAddress).endsWith('/'));
  }

  void fileUrlKeepsEveryByte_data() {
    // The paths are bytes and not QString, since the invalid UTF-8 row would not survive a
    // conversion to text.
    QTest::addColumn<QByteArray>("path");
    QTest::newRow("plain") << QByteArray("/tmp/a/b.txt");
    QTest::newRow("blank, #, ?, %") << QByteArray("/tmp/a b/#1?x%41.txt");
    QTest::newRow("UTF-8") << QByteArray("/tmp/\xc3\xa9t\xc3\xa9.txt");
    QTest::newRow("invalid UTF-8") << QByteArray("/tmp/bad\xff\xfe.txt");
    QTest::newRow("line end") << QByteArray("/tmp/two\nlines\r.txt");
  }
  void fileUrlKeepsEveryByte() {
    QFETCH(QByteArray, path);
    const QUrl url = ui::FileUrl(path.toStdString());
    QVERIFY(url.isValid());
    QCOMPARE(url.scheme(), QStringLiteral("file"));
    QCOMPARE(QByteArray::fromPercentEncoding(url.toEncoded(QUrl::FullyEncoded).mid(7)), path);
  }

  void launchOpensTheFileUrl() {
    // Folder and name are joined as they are, so the folder has to bring its closing slash.
    QVERIFY(ui::LaunchFile("/tmp/some folder/", "a\xff.txt"));
    QCOMPARE(recorder_.opened.size(), 1);
    QCOMPARE(recorder_.opened[0], ui::FileUrl("/tmp/some folder/a\xff.txt"));
  }

  void homeFolderEndsWithSlash() {
    const std::string home = ui::HomeFolder();
    // Only a home of "/" already ends with a slash; "/home/user" becomes "/home/user/".
    QCOMPARE(QString::fromStdString(home), QDir::homePath() + (QDir::homePath() == "/" ? "" : "/"));
  }

  // The picker is answered by a timer that finds it as the active modal
  // widget; OK with nothing typed chooses the folder it shows.
  void folderPicker_data() {
    QTest::addColumn<QString>("initial");  // "" = none given, "tree" = a test folder
    QTest::addColumn<bool>("ok");
    QTest::newRow("starts at home, cancelled") << "" << false;
    QTest::newRow("starts at home, OK") << "" << true;
    QTest::newRow("given folder, OK") << "tree" << true;
    QTest::newRow("root gets no second slash") << "/" << true;
  }
  void folderPicker() {
    QFETCH(QString, initial);
    QFETCH(bool, ok);
    testing::TempTree tree;
    const std::string start = initial == "tree" ? tree.MakeFolder("start") : initial.toStdString();
    // The folder the dialog should show, without a closing slash, as absolutePath() gives it. The
    // test folder's path loses its last character for this, while "/" stays whole.
    const QString shown = initial.isEmpty() ? QDir::homePath()
                          : initial == "/"  ? initial
                                            : QString::fromStdString(start).chopped(1);
    QString seen_directory;
    bool answered = false;
    QTimer timer;
    timer.setInterval(10);
    // BrowseForFolder does not return until the picker is closed, so the answer has to come from a
    // timer set up beforehand that fires inside the picker's own event loop.
    connect(&timer, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (!dialog || answered) return;
      answered = true;
      seen_directory = dialog->directory().absolutePath();
      if (ok) {
        // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so the
        // file dialog's own version still runs.
        static_cast<QDialog*>(dialog)->accept();
      } else {
        dialog->reject();
      }
    });
    timer.start();
    // A way out if the first timer never finds a QFileDialog: closing whatever is modal lets
    // BrowseForFolder return, and the check of `answered` then fails instead of the test hanging.
    QTimer::singleShot(10000, [] {
      if (QWidget* w = QApplication::activeModalWidget()) w->close();
    });
    const std::string result = ui::BrowseForFolder(nullptr, QStringLiteral("Parvello V2.0"), start);
    QVERIFY(answered);
    QCOMPARE(seen_directory, shown);
    // Cancelling gives an empty string. Otherwise the result ends with exactly one slash: "/tmp/x"
    // becomes "/tmp/x/", and "/" stays "/".
    const QString expected = !ok ? QString() : shown == "/" ? shown : shown + "/";
    QCOMPARE(QString::fromStdString(result), expected);
  }

  void propertiesDialogShowsTheFile() {
    testing::TempTree tree;
    const std::string path = tree.Write("sub/file one.bin", std::string(1234, 'x'));
    // Sets the mode outright, since that of a new file depends on the umask. 0640 is read and
    // write for the owner, read for the group and nothing for others, hence "-rw-r-----" below.
    QCOMPARE(chmod(path.c_str(), 0640), 0);
    QWidget* dialog = ui::ShowPropertiesDialog(nullptr, tree.Root() + "sub/", "file one.bin");
    QVERIFY(dialog->isVisible());
    // The dialog must not be modal: the call returns while it is open and the rest of the program
    // stays usable.
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(Row(dialog, "name_value"), QStringLiteral("file one.bin"));
    QCOMPARE(Row(dialog, "folder_value"), QString::fromStdString(tree.Root() + "sub/"));
    // The expected number goes through QLocale as well, because the grouping of its digits depends
    // on the locale of the machine.
    QCOMPARE(Row(dialog, "size_value"), QLocale().toString(1234) + " bytes");
    QCOMPARE(Row(dialog, "permissions_value"), QStringLiteral("-rw-r----- (0640)"));
    // Only the start is compared: the user running the test owns the file, but what follows the
    // colon is left open.
    QVERIFY(Row(dialog, "owner_value")
                .startsWith(QString::fromLocal8Bit(getpwuid(getuid())->pw_name) + ":"));
    QVERIFY(!Row(dialog, "modified_value").isEmpty());
    QCOMPARE(Row(dialog, "error_value"), QStringLiteral("<none>"));
  }

  void propertiesDialogOfAVanishedFileGivesTheReason() {
    testing::TempTree tree;
    // This file was never written, so reading its details fails; the dialog still opens, with the
    // system's reason in place of the size.
    QWidget* dialog = ui::ShowPropertiesDialog(nullptr, tree.Root(), "gone.txt");
    QCOMPARE(Row(dialog, "error_value"), QString::fromStdString(platform::ErrorText(ENOENT)));
    QCOMPARE(Row(dialog, "size_value"), QStringLiteral("<none>"));
  }

  void propertiesOfNothingDoesNothing() {
    ui::ShowFileProperties(nullptr, "", "a.txt");
    ui::ShowFileProperties(nullptr, "/tmp/", "");
    // Gives a dialog that might come up from a queued event the chance to do so before its absence
    // is checked.
    QCoreApplication::processEvents();
    QVERIFY(!PropertiesDialog());
  }

  void withoutBusOurOwnDialogsAndTheFolderStandIn() {
    if (HaveBus()) QSKIP("a session bus is present; this case runs without one");
    testing::TempTree tree;
    tree.Write("a.txt", "a");
    ui::ShowFileProperties(nullptr, tree.Root(), "a.txt");
    // Checked without running the event loop: with no bus there is no answer to wait for, so the
    // dialog must be up when the call returns.
    QVERIFY(PropertiesDialog());
    ui::ShowContainingFolder(tree.Root(), "a.txt");
    QCOMPARE(recorder_.opened, QList<QUrl>{ui::FileUrl(tree.Root())});
  }

  void withBusButNoFileManagerOurOwnDialog() {
    if (!HaveBus()) QSKIP("needs a session bus (dbus-run-session)");
    testing::TempTree tree;
    tree.Write("a.txt", "a");
    ui::ShowFileProperties(nullptr, tree.Root(), "a.txt");
    QVERIFY(!PropertiesDialog());  // the answer comes later: nothing waited for it
    QVERIFY(RunUntil([] { return PropertiesDialog() != nullptr; }));
    ui::ShowContainingFolder(tree.Root(), "a.txt");
    QVERIFY(RunUntil([&] { return !recorder_.opened.isEmpty(); }));
    QCOMPARE(recorder_.opened[0], ui::FileUrl(tree.Root()));
  }

  void fileManagerAnswersOrHangs_data() {
    QTest::addColumn<bool>("hang");
    QTest::newRow("answers: its sheet, not ours") << false;
    QTest::newRow("hangs: ours after the time-out") << true;
  }
  void fileManagerAnswersOrHangs() {
    if (!HaveBus()) QSKIP("needs a session bus (dbus-run-session)");
    QFETCH(bool, hang);
    // A separate named connection makes the fake a client of its own, so calls from the program's
    // connection travel over the bus as they would to a real file manager.
    QDBusConnection own = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "fake-fm");
    FakeFileManager manager;
    manager.hang = hang;
    // The object is registered before the service name, so that a caller who can find the name
    // also finds the object behind it.
    QVERIFY(own.registerObject("/org/freedesktop/FileManager1", &manager,
                               QDBusConnection::ExportAllSlots));
    QVERIFY(own.registerService("org.freedesktop.FileManager1"));
    testing::TempTree tree;
    tree.Write("b \xff.txt", "b");
    // Fully encoded, the byte 0xFF travels as "%FF". D-Bus strings must be valid UTF-8, so the raw
    // byte could not be sent.
    const QString uri = ui::FileUrl(tree.Root() + "b \xff.txt").toString(QUrl::FullyEncoded);

    // Where the manager answers, a time-out that its answer beats on a loaded
    // machine too (and is waited out, to see that no stand-in comes up).
    const int timeout_ms = hang ? 300 : 1000;
    ui::ShowFileProperties(nullptr, tree.Root(), "b \xff.txt", timeout_ms);
    // The fake lives in this thread and can only be reached once events run. A blocking call would
    // have waited here for an answer that could not come.
    QVERIFY(manager.calls.isEmpty());
    QVERIFY(RunUntil([&] { return !manager.calls.isEmpty(); }));
    QCOMPARE(manager.calls[0], "ShowItemProperties " + uri);
    if (hang) {
      QVERIFY(RunUntil([] { return PropertiesDialog() != nullptr; }));
    } else {
      QTest::qWait(timeout_ms + 100);  // past the time-out: no stand-in came up
      QVERIFY(!PropertiesDialog());
    }

    // The opener is named only to reach the time-out parameter behind it; its URLs still end in
    // recorder_.
    ui::ShowContainingFolder(tree.Root(), "b \xff.txt", ui::OpenWithDesktop, timeout_ms);
    QVERIFY(RunUntil([&] { return manager.calls.size() == 2; }));
    QCOMPARE(manager.calls[1], "ShowItems " + uri);
    QTest::qWait(timeout_ms + 100);
    // A hanging manager leads to one opened folder after the time-out. One that answers leaves the
    // desktop untouched.
    QCOMPARE(recorder_.opened.size(), hang ? 1 : 0);

    // Name, object and connection are released while `manager` still exists, which also lets the
    // next data row register the same names again.
    own.unregisterService("org.freedesktop.FileManager1");
    own.unregisterObject("/org/freedesktop/FileManager1");
    QDBusConnection::disconnectFromBus("fake-fm");
  }

  void noContextMenuForAVanishedFile() {
    testing::TempTree tree;
    QVERIFY(!ui::MakeShellContextMenu(nullptr, tree.Root(), "gone.txt"));
  }

  void contextMenuCommands() {
    testing::TempTree tree;
    tree.Write("c.txt", "c");
    QWidget owner;
    QList<QUrl> given;
    auto menu = ui::MakeShellContextMenu(&owner, tree.Root(), "c.txt", [&](const QUrl& url) {
      given.append(url);
      return true;
    });
    QVERIFY(menu);
    QStringList captions;
    for (QAction* action : menu->actions()) captions << action->text();
    // The empty caption is the separator. It takes up index 3, so Properties is action 4 below.
    QCOMPARE(captions,
             (QStringList{"Open", "Open containing folder", "Copy path", "", "Properties"}));

    // Actions are triggered directly, so the menu need not be shown, and what they open goes to
    // the opener given above.
    menu->actions()[0]->trigger();
    QCOMPARE(given, QList<QUrl>{ui::FileUrl(tree.Root() + "c.txt")});
    menu->actions()[2]->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), QString::fromStdString(tree.Root() + "c.txt"));
    // These two act at once only without a bus; with one, their outcome would depend on a file
    // manager and come later.
    if (!HaveBus()) {
      menu->actions()[1]->trigger();
      QCOMPARE(given.size(), 2);
      QCOMPARE(given[1], ui::FileUrl(tree.Root()));
      menu->actions()[4]->trigger();
      QVERIFY(PropertiesDialog());
      // The dialog belongs to the menu's owner, so it is destroyed with that window at the latest.
      QCOMPARE(PropertiesDialog()->parentWidget(), &owner);
    }
  }
};

QTEST_MAIN(ShellFunctionsQtTest)
#include "desktop_services_test.moc"
