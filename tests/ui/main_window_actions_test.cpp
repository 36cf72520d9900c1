// The window's commands on the results, on the real window: marking, the mask
// presets, Launch and Properties, deleting the marked files (questions,
// failures, the log, a stop from the close question), Save to list, About
// and the web pages. Message boxes are answered through the window's
// message-box function; files live in the test's own temporary tree.
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "localisation/phrase_table.h"
#include "localisation/phrases.h"
#include "platform/error_text.h"
#include "platform/file_delete.h"
#include "shell/text_forms.h"
#include "tests/support/temp_tree.h"
#include "tests/ui/support/result_builder.h"
#include "tests/ui/support/window_fixture.h"
#include "ui/about_dialog.h"
#include "ui/desktop_services.h"
#include "ui/failed_deletions_dialog.h"
#include "ui/main_window.h"

using namespace parvello;
using parvello::testing::Find;
using testing::Exists;
using testing::RunUntil;
using ui::MainWindow;
using ui::MessageRequest;

namespace {

// The line the saved list puts between groups; savedListBytes compares it byte for byte.
const std::string kSeparator(106, '-');

// A group of identical files, by path below the tree, in name order.
using Group = std::vector<std::string>;

// The main window over the fixture's program folder, with a tree of files
// for the results.
class Window {
 public:
  // Built in the body, when the fixture and the other members exist, because the window takes its
  // environment from the fixture.
  Window() { form = std::make_unique<MainWindow>(fixture.Environment()); }
  ~Window() {
    // A failed check returns from the test at once and may leave a deletion running. It has to be
    // stopped and waited for before the hook, the window and the tree go away beneath it.
    if (ui::MainWindowTestAccess::DeletionJob(*form) &&
        !ui::MainWindowTestAccess::DeletionJob(*form)->Finished()) {
      ui::MainWindowTestAccess::DeletionJob(*form)->Terminate();
      ui::MainWindowTestAccess::DeletionJob(*form)->WaitFor();
    }
    // The unlink hook belongs to the whole process, so one left by this test would act on the next
    // test's deletions.
    platform::SetUnlinkForTesting({});
  }

  // Writes the groups' files that do not exist yet (one content per group)
  // and shows them as the results of a search: groups numbered 1, 2, 3 ...
  // in the order given.
  void Show(const std::vector<Group>& groups) {
    // Group g gets the text "content of group g" and the checksum 0x1A2B3C01 + g, so rows of one
    // group agree and groups differ. The loop counts from 0, the groups shown from 1.
    testing::ResultBuilder builder;
    for (std::size_t g = 0; g < groups.size(); ++g) {
      builder.Group();
      for (const std::string& relative : groups[g]) {
        std::string path = tree.Path(relative);
        // A file that exists is left as it is. That lets a test prepare a read-only file
        // beforehand, or call Show again without touching the change times that the deletion
        // compares.
        if (!Exists(path)) tree.Write(relative, "content of group " + std::to_string(g));
        builder.AddFile(path).crc = 0x1A2B3C01u + static_cast<uint32_t>(g);
      }
    }
    // SetRows replaces the whole list, marks included, as the end of a search would.
    Find<ui::ResultsView>(*form, "results_view")->Model().SetRows(builder.Result());
  }

  ui::ResultsModel& Model() { return Find<ui::ResultsView>(*form, "results_view")->Model(); }

  // Row i's check box, "1" or "0" per row.
  QString Checks() { return testing::CheckStates(Model()); }
  // Takes the same form as Checks() returns, one character per row from the top: "0110" marks rows
  // 1 and 2 of four.
  void SetChecks(const QString& states) { testing::SetCheckStates(Model(), states); }
  QStringList Names() {
    QStringList names;
    // Gives names without folders, so a/1 and b/1 both read as "1"; tests that must tell them
    // apart look at Groups() or at the files as well.
    for (int row = 0; row < Model().RowCount(); ++row)
      names << QString::fromStdString(Model().FileName(row));
    return names;
  }
  QList<int> Groups() {
    QList<int> groups;
    // Data(row) is the row's group number, which the tests use to see the groups renumbered after
    // rows are gone.
    for (int row = 0; row < Model().RowCount(); ++row) groups << Model().Data(row);
    return groups;
  }

  // Presses "Delete files", answers Yes to its question unless the test
  // gave answers, and waits for the run to end.
  void DeleteAndWait() {
    // Yes is filled in only when no answer is waiting, so a test that has set its own keeps it.
    // Without an answer the question would count as not confirmed and no run would start.
    if (fixture.answers.empty()) fixture.answers = {QMessageBox::Yes};
    Find<QPushButton>(*form, "delete_button")->click();
    // The press must have created a job; without this check the wait below would look into a null
    // pointer.
    QVERIFY(ui::MainWindowTestAccess::DeletionJob(*form));
    QVERIFY(RunUntil([this] { return ui::MainWindowTestAccess::DeletionJob(*form)->Finished(); }));
  }

  std::string Status() { return Find<QLabel>(*form, "status_line")->text().toStdString(); }
  std::string Log() {
    return testing::ReadWholeFile(fixture.state_folder + "files_have_been_deleted.txt");
  }
  QList<QUrl> Opened() {
    return QList<QUrl>(fixture.opened_urls.begin(), fixture.opened_urls.end());
  }

  // Order matters in these members: the references below bind to the fixture, so it must come
  // first. Destruction goes backwards, so the window is gone before the files and folders it uses.
  testing::WindowFixture fixture;
  testing::TempTree tree;
  std::vector<MessageRequest>& boxes = fixture.messages;
  // Held by pointer so that a test can replace the window, as the About test does to have a new
  // language file listed.
  std::unique_ptr<MainWindow> form;
  // The path the save dialog is to return; an empty string means that the user cancelled it.
  std::string& save_as = fixture.save_as;
};

std::string Phrase(int number) { return localisation::GetPhrase(number); }

// Blocks every unlink of the deletion until Release(); counts the calls.
class UnlinkGate {
 public:
  // The hook runs on the deletion's thread. It counts the call, wakes WaitForCalls and then sleeps
  // until Release(). Returning 0 lets the real unlink go ahead; another value would be reported as
  // its errno.
  UnlinkGate() {
    platform::SetUnlinkForTesting([this](const std::string&) {
      // It must be a unique_lock, since the wait gives the mutex up while sleeping. Otherwise
      // Calls() and Release() on the test's thread could never get it.
      std::unique_lock lock(mutex_);
      ++calls_;
      changed_.notify_all();
      // open_ is never set back, so after Release() later calls are still counted but pass
      // straight through.
      changed_.wait(lock, [this] { return open_; });
      return 0;
    });
  }
  ~UnlinkGate() {
    // Releases first, so that a deletion asleep in the hook can leave it before the hook and the
    // mutex vanish. The gate is declared after the Window in each test, so this happens before
    // ~Window waits for the job.
    Release();
    platform::SetUnlinkForTesting({});
  }
  void Release() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  int Calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  bool WaitForCalls(int n) {
    std::unique_lock lock(mutex_);
    // The limit of 20 seconds turns a deletion that never reaches unlink into a failed check
    // instead of a hang. The test is >= because more calls may have come in before the waiter
    // wakes.
    return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return calls_ >= n; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
  int calls_ = 0;
};

}  // namespace

// Each test builds a Window of its own with its own files, so only the Translator and the unlink
// hook are shared between tests. The first is reset in init(), the second by ~Window and
// ~UnlinkGate.
class CommandsTest : public QObject {
  Q_OBJECT

 private slots:
  // Messages and status lines are compared with Phrase(n), and a test that sets translations does
  // not take them back itself.
  void init() { localisation::Translator().RestoreDefaultPhrases(); }

  // ---- Marking --------------------------------------------------------------

  void marking_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    // Rows: group 1 a.txt A.TXT b.txt | group 2 b.txt c.txt | group 3 a.txt a.txt | group 4 x.txt
    QTest::newRow("select all") << "mnuSelectAll"
                                << "01000100"
                                << "11111111";
    // The marks here are mixed on purpose: the command must clear them, not turn them round.
    QTest::newRow("unselect all") << "mnuUnselectAll"
                                  << "01011101"
                                  << "00000000";
    QTest::newRow("invert") << "mnuInvertSelection"
                            << "01011100"
                            << "10100011";
    // Every row but the first of its group is marked: rows 1 and 2, row 4 and row 6. Row 7 is
    // alone in its group and therefore also its first, so it stays unmarked.
    QTest::newRow("duplicates only") << "mnuSelectDuplicates1"
                                     << "00000000"
                                     << "01101010";
    // Marks that stand on first rows, here 0 and 7, are left as they were; the command only adds.
    QTest::newRow("duplicates only keep first rows") << "mnuSelectDuplicates1"
                                                     << "10000001"
                                                     << "11101011";
    // Row 1 matches row 0 although the case differs, and row 6 matches row 5. Rows 2 and 3 are
    // both b.txt but lie in different groups, so neither is marked.
    QTest::newRow("same name") << "mnuSelectDuplicates2"
                               << "00000000"
                               << "01000010";
    // Rows 0, 2 and 3 were marked by hand and stay so; the command adds rows 1 and 6.
    QTest::newRow("same name never unchecks") << "mnuSelectDuplicates2"
                                              << "10110000"
                                              << "11110010";
  }
  void marking() {
    QFETCH(QString, command);
    QFETCH(QString, before);
    QFETCH(QString, after);
    Window w;
    // The two a.txt of the third group need different folders, g3 and g3x, to exist side by side.
    w.Show({{"g1/a.txt", "g1/A.TXT", "g1/b.txt"},
            {"g2/b.txt", "g2/c.txt"},
            {"g3/a.txt", "g3x/a.txt"},
            {"g4/x.txt"}});
    w.SetChecks(before);
    // The data rows name commands by their own keys, and this table ties each to its action. A key
    // without an entry makes at() throw, so a misspelt row cannot pass unnoticed.
    const std::map<QString, QAction*> actions = {
        {"mnuSelectAll", Find<QAction>(*w.form, "mark_all_action")},
        {"mnuUnselectAll", Find<QAction>(*w.form, "unmark_all_action")},
        {"mnuInvertSelection", Find<QAction>(*w.form, "invert_marks_action")},
        {"mnuSelectDuplicates1", Find<QAction>(*w.form, "mark_duplicates_action")},
        {"mnuSelectDuplicates2", Find<QAction>(*w.form, "mark_same_names_action")}};
    actions.at(command)->trigger();
    QCOMPARE(w.Checks(), after);
    QVERIFY(w.boxes.empty());
  }

  void markingAnEmptyListDoesNothing() {
    // Runs over a window with no results at all, where every command must cope with zero rows and
    // stay silent.
    Window w;
    for (QAction* action :
         {Find<QAction>(*w.form, "mark_all_action"), Find<QAction>(*w.form, "unmark_all_action"),
          Find<QAction>(*w.form, "invert_marks_action"),
          Find<QAction>(*w.form, "mark_duplicates_action"),
          Find<QAction>(*w.form, "mark_same_names_action")})
      action->trigger();
    QCOMPARE(w.Model().RowCount(), 0);
    QVERIFY(w.boxes.empty());
  }

  void invertTwiceRestores() {
    Window w;
    w.Show({{"a/1", "a/2", "a/3"}, {"b/1", "b/2"}});
    w.SetChecks("10110");
    Find<QAction>(*w.form, "invert_marks_action")->trigger();
    // The intermediate state is checked too; two commands that did nothing would also restore the
    // marks.
    QCOMPARE(w.Checks(), QStringLiteral("01001"));
    Find<QAction>(*w.form, "invert_marks_action")->trigger();
    QCOMPARE(w.Checks(), QStringLiteral("10110"));
  }

  void markingShortcuts() {
    Window w;
    w.Show({{"a/1", "a/2"}, {"b/1", "b/2"}});
    w.form->show();
    // Shortcuts only reach the actions of an active window, so the keys must not be sent earlier.
    QVERIFY(QTest::qWaitForWindowActive(w.form.get()));
    Find<ui::ResultsView>(*w.form, "results_view")->setFocus();
    QTest::keyClick(Find<ui::ResultsView>(*w.form, "results_view"), Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(w.Checks(), QStringLiteral("1111"));
    // The keypad modifier is part of the shortcut: the test sends Ctrl and the keypad's minus, not
    // the minus of the main keys.
    QTest::keyClick(Find<ui::ResultsView>(*w.form, "results_view"), Qt::Key_Minus,
                    Qt::ControlModifier | Qt::KeypadModifier);
    QCOMPARE(w.Checks(), QStringLiteral("0000"));
    w.SetChecks("1000");
    // Starts from 1000, so that inverting gives 0111, a result that neither marking all nor
    // clearing all could produce.
    QTest::keyClick(Find<ui::ResultsView>(*w.form, "results_view"), Qt::Key_Asterisk,
                    Qt::KeypadModifier);
    QCOMPARE(w.Checks(), QStringLiteral("0111"));
  }

  // ---- Mask presets, Launch, Properties ----------------------------------

  void maskPresets_data() {
    QTest::addColumn<int>("tag");
    QTest::addColumn<QString>("mask");
    QTest::newRow("image") << 0 << "*.gif;*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf;*.png;*.pcx";
    QTest::newRow("video")
        << 1 << "*.vob;*.avi;*.mpg;*.mov;*.wmv;*.3gp;*.mpeg;*.wmmp;*.vro;*.trp;*.swf;*.rm;*.asf";
    QTest::newRow("music") << 2 << "*.aa3;*.iff;*.mp3;*.mpa;*.omf;*.ra;*.wav;*.wma";
    QTest::newRow("documents") << 3 << "*.doc;*.dot;*.rtf;*.wps;*.mcw;*.docx;*.adt;*.xls;*.xlsx";
    QTest::newRow("compressed") << 4 << "*.zip;*.rar;*.arj;*.tar.gz;*.zipx";
    QTest::newRow("any") << 5 << "*.*";
  }
  void maskPresets() {
    QFETCH(int, tag);
    QFETCH(QString, mask);
    Window w;
    // Text already in the field must be replaced by the preset, not extended with it.
    Find<QLineEdit>(*w.form, "mask_edit")->setText("typed by the user");
    // The order of this array is the meaning of `tag`: 0 is the image preset and 5 is any file.
    // Actions and data rows have to be kept in step.
    QAction* presets[] = {Find<QAction>(*w.form, "image_files_action"),
                          Find<QAction>(*w.form, "video_files_action"),
                          Find<QAction>(*w.form, "music_files_action"),
                          Find<QAction>(*w.form, "document_files_action"),
                          Find<QAction>(*w.form, "archive_files_action"),
                          Find<QAction>(*w.form, "any_files_action")};
    presets[tag]->trigger();
    QCOMPARE(Find<QLineEdit>(*w.form, "mask_edit")->text(), mask);
    // Choosing a preset fills in the mask and does not start a search.
    QVERIFY(!ui::MainWindowTestAccess::SearchJob(*w.form));
  }

  void launchAndPropertiesNeedASelectedFile() {
    Window w;
    w.Show({{"a/1.txt", "a/2.txt"}});
    // Both are cleared, as a view can have a current row without a selection and either might be
    // taken for the chosen file.
    Find<ui::ResultsView>(*w.form, "results_view")->clearSelection();
    Find<ui::ResultsView>(*w.form, "results_view")->setCurrentIndex({});
    Find<QAction>(*w.form, "open_action")->trigger();
    Find<QAction>(*w.form, "properties_action")->trigger();
    emit Find<ui::ResultsView>(*w.form, "results_view")->DoubleClicked();
    // Menu item, Properties and double click each bring one message, three in all, and the loop
    // checks that they are the same.
    QCOMPARE(w.boxes.size(), 3u);
    for (const MessageRequest& box : w.boxes) {
      QCOMPARE(box.text.toStdString(), Phrase(localisation::phSelectFileFirst));
      QCOMPARE(box.title, MainWindow::Caption());
      QCOMPARE(box.icon, QMessageBox::Information);
      QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    }
    QVERIFY(w.Opened().isEmpty());
    QCOMPARE(w.boxes.size(), 3u);
  }

  void launchOpensTheSelectedFile() {
    Window w;
    // The name holds a space and the byte 0xFF, which is not valid UTF-8. The URL handed to the
    // desktop must still lead to exactly this file, so the expected one is built from the raw
    // bytes as well.
    w.Show({{"a/1.txt", "a/2 \xff.txt"}});
    Find<ui::ResultsView>(*w.form, "results_view")->SelectRow(1);
    Find<QAction>(*w.form, "open_action")->trigger();
    QCOMPARE(w.Opened(), QList<QUrl>{ui::FileUrl(w.tree.Root() + "a/2 \xff.txt")});
    w.form->show();
    QVERIFY(QTest::qWaitForWindowActive(w.form.get()));
    Find<ui::ResultsView>(*w.form, "results_view")->setFocus();
    // Return in the list launches the same selected row, which makes the second URL; the view must
    // have the focus for it.
    QTest::keyClick(Find<ui::ResultsView>(*w.form, "results_view"), Qt::Key_Return);
    QCOMPARE(w.Opened().size(), 2);
    QVERIFY(w.boxes.empty());
  }

  // ---- Deletion ---------------------------------------------------------------

  void deleteIsOfferedOnlyWithFilesMarked() {
    Window w;
    QAction* action = Find<QAction>(*w.form, "delete_action");
    QPushButton* button = Find<QPushButton>(*w.form, "delete_button");
    // The two controls must agree at every step, so each query compares them first. qFatal is used
    // because QVERIFY contains a plain return and cannot stand in a lambda that returns a value.
    const auto offered = [&] {
      if (action->isEnabled() != button->isEnabled()) qFatal("menu item and button disagree");
      return action->isEnabled();
    };
    QVERIFY(!offered());  // an empty list
    w.Show({{"a/1", "a/2"}, {"b/1", "b/2"}});
    QVERIFY(!offered());
    w.Model().SetChecked(3, true);
    QVERIFY(offered());
    w.Model().SetChecked(3, false);
    QVERIFY(!offered());
    Find<QAction>(*w.form, "mark_all_action")->trigger();
    QVERIFY(offered());
    // With all four rows marked, inverting leaves none, and the offer must go although no row was
    // changed singly.
    Find<QAction>(*w.form, "invert_marks_action")->trigger();
    QVERIFY(!offered());
    Find<QAction>(*w.form, "invert_marks_action")->trigger();
    Find<QAction>(*w.form, "unmark_all_action")->trigger();
    QVERIFY(!offered());
    Find<QAction>(*w.form, "mark_duplicates_action")->trigger();
    QVERIFY(offered());
    // The duplicates of the two pairs are rows 1 and 3. Removing them leaves two unmarked rows, so
    // the count of marks has to follow removed rows as well as changed ones.
    w.Model().RemoveRows({1, 3});  // the marked rows go
    QVERIFY(!offered());
    w.SetChecks("10");
    QVERIFY(offered());
    w.Show({{"a/1", "a/2"}});  // a new list comes unmarked
    QVERIFY(!offered());
    // Neither the button nor the menu item does anything meanwhile.
    button->click();
    action->trigger();
    QVERIFY(w.boxes.empty());
    QVERIFY(!ui::MainWindowTestAccess::DeletionJob(*w.form));
  }

  void noSearchWhileFilesAreDeleted() {
    Window w;
    // The folder dialog will return this path. With a place to search added, nothing but the
    // running deletion can be what disables the search.
    w.fixture.picks = {w.tree.Root()};
    Find<QAction>(*w.form, "add_place_action")->trigger();
    w.Show({{"a/1", "a/2"}});
    w.SetChecks("10");
    QAction* search = Find<QAction>(*w.form, "start_search_action");
    QPushButton* start = Find<QPushButton>(*w.form, "start_button");
    QVERIFY(search->isEnabled() && start->isEnabled());
    UnlinkGate gate;
    w.fixture.answers = {QMessageBox::Yes};
    Find<QPushButton>(*w.form, "delete_button")->click();
    // From here the deletion is certain to be inside unlink and cannot end until the gate opens,
    // so the checks that follow do not race with it.
    QVERIFY(gate.WaitForCalls(1));
    QVERIFY(!search->isEnabled() && !start->isEnabled());
    QVERIFY(!Find<QAction>(*w.form, "delete_action")->isEnabled());  // nor a second deletion
    // Nor a new order of the rows the deletion follows.
    QHeaderView* header = Find<ui::ResultsView>(*w.form, "results_view")->header();
    QVERIFY(!header->sectionsClickable());
    // Both ways to start a search are tried as well as looked at; neither may create a job or
    // bring up a message.
    start->click();
    search->trigger();
    QVERIFY(!ui::MainWindowTestAccess::SearchJob(*w.form));
    QCOMPARE(w.boxes.size(), 1u);  // the question before the run, no other
    gate.Release();
    // The controls are checked only after Finished(), since they come back with the end of the
    // run.
    QVERIFY(RunUntil([&] { return ui::MainWindowTestAccess::DeletionJob(*w.form)->Finished(); }));
    QVERIFY(search->isEnabled() && start->isEnabled());
    QVERIFY(header->sectionsClickable());
    start->click();  // and once it has ended, a search starts
    QVERIFY(ui::MainWindowTestAccess::SearchJob(*w.form));
    QVERIFY(!search->isEnabled() && !start->isEnabled());  // and no second one beside it
    // Waits for the search too, so that no job is left running when the window is destroyed.
    QVERIFY(RunUntil([&] { return ui::MainWindowTestAccess::SearchJob(*w.form)->Finished(); }));
    QVERIFY(search->isEnabled());
  }

  void wholeGroupQuestionNamesEightFilesAndNoKeepsThem() {
    Window w;
    // More files than the question names, so that its limit can be seen.
    Group ten;
    for (int i = 0; i < 10; ++i) ten.push_back("ten/f" + std::to_string(i) + ".txt");
    w.Show({{"x/1", "x/2"}, ten});
    Find<QAction>(*w.form, "mark_all_action")->trigger();
    // No answer is prepared, which counts as not confirmed: the message is recorded, no job is
    // made and all 12 rows stay.
    Find<QPushButton>(*w.form, "delete_button")->click();
    QCOMPARE(w.boxes.size(), 1u);
    // The first fully marked group from the top is named.
    std::string expected = Phrase(localisation::phConfirmDeleteGroup) + "\n" + w.tree.Root() +
                           "x/1\n" + w.tree.Root() + "x/2\n" +
                           Phrase(localisation::phUniqueFileWarning);
    QCOMPARE(w.boxes[0].text.toStdString(), expected);
    QCOMPARE(w.boxes[0].icon, QMessageBox::Question);
    QCOMPARE(w.boxes[0].buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(w.boxes[0].default_button, QMessageBox::No);
    QVERIFY(!ui::MainWindowTestAccess::DeletionJob(*w.form));
    QCOMPARE(w.Model().RowCount(), 12);

    // With x/1 unmarked, x/2 has a copy that remains and its group needs no warning, so the
    // question moves on to the next whole group.
    w.Model().SetChecked(0, false);  // now only the group of ten is whole
    Find<QPushButton>(*w.form, "delete_button")->click();
    QCOMPARE(w.boxes.size(), 2u);
    const QStringList lines = w.boxes[1].text.split('\n');
    // Ten lines for ten files is a coincidence: one question, eight of the paths and one warning.
    // f8 and f9 are not named.
    QCOMPARE(lines.size(), 10);  // the question, 8 paths, the warning
    for (int i = 0; i < 8; ++i)
      QCOMPARE(lines[i + 1].toStdString(), w.tree.Root() + "ten/f" + std::to_string(i) + ".txt");
    QVERIFY(!ui::MainWindowTestAccess::DeletionJob(*w.form));
    for (const std::string& relative : ten) QVERIFY(Exists(w.tree.Path(relative)));
  }

  void yesDeletesEveryMarkedFileAndRenumbers() {
    Window w;
    w.Show({{"a/1", "a/2", "a/3"}, {"b/1", "b/2"}, {"c/1", "c/2"}});
    // Marks all of group a and b/1. The four files include one whole group, so the question about
    // a lost last copy comes up and needs the Yes.
    w.SetChecks("1111000");
    w.fixture.answers = {QMessageBox::Yes};
    w.DeleteAndWait();
    QCOMPARE(w.boxes.size(), 1u);
    // What remains is b/2, c/1 and c/2, hence the names 2, 1, 2. Group a is gone, so b moves up to
    // number 1 and c to 2; b stays in the list even with a single file left.
    QCOMPARE(w.Names(), (QStringList{"2", "1", "2"}));
    QCOMPARE(w.Groups(), (QList<int>{1, 2, 2}));
    QCOMPARE(w.Status(), " " + Phrase(localisation::phOperationCompleted) + "4" +
                             Phrase(localisation::phFilesWereDeleted));
    for (const char* gone : {"a/1", "a/2", "a/3", "b/1"}) QVERIFY(!Exists(w.tree.Path(gone)));
    for (const char* kept : {"b/2", "c/1", "c/2"}) QVERIFY(Exists(w.tree.Path(kept)));
    // The dialog object exists all the time, so its visibility is what tells that there were no
    // failures.
    QVERIFY(!Find<ui::FailedDeletionsDialog>(*w.form, "failed_deletions_dialog")->isVisible());
  }

  void duplicatesOnlyDeleteAfterTheCountQuestionAndLog() {
    Window w;
    w.Show({{"a/1.txt", "a/2.txt", "a/3.txt"}, {"b/1.txt", "b/2.txt"}});
    Find<QAction>(*w.form, "mark_duplicates_action")->trigger();
    std::string expected_log;
    // Rows 1, 2 and 4 are the marked ones. Their log lines must be put together before the run,
    // because the rows are gone afterwards.
    for (int row : {1, 2, 4})
      expected_log += w.Model().FullPath(row) + w.Model().DetailText(row) + "\r\n";
    w.DeleteAndWait();
    QCOMPARE(w.boxes.size(), 1u);  // the count question only
    QCOMPARE(w.Names(), (QStringList{"1.txt", "1.txt"}));
    QCOMPARE(w.Groups(), (QList<int>{1, 2}));
    QCOMPARE(w.Checks(), QStringLiteral("00"));
    QCOMPARE(w.Log(), expected_log);
    // The expected text comes from the model itself, so this separately makes sure that it holds a
    // gap of four blanks, as the log has between path and details.
    QVERIFY(expected_log.find("    ") != std::string::npos);
  }

  void filesThatCannotBeDeletedStayAndAreListed() {
    Window w;
    const std::string root = w.tree.Root();
    // Read-only already when the search saw it (a later chmod changes what it saw).
    w.tree.Write("a/locked.txt", "content of group 0");
    // unlink asks for the right to write in the folder, not in the file, so it would remove a 0444
    // file here. The refusal expected below must therefore come from the deletion's own check.
    QCOMPARE(chmod((root + "a/locked.txt").c_str(), 0444), 0);
    w.Show({{"a/keep.txt", "a/locked.txt", "a/changed.txt", "a/vanished.txt", "a/ok.txt",
             "ro/in-unwritable-folder.txt", "a/weird\xff\nname.txt"}});
    // Written after Show, so the file no longer matches what its row recorded; the length differs
    // too.
    w.tree.Write("a/changed.txt", "changed after the search, longer");
    // Calls the system directly, as another program would, so the row is left pointing at nothing.
    QCOMPARE(::unlink((root + "a/vanished.txt").c_str()), 0);
    const std::string unwritable = root + "ro/in-unwritable-folder.txt";
    // The hook returns an errno for one path and 0, go ahead, for the others. The path is captured
    // by value, so the hook does not depend on this function's locals.
    platform::SetUnlinkForTesting([unwritable](const std::string& path) {
      return path == unwritable ? EACCES : 0;  // as unlink in a folder the user may not write
    });
    // Row 0 stays unmarked, so the group keeps a copy and the run starts after the plain question
    // about the count.
    w.SetChecks("0111111");
    w.DeleteAndWait();

    // Of seven rows only ok.txt and the one with the odd name are gone, which is also the 2 in the
    // status line.
    QCOMPARE(w.Names(), (QStringList{"keep.txt", "locked.txt", "changed.txt", "vanished.txt",
                                     "in-unwritable-folder.txt"}));
    QCOMPARE(w.Checks(), QStringLiteral("01111"));  // what was not deleted stays marked
    QCOMPARE(w.Status(), " " + Phrase(localisation::phOperationCompleted) + "2" +
                             Phrase(localisation::phFilesWereDeleted));
    QVERIFY(!Exists(root + "a/ok.txt"));
    QVERIFY(!Exists(root + "a/weird\xff\nname.txt"));
    QVERIFY(Exists(root + "a/locked.txt") && Exists(root + "a/changed.txt") && Exists(unwritable));
    // The log must hold the name's raw bytes, the line break and 0xFF included, and not a
    // converted form.
    QVERIFY(w.Log().find(root + "a/weird\xff\nname.txt    ") != std::string::npos);

    ui::FailedDeletionsDialog& information =
        *Find<ui::FailedDeletionsDialog>(*w.form, "failed_deletions_dialog");
    QVERIFY(information.isVisible());
    QVERIFY(!information.isModal());
    // One line per failure in the order of the rows: path, two blanks, reason. A vanished file
    // counts as a failure with the system's own text for ENOENT.
    const QString expected = QString::fromStdString(
        root + "a/locked.txt  " + platform::ErrorText(EACCES) + "\n" + root + "a/changed.txt  " +
        deletion::kChangedSinceSearch + "\n" + root + "a/vanished.txt  " +
        platform::ErrorText(ENOENT) + "\n" + unwritable + "  " + platform::ErrorText(EACCES));
    QCOMPARE(Find<QPlainTextEdit>(information, "failures")->toPlainText(), expected);
    QCOMPARE(w.boxes.size(), 1u);  // the question before the run; the failures are no box

    // A second run's failures replace the first's in the open dialog.
    platform::SetUnlinkForTesting({});
    // Takes the hook away, so the single failure of the second run owes nothing to it.
    w.SetChecks("01000");
    w.DeleteAndWait();
    QVERIFY(information.isVisible());
    QCOMPARE(Find<QPlainTextEdit>(information, "failures")->toPlainText(),
             QString::fromStdString(root + "a/locked.txt  " + platform::ErrorText(EACCES)));
  }

  // The copy kept of the first group changed after the search: that group's
  // marked files stay; the second group's kept copy is as it was, and the
  // third group is deleted whole after the question.
  void filesWhoseKeptCopyChangedStay() {
    Window w;
    w.Show({{"x/1", "x/2", "x/3"}, {"y/1", "y/2"}, {"z/1", "z/2"}});
    // Marks x/2, x/3, y/2, z/1 and z/2. Group x keeps x/1 and group y keeps y/1, while nothing of
    // z remains, which is why the Yes is set.
    w.SetChecks("0110111");
    const std::string kept = w.tree.Path("x/1");
    w.tree.Write("x/1", "CONTENT OF GROUP 0");  // same size; the change time tells
    w.fixture.answers = {QMessageBox::Yes};
    w.DeleteAndWait();

    // Three files went: y/2 and both of z. Left are x/1, x/2, x/3 and y/1, so the names read 1, 2,
    // 3, 1.
    QCOMPARE(w.Names(), (QStringList{"1", "2", "3", "1"}));
    QCOMPARE(w.Status(), " " + Phrase(localisation::phOperationCompleted) + "3" +
                             Phrase(localisation::phFilesWereDeleted));
    for (const char* kept_file : {"x/2", "x/3", "y/1"}) QVERIFY(Exists(w.tree.Path(kept_file)));
    const std::string refused = std::string("  ") + deletion::kKeptCopyChanged;
    QCOMPARE(
        Find<QPlainTextEdit>(*Find<ui::FailedDeletionsDialog>(*w.form, "failed_deletions_dialog"),
                             "failures")
            ->toPlainText(),
        QString::fromStdString(w.tree.Path("x/2") + refused + "\n" + w.tree.Path("x/3") + refused));
  }

  // A folder in the log's place: the file is still deleted, its row goes,
  // and the Information dialog says that it was not logged, after a stop as
  // well.
  void aDeletionThatCouldNotBeLoggedIsListed() {
    // The same failure is checked for a run that goes to its end and for one that is stopped,
    // because the report must appear after both.
    for (const bool stop : {false, true}) {
      Window w;
      // With a directory under the log's name, opening it for writing fails with EISDIR, while
      // deleting files is not affected.
      QVERIFY(::mkdir((w.fixture.state_folder + deletion::kDeletionLogName).c_str(), 0755) == 0);
      w.Show({{"a/0", "a/1", "a/2"}});
      Find<QAction>(*w.form, "mark_duplicates_action")->trigger();
      if (stop) {
        // The gate lives only in this branch and while_shown refers to it, so no further message
        // box may come up once the branch has ended.
        UnlinkGate gate;
        w.form->show();
        w.fixture.answers = {QMessageBox::Yes};
        Find<QPushButton>(*w.form, "delete_button")->click();
        QVERIFY(gate.WaitForCalls(1));
        w.fixture.answers = {QMessageBox::Yes};
        // The gate opens while the close question is on show: a/1 gets deleted, the run holds
        // before a/2, and the Yes then stops it there.
        w.fixture.while_shown = [&](const MessageRequest&) { gate.Release(); };
        QVERIFY(!w.form->close());
        QVERIFY(!ui::MainWindowTestAccess::DeletionJob(*w.form));
      } else {
        w.DeleteAndWait();
      }
      const std::vector<std::string> gone =
          stop ? std::vector<std::string>{"a/1"} : std::vector<std::string>{"a/1", "a/2"};
      // The deleted file's row goes even though the log failed: two rows are left after the stop,
      // one after the full run.
      QCOMPARE(w.Model().RowCount(), 3 - static_cast<int>(gone.size()));
      QString expected;
      for (const std::string& file : gone) {
        QVERIFY(!Exists(w.tree.Path(file)));
        if (!expected.isEmpty()) expected += '\n';
        expected += QString::fromStdString(w.tree.Path(file) + "  " + deletion::kLogNotWritten +
                                           platform::ErrorText(EISDIR));
      }
      QVERIFY(Find<ui::FailedDeletionsDialog>(*w.form, "failed_deletions_dialog")->isVisible());
      QCOMPARE(Find<QPlainTextEdit>(
                   *Find<ui::FailedDeletionsDialog>(*w.form, "failed_deletions_dialog"), "failures")
                   ->toPlainText(),
               expected);
    }
  }

  void deleteTwiceWhileRunningStartsNothingMore() {
    Window w;
    w.Show({{"a/1", "a/2", "a/3"}, {"b/1", "b/2"}});
    Find<QAction>(*w.form, "mark_duplicates_action")->trigger();
    UnlinkGate gate;
    w.fixture.answers = {QMessageBox::Yes};
    Find<QPushButton>(*w.form, "delete_button")->click();
    // The address of the job is kept so that the check below can tell the same run from a new one
    // put in its place.
    deletion::DeletionJob* first = ui::MainWindowTestAccess::DeletionJob(*w.form).get();
    QVERIFY(gate.WaitForCalls(1));
    // Press and menu item are both tried while the first file is held in the gate; one question in
    // total shows that neither got as far as asking.
    Find<QPushButton>(*w.form, "delete_button")->click();
    Find<QAction>(*w.form, "delete_action")->trigger();
    QCOMPARE(ui::MainWindowTestAccess::DeletionJob(*w.form).get(), first);
    QCOMPARE(w.boxes.size(), 1u);
    Find<QAction>(*w.form, "mark_all_action")
        ->trigger();  // marks changed during the run do not change the run
    gate.Release();
    QVERIFY(RunUntil([&] { return ui::MainWindowTestAccess::DeletionJob(*w.form)->Finished(); }));
    // a/1 and b/1 were marked during the run and are still here: the run works through the files
    // marked at its start.
    QCOMPARE(w.Names(), (QStringList{"1", "1"}));
    QVERIFY(Exists(w.tree.Path("a/1")) && Exists(w.tree.Path("b/1")));
    // Finished: the next press starts a new run.
    Find<QPushButton>(*w.form, "delete_button")->click();
    // After the first run each group has one row left and that row is marked, so each is a whole
    // group. No answer is waiting, so no second run starts.
    QCOMPARE(w.boxes.size(), 2u);  // both rows marked: each a whole group, the question; No
    QVERIFY(!ui::MainWindowTestAccess::DeletionJob(*w.form));
  }

  void stopFromTheCloseQuestion() {
    Window w;
    Group files;
    for (int i = 0; i < 6; ++i) files.push_back("a/" + std::to_string(i));
    w.Show({files});
    Find<QAction>(*w.form, "mark_duplicates_action")->trigger();  // rows 1..5
    UnlinkGate gate;
    w.form->show();
    w.fixture.answers = {QMessageBox::Yes};
    Find<QPushButton>(*w.form, "delete_button")->click();
    QVERIFY(gate.WaitForCalls(1));
    // -1 can never be a real count, so a callback that did not run would fail the comparisons
    // below.
    int calls_at_question = -1;
    int calls_after_wait = -1;
    w.fixture.answers = {QMessageBox::Yes};
    // Runs while the close question is on the screen, on the window's thread, before the answer
    // Yes is given back.
    w.fixture.while_shown = [&](const MessageRequest& request) {
      QCOMPARE(request.text.toStdString(), Phrase(localisation::phConfirmStopDeletion));
      calls_at_question = gate.Calls();
      gate.Release();  // the file under way finishes; the next waits for the answer
      // Gives the deletion's thread time to make a second call if it did not hold back; the events
      // handled next would let the window do its part of that. The count must still be 1.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      QCoreApplication::processEvents();
      calls_after_wait = gate.Calls();
    };
    // Yes stops the deletion but does not close the window; close() returns false and the user can
    // see what was done.
    QVERIFY(!w.form->close());  // the window stays open after the question
    QCOMPARE(calls_at_question, 1);
    QCOMPARE(calls_after_wait, 1);
    QVERIFY(!ui::MainWindowTestAccess::DeletionJob(*w.form));
    // Only a/1, the file already in unlink, was deleted. The four that the run did not reach keep
    // their rows and their marks.
    QCOMPARE(w.Names(), (QStringList{"0", "2", "3", "4", "5"}));
    QCOMPARE(w.Checks(), QStringLiteral("01111"));
    QCOMPARE(w.Status(), " " + Phrase(localisation::phOperationAborted));
    QCOMPARE(Find<QLabel>(*w.form, "status_line")->palette().color(QPalette::WindowText),
             QColor(255, 0, 0));
    QVERIFY(!Exists(w.tree.Path("a/1")));
    for (int i : {0, 2, 3, 4, 5}) QVERIFY(Exists(w.tree.Path("a/" + std::to_string(i))));
    // Files not reached because of the stop are no failures, so the dialog stays hidden.
    QVERIFY(!Find<ui::FailedDeletionsDialog>(*w.form, "failed_deletions_dialog")->isVisible());
    QVERIFY(w.form->close());      // nothing runs: closes without a question
    QCOMPARE(w.boxes.size(), 2u);  // the one before the run, the close question
  }

  void noToTheCloseQuestionLetsTheRunGoOn() {
    Window w;
    w.Show({{"a/0", "a/1", "a/2", "a/3"}});
    Find<QAction>(*w.form, "mark_duplicates_action")->trigger();
    UnlinkGate gate;
    w.form->show();
    w.fixture.answers = {QMessageBox::Yes};
    Find<QPushButton>(*w.form, "delete_button")->click();
    QVERIFY(gate.WaitForCalls(1));
    // Opens the gate during the question. No answer is waiting, so the question counts as answered
    // No and the run may go on.
    w.fixture.while_shown = [&](const MessageRequest&) { gate.Release(); };
    QVERIFY(!w.form->close());
    QCOMPARE(w.boxes.size(), 2u);
    QCOMPARE(w.boxes[1].default_button, QMessageBox::No);
    // In contrast to a stop, the job is still there after No and can be waited for.
    QVERIFY(ui::MainWindowTestAccess::DeletionJob(*w.form));
    QVERIFY(RunUntil([&] { return ui::MainWindowTestAccess::DeletionJob(*w.form)->Finished(); }));
    // All three marked files are deleted in the end, as if the question had never been asked.
    QCOMPARE(w.Names(), QStringList{"0"});
    QCOMPARE(w.Status(), " " + Phrase(localisation::phOperationCompleted) + "3" +
                             Phrase(localisation::phFilesWereDeleted));
    QVERIFY(w.form->close());
  }

  // The run took its list from the old rows, yet its files must be looked up in the new ones by
  // path. Marked were rows 1 and 3; in the new list the same files are rows 3 and 0.
  void aSearchEndingDuringTheRunReplacesTheRows() {
    Window w;
    w.Show({{"a/1", "a/2"}, {"b/1", "b/2"}});
    Find<QAction>(*w.form, "mark_duplicates_action")->trigger();
    UnlinkGate gate;
    w.fixture.answers = {QMessageBox::Yes};
    Find<QPushButton>(*w.form, "delete_button")->click();
    QVERIFY(gate.WaitForCalls(1));
    // As a search's results would: new rows, b/2 now first and a/2 last.
    w.Show({{"b/2", "c/1"}, {"a/1", "a/2"}});
    gate.Release();
    QVERIFY(RunUntil([&] { return ui::MainWindowTestAccess::DeletionJob(*w.form)->Finished(); }));
    // a/2 and b/2 are gone from wherever they stand now, leaving c/1 and a/1, one in each group.
    // Going by the old positions would have removed c/1.
    QCOMPARE(w.Names(), (QStringList{"1", "1"}));
    QCOMPARE(w.Groups(), (QList<int>{1, 2}));
  }

  void afterARealSearchTheChangedCopyIsRefused() {
    // The other tests hand made-up rows to the model; this one lets a real search fill it, so that
    // what the search records about a file meets what the deletion checks.
    Window w;
    w.tree.Write("p/a/photo.jpg", "same picture");
    w.tree.Write("p/b/photo.jpg", "same picture");
    w.tree.Write("p/c/photo copy.jpg", "same picture");
    w.tree.Write("p/d/notes.txt", "notes");
    w.tree.Write("p/e/notes.txt", "notes");
    Find<QLineEdit>(*w.form, "mask_edit")->setText("*.*");
    w.fixture.picks = {w.tree.Path("p/")};
    Find<QAction>(*w.form, "add_place_action")->trigger();
    Find<QPushButton>(*w.form, "start_button")->click();
    // The job may not exist yet when the first look is taken, so the pointer is tested before
    // Finished() is called.
    QVERIFY(RunUntil([&] {
      return ui::MainWindowTestAccess::SearchJob(*w.form) &&
             ui::MainWindowTestAccess::SearchJob(*w.form)->Finished();
    }));
    // Three equal pictures and two equal notes make five rows in two groups, and marking the
    // duplicates takes three of them.
    QCOMPARE(w.Model().RowCount(), 5);
    Find<QAction>(*w.form, "mark_duplicates_action")->trigger();
    const int changed_row = 1;  // the second of its group: marked
    const std::string changed = w.Model().FullPath(changed_row);
    QVERIFY(w.Model().Checked(changed_row));
    // File times can be coarse; without the pause the rewrite might get the same time as the first
    // writing and go unnoticed.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The same bytes written again: only the modification time tells.
    w.tree.Write(changed.substr(w.tree.Root().size()), testing::ReadWholeFile(changed));
    w.DeleteAndWait();
    // Of three marked files one is refused and two are deleted, so 5 - 2 = 3 rows remain.
    QCOMPARE(w.Model().RowCount(), 3);
    QVERIFY(Exists(changed));
    QCOMPARE(w.Status(), " " + Phrase(localisation::phOperationCompleted) + "2" +
                             Phrase(localisation::phFilesWereDeleted));
    QCOMPARE(Find<QPlainTextEdit>(
                 *Find<ui::FailedDeletionsDialog>(*w.form, "failed_deletions_dialog"), "failures")
                 ->toPlainText(),
             QString::fromStdString(changed + "  " + deletion::kChangedSinceSearch));
  }

  void failureReasonsShowInTheInterfaceLanguage() {
    Window w;
    w.Show({{"a/1", "a/2"}, {"b/1", "b/2"}});
    // Both files are written after Show has recorded them. a/2 is itself marked and changed; b/2
    // is marked and unchanged, but its kept copy b/1 changes, so the two refusals have different
    // reasons.
    w.tree.Write("a/2", "other content, longer");  // changed since the search
    w.Model().SetChecked(1, true);
    w.Model().SetChecked(3, true);
    w.tree.Write("b/1", "the copy to keep, changed");
    // Set in the language layer above the defaults, as a language file would do it. init() takes
    // it back before the next test.
    localisation::Translator().SetPhrase(
        localisation::Translator().PhraseCount() + localisation::phChangedSinceSearch,
        "modificato dopo la ricerca");
    localisation::Translator().SetPhrase(
        localisation::Translator().PhraseCount() + localisation::phKeptCopyChanged,
        "la copia da conservare modificata");
    w.DeleteAndWait();
    QCOMPARE(Find<QPlainTextEdit>(
                 *Find<ui::FailedDeletionsDialog>(*w.form, "failed_deletions_dialog"), "failures")
                 ->toPlainText(),
             QString::fromStdString(w.tree.Path("a/2") + "  modificato dopo la ricerca\n" +
                                    w.tree.Path("b/2") + "  la copia da conservare modificata"));
    QVERIFY(w.Log().find("modificato") == std::string::npos);  // the log stays in English
  }

  void openTellsWhenNoProgramStarted() {
    Window w;
    w.Show({{"a/1.txt", "a/2.txt"}});
    Find<ui::ResultsView>(*w.form, "results_view")->SelectRow(0);
    // The fixture's opener now reports that nothing was started, which the window has to tell the
    // user.
    w.fixture.launcher_starts = false;
    Find<QAction>(*w.form, "open_action")->trigger();
    QCOMPARE(w.boxes.size(), 1u);
    QCOMPARE(w.boxes[0].text.toStdString(), Phrase(localisation::phLaunchFailed));
    QCOMPARE(w.boxes[0].icon, QMessageBox::Warning);
    w.fixture.launcher_starts = true;
    Find<QAction>(*w.form, "open_action")->trigger();
    // The count is still 1: a launch that works says nothing.
    QCOMPARE(w.boxes.size(), 1u);
  }

  void propertiesOfTheSelectedFile() {
    Window w;
    w.Show({{"a/1.txt", "a/2.txt"}});
    Find<ui::ResultsView>(*w.form, "results_view")->SelectRow(0);
    Find<QAction>(*w.form, "properties_action")->trigger();
    QVERIFY(w.boxes.empty());
    // With a session bus the request may go to the desktop's file manager, and there may be no
    // dialog of this program to look at. The checks below hold only without a bus.
    if (QDBusConnection::sessionBus().isConnected()) return;  // the file manager's, or ours later
    QWidget* dialog = nullptr;
    // The dialog is a window of its own although the main window is its parent, so it is searched
    // for by name among the top-level widgets, and hidden ones are passed over.
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top->objectName() == "properties_dialog" && top->isVisible()) dialog = top;
    QVERIFY(dialog);
    QCOMPARE(dialog->parentWidget(), w.form.get());
    QCOMPARE(dialog->findChild<QLabel*>("name_value")->text(), QStringLiteral("1.txt"));
    dialog->close();
  }

  // ---- Save to list -----------------------------------------------------------

  void savedListBytes_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("expected");  // rows as "0".."6", "-" a separator line
    // Rows: group 1 a/1 a/2 a/3 | group 2 b/1 b/2 | group 3 c/1 c/2
    QTest::newRow("select all") << "all"
                                << "012-34-56";
    // A separator belongs to the first row of each group after the first. Rows 3 and 5 are those
    // rows and neither is marked here, so the list has no separator at all.
    QTest::newRow("duplicates only") << "duplicates"
                                     << "1246";
    // Row 5 opens the third group and is marked, so its separator is written although no line
    // stands above it.
    QTest::newRow("last group only") << "last"
                                     << "-56";
  }
  void savedListBytes() {
    QFETCH(QString, command);
    QFETCH(QString, expected);
    Window w;
    w.Show({{"a/1", "a/2", "a/3"}, {"b/1", "b/2"}, {"c/1", "c/2"}});
    if (command == "all") Find<QAction>(*w.form, "mark_all_action")->trigger();
    if (command == "duplicates") Find<QAction>(*w.form, "mark_duplicates_action")->trigger();
    if (command == "last") w.SetChecks("0000011");
    // The old file is there to be replaced, which brings up the one question. Remains of its text
    // after the new list would show in the comparison of the bytes.
    w.save_as = w.tree.Write("list.txt", "an older list, longer than the new one will be ......");
    w.fixture.answers = {QMessageBox::Yes};  // replace it
    Find<QPushButton>(*w.form, "save_button")->click();
    std::string bytes;
    // Turns the pattern into the file's bytes: "-56" becomes the separator, the path of row 5 and
    // the path of row 6, each ended by CR LF.
    for (QChar c : expected)
      bytes += (c == '-' ? kSeparator : w.Model().FullPath(c.digitValue())) + "\r\n";
    QCOMPARE(testing::ReadWholeFile(w.save_as), bytes);
    QCOMPARE(w.boxes.size(), 1u);
  }

  // A wrong click in the file dialog must not lose the file it names.
  void saveAsksBeforeReplacingAFile_data() {
    QTest::addColumn<bool>("exists");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("replaced");
    QTest::newRow("new file: no question") << false << int(QMessageBox::NoButton) << true;
    QTest::newRow("old file, Yes") << true << int(QMessageBox::Yes) << true;
    QTest::newRow("old file, No") << true << int(QMessageBox::No) << false;
    // Closing the box without a choice must count as No, so of the three cases with an old file
    // only Yes replaces it.
    QTest::newRow("old file, box closed") << true << int(QMessageBox::NoButton) << false;
  }
  void saveAsksBeforeReplacingAFile() {
    QFETCH(bool, exists);
    QFETCH(int, answer);
    QFETCH(bool, replaced);
    constexpr char kOld[] = "an older list\r\n";
    Window w;
    w.Show({{"a/1", "a/2"}});
    Find<QAction>(*w.form, "mark_all_action")->trigger();
    w.save_as = exists ? w.tree.Write("list.txt", kOld) : w.tree.Path("list.txt");
    // NoButton is not queued as an answer; the empty list itself plays the box that was closed.
    if (answer != QMessageBox::NoButton)
      w.fixture.answers = {static_cast<QMessageBox::StandardButton>(answer)};
    Find<QPushButton>(*w.form, "save_button")->click();
    // Both rows are in one group, so the expected list has no separator.
    const std::string written = w.Model().FullPath(0) + "\r\n" + w.Model().FullPath(1) + "\r\n";
    QCOMPARE(testing::ReadWholeFile(w.save_as), replaced ? written : std::string(kOld));
    QCOMPARE(w.boxes.size(), std::size_t{exists ? 1u : 0u});
    // For a new file no box was shown, so there is no question to look at and boxes[0] would not
    // exist.
    if (!exists) return;
    const MessageRequest& question = w.boxes[0];
    QCOMPARE(question.text.toStdString(),
             Phrase(localisation::phConfirmReplaceList) + "\n" + w.save_as);
    QCOMPARE(question.title, MainWindow::Caption());
    QCOMPARE(question.icon, QMessageBox::Question);
    QCOMPARE(question.buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(question.default_button, QMessageBox::No);
  }

  void saveNeedsRowsAndMarksAndCanBeCancelled() {
    Window w;
    // A path is ready for the save dialog, so if either refusal below failed to hold, the file
    // would be written and the last check would find it.
    w.save_as = w.tree.Path("never.txt");
    Find<QPushButton>(*w.form, "save_button")->click();
    w.Show({{"a/1", "a/2"}});
    Find<QAction>(*w.form, "save_list_action")->trigger();
    // The two refusals differ: an empty list is a warning, while rows without a mark only bring
    // the information that files must be chosen.
    QCOMPARE(w.boxes.size(), 2u);
    QCOMPARE(w.boxes[0].text.toStdString(), Phrase(localisation::phListIsEmpty));
    QCOMPARE(w.boxes[0].icon, QMessageBox::Warning);
    QCOMPARE(w.boxes[1].text.toStdString(), Phrase(localisation::phSelectFilesToSave));
    QCOMPARE(w.boxes[1].icon, QMessageBox::Information);
    Find<QAction>(*w.form, "mark_all_action")->trigger();
    // Now there are rows and marks, so the dialog is reached; cancelling it brings no third
    // message and no file.
    w.save_as.clear();  // the dialog cancelled
    Find<QPushButton>(*w.form, "save_button")->click();
    QCOMPARE(w.boxes.size(), 2u);
    QVERIFY(!Exists(w.tree.Path("never.txt")));
  }

  // A FIFO would block the window's thread at its open, a link would have
  // the list written wherever it leads: both are refused, without a question.
  void saveFailureShowsTheReason_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing folder")
        << "missing/folder/list.txt" << QString::fromStdString(platform::ErrorText(ENOENT));
    // An existing device is no old list to be replaced, so the refusal must come without the
    // question about replacing.
    QTest::newRow("a device") << "/dev/full"
                              << "It is not a regular file.";
    QTest::newRow("a FIFO") << "fifo"
                            << "It is not a regular file.";
    QTest::newRow("a link") << "link.txt"
                            << "It is a symbolic link, and links are not followed.";
  }
  void saveFailureShowsTheReason() {
    QFETCH(QString, target);
    QFETCH(QString, reason);
    Window w;
    w.Show({{"a/1", "a/2"}});
    Find<QAction>(*w.form, "mark_all_action")->trigger();
    // An absolute target such as /dev/full is used as it stands; the others are put below the
    // test's own tree.
    w.save_as = target.startsWith('/') ? target.toStdString() : w.tree.Path(target.toStdString());
    // Written for each row, not just for the link's, so that the final check of its content can be
    // the same for all.
    const std::string linked = w.tree.Write("linked.txt", "kept");
    if (target == "fifo") QCOMPARE(mkfifo(w.save_as.c_str(), 0600), 0);
    if (target == "link.txt") QCOMPARE(symlink(linked.c_str(), w.save_as.c_str()), 0);
    Find<QPushButton>(*w.form, "save_button")->click();
    // One box means that the error came alone, even where something already exists at the path and
    // a regular file would have led to a question.
    QCOMPARE(w.boxes.size(), 1u);
    QCOMPARE(w.boxes[0].icon, QMessageBox::Critical);
    QCOMPARE(w.boxes[0].title, MainWindow::Caption());
    QVERIFY(w.boxes[0].text.contains(QString::fromStdString(w.save_as)));
    QVERIFY2(w.boxes[0].text.endsWith(reason), qPrintable(w.boxes[0].text));
    QCOMPARE(w.Model().RowCount(), 2);
    // Still "kept": nothing was written through the link into the file it leads to.
    QCOMPARE(testing::ReadWholeFile(linked), std::string("kept"));
  }

  // ---- About and the web pages ------------------------------------------------

  void aboutOpensModallyInTheCurrentLanguage() {
    Window w;
    // The language file goes into the fixture's program folder, which is a different tree from
    // w.tree, where the result files live.
    w.fixture.tree.Write("program/Italiano.lng", "151=Contattaci...\r\n");
    w.form = std::make_unique<MainWindow>(w.fixture.Environment());  // a window that lists it
    w.form->show();
    // The second entry is the file just written; the Italian caption checked below depends on it.
    Find<QMenu>(*w.form, "languages_menu")->actions().at(1)->trigger();
    testing::DeliverLanguageChange();  // the dialog, a child of the window, is told too
    bool seen = false;
    QString contact;
    // Has to be set up before the action is triggered, because the modal dialog keeps trigger()
    // from returning. The timer then fires inside the dialog's own event loop and works on the
    // open dialog.
    QTimer::singleShot(0, [&] {
      // The cast gives null for no modal widget or a different one; `seen` then stays false and
      // the test fails further down.
      auto* about = qobject_cast<ui::AboutDialog*>(QApplication::activeModalWidget());
      if (!about) return;
      seen = about == Find<ui::AboutDialog>(*w.form, "about_dialog");
      contact = Find<QLabel>(*about, "contact_link")->text();
      QTest::mouseClick(Find<QLabel>(*about, "support_link"), Qt::LeftButton);
      // Pressing OK ends the dialog's event loop, and only then does the triggering call below
      // come back.
      Find<QPushButton>(*about, "ok_button")->click();
    });
    // A way out if the first timer could not press OK: after 10 seconds any modal window is
    // closed, so the test goes on to fail at `seen` and does not hang.
    QTimer::singleShot(10000, [] {
      if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
    });
    Find<QAction>(*w.form, "about_action")->trigger();
    QVERIFY(seen);
    QCOMPARE(contact, QStringLiteral("Contattaci..."));
    // One URL only: the click on the support link reached the window's opener, page 20.
    QCOMPARE(w.Opened(), QList<QUrl>{QUrl(ui::WebPageAddress(20))});
  }

  void helpMenuWebPages() {
    Window w;
    // Both menu items go through the same opener as the links in About, home page 21 before
    // support page 20, and neither puts up a modal window.
    Find<QAction>(*w.form, "home_page_action")->trigger();
    Find<QAction>(*w.form, "support_action")->trigger();
    QCOMPARE(w.Opened(), (QList<QUrl>{QUrl(ui::WebPageAddress(21)), QUrl(ui::WebPageAddress(20))}));
    QVERIFY(!QApplication::activeModalWidget());
  }
};

QTEST_MAIN(CommandsTest)
#include "main_window_actions_test.moc"
