// The main window, driven headless: searches over trees the tests build, the
// close question during a search, the places panel, settings that survive a
// restart, the interface language and the help.
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <fstream>
#include <memory>
#include <thread>

#include "localisation/phrases.h"
#include "localisation/phrase_table.h"
#include "shell/text_forms.h"
#include "ui/desktop_services.h"
#include "tests/ui/support/window_fixture.h"
#include "ui/main_window.h"

using namespace parvello;
using parvello::testing::AsOrdinaryUser;
using parvello::testing::RunUntil;
using parvello::testing::WindowFixture;
using ui::MainWindow;

namespace {

const QColor kLime(0, 255, 0);
const QColor kYellow(255, 255, 0);
const QColor kRed(255, 0, 0);
const QColor kAddEntry(255, 234, 255);

std::string Text(const QString& text) { return text.toStdString(); }

std::string ReadFile(const std::string& path) { return parvello::testing::ReadWholeFile(path); }

// Starts a search and waits for its end.
bool SearchAndWait(MainWindow& form) {
  form.btnStartSearch->click();
  return form.SearchThread && RunUntil([&] { return form.SearchThread->Finished(); });
}

QPoint CentreOf(MainWindow& form, int index) { return form.cbFolders->PlaceRect(index).center(); }

}  // namespace

class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    localisation::Translator().RestoreDefaultPhrases();
    fixture = std::make_unique<WindowFixture>();
  }
  void cleanup() {
    form.reset();
    fixture.reset();
  }

  void searchShowsTheGroupsInNameOrder() {
    auto& tree = fixture->tree;
    const std::string a = tree.MakeFolder("places/a");
    const std::string b = tree.MakeFolder("places/b");
    tree.Write("places/a/pear.bin", "123456789");
    tree.Write("places/b/sub/apple.bin", "123456789");
    tree.Write("places/a/melon.bin", "small");  // smaller than the apples, shown after them
    tree.Write("places/b/Zucchini.bin", "small");
    tree.Write("places/b/unique.bin", "SMALL");  // same size, other content: not shown
    tree.Write("places/a/zeta2.bin", std::string(300, 'z'));
    tree.Write("places/b/zeta1.bin", std::string(300, 'z'));
    tree.Write("places/a/empty_b.dat", "");
    tree.Write("places/b/empty_a.dat", "");
    tree.Write("places/a/lonely.txt", "nothing like it");
    Open();
    AddPlaces({a, b});

    QVERIFY(SearchAndWait(*form));
    const ui::ResultsModel& model = form->lvFiles->Model();
    struct Expected {
      const char* name;
      std::string folder;
      int32_t data;
    };
    const std::vector<Expected> expected = {
        {"apple.bin", b + "sub/", 1}, {"pear.bin", a, 1},  {"empty_a.dat", b, 2},
        {"empty_b.dat", a, 2},        {"melon.bin", a, 3}, {"Zucchini.bin", b, 3},
        {"zeta1.bin", b, 4},          {"zeta2.bin", a, 4},
    };
    QCOMPARE(model.RowCount(), int(expected.size()));
    for (int i = 0; i < model.RowCount(); ++i) {
      const Expected& row = expected[static_cast<std::size_t>(i)];
      QCOMPARE(model.FileName(i), std::string(row.name));
      QCOMPARE(model.Folder(i), row.folder);
      QCOMPARE(model.Data(i), row.data);
      QVERIFY(!model.Checked(i));
      QCOMPARE(model.index(i, 1).data(Qt::BackgroundRole).value<QColor>(),
               row.data % 2 ? kLime : kYellow);
    }
    QCOMPARE(model.CrcText(0), std::string("CBF43926"));  // CRC-32 of "123456789"
    QCOMPARE(model.CrcText(2), std::string("0"));         // empty files
    QCOMPARE(model.SizeText(0), shell::FormatSizeText(9));
    QCOMPARE(model.SizeText(6), shell::FormatSizeText(300));
    QCOMPARE(model.DateText(0).empty(), false);

    QCOMPARE(Text(form->sbStatus->text()),
             std::string(" Operation completed. 8 files were found!"));
    QCOMPARE(form->sbStatus->palette().color(QPalette::WindowText), form->WindowTextColour());
    std::string folder, name;
    QVERIFY(form->lvFiles->SelectedFile(folder, name));  // the first row is selected
    QCOMPARE(name, std::string("apple.bin"));
    QVERIFY(fixture->messages.empty());
  }

  void searchEdgeCases() {
    Open();
    // No place: the notice, and no thread.
    form->btnStartSearch->click();
    QCOMPARE(fixture->messages.size(), std::size_t{1});
    const ui::MessageRequest& notice = fixture->messages[0];
    QCOMPARE(Text(notice.text), std::string("Please specify places for search in!"));
    QCOMPARE(notice.title, QStringLiteral("Parvello V2.0"));
    QCOMPARE(notice.icon, QMessageBox::Information);
    QCOMPARE(notice.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QVERIFY(!form->SearchThread);

    // a.txt and A.TXT with one content form one group; nothing else matches.
    auto& tree = fixture->tree;
    tree.Write("p/one/a.txt", "same");
    tree.Write("p/two/A.TXT", "same");
    tree.Write("p/two/b.txt", "diff");
    AddPlaces({tree.Path("p/"), tree.Path("vanished/")});  // a place that is not there
    form->btnStartSearch->click();
    const engine::SearchJob* first = form->SearchThread.get();
    form->btnStartSearch->click();  // ignored while the first one runs
    form->mnuStartSearch->trigger();
    QCOMPARE(form->SearchThread.get(), first);
    QVERIFY(RunUntil([&] { return form->SearchThread->Finished(); }));
    const ui::ResultsModel& model = form->lvFiles->Model();
    QCOMPARE(model.RowCount(), 2);
    QCOMPARE(model.Data(0), 1);
    QCOMPARE(model.Data(1), 1);
    QCOMPARE(form->Places().size(), std::size_t{2});  // the missing place is kept

    // A mask that matches nothing: an empty list and the count 0.
    form->edFileMask->setText(QStringLiteral("*.none"));
    QVERIFY(SearchAndWait(*form));
    QCOMPARE(model.RowCount(), 0);
    QCOMPARE(Text(form->sbStatus->text()),
             std::string(" Operation completed. 0 files were found!"));
  }

  void noSearchWhileFilesAreDeleted() {
    const std::string victim = fixture->tree.Write("victim.txt", "x");
    Open();
    AddPlaces({fixture->tree.Root()});
    form->DeletionThread = std::make_unique<deletion::DeletionJob>(
        form->Dispatcher(), fixture->program_folder + "files_have_been_deleted.txt");
    deletion::DeletionJob& deleting = *form->DeletionThread;
    deleting.Items = {{victim, "    details", deletion::FileIdentity{}}};
    deleting.Hold();  // stays at its first check point
    deleting.Resume();
    form->btnStartSearch->click();
    QVERIFY(!form->SearchThread);
    QVERIFY(fixture->messages.empty());
    deleting.Resume();
    deleting.WaitFor();
    QVERIFY(deleting.Finished());
    QVERIFY(SearchAndWait(*form));  // and once it has ended, a search starts
  }

  void progressTexts() {
    Open();
    form->ShowScannedFolder("/data/photos/");
    QCOMPARE(Text(form->sbStatus->text()), std::string(" /data/photos/"));
    form->ShowComparedFiles("/a/x.jpg", "/b/y.jpg");
    QCOMPARE(Text(form->sbStatus->text()), std::string(" /a/x.jpg compare with /b/y.jpg"));
  }

  void dispatcherRunsHandOversOnTheMainThreadInOrder() {
    ui::QtDispatcher dispatcher;
    std::vector<int> ran;
    bool all_on_main_thread = true;
    const auto main_thread = std::this_thread::get_id();
    std::thread worker([&] {
      for (int i = 0; i < 1000; ++i)
        dispatcher.Wake([&, i] {
          all_on_main_thread = all_on_main_thread && std::this_thread::get_id() == main_thread;
          ran.push_back(i);
        });
    });
    worker.join();
    QVERIFY(RunUntil([&] { return ran.size() == 1000; }));
    QVERIFY(all_on_main_thread);
    QVERIFY(std::is_sorted(ran.begin(), ran.end()));
  }

  void realMessageBoxHasTheButtonsDefaultAndIcon() {
    const ui::MessageRequest question{QStringLiteral("Stop?"), QStringLiteral("Parvello V2.0"),
                                       QMessageBox::Question, QMessageBox::Yes | QMessageBox::No,
                                       QMessageBox::No};
    for (const bool press_yes : {true, false}) {
      bool checked = false;
      QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        checked = box->windowTitle() == question.title && box->text() == question.text &&
                  box->icon() == QMessageBox::Question &&
                  box->defaultButton() == box->button(QMessageBox::No) &&
                  box->button(QMessageBox::Yes) && !box->button(QMessageBox::Ok);
        if (press_yes)
          box->button(QMessageBox::Yes)->click();
        else
          QTest::keyClick(box, Qt::Key_Escape);  // Escape answers No
      });
      QTimer guard;  // never hang on a box nobody answered
      guard.setSingleShot(true);
      QObject::connect(&guard, &QTimer::timeout, [] {
        if (QWidget* box = QApplication::activeModalWidget()) box->close();
      });
      guard.start(5000);
      const auto answer = ui::ShowMessageBox(nullptr, question);
      QVERIFY(checked);
      QCOMPARE(answer, press_yes ? QMessageBox::Yes : QMessageBox::No);
    }
  }

  void closingDuringASearch() {
    auto& tree = fixture->tree;
    // Enough folders that the search is still listing when the test holds it.
    for (int i = 0; i < 1000; ++i)
      tree.Write("big/d" + std::to_string(i) + "/f.bin", "content " + std::to_string(i % 7));
    tree.Write("small/x.bin", "dup");
    tree.Write("small/y.bin", "dup");
    Open();
    AddPlaces({tree.Path("small/")});
    QVERIFY(SearchAndWait(*form));
    QCOMPARE(form->lvFiles->Model().RowCount(), 2);  // the old rows

    AddPlaces({tree.Path("big/")});
    bool worker_was_held = false;
    fixture->while_shown = [&](const ui::MessageRequest&) {
      // The box's own event loop keeps running; the held worker must not end.
      worker_was_held = !RunUntil([&] { return form->SearchThread->Finished(); }, 300);
    };

    // No: the window stays, the search goes on to its end.
    form->btnStartSearch->click();
    form->SearchThread->Hold();
    fixture->answers = {QMessageBox::No};
    QVERIFY(!form->close());
    QCOMPARE(fixture->messages.size(), std::size_t{1});
    const ui::MessageRequest& question = fixture->messages[0];
    QCOMPARE(Text(question.text), std::string("Do you really want to terminate search process?"));
    QCOMPARE(question.title, QStringLiteral("Parvello V2.0"));
    QCOMPARE(question.icon, QMessageBox::Question);
    QCOMPARE(question.buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(question.default_button, QMessageBox::No);
    QVERIFY(worker_was_held);
    QVERIFY(form->SearchThread);
    QVERIFY(RunUntil([&] { return form->SearchThread->Finished(); }));
    QVERIFY(!form->SearchThread->Result().stopped);
    const int rows_of_full_search = form->lvFiles->Model().RowCount();
    QVERIFY(rows_of_full_search > 2);

    // Yes: the search stops, the old rows stay, the status turns red, the window stays.
    worker_was_held = false;
    form->btnStartSearch->click();
    form->SearchThread->Hold();
    fixture->answers = {QMessageBox::Yes};
    QVERIFY(!form->close());
    QVERIFY(worker_was_held);
    QVERIFY(!form->SearchThread);
    QVERIFY(form->isVisible());
    QCOMPARE(Text(form->sbStatus->text()), std::string(" Operation aborted!"));
    QCOMPARE(form->sbStatus->palette().color(QPalette::WindowText), kRed);
    QCOMPARE(form->lvFiles->Model().RowCount(), rows_of_full_search);

    // The next start sets the colour back; a finished search closes without a question.
    QVERIFY(SearchAndWait(*form));
    QCOMPARE(form->sbStatus->palette().color(QPalette::WindowText), form->WindowTextColour());
    fixture->messages.clear();
    QVERIFY(form->close());
    QVERIFY(fixture->messages.empty());
  }

  void placesPanel() {
    Open();
    MainWindow& f = *form;
    QWidget* panel = f.cbFolders->viewport();
    QCOMPARE(f.cbFolders->Count(), 1);
    QCOMPARE(f.cbFolders->At(0)->caption, std::string("Add new place for search in.."));
    QCOMPARE(f.cbFolders->At(0)->color, kAddEntry);

    // A left click on the add entry opens the picker at the home folder.
    fixture->picks = {"/data/photos/"};
    QTest::mouseClick(panel, Qt::LeftButton, {}, CentreOf(f, 0));
    QCOMPARE(fixture->browse_calls.size(), std::size_t{1});
    QCOMPARE(fixture->browse_calls[0].title, QStringLiteral("Parvello V2.0"));
    QCOMPARE(fixture->browse_calls[0].initial_folder, shell::HomeFolder());
    QCOMPARE(f.Places(), (std::vector<std::string>{"/data/photos/"}));
    QCOMPARE(f.cbFolders->At(0)->color, kYellow);
    QCOMPARE(f.cbFolders->Count(), 2);

    // Cancelled picker, right click on the add entry: nothing changes.
    QTest::mouseClick(panel, Qt::LeftButton, {}, CentreOf(f, 1));
    QTest::mouseClick(panel, Qt::RightButton, {}, CentreOf(f, 1));
    QCOMPARE(fixture->browse_calls.size(), std::size_t{2});
    fixture->picks = {"/data/photos/"};
    f.mnuSpecifyFolder->trigger();  // the same folder twice is two places
    QCOMPARE(f.Places(), (std::vector<std::string>{"/data/photos/", "/data/photos/"}));

    // A right click on a place opens nothing; a left click opens its menu.
    QTest::mouseClick(panel, Qt::RightButton, {}, CentreOf(f, 0));
    QVERIFY(!f.pmCategories->isVisible());
    QTest::mouseClick(panel, Qt::LeftButton, {}, CentreOf(f, 1));
    QVERIFY(RunUntil([&] { return f.pmCategories->isVisible(); }, 2000));
    QCOMPARE(Text(f.mnuRemoveDir->text()), std::string("Remove from the list"));
    QCOMPARE(Text(f.mnuChangeDir->text()), std::string("Change directory..."));
    f.pmCategories->hide();
    QCOMPARE(f.ClickedPlace, f.cbFolders->At(1));

    // Change starts at the place itself; a caption without the last '/' at its parent.
    fixture->picks = {"/data/music/"};
    f.mnuChangeDir->trigger();
    QCOMPARE(fixture->browse_calls.back().initial_folder, std::string("/data/photos/"));
    QCOMPARE(f.Places(), (std::vector<std::string>{"/data/photos/", "/data/music/"}));
    f.cbFolders->SetCaption(f.ClickedPlace, "/data/music");
    f.mnuChangeDir->trigger();  // cancelled
    QCOMPARE(fixture->browse_calls.back().initial_folder, std::string("/data/"));
    QCOMPARE(f.Places(), (std::vector<std::string>{"/data/photos/", "/data/music"}));

    // Hover colours: lime on a place, red on the add entry, back at rest on leaving.
    QTest::mouseMove(panel, CentreOf(f, 0));
    QVERIFY(RunUntil([&] { return f.HoveredPlace == f.cbFolders->At(0); }, 2000));
    QCOMPARE(f.cbFolders->At(0)->color, kLime);
    QTest::mouseMove(panel, CentreOf(f, 2));
    QVERIFY(RunUntil([&] { return f.HoveredPlace == f.cbFolders->At(2); }, 2000));
    QCOMPARE(f.cbFolders->At(0)->color, kYellow);
    QCOMPARE(f.cbFolders->At(2)->color, kRed);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(panel, &leave);
    QCOMPARE(f.cbFolders->At(2)->color, kAddEntry);
    QVERIFY(!f.HoveredPlace);

    // Removing the hovered place leaves no entry with a hover colour behind.
    f.PlaceHovered(CentreOf(f, 1));
    f.ClickedPlace = f.cbFolders->At(1);
    f.RemoveClickedPlace();
    QVERIFY(!f.HoveredPlace && !f.ClickedPlace);
    QCOMPARE(f.Places(), (std::vector<std::string>{"/data/photos/"}));
    f.PlaceHovered(CentreOf(f, 0));
    f.PlaceHovered(CentreOf(f, 1));
    QCOMPARE(f.cbFolders->At(0)->color, kYellow);
    QCOMPARE(f.cbFolders->At(1)->color, kRed);
  }

  void placesPanelScrolls() {
    Open();
    MainWindow& f = *form;
    std::vector<std::string> many;
    for (int i = 0; i < 12; ++i) many.push_back("/data/place" + std::to_string(i) + "/");
    AddPlaces(many);
    QCOMPARE(f.Places(), many);
    // The add entry lies below the panel's height: scrolled into view, it is still hit.
    QScrollBar* scroll = f.cbFolders->verticalScrollBar();
    QVERIFY(scroll->maximum() > 0);
    scroll->setValue(scroll->maximum());
    const QRect add_entry = f.cbFolders->PlaceRect(f.cbFolders->Count() - 1);
    QVERIFY(f.cbFolders->viewport()->rect().contains(add_entry));
    QCOMPARE(f.cbFolders->PlaceAt(add_entry.center()),
             f.cbFolders->At(f.cbFolders->Count() - 1));
    fixture->picks = {"/data/last/"};
    QTest::mouseClick(f.cbFolders->viewport(), Qt::LeftButton, {}, add_entry.center());
    QCOMPARE(f.Places().back(), std::string("/data/last/"));
    QCOMPARE(f.Places().size(), std::size_t{13});
    // Between two entries there is nothing to hit.
    scroll->setValue(0);
    const QRect first = f.cbFolders->PlaceRect(0);
    QVERIFY(!f.cbFolders->PlaceAt(QPoint(first.center().x(), first.bottom() + 1)));
  }

  void settingsComeBackAtTheNextStart() {
    const std::string ini = fixture->program_folder + "Parvello.ini";
    // First run, no settings file: no place, "*.*", English; the file is written at close.
    Open();
    QCOMPARE(form->cbFolders->Count(), 1);
    QCOMPARE(form->edFileMask->text(), QStringLiteral("*.*"));
    QVERIFY(form->DefaultLanguage.empty());
    QVERIFY(form->close());
    const std::string first = ReadFile(ini);
    QVERIFY(first.find("FILE_MASK=*.*\r\n") != std::string::npos);
    QVERIFY(first.find("DefaultLanguage=\r\n") != std::string::npos);
    QVERIFY(first.find("SEARCH_IN_") == std::string::npos);

    // Places, mask and language of one run are there at the next.
    const std::string language =
        fixture->tree.Write("program/Deutsch.lng", "51=&Suche starten\r\n");
    Open();
    fixture->picks = {"/data/one/", "/data/two/"};
    form->AddPlace();
    form->AddPlace();
    form->edFileMask->setText(QStringLiteral("*.jpg;*.gif"));
    form->mnuLanguages->actions().at(1)->trigger();
    QVERIFY(form->close());
    Open();
    QCOMPARE(form->Places(), (std::vector<std::string>{"/data/one/", "/data/two/"}));
    QCOMPARE(form->edFileMask->text(), QStringLiteral("*.jpg;*.gif"));
    QCOMPARE(form->DefaultLanguage, language);
    QCOMPARE(form->btnStartSearch->text(), QStringLiteral("&Suche starten"));
    // An empty mask is kept empty.
    form->edFileMask->clear();
    QVERIFY(form->close());
    Open();
    QCOMPARE(form->edFileMask->text(), QString());
    form->close();

    // A hand-written section: every key is a place, empty values are skipped.
    {
      std::ofstream out(ini, std::ios::binary | std::ios::trunc);
      out << "[Folders]\r\nA=/x/\r\nB=\r\nSEARCH_IN_7=/y/\r\n[Parameters]\r\nFILE_MASK=*.txt\r\n";
    }
    Open();
    QCOMPARE(form->Places(), (std::vector<std::string>{"/x/", "/y/"}));
    QVERIFY(form->close());
    const std::string rewritten = ReadFile(ini);
    const std::size_t section = rewritten.find("[Folders]\r\n");
    QVERIFY(section != std::string::npos);
    const std::size_t body = section + 11;
    QCOMPARE(rewritten.substr(body, rewritten.find('[', body) - body),
             std::string("SEARCH_IN_0=/x/\r\nSEARCH_IN_1=/y/\r\n"));
  }

  void rememberedLanguageFileThatIsGone() {
    const std::string gone = fixture->program_folder + "Gone.lng";
    {
      std::ofstream out(fixture->program_folder + "Parvello.ini", std::ios::binary);
      out << "[Parameters]\r\nDefaultLanguage=" << gone << "\r\n";
    }
    Open();
    QCOMPARE(form->btnStartSearch->text(), QStringLiteral("&Start search"));
    QCOMPARE(form->DefaultLanguage, gone);
    QCOMPARE(form->mnuLanguages->actions().size(), 1);  // English alone
    form->mnuContents->trigger();
    QVERIFY(fixture->messages.empty());
    QVERIFY(form->close());
    QVERIFY(ReadFile(fixture->program_folder + "Parvello.ini").find("DefaultLanguage=" + gone) !=
            std::string::npos);
  }

  void settingsThatCannotBeWritten() {
    // The data folder lies below a plain file: nothing can be written there.
    const std::string blocker = fixture->tree.Write("blocker", "x");
    fixture->program_folder = blocker + "/sub/";
    Open();
    fixture->picks = {"/data/kept/"};
    form->AddPlace();
    QVERIFY(form->close());  // closes without a word
    QVERIFY(fixture->messages.empty());
    QCOMPARE(ReadFile(blocker), std::string("x"));
  }

  // Saving the defaults over a file that could not be read would lose its
  // places, its mask and every other section.
  void anUnreadableSettingsFileIsToldOnceAndKept() {
    const std::string ini = fixture->program_folder + "Parvello.ini";
    const std::string stored = "[Folders]\r\nSEARCH_IN_0=/kept/\r\n[Mine]\r\nk=v\r\n";
    {
      std::ofstream out(ini, std::ios::binary);
      out << stored;
    }
    QCOMPARE(chmod(ini.c_str(), 0), 0);
    // Folders an ordinary user may enter and write in, so that only the rule keeps the file.
    for (const std::string& folder : {fixture->tree.Root(), fixture->program_folder})
      QCOMPARE(chmod(folder.c_str(), 0777), 0);
    {
      AsOrdinaryUser user;
      Open();
      QCOMPARE(form->cbFolders->Count(), 1);
      QCOMPARE(form->edFileMask->text(), QStringLiteral("*.*"));
      QCOMPARE(fixture->messages.size(), std::size_t{1});
      const ui::MessageRequest& notice = fixture->messages[0];
      QVERIFY2(notice.text.startsWith(QString::fromStdString(
                   localisation::GetPhrase(localisation::phSettingsUnreadable))),
               qPrintable(notice.text));
      QVERIFY(notice.text.contains(QString::fromStdString(ini)));
      QCOMPARE(notice.icon, QMessageBox::Warning);
      fixture->picks = {"/data/new/"};
      form->AddPlace();
      QVERIFY(form->close());
      form.reset();
    }
    QCOMPARE(fixture->messages.size(), std::size_t{1});  // nothing more at close
    QCOMPARE(chmod(ini.c_str(), 0600), 0);
    QCOMPARE(ReadFile(ini), stored);
  }

  // A link planted by someone else, or leading to someone else's file, would
  // have the program rewrite whatever it points to.
  void settingsAreNotWrittenThroughALinkToAnotherUsersFile() {
    if (geteuid() != 0) QSKIP("giving a file to another user needs root");
    const std::string target = fixture->tree.Write("theirs/file", "their text\n");
    QCOMPARE(chown(target.c_str(), 65534, 65534), 0);
    const std::string ini = fixture->program_folder + "Parvello.ini";
    QCOMPARE(symlink(target.c_str(), ini.c_str()), 0);
    Open();
    QVERIFY(fixture->messages.empty());
    QVERIFY(form->close());
    QCOMPARE(fixture->messages.size(), std::size_t{1});
    const ui::MessageRequest& notice = fixture->messages[0];
    QVERIFY2(notice.text.startsWith(
                 QString::fromStdString(localisation::GetPhrase(localisation::phSettingsNotSaved))),
             qPrintable(notice.text));
    QVERIFY(notice.text.contains(QString::fromStdString(target)));
    QCOMPARE(notice.icon, QMessageBox::Warning);
    QCOMPARE(ReadFile(target), std::string("their text\n"));
    struct stat st;
    QCOMPARE(lstat(ini.c_str(), &st), 0);
    QVERIFY(S_ISLNK(st.st_mode));
  }

  // A mask longer than a line edit holds by default, with a byte that UTF-8
  // cannot show: searched for and saved as read until the user edits it.
  void theMaskIsKeptAsReadUntilTheUserEditsIt() {
    const std::string mask = "*.\xff;" + std::string(40000, 'x');
    const std::string ini = fixture->program_folder + "Parvello.ini";
    {
      std::ofstream out(ini, std::ios::binary);
      out << "[Parameters]\r\nFILE_MASK=" << mask << "\r\n";
    }
    auto& tree = fixture->tree;
    const std::string place = tree.MakeFolder("place");
    for (const char* name : {"one.\xff", "two.\xff", "one.txt", "two.txt"})
      tree.Write(std::string("place/") + name, "same");
    Open();
    QCOMPARE(form->edFileMask->text().size(), qsizetype(mask.size()));  // one character a byte
    AddPlaces({place});
    QVERIFY(SearchAndWait(*form));
    QCOMPARE(form->lvFiles->Model().RowCount(), 2);
    QCOMPARE(form->lvFiles->Model().FileName(0), std::string("one.\xff"));
    QVERIFY(form->close());
    QVERIFY(ReadFile(ini).find("FILE_MASK=" + mask + "\r\n") != std::string::npos);

    // Once edited, the field's text counts.
    Open();
    form->edFileMask->setText(QStringLiteral("*.txt"));
    QVERIFY(SearchAndWait(*form));
    QCOMPARE(form->lvFiles->Model().RowCount(), 2);
    QCOMPARE(form->lvFiles->Model().FileName(0), std::string("one.txt"));
    QVERIFY(form->close());
    QVERIFY(ReadFile(ini).find("FILE_MASK=*.txt\r\n") != std::string::npos);
    QVERIFY(fixture->messages.empty());
  }

  void languageSwitchesEveryCaption() {
    // A file that gives every caption of the window a text of its own.
    std::string lines;
    for (int number = 50; number <= 91; ++number)
      lines += std::to_string(number) + "=T" + std::to_string(number) + "\r\n";
    const std::string full = fixture->tree.Write("program/Full.lng", lines);
    fixture->tree.Write("program/OnlyStart.lng", "51=Start!\r\n");
    fixture->tree.MakeFolder("program/Folder.lng");
    Open();
    MainWindow& f = *form;

    // English first, then one item per entry, named with its extension.
    const QList<QAction*> items = f.mnuLanguages->actions();
    QCOMPARE(items.size(), 4);
    QCOMPARE(items[0]->text(), QStringLiteral("English"));
    QStringList names;
    for (int i = 1; i < items.size(); ++i) names << items[i]->text();
    names.sort();
    QCOMPARE(names, (QStringList{"Folder.lng", "Full.lng", "OnlyStart.lng"}));
    const auto item_named = [&](const QString& name) {
      for (QAction* item : items)
        if (item->text() == name) return item;
      return static_cast<QAction*>(nullptr);
    };

    item_named(QStringLiteral("Full.lng"))->trigger();
    QCOMPARE(f.DefaultLanguage, full);
    const auto t = [](int number) { return QStringLiteral("T%1").arg(number); };
    const std::vector<std::pair<QString, int>> captions = {
        {f.lblFileMask->text(), 50},
        {f.btnStartSearch->text(), 51},
        {f.mnuSpecifyFolder->text(), 52},
        {FromPanel(f, f.cbFolders->Count() - 1), 52},
        {f.gbFiles->title(), 53},
        {f.btnSaveToList->text(), 54},
        {f.btnDeleteFiles->text(), 55},
        {f.mnuRemoveDir->text(), 56},
        {f.mnuChangeDir->text(), 57},
        {f.mnuFile->title(), 59},
        {f.mnuProperties->text(), 60},
        {f.mnuView->text(), 61},
        {f.mnuLaunch->text(), 62},
        {f.mnuExit->text(), 63},
        {f.mnuParameters->title(), 64},
        {f.mnuFileMask->title(), 65},
        {f.mnuImageFiles->text(), 66},
        {f.mnuVideoFiles->text(), 67},
        {f.mnuMusicalFiles->text(), 68},
        {f.mnuDocuments->text(), 69},
        {f.mnuCompressedFiles->text(), 70},
        {f.mnuAnyFiles->text(), 71},
        {f.mnuLanguages->title(), 72},
        {f.mnuOperations->title(), 73},
        {f.mnuStartSearch->text(), 74},
        {f.mnuDeleteFiles->text(), 75},
        {f.mnuSaveToList->text(), 76},
        {f.mnuMark->title(), 77},
        {f.mnuSelectAll->text(), 78},
        {f.mnuUnselectAll->text(), 79},
        {f.mnuInvertSelection->text(), 80},
        {f.mnuSelectDuplicates1->text(), 81},
        {f.mnuSelectDuplicates2->text(), 82},
        {f.mnuHelp->title(), 83},
        {f.mnuHomePage->text(), 84},
        {f.mnuFeedback->text(), 85},
        {f.mnuAbout->text(), 86},
        {Header(f, 0), 87},
        {Header(f, 1), 88},
        {Header(f, 2), 89},
        {Header(f, 3), 90},
        {Header(f, 4), 91},
    };
    for (const auto& [caption, number] : captions) QCOMPARE(caption, t(number));
    // Captions no phrase touches keep their text.
    QCOMPARE(f.windowTitle(), QStringLiteral("Parvello V2.0"));
    QCOMPARE(f.mnuContents->text(), QStringLiteral("Contents"));
    QCOMPARE(f.English1->text(), QStringLiteral("English"));

    // A second file lays its texts over the first; English empties the layer.
    item_named(QStringLiteral("OnlyStart.lng"))->trigger();
    QCOMPARE(f.btnStartSearch->text(), QStringLiteral("Start!"));
    QCOMPARE(f.lblFileMask->text(), t(50));
    f.English1->trigger();
    QVERIFY(f.DefaultLanguage.empty());
    QCOMPARE(f.lblFileMask->text(), QStringLiteral("File Mask:"));
    QCOMPARE(f.btnStartSearch->text(), QStringLiteral("&Start search"));
    QCOMPARE(Header(f, 4), QStringLiteral("Location"));
    QCOMPARE(FromPanel(f, 0), QStringLiteral("Add new place for search in.."));
    item_named(QStringLiteral("OnlyStart.lng"))->trigger();
    QCOMPARE(f.btnStartSearch->text(), QStringLiteral("Start!"));
    QCOMPARE(f.lblFileMask->text(), QStringLiteral("File Mask:"));

    // A folder named *.lng is chosen but changes no caption.
    item_named(QStringLiteral("Folder.lng"))->trigger();
    QCOMPARE(f.DefaultLanguage, fixture->program_folder + "Folder.lng");
    QCOMPARE(f.btnStartSearch->text(), QStringLiteral("Start!"));
  }

  void helpOpensTheFileThatGoesWithTheLanguage() {
    fixture->tree.Write("program/Other.lng", "51=Go\r\n");
    Open();
    // No help file next to the program: the bundled page.
    QTest::keyClick(form.get(), Qt::Key_F1);
    QCOMPARE(fixture->opened_urls.size(), std::size_t{1});
    const QString page = fixture->opened_urls[0].toLocalFile();
    QVERIFY(page.endsWith(QStringLiteral("/Parvello.html")));
    QVERIFY(ReadFile(Text(page)).find("Select duplicates only") != std::string::npos);

    const std::string english = fixture->tree.Write("program/Parvello.chm", "chm");
    const std::string italian = fixture->tree.Write("program/Parvello.Italian.chm", "chm");
    form->mnuContents->trigger();
    QCOMPARE(fixture->opened_urls.back(), shell::FileUrl(english));
    form->mnuLanguages->actions().at(1)->trigger();
    form->mnuContents->trigger();
    QCOMPARE(fixture->opened_urls.back(), shell::FileUrl(italian));
    form->English1->trigger();
    form->mnuContents->trigger();
    QCOMPARE(fixture->opened_urls.back(), shell::FileUrl(english));
  }

  void keysAndShortCuts() {
    Open();
    MainWindow& f = *form;
    QCOMPARE(f.mnuSelectAll->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_A));
    QCOMPARE(
        f.mnuUnselectAll->shortcut(),
        QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Minus)));
    QCOMPARE(f.mnuInvertSelection->shortcut(),
             QKeySequence(QKeyCombination(Qt::KeypadModifier, Qt::Key_Asterisk)));
    QCOMPARE(f.mnuContents->shortcut(), QKeySequence(Qt::Key_F1));
    QVERIFY(!f.mnuStartSearch->icon().isNull());
    QVERIFY(!f.mnuDeleteFiles->icon().isNull());
    QVERIFY(!f.mnuSaveToList->icon().isNull());
    QVERIFY(!f.btnStartSearch->icon().isNull());
    QVERIFY(!f.mnuView->isVisible());
    QVERIFY(!f.btnMoveFiles->isVisible());

    QSignalSpy launch(f.mnuLaunch, &QAction::triggered);
    QSignalSpy properties(f.mnuProperties, &QAction::triggered);
    QSignalSpy invert(f.mnuInvertSelection, &QAction::triggered);
    f.lvFiles->setFocus();
    QTest::keyClick(f.lvFiles, Qt::Key_Return);
    QCOMPARE(launch.count(), 1);
    QTest::keyClick(f.lvFiles, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(launch.count(), 2);
    QTest::keyClick(f.lvFiles, Qt::Key_Return, Qt::AltModifier);
    QCOMPARE(properties.count(), 1);
    QCOMPARE(launch.count(), 2);
    // The marking short-cuts work while the list has the focus.
    QSignalSpy select_all(f.mnuSelectAll, &QAction::triggered);
    QSignalSpy unselect_all(f.mnuUnselectAll, &QAction::triggered);
    QTest::keyClick(f.lvFiles, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(f.lvFiles, Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier);
    QTest::keyClick(f.lvFiles, Qt::Key_Asterisk, Qt::KeypadModifier);
    QCOMPARE(select_all.count(), 1);
    QCOMPARE(unselect_all.count(), 1);
    QCOMPARE(invert.count(), 1);
    // Enter in the mask field does neither; keypad '*' types a '*' there.
    f.edFileMask->setFocus();
    f.edFileMask->setText(QStringLiteral("a"));
    QTest::keyClick(f.edFileMask, Qt::Key_Return);
    QTest::keyClick(f.edFileMask, Qt::Key_Asterisk, Qt::KeypadModifier);
    QCOMPARE(f.edFileMask->text(), QStringLiteral("a*"));
    QCOMPARE(invert.count(), 1);
    QCOMPARE(launch.count(), 2);
    QCOMPARE(properties.count(), 1);
    // A double click on an empty list still asks to launch.
    QTest::mouseDClick(f.lvFiles->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
    QCOMPARE(launch.count(), 3);
  }

 private:
  void Open() {
    form.reset();
    form = std::make_unique<MainWindow>(fixture->Environment());
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
  }

  void AddPlaces(const std::vector<std::string>& folders) {
    for (const std::string& folder : folders) {
      fixture->picks.push_back(folder);
      form->AddPlace();
    }
  }

  static QString FromPanel(MainWindow& f, int index) {
    return QString::fromStdString(f.cbFolders->At(index)->caption);
  }
  static QString Header(MainWindow& f, int column) {
    return f.lvFiles->model()->headerData(column, Qt::Horizontal).toString();
  }

  std::unique_ptr<WindowFixture> fixture;
  std::unique_ptr<MainWindow> form;
};

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
