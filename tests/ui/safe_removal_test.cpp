// Safe removal on the real window: the question before every removal, Move
// to trash into the test's own trash, Replace by hard links, protected
// places (the toggle, the lock, the settings, the check boxes, the marking
// commands, the worker's refusal) and the keep-rules of the Mark menu.
#include <sys/stat.h>
#include <unistd.h>

#include <QAccessible>
#include <QAction>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>
#include <memory>
#include <string>
#include <vector>

#include "deletion/deletion_job.h"
#include "localisation/phrase_table.h"
#include "localisation/phrases.h"
#include "platform/trash.h"
#include "settings/settings_file.h"
#include "shell/text_forms.h"
#include "tests/support/temp_tree.h"
#include "tests/ui/support/result_builder.h"
#include "tests/ui/support/window_fixture.h"
#include "ui/failed_deletions_dialog.h"
#include "ui/main_window.h"

using namespace parvello;
using parvello::testing::Find;
using testing::Exists;
using testing::RunUntil;
using ui::MainWindow;
using ui::MainWindowTestAccess;

namespace {

// A file of a group: its path below the tree and its modification time in
// seconds (0: as written).
struct File {
  std::string relative;
  time_t modified = 0;
};
using Group = std::vector<File>;

std::string Phrase(int number) { return localisation::GetPhrase(number); }

// The question's text as the window words it for `count` files of `bytes`.
std::string Question(int phrase, int count, int64_t bytes) {
  std::string text = Phrase(phrase);
  text.replace(text.find("%d"), 2, std::to_string(count));
  text.replace(text.find("%s"), 2, shell::FormatSizeText(bytes));
  return text;
}

class Window {
 public:
  Window() {
    // The trash of this test only; the window's runs find it through the
    // environment as the desktop's would be found.
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(data_home));
    form = std::make_unique<MainWindow>(fixture.Environment());
  }
  ~Window() {
    if (Job() && !Job()->Finished()) {
      Job()->Terminate();
      Job()->WaitFor();
    }
  }

  // Writes the groups' files (one content per group) and shows them as a
  // search's results.
  void Show(const std::vector<Group>& groups) {
    testing::ResultBuilder builder;
    for (std::size_t g = 0; g < groups.size(); ++g) {
      builder.Group();
      for (const File& file : groups[g]) {
        const std::string path = tree.Path(file.relative);
        if (!Exists(path)) tree.Write(file.relative, "content of group " + std::to_string(g));
        if (file.modified != 0) {
          const timespec times[2] = {{file.modified, 0}, {file.modified, 0}};
          QCOMPARE(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        }
        builder.AddFile(path);
      }
    }
    Model().SetRows(builder.Result());
  }

  ui::ResultsModel& Model() { return Find<ui::ResultsView>(*form, "results_view")->Model(); }
  ui::PlacesPanel& Panel() { return *Find<ui::PlacesPanel>(*form, "places_panel"); }
  std::unique_ptr<deletion::DeletionJob>& Job() { return MainWindowTestAccess::DeletionJob(*form); }
  QAction& Action(const char* name) { return *Find<QAction>(*form, name); }

  QString Checks() { return testing::CheckStates(Model()); }
  void SetChecks(const QString& states) { testing::SetCheckStates(Model(), states); }
  QStringList Names() {
    QStringList names;
    for (int row = 0; row < Model().RowCount(); ++row)
      names << QString::fromStdString(Model().FullPath(row).substr(tree.Root().size()));
    return names;
  }

  // Adds the place `relative` through the Add place command.
  ui::Place* AddPlace(const std::string& relative) {
    fixture.picks = {tree.MakeFolder(relative)};
    Action("add_place_action").trigger();
    return Panel().At(Panel().Count() - 2);
  }
  // Clicks `place` and chooses "Protect files in this place" in its menu.
  void ToggleProtection(ui::Place* place) {
    Panel().Press(Panel().IndexOf(place));
    Find<QMenu>(*form, "place_menu")->close();
    Action("protect_place_action").trigger();
  }

  // Runs the action, answering Yes to the question, and waits for its end.
  void RunAndWait(const char* action) {
    fixture.answers = {QMessageBox::Yes};
    Action(action).trigger();
    QVERIFY(Job());
    QVERIFY(RunUntil([this] { return Job()->Finished(); }));
  }
  QString Failures() {
    return Find<QPlainTextEdit>(*Find<ui::FailedDeletionsDialog>(*form, "failed_deletions_dialog"),
                                "failures")
        ->toPlainText();
  }
  std::string Log() {
    return testing::ReadWholeFile(fixture.state_folder + deletion::kDeletionLogName);
  }
  std::string Status() { return Find<QLabel>(*form, "status_line")->text().toStdString(); }

  testing::WindowFixture fixture;
  testing::TempTree tree;
  std::string data_home = tree.MakeFolder("data-home");
  std::vector<ui::MessageRequest>& boxes = fixture.messages;
  std::unique_ptr<MainWindow> form;
};

const Group kPair = {{"a/1.txt"}, {"b/1.txt"}};
const Group kTriple = {{"c/2.txt"}, {"d/2.txt"}, {"e/2.txt"}};

}  // namespace

class SafeRemovalTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { localisation::Translator().RestoreDefaultPhrases(); }

  // ---- The question before a removal ----------------------------------------

  void questionGivesCountAndSize_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("phrase");
    QTest::newRow("delete") << "delete_action" << int{localisation::phConfirmDeletePermanently};
    QTest::newRow("trash") << "trash_action" << int{localisation::phConfirmMoveToTrash};
    QTest::newRow("link") << "link_action" << int{localisation::phConfirmReplaceByLinks};
  }
  void questionGivesCountAndSize() {
    QFETCH(QString, action);
    QFETCH(int, phrase);
    Window w;
    w.Show({kPair, kTriple});
    w.Action("mark_duplicates_action").trigger();  // b/1.txt, d/2.txt, e/2.txt
    const int64_t bytes = 3 * static_cast<int64_t>(std::string("content of group 0").size());
    w.Action(action.toLatin1().constData()).trigger();  // answered with the default
    QCOMPARE(w.boxes.size(), 1u);
    QCOMPARE(w.boxes[0].text.toStdString(), Question(phrase, 3, bytes));
    QCOMPARE(w.boxes[0].icon, QMessageBox::Question);
    QCOMPARE(w.boxes[0].buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(w.boxes[0].default_button, QMessageBox::No);
    // No does nothing.
    QVERIFY(!w.Job());
    QCOMPARE(w.Model().RowCount(), 5);
    QCOMPARE(w.Checks(), QStringLiteral("01011"));
    for (const char* file : {"a/1.txt", "b/1.txt", "c/2.txt", "d/2.txt", "e/2.txt"})
      QVERIFY(Exists(w.tree.Path(file)));
  }

  // Yes to the whole-group question is the consent: no second question.
  void wholeGroupQuestionComesFirstAndAlone_data() {
    QTest::addColumn<QString>("action");
    QTest::newRow("delete") << "delete_action";
    QTest::newRow("trash") << "trash_action";
  }
  void wholeGroupQuestionComesFirstAndAlone() {
    QFETCH(QString, action);
    Window w;
    w.Show({kPair, kTriple});
    w.SetChecks("11010");
    w.RunAndWait(action.toLatin1().constData());
    QCOMPARE(w.boxes.size(), 1u);
    QVERIFY(w.boxes[0].text.startsWith(
        QString::fromStdString(Phrase(localisation::phConfirmDeleteGroup))));
    QCOMPARE(w.boxes[0].default_button, QMessageBox::No);
    QCOMPARE(w.Names(), (QStringList{"c/2.txt", "e/2.txt"}));
    for (const char* gone : {"a/1.txt", "b/1.txt", "d/2.txt"}) QVERIFY(!Exists(w.tree.Path(gone)));
  }

  // ---- Move to trash -------------------------------------------------------

  void trashFromTheWindow() {
    Window w;
    w.Show({kPair});
    w.Model().SetChecked(1, true);
    const std::string path = w.Model().FullPath(1);
    const std::string log_line = path + w.Model().DetailText(1) + deletion::kLogTrashed + "\r\n";
    w.fixture.answers = {QMessageBox::Yes};
    Find<QPushButton>(*w.form, "trash_button")->click();
    QVERIFY(w.Job());
    QVERIFY(RunUntil([&] { return w.Job()->Finished(); }));

    QVERIFY(!Exists(path));
    const std::string trash = w.data_home + "Trash/";
    QCOMPARE(testing::ReadWholeFile(trash + "files/1.txt"), std::string("content of group 0"));
    const std::string info = testing::ReadWholeFile(trash + "info/1.txt.trashinfo");
    QVERIFY(info.find("Path=" + platform::PercentEncoded(path) + "\n") != std::string::npos);
    QCOMPARE(w.Names(), QStringList{"a/1.txt"});
    QCOMPARE(w.Log(), log_line);
    QCOMPARE(w.Status(), " " + Phrase(localisation::phOperationCompleted) + "1" +
                             Phrase(localisation::phFilesWereTrashed));
    QVERIFY(!Find<ui::FailedDeletionsDialog>(*w.form, "failed_deletions_dialog")->isVisible());
  }

  // ---- Replace by hard links ----------------------------------------------

  // The second group is marked whole: nothing to link to, refused with the
  // reason in the interface language, and no whole-group question (linking
  // loses no content).
  void hardLinksFromTheWindow() {
    Window w;
    w.Show({kTriple, kPair});
    w.SetChecks("01111");
    localisation::Translator().SetPhrase(
        localisation::Translator().PhraseCount() + localisation::phReasonNoKeptCopy,
        "nessuna copia conservata");
    w.RunAndWait("link_action");

    QCOMPARE(w.boxes.size(), 1u);
    QCOMPARE(w.boxes[0].text.toStdString(),
             Question(localisation::phConfirmReplaceByLinks, 4, 4 * 18));
    const platform::FileIdentity kept = testing::IdentityOfPath(w.tree.Path("c/2.txt"));
    for (const char* linked : {"d/2.txt", "e/2.txt"}) {
      const platform::FileIdentity now = testing::IdentityOfPath(w.tree.Path(linked));
      QCOMPARE(now.inode, kept.inode);
      QCOMPARE(testing::ReadWholeFile(w.tree.Path(linked)), std::string("content of group 0"));
    }
    QCOMPARE(w.Names(), (QStringList{"c/2.txt", "a/1.txt", "b/1.txt"}));
    QCOMPARE(w.Failures(),
             QString::fromStdString(w.tree.Path("a/1.txt") + "  nessuna copia conservata\n" +
                                    w.tree.Path("b/1.txt") + "  nessuna copia conservata"));
    QVERIFY(w.Log().find(w.tree.Path("e/2.txt")) != std::string::npos);
    QVERIFY(w.Log().find(deletion::kLogLinked + w.tree.Path("c/2.txt")) != std::string::npos);
    QCOMPARE(w.Status(), " " + Phrase(localisation::phOperationCompleted) + "2" +
                             Phrase(localisation::phFilesWereLinked));
  }

  // ---- What is offered when --------------------------------------------------

  void removalNeedsMarksAndNoRun() {
    Window w;
    const auto offered = [&] {
      const bool trash = w.Action("trash_action").isEnabled();
      if (trash != Find<QPushButton>(*w.form, "trash_button")->isEnabled() ||
          trash != w.Action("link_action").isEnabled() ||
          trash != w.Action("delete_action").isEnabled())
        qFatal("the removal commands disagree");
      return trash;
    };
    QVERIFY(!offered());
    w.Show({kPair, kTriple});
    QVERIFY(!offered());
    w.Model().SetChecked(1, true);
    QVERIFY(offered());
    // While a search runs (its end is handled in the event loop, not run here).
    w.AddPlace("p");
    Find<QPushButton>(*w.form, "start_button")->click();
    QVERIFY(MainWindowTestAccess::SearchJob(*w.form));
    QVERIFY(!offered());
    QVERIFY(RunUntil([&] { return MainWindowTestAccess::SearchJob(*w.form)->Finished(); }));
    QVERIFY(RunUntil([&] { return w.Action("start_search_action").isEnabled(); }));
    w.Show({kPair, kTriple});
    w.Model().SetChecked(1, true);
    QVERIFY(offered());
    // While a removal runs (its end comes through the event loop).
    w.fixture.answers = {QMessageBox::Yes};
    w.Action("trash_action").trigger();
    QVERIFY(w.Job());
    QVERIFY(!offered());
    QVERIFY(RunUntil([&] { return w.Job()->Finished(); }));
    QVERIFY(!offered());  // the marked row went
    w.Model().SetChecked(1, true);
    QVERIFY(offered());
  }

  // ---- Protected places ------------------------------------------------------

  void protectingAPlace() {
    Window w;
    ui::Place* kept = w.AddPlace("kept");
    w.AddPlace("other");
    w.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    const QImage plain = w.Panel().viewport()->grab().toImage();

    w.ToggleProtection(kept);
    QVERIFY(kept->is_protected);
    QVERIFY(!w.Panel().At(1)->is_protected);
    QAccessibleInterface* panel = QAccessible::queryAccessibleInterface(&w.Panel());
    QVERIFY(panel->child(0)->text(QAccessible::Description).contains("protected"));
    QVERIFY(panel->child(1)->text(QAccessible::Description).isEmpty());
    // The lock is drawn at the right end of the protected entry only.
    const QImage locked = w.Panel().viewport()->grab().toImage();
    const auto right_end_differs = [&](int index) {
      const QRect bar = w.Panel().PlaceRect(index);
      const qreal scale = locked.devicePixelRatio();
      for (int x = bar.right() - 24; x < bar.right() - 2; ++x)
        for (int y = bar.top() + 2; y < bar.bottom() - 2; ++y)
          if (plain.pixel(int(x * scale), int(y * scale)) !=
              locked.pixel(int(x * scale), int(y * scale)))
            return true;
      return false;
    };
    QVERIFY(right_end_differs(0));
    QVERIFY(!right_end_differs(1));

    // Saved in a section of its own; [Folders] is as before.
    QVERIFY(w.form->close());
    const std::string ini_path = w.fixture.program_folder + settings::kSettingsFileName;
    QVERIFY(testing::ReadWholeFile(ini_path).find("[Protected]") != std::string::npos);
    const settings::Settings saved = settings::LoadSettings(ini_path);
    QCOMPARE(saved.protected_places, std::vector<std::string>{w.tree.Path("kept/")});
    QCOMPARE(saved.places, (std::vector<std::string>{w.tree.Path("kept/"), w.tree.Path("other/")}));

    // And read back by the next window, whose menu shows the toggle on.
    w.form = std::make_unique<MainWindow>(w.fixture.Environment());
    QVERIFY(w.Panel().At(0)->is_protected);
    QVERIFY(!w.Panel().At(1)->is_protected);
    w.Panel().Press(0);
    QVERIFY(w.Action("protect_place_action").isChecked());
    Find<QMenu>(*w.form, "place_menu")->close();
    w.Panel().Press(1);
    QVERIFY(!w.Action("protect_place_action").isChecked());
    Find<QMenu>(*w.form, "place_menu")->close();

    // Toggled off again.
    w.ToggleProtection(w.Panel().At(0));
    QVERIFY(!w.Panel().At(0)->is_protected);
    QVERIFY(QAccessible::queryAccessibleInterface(&w.Panel())
                ->child(0)
                ->text(QAccessible::Description)
                .isEmpty());
  }

  void protectedRowsCannotBeChecked() {
    Window w;
    ui::Place* kept = w.AddPlace("kept");
    w.Show({{{"kept/1.txt"}, {"b/1.txt"}}, {{"c/2.txt"}, {"kept/sub/2.txt"}, {"d/2.txt"}}});
    w.SetChecks("11011");
    w.ToggleProtection(kept);
    QCOMPARE(w.Checks(), QStringLiteral("01001"));  // protected rows lose their marks
    ui::ResultsModel& model = w.Model();
    for (int row : {0, 3}) {
      const QModelIndex cell = model.index(row, ui::ResultsModel::ColName);
      QVERIFY(!(model.flags(cell) & Qt::ItemIsUserCheckable));
      QVERIFY(!model.setData(cell, Qt::Checked, Qt::CheckStateRole));
      QVERIFY(!model.data(cell, Qt::DecorationRole).value<QIcon>().isNull());  // the lock
    }
    QVERIFY(model.data(model.index(1, ui::ResultsModel::ColName), Qt::DecorationRole).isNull());
    QVERIFY(model.flags(model.index(1, ui::ResultsModel::ColName)) & Qt::ItemIsUserCheckable);
    // Assistive technology reads the lock as the word.
    QAccessibleTableInterface* table =
        QAccessible::queryAccessibleInterface(Find<ui::ResultsView>(*w.form, "results_view"))
            ->tableInterface();
    QVERIFY(table->cellAt(0, ui::ResultsModel::ColName)
                ->text(QAccessible::Description)
                .contains("protected"));
    QVERIFY(table->cellAt(1, ui::ResultsModel::ColName)->text(QAccessible::Description).isEmpty());
    model.SetChecked(0, true);
    QCOMPARE(w.Checks(), QStringLiteral("01001"));
    // A folder whose name only begins like the place's is not under it.
    w.Show({{{"kept/1.txt"}, {"kept2/1.txt"}}});
    QVERIFY(model.Protected(0));
    QVERIFY(!model.Protected(1));
    // Protection gone: the check box is back.
    w.ToggleProtection(kept);
    QVERIFY(model.flags(model.index(0, ui::ResultsModel::ColName)) & Qt::ItemIsUserCheckable);
  }

  void markingCommandsSkipProtectedRows_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    // Rows: kept/x.txt b/x.txt | c/y.txt kept/y.txt d/y.txt | e/z.txt f/z.txt
    QTest::newRow("select all") << "mark_all_action"
                                << "0000000"
                                << "0110111";
    QTest::newRow("invert") << "invert_marks_action"
                            << "0100001"
                            << "0010110";
    QTest::newRow("same names") << "mark_same_names_action"
                                << "0000000"
                                << "0100101";
    // A protected file is the one kept where a group has one.
    QTest::newRow("duplicates only") << "mark_duplicates_action"
                                     << "0000000"
                                     << "0110101";
    QTest::newRow("duplicates only keep marks") << "mark_duplicates_action"
                                                << "0000010"
                                                << "0110111";
  }
  void markingCommandsSkipProtectedRows() {
    QFETCH(QString, command);
    QFETCH(QString, before);
    QFETCH(QString, after);
    Window w;
    w.ToggleProtection(w.AddPlace("kept"));
    w.Show({{{"kept/x.txt"}, {"b/x.txt"}},
            {{"c/y.txt"}, {"kept/y.txt"}, {"d/y.txt"}},
            {{"e/z.txt"}, {"f/z.txt"}}});
    w.SetChecks(before);
    w.Action(command.toLatin1().constData()).trigger();
    QCOMPARE(w.Checks(), after);
  }

  // The panel's protection changed without the list being told (as by a
  // fault): the worker refuses the protected file all the same.
  void theWorkerRefusesAProtectedFile() {
    Window w;
    ui::Place* kept = w.AddPlace("kept");
    w.Show({{{"a/1.txt"}, {"kept/1.txt"}}});
    w.Model().SetChecked(1, true);
    w.Panel().SetProtected(kept, true);
    QVERIFY(w.Model().Checked(1));
    localisation::Translator().SetPhrase(
        localisation::Translator().PhraseCount() + localisation::phReasonInProtectedPlace,
        "in un percorso protetto");
    w.RunAndWait("delete_action");
    QVERIFY(Exists(w.tree.Path("kept/1.txt")));
    QCOMPARE(w.Model().RowCount(), 2);
    QCOMPARE(w.Failures(),
             QString::fromStdString(w.tree.Path("kept/1.txt") + "  in un percorso protetto"));
  }

  // ---- Keep-rules --------------------------------------------------------------

  void keepRules_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("after");
    // Rows: long/path/x (300) s/x (200) mid/x (100) | kept/y (100) z/y (200)
    //       | t1/w (100) t2/w (100), a tie of times and of lengths
    QTest::newRow("newest") << "mark_but_newest_action"
                            << "0110101";
    QTest::newRow("oldest") << "mark_but_oldest_action"
                            << "1100101";
    QTest::newRow("shortest path") << "mark_but_shortest_action"
                                   << "1010101";
  }
  void keepRules() {
    QFETCH(QString, command);
    QFETCH(QString, after);
    Window w;
    w.ToggleProtection(w.AddPlace("kept"));
    w.Show({{{"long/path/x", 300}, {"s/x", 200}, {"mid/x", 100}},
            {{"kept/y", 100}, {"z/y", 200}},
            {{"t1/w", 100}, {"t2/w", 100}}});
    // The rule's marks replace those before.
    w.SetChecks("1111111");
    w.Action(command.toLatin1().constData()).trigger();
    QCOMPARE(w.Checks(), after);
    QVERIFY(w.boxes.empty());
  }
};

QTEST_MAIN(SafeRemovalTest)
#include "safe_removal_test.moc"
