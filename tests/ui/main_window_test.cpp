// The main window, driven headless: searches over trees the tests build, the
// close question during a search, the places panel, settings that survive a
// restart, the interface language and the help.
#include "ui/main_window.h"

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
#include <QTextBrowser>
#include <QTimer>
#include <QWindow>
#include <QtTest>
#include <algorithm>
#include <fstream>
#include <memory>
#include <thread>

#include "localisation/phrase_table.h"
#include "localisation/phrases.h"
#include "shell/text_forms.h"
#include "tests/ui/support/window_fixture.h"
#include "ui/about_dialog.h"
#include "ui/desktop_services.h"
#include "ui/failed_deletions_dialog.h"
#include "ui/help_window.h"

using namespace parvello;
using parvello::testing::AsOrdinaryUser;
using parvello::testing::Find;
using parvello::testing::RunUntil;
using parvello::testing::WindowFixture;
using ui::MainWindow;

namespace {

// The palette is shared by three parts of the window. Lime and yellow are the row backgrounds of
// odd and even groups and also a place's colour while hovered and at rest. Red is both the aborted
// status text and the hovered add entry, and kAddEntry is that entry at rest.
const QColor kLime(0, 255, 0);
const QColor kYellow(255, 255, 0);
const QColor kRed(255, 0, 0);
const QColor kAddEntry(255, 234, 255);

std::string Text(const QString& text) { return text.toStdString(); }

std::string ReadFile(const std::string& path) { return parvello::testing::ReadWholeFile(path); }

// Starts a search and waits for its end.
bool SearchAndWait(MainWindow& form) {
  // The click creates the job before it returns, so the job can be asked for at once on the next
  // line.
  Find<QPushButton>(form, "start_button")->click();
  // The null test has to come first. When the click started nothing, for instance because no place
  // is listed, there is no job and the lambda would dereference a null pointer. The result is then
  // false, as it is when the wait runs out.
  return ui::MainWindowTestAccess::SearchJob(form) &&
         RunUntil([&] { return ui::MainWindowTestAccess::SearchJob(form)->Finished(); });
}

// Gives a point in the coordinates of the panel's viewport, which is where the tests send their
// mouse events. The rectangle is asked for anew at each call, because entries move when places are
// added or removed. Index 0 is the top entry and the add entry is the last one.
QPoint CentreOf(MainWindow& form, int index) {
  return Find<ui::PlacesPanel>(form, "places_panel")->PlaceRect(index).center();
}

}  // namespace

// Qt Test runs init() before and cleanup() after every test slot, and for tests with data once per
// row, so each run has a fresh fixture and tree. A test first prepares files, settings or locale,
// then calls Open() to build the window from them. Slots ending in _data only fill the rows of the
// test with the same name.
class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  // The phrases live in one translator for the whole process, so a language chosen in an earlier
  // test would still show in the next. They are put back before any window reads its captions.
  void init() {
    localisation::Translator().RestoreDefaultPhrases();
    fixture = std::make_unique<WindowFixture>();
  }
  // The window was built from the fixture's environment, so it goes first, while the fixture still
  // exists.
  void cleanup() {
    form.reset();
    fixture.reset();
  }

  void searchShowsTheGroupsInNameOrder() {
    // Four groups come out of this tree: 9, 0, 5 and 300 bytes. The pairs are spread over both
    // places, and one file lies in a subfolder, so the search has to go below the places and
    // compare across them.
    auto& tree = fixture->tree;
    const std::string a = tree.MakeFolder("places/a");
    const std::string b = tree.MakeFolder("places/b");
    tree.Write("places/a/pear.bin", "123456789");
    tree.Write("places/b/sub/apple.bin", "123456789");
    tree.Write("places/a/melon.bin", "small");  // smaller than the apples, shown after them
    tree.Write("places/b/Zucchini.bin", "small");
    tree.Write("places/b/unique.bin", "SMALL");  // same size, other content: not shown
    // The names run against the places here: zeta1 is in b and zeta2 in a. They must be shown by
    // name, not in the order in which the places are searched.
    tree.Write("places/a/zeta2.bin", std::string(300, 'z'));
    tree.Write("places/b/zeta1.bin", std::string(300, 'z'));
    tree.Write("places/a/empty_b.dat", "");
    tree.Write("places/b/empty_a.dat", "");
    // At 15 bytes it shares its size with no other file, so it can have no duplicate and must not
    // appear.
    tree.Write("places/a/lonely.txt", "nothing like it");
    Open();
    AddPlaces({a, b});

    QVERIFY(SearchAndWait(*form));
    const ui::ResultsModel& model = Find<ui::ResultsView>(*form, "results_view")->Model();
    struct Expected {
      const char* name;
      // The expected folder ends in '/', and for a file in a subfolder it is that subfolder and
      // not the place. The data field is the number of the row's group, counted from 1.
      std::string folder;
      int32_t data;
    };
    // Groups are ordered by their first name: apple, empty_a, melon, zeta1. Inside a group the
    // names ignore case, since in byte order the capital of Zucchini.bin would put it before
    // melon.bin.
    const std::vector<Expected> expected = {
        {"apple.bin", b + "sub/", 1}, {"pear.bin", a, 1},  {"empty_a.dat", b, 2},
        {"empty_b.dat", a, 2},        {"melon.bin", a, 3}, {"Zucchini.bin", b, 3},
        {"zeta1.bin", b, 4},          {"zeta2.bin", a, 4},
    };
    // The count is compared first, because QCOMPARE leaves the test when it fails. The loop below
    // then cannot index past the end of the expected rows.
    QCOMPARE(model.RowCount(), int(expected.size()));
    for (int i = 0; i < model.RowCount(); ++i) {
      const Expected& row = expected[static_cast<std::size_t>(i)];
      QCOMPARE(model.FileName(i), std::string(row.name));
      QCOMPARE(model.Folder(i), row.folder);
      QCOMPARE(model.Data(i), row.data);
      QVERIFY(!model.Checked(i));
      // The background follows the parity of the group number, so neighbouring groups differ: rows
      // 0 and 1 (group 1) are lime, rows 2 and 3 (group 2) yellow, rows 4 and 5 (group 3) lime
      // again.
      QCOMPARE(model.index(i, 1).data(Qt::BackgroundRole).value<QColor>(),
               row.data % 2 ? kLime : kYellow);
    }
    QCOMPARE(model.CrcText(0), std::string("CBF43926"));  // CRC-32 of "123456789"
    QCOMPARE(model.CrcText(2), std::string("0"));         // empty files
    // Row 0 is apple.bin with its 9 bytes and row 6 is zeta1.bin with 300. Both go through the
    // program's own formatter, so the test does not fix the form of the text.
    QCOMPARE(model.SizeText(0), shell::FormatSizeText(9));
    QCOMPARE(model.SizeText(6), shell::FormatSizeText(300));
    // The files were written just now, so their date differs at each run and only its presence can
    // be tested.
    QCOMPARE(model.DateText(0).empty(), false);

    // What can be freed is the size of all copies but one in each group: 9 + 0 + 5 + 300 = 314.
    // The empty pair counts as a group and as two files but adds no bytes.
    QCOMPARE(Text(Find<QLabel>(*form, "status_line")->text()),
             std::string(" Operation completed. 8 files were found! 4 groups, 314 can be freed."));
    QCOMPARE(Find<QLabel>(*form, "status_line")->palette().color(QPalette::WindowText),
             ui::MainWindowTestAccess::WindowTextColour(*form));
    std::string folder, name;
    QVERIFY(Find<ui::ResultsView>(*form, "results_view")
                ->SelectedFile(folder, name));  // the first row is selected
    QCOMPARE(name, std::string("apple.bin"));
    QVERIFY(fixture->messages.empty());
  }

  void searchEdgeCases() {
    Open();
    // No place: the notice, and no thread.
    Find<QPushButton>(*form, "start_button")->click();
    QCOMPARE(fixture->messages.size(), std::size_t{1});
    const ui::MessageRequest& notice = fixture->messages[0];
    QCOMPARE(Text(notice.text), std::string("Please specify places for search in!"));
    QCOMPARE(notice.title, QStringLiteral("Parvello V2.0"));
    QCOMPARE(notice.icon, QMessageBox::Information);
    QCOMPARE(notice.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    // Without a place the start ends at the notice. A job left here would mean that a search began
    // over nothing.
    QVERIFY(!ui::MainWindowTestAccess::SearchJob(*form));

    // a.txt and A.TXT with one content form one group; nothing else matches.
    auto& tree = fixture->tree;
    // All three contents are 4 bytes long, so size alone cannot tell b.txt from the others. Only
    // comparing the content keeps it out of the group.
    tree.Write("p/one/a.txt", "same");
    tree.Write("p/two/A.TXT", "same");
    tree.Write("p/two/b.txt", "diff");
    AddPlaces({tree.Path("p/"), tree.Path("vanished/")});  // a place that is not there
    Find<QPushButton>(*form, "start_button")->click();
    // The bare pointer is kept only to compare identities later. If the second click or the action
    // started another search, the window would hold a different job.
    const engine::SearchJob* first = ui::MainWindowTestAccess::SearchJob(*form).get();
    // The button and the menu action start the same search, so both have to be disabled while it
    // runs. A disabled button ignores click() and a disabled action ignores trigger(), which the
    // next steps rely on.
    QVERIFY(!Find<QPushButton>(*form, "start_button")->isEnabled());
    QVERIFY(!Find<QAction>(*form, "start_search_action")->isEnabled());
    Find<QPushButton>(*form, "start_button")->click();  // ignored while the first one runs
    Find<QAction>(*form, "start_search_action")->trigger();
    QCOMPARE(ui::MainWindowTestAccess::SearchJob(*form).get(), first);
    QVERIFY(RunUntil([&] { return ui::MainWindowTestAccess::SearchJob(*form)->Finished(); }));
    // This reference is used again after the next search, so the view has to refill the same model
    // and not replace it.
    const ui::ResultsModel& model = Find<ui::ResultsView>(*form, "results_view")->Model();
    QCOMPARE(model.RowCount(), 2);
    // Both rows carry group number 1, which shows that a.txt and A.TXT were matched with each
    // other.
    QCOMPARE(model.Data(0), 1);
    QCOMPARE(model.Data(1), 1);
    QCOMPARE(form->Places().size(), std::size_t{2});  // the missing place is kept

    // A mask that matches nothing: an empty list and the count 0.
    Find<QLineEdit>(*form, "mask_edit")->setText(QStringLiteral("*.none"));
    QVERIFY(SearchAndWait(*form));
    QCOMPARE(model.RowCount(), 0);
    QCOMPARE(Text(Find<QLabel>(*form, "status_line")->text()),
             std::string(" Operation completed. 0 files were found! 0 groups, 0 can be freed."));
  }

  void progressTexts() {
    Open();
    // The two progress displays are called directly. In a real search the texts pass too quickly
    // to be caught with known paths in them.
    ui::MainWindowTestAccess::ShowScannedFolder(*form, "/data/photos/");
    QCOMPARE(Text(Find<QLabel>(*form, "status_line")->text()), std::string(" /data/photos/"));
    ui::MainWindowTestAccess::ShowComparedFiles(*form, "/a/x.jpg", "/b/y.jpg");
    QCOMPARE(Text(Find<QLabel>(*form, "status_line")->text()),
             std::string(" /a/x.jpg compare with /b/y.jpg"));
  }

  void dispatcherRunsHandOversOnTheMainThreadInOrder() {
    // The dispatcher is created on the main thread, and closures handed to Wake() from another
    // thread must run in this thread's event loop. Neither the vector nor the flag has a lock,
    // which works only because the closures run here and the worker itself never touches them.
    ui::QtDispatcher dispatcher;
    std::vector<int> ran;
    bool all_on_main_thread = true;
    const auto main_thread = std::this_thread::get_id();
    // Each closure takes its own copy of i, because the loop has moved on or ended by the time it
    // runs. The rest is taken by reference and lives in this function.
    std::thread worker([&] {
      for (int i = 0; i < 1000; ++i)
        dispatcher.Wake([&, i] {
          all_on_main_thread = all_on_main_thread && std::this_thread::get_id() == main_thread;
          ran.push_back(i);
        });
    });
    // The worker is joined before the event loop gets a chance to run. Wake() must therefore queue
    // and return: if it waited for its closure to run, this join would block for good.
    worker.join();
    // The queued closures run only inside this wait. The count has to reach all 1000, so a lost
    // hand-over fails here before the order is looked at.
    QVERIFY(RunUntil([&] { return ran.size() == 1000; }));
    QVERIFY(all_on_main_thread);
    QVERIFY(std::is_sorted(ran.begin(), ran.end()));
  }

  void realMessageBoxHasTheButtonsDefaultAndIcon() {
    const ui::MessageRequest question{QStringLiteral("Stop?"), QStringLiteral("Parvello V2.0"),
                                      QMessageBox::Question, QMessageBox::Yes | QMessageBox::No,
                                      QMessageBox::No};
    // The box is shown twice, once answered with the mouse and once with the keyboard, so both
    // answers are seen to come back from the call.
    for (const bool press_yes : {true, false}) {
      bool checked = false;
      // ShowMessageBox() blocks until it is answered, so the answer must be arranged beforehand. A
      // timer of 0 ms fires as soon as the box's own event loop runs, when the box is already the
      // active modal widget.
      QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // Without a message box the flag stays false, and the check after the call reports it.
        if (!box) return;
        // The result is collected in a flag and not tested here, since a failing QVERIFY would
        // only leave this lambda and the box would stay open.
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
      // The guard is local to one turn of the loop. Its destruction stops it, so a guard from the
      // first box cannot close the second.
      guard.start(5000);
      const auto answer = ui::ShowMessageBox(nullptr, question);
      QVERIFY(checked);
      QCOMPARE(answer, press_yes ? QMessageBox::Yes : QMessageBox::No);
    }
  }

  void closingDuringASearch() {
    // Two sets of files are made: a small one that gives two known rows, and a large one for the
    // search that gets interrupted. In the large one i % 7 gives seven different contents of equal
    // length, so each of its files has many duplicates.
    auto& tree = fixture->tree;
    // Enough folders that the search is still listing when the test holds it.
    for (int i = 0; i < 1000; ++i)
      tree.Write("big/d" + std::to_string(i) + "/f.bin", "content " + std::to_string(i % 7));
    tree.Write("small/x.bin", "dup");
    tree.Write("small/y.bin", "dup");
    Open();
    AddPlaces({tree.Path("small/")});
    QVERIFY(SearchAndWait(*form));
    QCOMPARE(Find<ui::ResultsView>(*form, "results_view")->Model().RowCount(), 2);  // the old rows

    AddPlaces({tree.Path("big/")});
    // Set by the callback below while the question is on screen. It starts as false, so a question
    // that was never shown also fails the check.
    bool worker_was_held = false;
    // The callback waits 300 ms for the job to finish and expects that wait to fail, hence the
    // negation. If the job ends while the user is still deciding, the flag becomes false.
    fixture->while_shown = [&](const ui::MessageRequest&) {
      // The box's own event loop keeps running; the held worker must not end.
      worker_was_held =
          !RunUntil([&] { return ui::MainWindowTestAccess::SearchJob(*form)->Finished(); }, 300);
    };

    // No: the window stays, the search goes on to its end.
    Find<QPushButton>(*form, "start_button")->click();
    // Holding the worker directly after the start makes sure that the search is still unfinished
    // when close() is called. Otherwise a fast machine could finish it first and no question would
    // come.
    ui::MainWindowTestAccess::SearchJob(*form)->Hold();
    fixture->answers = {QMessageBox::No};
    // close() returns false when the window refuses the close event, which is how No has to end.
    QVERIFY(!form->close());
    QCOMPARE(fixture->messages.size(), std::size_t{1});
    const ui::MessageRequest& question = fixture->messages[0];
    QCOMPARE(Text(question.text), std::string("Do you really want to terminate search process?"));
    QCOMPARE(question.title, QStringLiteral("Parvello V2.0"));
    QCOMPARE(question.icon, QMessageBox::Question);
    QCOMPARE(question.buttons, QMessageBox::Yes | QMessageBox::No);
    // No is the default, so a careless Enter does not throw away a running search.
    QCOMPARE(question.default_button, QMessageBox::No);
    QVERIFY(worker_was_held);
    QVERIFY(ui::MainWindowTestAccess::SearchJob(*form));
    // The test itself never lets the worker go again. The window has to do that once No is
    // answered, or this wait runs out.
    QVERIFY(RunUntil([&] { return ui::MainWindowTestAccess::SearchJob(*form)->Finished(); }));
    QVERIFY(!ui::MainWindowTestAccess::SearchJob(*form)->Result().stopped);
    // The number is kept for the second round. More than the two rows of the small set shows that
    // the new result replaced the old one.
    const int rows_of_full_search =
        Find<ui::ResultsView>(*form, "results_view")->Model().RowCount();
    QVERIFY(rows_of_full_search > 2);

    // Yes: the search stops, the old rows stay, the status turns red, the window stays.
    worker_was_held = false;
    Find<QPushButton>(*form, "start_button")->click();
    ui::MainWindowTestAccess::SearchJob(*form)->Hold();
    fixture->answers = {QMessageBox::Yes};
    // Even after Yes the window refuses to close: the answer ends the search, not the program. A
    // further close() is needed for that.
    QVERIFY(!form->close());
    QVERIFY(worker_was_held);
    // A stopped job is dropped, unlike a finished one, which stays and can still be asked for its
    // result.
    QVERIFY(!ui::MainWindowTestAccess::SearchJob(*form));
    QVERIFY(form->isVisible());
    QCOMPARE(Text(Find<QLabel>(*form, "status_line")->text()), std::string(" Operation aborted!"));
    QCOMPARE(Find<QLabel>(*form, "status_line")->palette().color(QPalette::WindowText), kRed);
    // The stopped search must not hand over a partial result, so the row count is still that of
    // the last full search.
    QCOMPARE(Find<ui::ResultsView>(*form, "results_view")->Model().RowCount(), rows_of_full_search);

    // The next start sets the colour back; a finished search closes without a question.
    QVERIFY(SearchAndWait(*form));
    QCOMPARE(Find<QLabel>(*form, "status_line")->palette().color(QPalette::WindowText),
             ui::MainWindowTestAccess::WindowTextColour(*form));
    // The earlier questions are removed, so that an empty list after close() proves no new one was
    // asked.
    fixture->messages.clear();
    QVERIFY(form->close());
    QVERIFY(fixture->messages.empty());
  }

  void placesPanel() {
    Open();
    MainWindow& f = *form;
    // The panel is a scroll area, so the mouse events have to go to its viewport and not to the
    // panel itself.
    QWidget* panel = Find<ui::PlacesPanel>(f, "places_panel")->viewport();
    // Count() includes the add entry, which always stands last. With no place it is entry 0, and
    // with n places it is entry n.
    QCOMPARE(Find<ui::PlacesPanel>(f, "places_panel")->Count(), 1);
    QCOMPARE(Find<ui::PlacesPanel>(f, "places_panel")->At(0)->caption,
             std::string("Add new place for search in.."));
    QCOMPARE(Find<ui::PlacesPanel>(f, "places_panel")->At(0)->color, kAddEntry);

    // A left click on the add entry opens the picker at the home folder.
    fixture->picks = {"/data/photos/"};
    QTest::mouseClick(panel, Qt::LeftButton, {}, CentreOf(f, 0));
    QCOMPARE(fixture->browse_calls.size(), std::size_t{1});
    QCOMPARE(fixture->browse_calls[0].title, QStringLiteral("Parvello V2.0"));
    QCOMPARE(fixture->browse_calls[0].initial_folder, ui::HomeFolder());
    QCOMPARE(f.Places(), (std::vector<std::string>{"/data/photos/"}));
    QCOMPARE(Find<ui::PlacesPanel>(f, "places_panel")->At(0)->color, kYellow);
    // The picked folder took index 0 with the resting yellow of a place, and the add entry moved
    // down to index 1.
    QCOMPARE(Find<ui::PlacesPanel>(f, "places_panel")->Count(), 2);

    // Cancelled picker, right click on the add entry: nothing changes.
    QTest::mouseClick(panel, Qt::LeftButton, {}, CentreOf(f, 1));
    QTest::mouseClick(panel, Qt::RightButton, {}, CentreOf(f, 1));
    // Two clicks but one more call: the left click opened the picker and was cancelled, the right
    // click did not reach it.
    QCOMPARE(fixture->browse_calls.size(), std::size_t{2});
    fixture->picks = {"/data/photos/"};
    Find<QAction>(f, "add_place_action")->trigger();  // the same folder twice is two places
    QCOMPARE(f.Places(), (std::vector<std::string>{"/data/photos/", "/data/photos/"}));

    // A right click on a place opens nothing; a left click opens its menu.
    QTest::mouseClick(panel, Qt::RightButton, {}, CentreOf(f, 0));
    QVERIFY(!Find<QMenu>(f, "place_menu")->isVisible());
    QTest::mouseClick(panel, Qt::LeftButton, {}, CentreOf(f, 1));
    // The menu is waited for and not expected at once, as it may open only after the click has
    // been handled.
    QVERIFY(RunUntil([&] { return Find<QMenu>(f, "place_menu")->isVisible(); }, 2000));
    QCOMPARE(Text(Find<QAction>(f, "remove_place_action")->text()),
             std::string("Remove from the list"));
    QCOMPARE(Text(Find<QAction>(f, "change_place_action")->text()),
             std::string("Change directory..."));
    Find<QMenu>(f, "place_menu")->hide();
    // Hiding the menu must not forget the entry it was opened for. The remove and change actions
    // have no other way to know which place they apply to.
    QCOMPARE(ui::MainWindowTestAccess::ClickedPlace(f),
             Find<ui::PlacesPanel>(f, "places_panel")->At(1));

    // Change starts at the place itself; a caption without the last '/' at its parent.
    fixture->picks = {"/data/music/"};
    // Only the clicked entry at index 1 changes. The other place has the same path, so a search by
    // path instead of by entry could have changed the wrong one.
    Find<QAction>(f, "change_place_action")->trigger();
    QCOMPARE(fixture->browse_calls.back().initial_folder, std::string("/data/photos/"));
    QCOMPARE(f.Places(), (std::vector<std::string>{"/data/photos/", "/data/music/"}));
    // The start folder is the caption up to and including its last '/'. "/data/photos/" stays
    // whole, while "/data/music" is cut to "/data/".
    Find<ui::PlacesPanel>(f, "places_panel")
        ->SetCaption(ui::MainWindowTestAccess::ClickedPlace(f), "/data/music");
    Find<QAction>(f, "change_place_action")->trigger();  // cancelled
    QCOMPARE(fixture->browse_calls.back().initial_folder, std::string("/data/"));
    // The cancelled picker leaves the caption exactly as it was set, so no '/' is added to it.
    QCOMPARE(f.Places(), (std::vector<std::string>{"/data/photos/", "/data/music"}));

    // Hover colours: lime on a place, red on the add entry, back at rest on leaving.
    QTest::mouseMove(panel, CentreOf(f, 0));
    QVERIFY(RunUntil(
        [&] {
          return ui::MainWindowTestAccess::HoveredPlace(f) ==
                 Find<ui::PlacesPanel>(f, "places_panel")->At(0);
        },
        2000));
    QCOMPARE(Find<ui::PlacesPanel>(f, "places_panel")->At(0)->color, kLime);
    QTest::mouseMove(panel, CentreOf(f, 2));
    QVERIFY(RunUntil(
        [&] {
          return ui::MainWindowTestAccess::HoveredPlace(f) ==
                 Find<ui::PlacesPanel>(f, "places_panel")->At(2);
        },
        2000));
    // Moving straight to another entry sends no leave event, so the panel's previous entry has to
    // be set back when the new one is hovered.
    QCOMPARE(Find<ui::PlacesPanel>(f, "places_panel")->At(0)->color, kYellow);
    QCOMPARE(Find<ui::PlacesPanel>(f, "places_panel")->At(2)->color, kRed);
    // The event is sent by hand, since no real pointer leaves the panel here. Each entry must go
    // back to its own resting colour, which for the add entry is not yellow.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(panel, &leave);
    QCOMPARE(Find<ui::PlacesPanel>(f, "places_panel")->At(2)->color, kAddEntry);
    QVERIFY(!ui::MainWindowTestAccess::HoveredPlace(f));

    // Removing the hovered place leaves no entry with a hover colour behind.
    emit Find<ui::PlacesPanel>(f, "places_panel")->Hovered(CentreOf(f, 1));
    ui::MainWindowTestAccess::ClickedPlace(f) = Find<ui::PlacesPanel>(f, "places_panel")->At(1);
    Find<QAction>(f, "remove_place_action")->trigger();
    // Both pointers referred to the removed entry. Left as they were, the next hover would try to
    // restore the colour of an entry that is no longer in the list.
    QVERIFY(!ui::MainWindowTestAccess::HoveredPlace(f) &&
            !ui::MainWindowTestAccess::ClickedPlace(f));
    QCOMPARE(f.Places(), (std::vector<std::string>{"/data/photos/"}));
    // One place and the add entry are left. Hovering them in turn would show a remembered colour
    // or index from before the removal.
    emit Find<ui::PlacesPanel>(f, "places_panel")->Hovered(CentreOf(f, 0));
    emit Find<ui::PlacesPanel>(f, "places_panel")->Hovered(CentreOf(f, 1));
    QCOMPARE(Find<ui::PlacesPanel>(f, "places_panel")->At(0)->color, kYellow);
    QCOMPARE(Find<ui::PlacesPanel>(f, "places_panel")->At(1)->color, kRed);
  }

  void placesPanelScrolls() {
    Open();
    MainWindow& f = *form;
    std::vector<std::string> many;
    // Twelve places and the add entry are more than the panel can show, which the scroll bar's
    // maximum confirms below.
    for (int i = 0; i < 12; ++i) many.push_back("/data/place" + std::to_string(i) + "/");
    AddPlaces(many);
    QCOMPARE(f.Places(), many);
    // The add entry lies below the panel's height: scrolled into view, it is still hit.
    QScrollBar* scroll = Find<ui::PlacesPanel>(f, "places_panel")->verticalScrollBar();
    QVERIFY(scroll->maximum() > 0);
    scroll->setValue(scroll->maximum());
    // The rectangle is taken after scrolling, because PlaceRect() has to allow for the scroll
    // position. Taken earlier, it would lie outside the viewport.
    const QRect add_entry = Find<ui::PlacesPanel>(f, "places_panel")
                                ->PlaceRect(Find<ui::PlacesPanel>(f, "places_panel")->Count() - 1);
    QVERIFY(Find<ui::PlacesPanel>(f, "places_panel")->viewport()->rect().contains(add_entry));
    QCOMPARE(Find<ui::PlacesPanel>(f, "places_panel")->PlaceAt(add_entry.center()),
             Find<ui::PlacesPanel>(f, "places_panel")
                 ->At(Find<ui::PlacesPanel>(f, "places_panel")->Count() - 1));
    fixture->picks = {"/data/last/"};
    QTest::mouseClick(Find<ui::PlacesPanel>(f, "places_panel")->viewport(), Qt::LeftButton, {},
                      add_entry.center());
    QCOMPARE(f.Places().back(), std::string("/data/last/"));
    // Twelve places and the one just picked make 13. The new one is appended after the others,
    // just above the add entry.
    QCOMPARE(f.Places().size(), std::size_t{13});
    // Between two entries there is nothing to hit.
    scroll->setValue(0);
    // QRect::bottom() is the last pixel row inside the rectangle, so bottom() + 1 is the first one
    // below it. An entry from row 0 with a height of 20 has its bottom at 19, and row 20 is
    // probed.
    const QRect first = Find<ui::PlacesPanel>(f, "places_panel")->PlaceRect(0);
    QVERIFY(!Find<ui::PlacesPanel>(f, "places_panel")
                 ->PlaceAt(QPoint(first.center().x(), first.bottom() + 1)));
  }

  void settingsComeBackAtTheNextStart() {
    const std::string ini = fixture->program_folder + "Parvello.ini";
    // First run, no settings file: no place, "*.*", English; the file is written at close.
    Open();
    QCOMPARE(Find<ui::PlacesPanel>(*form, "places_panel")->Count(), 1);
    QCOMPARE(Find<QLineEdit>(*form, "mask_edit")->text(), QStringLiteral("*.*"));
    QVERIFY(ui::MainWindowTestAccess::LanguageFile(*form).empty());
    // The settings are saved when the window closes, so the file can be read only after this line.
    QVERIFY(form->close());
    const std::string first = ReadFile(ini);
    QVERIFY(first.find("FILE_MASK=*.*\r\n") != std::string::npos);
    // An empty value stands for English. The key is written even so, which keeps "English chosen"
    // apart from "nothing chosen yet".
    QVERIFY(first.find("DefaultLanguage=\r\n") != std::string::npos);
    QVERIFY(first.find("SEARCH_IN_") == std::string::npos);

    // Places, mask and language of one run are there at the next.
    const std::string language =
        fixture->tree.Write("program/Deutsch.lng", "51=&Suche starten\r\n");
    Open();
    fixture->picks = {"/data/one/", "/data/two/"};
    Find<QAction>(*form, "add_place_action")->trigger();
    Find<QAction>(*form, "add_place_action")->trigger();
    Find<QLineEdit>(*form, "mask_edit")->setText(QStringLiteral("*.jpg;*.gif"));
    // Item 0 is English and item 1 is the only language file in the folder.
    Find<QMenu>(*form, "languages_menu")->actions().at(1)->trigger();
    // The captions change through events. They are delivered here so that the switch is complete
    // before the window closes.
    testing::DeliverLanguageChange();
    QVERIFY(form->close());
    Open();
    QCOMPARE(form->Places(), (std::vector<std::string>{"/data/one/", "/data/two/"}));
    QCOMPARE(Find<QLineEdit>(*form, "mask_edit")->text(), QStringLiteral("*.jpg;*.gif"));
    QCOMPARE(ui::MainWindowTestAccess::LanguageFile(*form), language);
    QCOMPARE(Find<QPushButton>(*form, "start_button")->text(), QStringLiteral("&Suche starten"));
    // An empty mask is kept empty.
    Find<QLineEdit>(*form, "mask_edit")->clear();
    QVERIFY(form->close());
    Open();
    QCOMPARE(Find<QLineEdit>(*form, "mask_edit")->text(), QString());
    form->close();

    // A hand-written section: every key is a place, empty values are skipped.
    {
      std::ofstream out(ini, std::ios::binary | std::ios::trunc);
      // The keys only need to lie in [Folders]; their names and numbers do not matter. A and
      // SEARCH_IN_7 give two places in file order, and B gives none.
      out << "[Folders]\r\nA=/x/\r\nB=\r\nSEARCH_IN_7=/y/\r\n[Parameters]\r\nFILE_MASK=*.txt\r\n";
    }
    Open();
    QCOMPARE(form->Places(), (std::vector<std::string>{"/x/", "/y/"}));
    QVERIFY(form->close());
    const std::string rewritten = ReadFile(ini);
    const std::size_t section = rewritten.find("[Folders]\r\n");
    QVERIFY(section != std::string::npos);
    // "[Folders]\r\n" is 11 bytes long: nine for the name in brackets and two for the line end.
    // The text from there to the next '[' is the body of the section.
    const std::size_t body = section + 11;
    // The whole body is compared, which also shows that the keys A, B and SEARCH_IN_7 are gone and
    // the places are numbered from 0 again.
    QCOMPARE(rewritten.substr(body, rewritten.find('[', body) - body),
             std::string("SEARCH_IN_0=/x/\r\nSEARCH_IN_1=/y/\r\n"));
  }

  void theWindowAndItsDialogsStartInTheRememberedLanguage() {
    const std::string italian = fixture->tree.Write(
        "program/Italiano.lng", "51=&Avvia\r\n100=Informazione\r\n151=Contattaci...\r\n");
    {
      std::ofstream out(fixture->program_folder + "Parvello.ini", std::ios::binary);
      out << "[Parameters]\r\nDefaultLanguage=" << italian << "\r\n";
    }
    // A text is put in before the window exists, as an earlier language could have left it. The
    // file's own text for 151 has to win over it when the window starts.
    localisation::Translator().SetPhrase(localisation::Translator().PhraseCount() + 151,
                                         "a text left over");
    Open();
    QCOMPARE(Find<QPushButton>(*form, "start_button")->text(), QStringLiteral("&Avvia"));
    // The dialogs are found without being opened: they are built with the window, so their
    // captions need the remembered language from the beginning as well.
    QCOMPARE(Find<QLabel>(*Find<ui::AboutDialog>(*form, "about_dialog"), "contact_link")->text(),
             QStringLiteral("Contattaci..."));
    QCOMPARE(Find<ui::FailedDeletionsDialog>(*form, "failed_deletions_dialog")->windowTitle(),
             QStringLiteral("Informazione"));
  }

  void rememberedLanguageFileThatIsGone() {
    const std::string gone = "/opt/old-place/Gone.lng";
    {
      std::ofstream out(fixture->program_folder + "Parvello.ini", std::ios::binary);
      out << "[Parameters]\r\nDefaultLanguage=" << gone << "\r\n";
    }
    Open();
    QCOMPARE(Find<QPushButton>(*form, "start_button")->text(), QStringLiteral("&Start search"));
    // The captions fall back to English, but the stored path is not dropped. It is written back at
    // close, so the language returns once the file does.
    QCOMPARE(ui::MainWindowTestAccess::LanguageFile(*form), gone);
    QCOMPARE(Find<QMenu>(*form, "languages_menu")->actions().size(), 1);  // English alone
    QVERIFY(form->close());
    QVERIFY(ReadFile(fixture->program_folder + "Parvello.ini").find("DefaultLanguage=" + gone) !=
            std::string::npos);
  }

  void theLanguageIsKeptByItsNameAndFoundAfterAMove_data() {
    QTest::addColumn<QString>("stored");
    QTest::newRow("a name") << "Italian.lng";
    // Of the old path only the last part, Italian.lng, is of use. It is looked for in the present
    // program folder.
    QTest::newRow("a full path from before the move") << "/opt/parvello-old/share/Italian.lng";
  }
  void theLanguageIsKeptByItsNameAndFoundAfterAMove() {
    QFETCH(QString, stored);
    const std::string italian = fixture->tree.Write("program/Italian.lng", "51=&Avvia\r\n");
    {
      std::ofstream out(fixture->program_folder + "Parvello.ini", std::ios::binary);
      out << "[Parameters]\r\nDefaultLanguage=" << stored.toStdString() << "\r\n";
    }
    Open();
    // Both rows end at the same full path, although neither of them stored it.
    QCOMPARE(ui::MainWindowTestAccess::LanguageFile(*form), italian);
    QCOMPARE(Find<QPushButton>(*form, "start_button")->text(), QStringLiteral("&Avvia"));
    QVERIFY(form->close());
    // Whatever form was read, the bare name is written, which stays valid when the program is
    // moved once more.
    QVERIFY(ReadFile(fixture->program_folder + "Parvello.ini")
                .find("DefaultLanguage=Italian.lng\r\n") != std::string::npos);
  }

  void aFirstStartTakesTheDesktopsLanguage_data() {
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("start_caption");
    QTest::newRow("Italian desktop, first start") << "it_IT.UTF-8"
                                                  << ""
                                                  << "&Avvia";
    // A settings file without the DefaultLanguage key is treated like a first start: the desktop
    // still decides.
    QTest::newRow("Italian desktop, settings without a language")
        << "it_IT.UTF-8"
        << "[Parameters]\r\nFILE_MASK=*.*\r\n"
        << "&Avvia";
    // The key is there but empty, so English was chosen. The Italian desktop must not override
    // that.
    QTest::newRow("Italian desktop, English remembered") << "it_IT.UTF-8"
                                                         << "[Parameters]\r\nDefaultLanguage=\r\n"
                                                         << "&Start search";
    QTest::newRow("German desktop, no German file") << "de_DE.UTF-8"
                                                    << ""
                                                    << "&Start search";
  }
  void aFirstStartTakesTheDesktopsLanguage() {
    QFETCH(QString, lang);
    QFETCH(QString, settings);
    QFETCH(QString, start_caption);
    fixture->tree.Write("program/Italian.lng", "51=&Avvia\r\n");
    // For an empty text no file is written at all, which is the true first start and differs from
    // an empty settings file.
    if (!settings.isEmpty()) fixture->tree.Write("program/Parvello.ini", settings.toStdString());
    // The locale has to be set before Open(), because the window chooses its language while it is
    // being built.
    fixture->locale.lang = lang.toStdString();
    Open();
    QCOMPARE(Find<QPushButton>(*form, "start_button")->text(), start_caption);
  }

  void settingsThatCannotBeWritten() {
    // The data folder lies below a plain file: nothing can be written there.
    const std::string blocker = fixture->tree.Write("blocker", "x");
    fixture->program_folder = blocker + "/sub/";
    Open();
    fixture->picks = {"/data/kept/"};
    // A place is added so that there is something to lose, and closing still has to go through.
    Find<QAction>(*form, "add_place_action")->trigger();
    QVERIFY(form->close());  // closes without a word
    QVERIFY(fixture->messages.empty());
    QCOMPARE(ReadFile(blocker), std::string("x"));
  }

  // Saving the defaults over a file that could not be read would lose its
  // places, its mask and every other section.
  void anUnreadableSettingsFileIsToldOnceAndKept() {
    const std::string ini = fixture->program_folder + "Parvello.ini";
    // The [Mine] section is not one the program writes. It shows that the whole file is kept and
    // not only the known keys.
    const std::string stored = "[Folders]\r\nSEARCH_IN_0=/kept/\r\n[Mine]\r\nk=v\r\n";
    {
      std::ofstream out(ini, std::ios::binary);
      out << stored;
    }
    // With mode 0 nobody but root can read the file, which is why the window is opened below as an
    // ordinary user.
    QCOMPARE(chmod(ini.c_str(), 0), 0);
    // Folders an ordinary user may enter and write in, so that only the rule keeps the file.
    for (const std::string& folder : {fixture->tree.Root(), fixture->program_folder})
      QCOMPARE(chmod(folder.c_str(), 0777), 0);
    {
      // The identity lasts as long as this block. The window is opened, closed and destroyed
      // within it, so no part of its work is done as root.
      AsOrdinaryUser user;
      Open();
      // Only the add entry and the default mask are shown, because nothing could be read. These
      // defaults are what must not reach the file.
      QCOMPARE(Find<ui::PlacesPanel>(*form, "places_panel")->Count(), 1);
      QCOMPARE(Find<QLineEdit>(*form, "mask_edit")->text(), QStringLiteral("*.*"));
      QCOMPARE(fixture->messages.size(), std::size_t{1});
      const ui::MessageRequest& notice = fixture->messages[0];
      QVERIFY2(notice.text.startsWith(QString::fromStdString(
                   localisation::GetPhrase(localisation::phSettingsUnreadable))),
               qPrintable(notice.text));
      QVERIFY(notice.text.contains(QString::fromStdString(ini)));
      QCOMPARE(notice.icon, QMessageBox::Warning);
      fixture->picks = {"/data/new/"};
      // A change made by the user does not lift the rule: the new place is lost and the stored
      // file is left alone.
      Find<QAction>(*form, "add_place_action")->trigger();
      QVERIFY(form->close());
      form.reset();
    }
    QCOMPARE(fixture->messages.size(), std::size_t{1});  // nothing more at close
    // Reading is allowed again so that the test can compare the content.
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
    // Opening brings no message, as only writing through the link is refused. The notice comes at
    // close.
    QVERIFY(fixture->messages.empty());
    QVERIFY(form->close());
    QCOMPARE(fixture->messages.size(), std::size_t{1});
    const ui::MessageRequest& notice = fixture->messages[0];
    QVERIFY2(notice.text.startsWith(
                 QString::fromStdString(localisation::GetPhrase(localisation::phSettingsNotSaved))),
             qPrintable(notice.text));
    // The notice names the file the link leads to, not just the link, so the user can see what
    // would have been overwritten.
    QVERIFY(notice.text.contains(QString::fromStdString(target)));
    QCOMPARE(notice.icon, QMessageBox::Warning);
    QCOMPARE(ReadFile(target), std::string("their text\n"));
    struct stat st;
    // lstat() looks at the link itself where stat() would follow it. A save that put a new file in
    // the link's place would leave the target unharmed but fail here.
    QCOMPARE(lstat(ini.c_str(), &st), 0);
    QVERIFY(S_ISLNK(st.st_mode));
  }

  // A mask longer than a line edit holds by default, with a byte that UTF-8
  // cannot show: searched for and saved as read until the user edits it.
  void theMaskIsKeptAsReadUntilTheUserEditsIt() {
    // The mask has 4 + 40000 = 40004 bytes, while a line edit stops at 32767 characters unless
    // told otherwise. A cut or converted mask would be saved shorter or with other bytes.
    const std::string mask = "*.\xff;" + std::string(40000, 'x');
    const std::string ini = fixture->program_folder + "Parvello.ini";
    {
      std::ofstream out(ini, std::ios::binary);
      out << "[Parameters]\r\nFILE_MASK=" << mask << "\r\n";
    }
    auto& tree = fixture->tree;
    const std::string place = tree.MakeFolder("place");
    // All four files have the same content, so the mask alone decides which are shown. The byte
    // 0xff is never valid in UTF-8 but is allowed in a file name.
    for (const char* name : {"one.\xff", "two.\xff", "one.txt", "two.txt"})
      tree.Write(std::string("place/") + name, "same");
    Open();
    QCOMPARE(Find<QLineEdit>(*form, "mask_edit")->text().size(),
             qsizetype(mask.size()));  // one character a byte
    AddPlaces({place});
    QVERIFY(SearchAndWait(*form));
    // Two rows, not four and not none. Had the mask been taken from the field, the replacement
    // character would stand where 0xff was and match no file.
    QCOMPARE(Find<ui::ResultsView>(*form, "results_view")->Model().RowCount(), 2);
    QCOMPARE(Find<ui::ResultsView>(*form, "results_view")->Model().FileName(0),
             std::string("one.\xff"));
    QVERIFY(form->close());
    QVERIFY(ReadFile(ini).find("FILE_MASK=" + mask + "\r\n") != std::string::npos);

    // Once edited, the field's text counts.
    Open();
    // From here on the field differs from what was read, so the stored bytes no longer count,
    // neither for the search nor for the file.
    Find<QLineEdit>(*form, "mask_edit")->setText(QStringLiteral("*.txt"));
    QVERIFY(SearchAndWait(*form));
    QCOMPARE(Find<ui::ResultsView>(*form, "results_view")->Model().RowCount(), 2);
    QCOMPARE(Find<ui::ResultsView>(*form, "results_view")->Model().FileName(0),
             std::string("one.txt"));
    QVERIFY(form->close());
    QVERIFY(ReadFile(ini).find("FILE_MASK=*.txt\r\n") != std::string::npos);
    QVERIFY(fixture->messages.empty());
  }

  void languageSwitchesEveryCaption() {
    // A file that gives every caption of the window a text of its own.
    std::string lines;
    // Each text is "T" and its number, so a caption that uses the wrong phrase shows which one it
    // took. 58 and 61 get a text too, but no caption compared below uses them.
    for (int number = 50; number <= 91; ++number)
      lines += std::to_string(number) + "=T" + std::to_string(number) + "\r\n";
    for (int number : {250, 251, 254, 256, 257, 258, 267})
      lines += std::to_string(number) + "=T" + std::to_string(number) + "\r\n";
    const std::string full = fixture->tree.Write("program/Full.lng", lines);
    fixture->tree.Write("program/OnlyStart.lng", "51=Start!\r\n");
    // A folder with the ending of a language file. It is listed like the files and must do no harm
    // when chosen.
    fixture->tree.MakeFolder("program/Folder.lng");
    Open();
    MainWindow& f = *form;

    // English first, then one item per entry, named with its extension.
    const QList<QAction*> items = Find<QMenu>(f, "languages_menu")->actions();
    QCOMPARE(items.size(), 4);
    QCOMPARE(items[0]->text(), QStringLiteral("English"));
    QStringList names;
    for (int i = 1; i < items.size(); ++i) names << items[i]->text();
    // Sorted before the comparison, so the test does not depend on the order of the menu.
    names.sort();
    QCOMPARE(names, (QStringList{"Folder.lng", "Full.lng", "OnlyStart.lng"}));
    // The items are looked up in the list taken above, so the same actions have to live through
    // every switch of language.
    const auto item_named = [&](const QString& name) {
      for (QAction* item : items)
        if (item->text() == name) return item;
      return static_cast<QAction*>(nullptr);
    };

    item_named(QStringLiteral("Full.lng"))->trigger();
    testing::DeliverLanguageChange();
    QCOMPARE(ui::MainWindowTestAccess::LanguageFile(f), full);
    const auto t = [](int number) { return QStringLiteral("T%1").arg(number); };
    // The captions are copied here, after the switch has been delivered. Built earlier, the table
    // would hold the English texts.
    const std::vector<std::pair<QString, int>> captions = {
        {Find<QLabel>(f, "mask_label")->text(), 50},
        {Find<QPushButton>(f, "start_button")->text(), 51},
        {Find<QAction>(f, "add_place_action")->text(), 52},
        {FromPanel(f, Find<ui::PlacesPanel>(f, "places_panel")->Count() - 1), 52},
        {Find<QGroupBox>(f, "files_group")->title(), 53},
        {Find<QPushButton>(f, "save_button")->text(), 54},
        {Find<QPushButton>(f, "delete_button")->text(), 55},
        {Find<QAction>(f, "remove_place_action")->text(), 56},
        {Find<QAction>(f, "change_place_action")->text(), 57},
        {Find<QMenu>(f, "file_menu")->title(), 59},
        {Find<QAction>(f, "properties_action")->text(), 60},
        {Find<QAction>(f, "open_action")->text(), 62},
        {Find<QAction>(f, "exit_action")->text(), 63},
        {Find<QMenu>(f, "options_menu")->title(), 64},
        {Find<QMenu>(f, "mask_menu")->title(), 65},
        {Find<QAction>(f, "image_files_action")->text(), 66},
        {Find<QAction>(f, "video_files_action")->text(), 67},
        {Find<QAction>(f, "music_files_action")->text(), 68},
        {Find<QAction>(f, "document_files_action")->text(), 69},
        {Find<QAction>(f, "archive_files_action")->text(), 70},
        {Find<QAction>(f, "any_files_action")->text(), 71},
        {Find<QMenu>(f, "languages_menu")->title(), 72},
        {Find<QMenu>(f, "operations_menu")->title(), 73},
        {Find<QAction>(f, "start_search_action")->text(), 74},
        {Find<QAction>(f, "delete_action")->text(), 75},
        {Find<QAction>(f, "save_list_action")->text(), 76},
        {Find<QMenu>(f, "mark_menu")->title(), 77},
        {Find<QAction>(f, "mark_all_action")->text(), 78},
        {Find<QAction>(f, "unmark_all_action")->text(), 79},
        {Find<QAction>(f, "invert_marks_action")->text(), 80},
        {Find<QAction>(f, "mark_duplicates_action")->text(), 81},
        {Find<QAction>(f, "mark_same_names_action")->text(), 82},
        {Find<QMenu>(f, "help_menu")->title(), 83},
        {Find<QAction>(f, "home_page_action")->text(), 84},
        {Find<QAction>(f, "support_action")->text(), 85},
        {Find<QAction>(f, "about_action")->text(), 86},
        {Header(f, 0), 87},
        {Header(f, 1), 88},
        {Header(f, 2), 89},
        {Header(f, 3), 90},
        {Header(f, 4), 91},
        {Find<QPushButton>(f, "trash_button")->text(), 250},
        {Find<QAction>(f, "trash_action")->text(), 251},
        {Find<QAction>(f, "protect_place_action")->text(), 254},
        {Find<QAction>(f, "mark_but_newest_action")->text(), 256},
        {Find<QAction>(f, "mark_but_oldest_action")->text(), 257},
        {Find<QAction>(f, "mark_but_shortest_action")->text(), 258},
        {Find<QAction>(f, "link_action")->text(), 267},
    };
    for (const auto& [caption, number] : captions) QCOMPARE(caption, t(number));
    // Captions no phrase touches keep their text.
    QCOMPARE(f.windowTitle(), QStringLiteral("Parvello V2.0"));
    QCOMPARE(Find<QAction>(f, "contents_action")->text(), QStringLiteral("Contents"));
    QCOMPARE(Find<QAction>(f, "english_action")->text(), QStringLiteral("English"));

    // A second file lays its texts over the first; English empties the layer.
    item_named(QStringLiteral("OnlyStart.lng"))->trigger();
    testing::DeliverLanguageChange();
    QCOMPARE(Find<QPushButton>(f, "start_button")->text(), QStringLiteral("Start!"));
    // OnlyStart.lng has no text for 50, so the one from Full.lng is still there.
    QCOMPARE(Find<QLabel>(f, "mask_label")->text(), t(50));
    Find<QAction>(f, "english_action")->trigger();
    testing::DeliverLanguageChange();
    QVERIFY(ui::MainWindowTestAccess::LanguageFile(f).empty());
    QCOMPARE(Find<QLabel>(f, "mask_label")->text(), QStringLiteral("File Mask:"));
    QCOMPARE(Find<QPushButton>(f, "start_button")->text(), QStringLiteral("&Start search"));
    QCOMPARE(Header(f, 4), QStringLiteral("Location"));
    // No place was added, so entry 0 is the add entry. Its caption is stored in the panel and has
    // to be renewed like the others.
    QCOMPARE(FromPanel(f, 0), QStringLiteral("Add new place for search in.."));
    item_named(QStringLiteral("OnlyStart.lng"))->trigger();
    testing::DeliverLanguageChange();
    QCOMPARE(Find<QPushButton>(f, "start_button")->text(), QStringLiteral("Start!"));
    // After English, the same file leaves the label in English. This shows that the texts of
    // Full.lng were removed and not just hidden.
    QCOMPARE(Find<QLabel>(f, "mask_label")->text(), QStringLiteral("File Mask:"));

    // A folder named *.lng is chosen but changes no caption.
    item_named(QStringLiteral("Folder.lng"))->trigger();
    testing::DeliverLanguageChange();
    QCOMPARE(ui::MainWindowTestAccess::LanguageFile(f), fixture->program_folder + "Folder.lng");
    // The folder supplies no texts, and choosing it does not empty the layer either, so the last
    // text stays.
    QCOMPARE(Find<QPushButton>(f, "start_button")->text(), QStringLiteral("Start!"));
  }

  void helpShowsThePageOfTheLanguage() {
    fixture->tree.Write("program/Other.lng", "51=Go\r\n350=Other help\r\n");
    fixture->tree.Write("program/Third.lng", "51=Three\r\n");
    Open();
    // No page anywhere: a message says which pages could not be read.
    QTest::keyClick(form.get(), Qt::Key_F1);
    QCOMPARE(fixture->messages.size(), std::size_t{1});
    QVERIFY2(
        fixture->messages[0].text.startsWith(QStringLiteral("The help could not be shown: \"")),
        qPrintable(fixture->messages[0].text));
    QVERIFY(fixture->messages[0].text.contains(
        QString::fromStdString(fixture->program_folder + "Parvello.html")));
    QCOMPARE(fixture->messages[0].icon, QMessageBox::Warning);
    auto* help = Find<ui::HelpWindow>(*form, "frmHelp");
    QVERIFY(!help->isVisible());

    // The pages are written after the window was opened, so they must be looked for at each
    // request and not once at the start.
    fixture->tree.Write("program/Parvello.html", "<p>English page</p>");
    fixture->tree.Write("program/Parvello.Other.html", "<p>Other page</p>");
    const auto shown = [&] { return Find<QTextBrowser>(*help, "tbHelp")->toPlainText(); };
    QTest::keyClick(form.get(), Qt::Key_F1);
    QVERIFY(help->isVisible());
    QVERIFY(help->isWindow());
    QCOMPARE(shown(), QStringLiteral("English page"));
    QCOMPARE(help->windowTitle(), QStringLiteral("Parvello help"));
    // Still only the message from the first attempt: a page that can be read brings none.
    QCOMPARE(fixture->messages.size(), std::size_t{1});

    const auto choose = [&](const QString& name) {
      for (QAction* item : Find<QMenu>(*form, "languages_menu")->actions())
        if (item->text() == name) item->trigger();
      testing::DeliverLanguageChange();
    };
    choose(QStringLiteral("Other.lng"));
    QCOMPARE(help->windowTitle(), QStringLiteral("Other help"));  // told like the dialogs
    // The page is chosen by the name of the language file: Other.lng leads to Parvello.Other.html.
    // The open help window keeps its old page until help is asked for again.
    Find<QAction>(*form, "contents_action")->trigger();
    QCOMPARE(shown(), QStringLiteral("Other page"));
    choose(QStringLiteral("Third.lng"));  // a language without a page of its own
    Find<QAction>(*form, "contents_action")->trigger();
    QCOMPARE(shown(), QStringLiteral("English page"));
    QVERIFY(fixture->opened_urls.empty());
  }

  void aHelpFileBesideTheProgramGoesToTheDesktop() {
    fixture->tree.Write("program/Other.lng", "51=Go\r\n");
    fixture->tree.Write("program/Parvello.html", "<p>English page</p>");
    const std::string english = fixture->tree.Write("program/Parvello.chm", "chm");
    const std::string other = fixture->tree.Write("program/Parvello.Other.chm", "chm");
    // It must not be taken for the help of either language used here, which a search by the
    // beginning or ending of the name could do.
    fixture->tree.Write("program/Parvello.Italian.chm", "chm");  // another language's
    Open();
    auto* help = Find<ui::HelpWindow>(*form, "frmHelp");
    Find<QAction>(*form, "contents_action")->trigger();
    QCOMPARE(fixture->opened_urls.size(), std::size_t{1});
    QCOMPARE(fixture->opened_urls[0], ui::FileUrl(english));
    // Other.lng is the only language file, so it is item 1 after English.
    Find<QMenu>(*form, "languages_menu")->actions().at(1)->trigger();
    testing::DeliverLanguageChange();
    Find<QAction>(*form, "contents_action")->trigger();
    QCOMPARE(fixture->opened_urls.back(), ui::FileUrl(other));
    QVERIFY(!help->isVisible());
    // No launcher to start: the page in the window instead.
    fixture->launcher_starts = false;
    Find<QAction>(*form, "english_action")->trigger();
    testing::DeliverLanguageChange();
    Find<QAction>(*form, "contents_action")->trigger();
    QCOMPARE(fixture->opened_urls.back(), ui::FileUrl(english));
    QVERIFY(help->isVisible());
    QCOMPARE(Find<QTextBrowser>(*help, "tbHelp")->toPlainText(), QStringLiteral("English page"));
    QVERIFY(fixture->messages.empty());
  }

  void theTitleIsTheCaptionAlone() {
    // The names are set for the whole application, so this comes before the window is created and
    // shown.
    ui::NameApplication();
    Open();
    QCOMPARE(form->windowTitle(), QStringLiteral("Parvello V2.0"));
    // The window handle exists only once the window has been shown, which Open() takes care of.
    QCOMPARE(form->windowHandle()->title(), QStringLiteral("Parvello V2.0"));
    // Qt appends a display name, once set, to the title it gives the window
    // manager; unset, the display name it reports is the application's name.
    QCOMPARE(QGuiApplication::applicationDisplayName(), QStringLiteral("parvello"));
    QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral("parvello"));
  }

  void iconsComeFromTheDesktopsThemeWhereItHasThem() {
    // A small theme with a single icon. Its name is in the theme, so it can be told apart from the
    // icons the program brings along.
    fixture->tree.Write("icons/plain/index.theme",
                        "[Icon Theme]\nName=Plain\nDirectories=scalable\n\n"
                        "[scalable]\nSize=16\nMinSize=8\nMaxSize=512\nType=Scalable\n");
    fixture->tree.Write("icons/plain/scalable/edit-delete.svg",
                        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\">"
                        "<rect width=\"16\" height=\"16\"/></svg>");
    const QStringList search_paths = QIcon::themeSearchPaths();
    const QString theme = QIcon::themeName();
    // The theme is a setting of the whole process. The guard puts it back even when a failed
    // comparison leaves the test early, so later tests see their usual icons.
    const auto restore = qScopeGuard([&] {
      QIcon::setThemeSearchPaths(search_paths);
      QIcon::setThemeName(theme);
    });
    // Both are set before Open(), so that the window finds this theme when it picks its icons.
    QIcon::setThemeSearchPaths({QString::fromStdString(fixture->tree.Path("icons"))});
    QIcon::setThemeName(QStringLiteral("plain"));
    Open();
    QCOMPARE(Find<QAction>(*form, "delete_action")->icon().name(), QStringLiteral("edit-delete"));
    QCOMPARE(Find<QPushButton>(*form, "delete_button")->icon().name(),
             QStringLiteral("edit-delete"));
    // Where the theme has none, our own.
    for (const QIcon& own : {Find<QAction>(*form, "save_list_action")->icon(),
                             Find<QPushButton>(*form, "save_button")->icon(), form->windowIcon()}) {
      // An icon taken from a theme reports its name and one of our own has none. The pixmap shows
      // that the icon is not simply empty.
      QVERIFY(own.name().isEmpty());
      QVERIFY(!own.pixmap(16, 16).isNull());
    }
  }

  void keysAndShortCuts() {
    Open();
    MainWindow& f = *form;
    QCOMPARE(Find<QAction>(f, "mark_all_action")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_A));
    // The keypad modifier is part of the key sequence, so the minus of the main keyboard is not
    // this short-cut.
    QCOMPARE(
        Find<QAction>(f, "unmark_all_action")->shortcut(),
        QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Minus)));
    QCOMPARE(Find<QAction>(f, "invert_marks_action")->shortcut(),
             QKeySequence(QKeyCombination(Qt::KeypadModifier, Qt::Key_Asterisk)));
    QCOMPARE(Find<QAction>(f, "contents_action")->shortcut(), QKeySequence(Qt::Key_F1));
    QVERIFY(!Find<QAction>(f, "start_search_action")->icon().isNull());
    QVERIFY(!Find<QAction>(f, "delete_action")->icon().isNull());
    QVERIFY(!Find<QAction>(f, "trash_action")->icon().isNull());
    QVERIFY(!Find<QPushButton>(f, "trash_button")->icon().isNull());
    QVERIFY(!Find<QAction>(f, "save_list_action")->icon().isNull());
    QVERIFY(!Find<QPushButton>(f, "start_button")->icon().isNull());
    // Nothing hidden stands in the menus or among the buttons.
    QCOMPARE(Find<QMenu>(f, "file_menu")->actions().size(), 4);  // Properties, Launch, line, Exit
    QCOMPARE(Find<QMenu>(f, "help_menu")->actions().size(), 5);  // Contents, 2 pages, line, About
    QCOMPARE(Find<QGroupBox>(f, "files_group")->findChildren<QPushButton*>().size(), 3);

    // The spies count how often an action is triggered. The list is empty in this test, so the
    // keys can be tried without launching a file.
    QSignalSpy launch(Find<QAction>(f, "open_action"), &QAction::triggered);
    QSignalSpy properties(Find<QAction>(f, "properties_action"), &QAction::triggered);
    QSignalSpy invert(Find<QAction>(f, "invert_marks_action"), &QAction::triggered);
    Find<ui::ResultsView>(f, "results_view")->setFocus();
    QTest::keyClick(Find<ui::ResultsView>(f, "results_view"), Qt::Key_Return);
    QCOMPARE(launch.count(), 1);
    QTest::keyClick(Find<ui::ResultsView>(f, "results_view"), Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(launch.count(), 2);
    QTest::keyClick(Find<ui::ResultsView>(f, "results_view"), Qt::Key_Return, Qt::AltModifier);
    QCOMPARE(properties.count(), 1);
    // Alt+Return goes to the properties only. If the list looked at the key without its modifier,
    // launch would stand at 3.
    QCOMPARE(launch.count(), 2);
    // The marking short-cuts work while the list has the focus.
    QSignalSpy select_all(Find<QAction>(f, "mark_all_action"), &QAction::triggered);
    QSignalSpy unselect_all(Find<QAction>(f, "unmark_all_action"), &QAction::triggered);
    QTest::keyClick(Find<ui::ResultsView>(f, "results_view"), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(Find<ui::ResultsView>(f, "results_view"), Qt::Key_Minus,
                    Qt::ControlModifier | Qt::KeypadModifier);
    QTest::keyClick(Find<ui::ResultsView>(f, "results_view"), Qt::Key_Asterisk, Qt::KeypadModifier);
    QCOMPARE(select_all.count(), 1);
    QCOMPARE(unselect_all.count(), 1);
    QCOMPARE(invert.count(), 1);
    // Enter in the mask field does neither; keypad '*' types a '*' there.
    Find<QLineEdit>(f, "mask_edit")->setFocus();
    Find<QLineEdit>(f, "mask_edit")->setText(QStringLiteral("a"));
    QTest::keyClick(Find<QLineEdit>(f, "mask_edit"), Qt::Key_Return);
    QTest::keyClick(Find<QLineEdit>(f, "mask_edit"), Qt::Key_Asterisk, Qt::KeypadModifier);
    // The field must get the '*' before the window's short-cut takes it. Otherwise the text would
    // stay "a" and the invert count would rise to 2.
    QCOMPARE(Find<QLineEdit>(f, "mask_edit")->text(), QStringLiteral("a*"));
    QCOMPARE(invert.count(), 1);
    QCOMPARE(launch.count(), 2);
    QCOMPARE(properties.count(), 1);
    // A double click on an empty list still asks to launch.
    QTest::mouseDClick(Find<ui::ResultsView>(f, "results_view")->viewport(), Qt::LeftButton, {},
                       QPoint(20, 20));
    QCOMPARE(launch.count(), 3);
  }

 private:
  void Open() {
    // The old window is destroyed before the new one is built. In a plain assignment the new
    // window would be constructed first, and two would exist for a moment on the same settings.
    form.reset();
    form = std::make_unique<MainWindow>(fixture->Environment());
    // The tests need a window that is really on screen: mouse, focus and window handle do not work
    // before it is exposed.
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
  }

  void AddPlaces(const std::vector<std::string>& folders) { fixture->AddPlaces(*form, folders); }

  // Reads the caption stored in the entry, which is also what Places() is compared against for
  // places. The index must be below Count().
  static QString FromPanel(MainWindow& f, int index) {
    return QString::fromStdString(Find<ui::PlacesPanel>(f, "places_panel")->At(index)->caption);
  }
  // Asks the model as the view does when it draws the header, so a model that kept the old
  // language would be found out.
  static QString Header(MainWindow& f, int column) {
    return Find<ui::ResultsView>(f, "results_view")
        ->model()
        ->headerData(column, Qt::Horizontal)
        .toString();
  }

  // Declared before the window, so it is destroyed after it should the test object go away without
  // cleanup().
  std::unique_ptr<WindowFixture> fixture;
  std::unique_ptr<MainWindow> form;
};

// Creates the QApplication and runs the slots in the order of their declaration. The class is
// declared in a source file, so the moc output has to be included below it.
QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
