// The search's scope, progress and stop as the window shows them: the Search
// options dialog and its settings, exclusions in the places panel, Stop, the
// progress bar, the status line's figures, header orders, the preview pane,
// and places dropped or given on the command line.
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <thread>

#include "localisation/phrase_table.h"
#include "localisation/phrases.h"
#include "platform/folder_listing.h"
#include "settings/scope_settings.h"
#include "settings/settings_file.h"
#include "settings/view_settings.h"
#include "shell/text_forms.h"
#include "tests/ui/support/window_fixture.h"
#include "ui/preview_pane.h"
#include "ui/search_options_dialog.h"

using namespace parvello;
using parvello::testing::Find;
using parvello::testing::RunUntil;
using parvello::testing::WindowFixture;
using ui::MainWindow;
using ui::MainWindowTestAccess;

namespace {

std::string Text(const QString& text) { return text.toStdString(); }

std::string Status(MainWindow& form) { return Text(Find<QLabel>(form, "status_line")->text()); }

// Gives false when the click started no job: the && stops there, so the wait never dereferences a
// missing job.
bool SearchAndWait(MainWindow& form) {
  Find<QPushButton>(form, "start_button")->click();
  return MainWindowTestAccess::SearchJob(form) &&
         RunUntil([&] { return MainWindowTestAccess::SearchJob(form)->Finished(); });
}

// Runs `edit` on the Search options dialog once it is open, then presses OK.
void EditSearchOptions(MainWindow& form, std::function<void(ui::SearchOptionsDialog&)> edit) {
  // The timer has to be set before the action is triggered. The dialog keeps trigger() from
  // returning until it closes, and the queued call runs in the event loop that spins meanwhile. So
  // `edit` has run by the time this helper returns, and callers may let it write to their own
  // locals by reference.
  QTimer::singleShot(0, &form, [&form, edit] {
    auto* dialog = Find<ui::SearchOptionsDialog>(form, "search_options_dialog");
    edit(*dialog);
    Find<QDialogButtonBox>(*dialog, "options_buttons")->button(QDialogButtonBox::Ok)->click();
    if (dialog->isVisible()) dialog->reject();  // OK refused: the test goes on
  });
  Find<QAction>(form, "search_options_action")->trigger();
}

// The rows' paths, group by group, in list order.
std::vector<std::vector<std::string>> Groups(const ui::ResultsModel& model) {
  std::vector<std::vector<std::string>> groups;
  for (int row = 0; row < model.RowCount(); ++row) {
    // Rows of one group carry the same Data() value and stand together, so a change from the row
    // above opens a new group. Values 1 1 2 2 2 give a group of two and a group of three. Row 0 is
    // tested first because it has no row above; it also makes sure back() has a group to work on.
    if (row == 0 || model.Data(row) != model.Data(row - 1)) groups.emplace_back();
    groups.back().push_back(model.FullPath(row));
  }
  return groups;
}

}  // namespace

// Each test gets its own fixture (temporary tree, program folder, prepared answers) and opens one
// or more windows on it in turn. Because the windows share the fixture, what one of them saves can
// be looked for in the next.
class SearchScopeTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test calls this before each test function and before each row of a data-driven one. The
  // phrases are shared by the whole process and several tests compare literal English texts, so
  // the defaults are put back every time.
  void init() {
    localisation::LoadDefaultPhrases();
    localisation::Translator().RestoreDefaultPhrases();
    fixture = std::make_unique<WindowFixture>();
  }
  void cleanup() {
    // The window goes first: it was built from the fixture's environment and must not outlive it.
    form.reset();
    fixture.reset();
  }

  void theDialogRefusesSizesItCannotUse_data() {
    QTest::addColumn<QString>("min");
    QTest::addColumn<QString>("max");
    QTest::addColumn<QString>("error");  // empty: accepted
    QTest::newRow("no limits") << ""
                               << ""
                               << "";
    QTest::newRow("blanks only") << "  "
                                 << " "
                                 << "";
    QTest::newRow("units either case") << "10k"
                                       << "1M"
                                       << "";
    // Both are 1048576 bytes. The limits are compared as byte counts, not as text, and equal
    // limits are accepted.
    QTest::newRow("min equal to max") << "1M"
                                      << "1024K"
                                      << "";
    // Refused although 1.5M would come to a whole number of bytes: the form of the text decides,
    // not its value.
    QTest::newRow("fraction") << "1.5M"
                              << ""
                              << "Not a size: \"1.5M\". Write a whole number, optionally followed "
                                 "by B, K, M or G (powers of 1024).";
    QTest::newRow("bad max") << ""
                             << "lots"
                             << "Not a size: \"lots\". Write a whole number, "
                                "optionally followed by B, K, M or G (powers of "
                                "1024).";
    QTest::newRow("min above max") << "2M"
                                   << "1M"
                                   << "The minimum size is above the maximum size.";
  }
  void theDialogRefusesSizesItCannotUse() {
    QFETCH(QString, min);
    QFETCH(QString, max);
    QFETCH(QString, error);
    ui::SearchOptionsDialog dialog(nullptr, {});
    // Shown without a modal loop, so control stays here. click() runs the OK handler before it
    // returns, and the outcome can be checked at once.
    dialog.show();
    Find<QLineEdit>(dialog, "min_size_edit")->setText(min);
    Find<QLineEdit>(dialog, "max_size_edit")->setText(max);
    Find<QDialogButtonBox>(dialog, "options_buttons")->button(QDialogButtonBox::Ok)->click();
    auto* shown = Find<QLabel>(dialog, "options_error_label");
    if (error.isEmpty()) {
      QCOMPARE(dialog.result(), int(QDialog::Accepted));
      QVERIFY(!dialog.isVisible());
      // isVisible() would be false for any child of a closed dialog and prove nothing; isHidden()
      // asks about the label's own state.
      QVERIFY(shown->isHidden());
    } else {
      QVERIFY(dialog.isVisible());  // OK refused
      QVERIFY(!shown->isHidden());
      QCOMPARE(shown->text(), error);
    }
  }

  // Follows the scope all the way round: typed into the dialog, saved by the window, read from the
  // settings file, shown by a second window, and last turned into the values of a search request.
  void theScopeComesBackWithTheSettingsAndGoesIntoTheSearch() {
    Open();
    // The answer to the folder question that the add button asks, so it must be in place before
    // the dialog is edited.
    fixture->picks = {"/data/cache/"};
    EditSearchOptions(*form, [](ui::SearchOptionsDialog& dialog) {
      Find<QPushButton>(dialog, "add_excluded_folder_button")->click();
      Find<QLineEdit>(dialog, "excluded_names_edit")->setText(QStringLiteral("*.tmp;.git"));
      Find<QLineEdit>(dialog, "min_size_edit")->setText(QStringLiteral("1K"));
      Find<QLineEdit>(dialog, "max_size_edit")->setText(QStringLiteral("2G"));
      Find<QCheckBox>(dialog, "leave_out_empty_check")->setChecked(true);
    });
    Find<QAction>(*form, "preview_action")->trigger();
    QVERIFY(form->close());
    const std::string ini = fixture->program_folder + settings::kSettingsFileName;
    // Sizes are saved as the text that was typed, "1K" and "2G"; they become byte counts only in
    // ApplyScope().
    const settings::ScopeSettings expected{{"/data/cache/"}, "*.tmp;.git", "1K", "2G", true};
    QCOMPARE(settings::LoadScopeSettings(ini) == expected, true);
    QVERIFY(settings::LoadViewSettings(ini).preview);

    // A fresh window shows it again, in the dialog and in the preview item.
    Open();
    // The preview was switched on in the window before, so a checked item here can only come from
    // the settings file.
    QVERIFY(Find<QAction>(*form, "preview_action")->isChecked());
    QVERIFY(Find<ui::PreviewPane>(*form, "preview_pane")->isVisible());
    settings::ScopeSettings shown;
    // `shown` is filled while the dialog is open, before the call returns, so it can be compared
    // right after.
    EditSearchOptions(*form, [&](ui::SearchOptionsDialog& dialog) { shown = dialog.Scope(); });
    QCOMPARE(shown == expected, true);

    // Cancel keeps what there was; unreadable sizes never reach a search.
    QTimer::singleShot(0, form.get(), [this] {
      auto* dialog = Find<ui::SearchOptionsDialog>(*form, "search_options_dialog");
      Find<QLineEdit>(*dialog, "min_size_edit")->setText(QStringLiteral("5M"));
      dialog->reject();
    });
    Find<QAction>(*form, "search_options_action")->trigger();
    // Called directly, without a window or a search, to see the conversion alone: "1K" becomes
    // 1024, and the names are split at the semicolon into "*.tmp" and ".git".
    engine::SearchRequest request;
    ui::ApplyScope(expected, request);
    QCOMPARE(request.min_size, int64_t{1024});
    // The cast comes before the shift because 2 << 30 is 2147483648, one more than a 32-bit int
    // can hold.
    QCOMPARE(request.max_size, int64_t{2} << 30);
    QVERIFY(request.leave_out_empty);
    QCOMPARE(request.excluded_folders, std::vector<std::string>{"/data/cache/"});
    QCOMPARE(request.excluded_names.size(), std::size_t{2});
  }

  void aFolderExcludedInsideAPlaceIsShownUnderItAndLeftOut() {
    auto& tree = fixture->tree;
    const std::string place = tree.MakeFolder("p");
    // Each file left out falls to a different rule: c.bin to the excluded folder, d.tmp to the
    // name pattern, the two of 3000 bytes to the maximum size. Should a rule fail, c.bin or d.tmp
    // would join the group of a.bin and b.bin, or the big pair would form a second group.
    tree.Write("p/keep/a.bin", "same content");
    tree.Write("p/keep/b.bin", "same content");
    tree.Write("p/skip/c.bin", "same content");
    tree.Write("p/keep/d.tmp", "same content");
    tree.Write("p/keep/big1.bin", std::string(3000, 'x'));
    tree.Write("p/keep/big2.bin", std::string(3000, 'x'));
    Open();
    AddPlaces({place, tree.MakeFolder("other")});
    Find<QLineEdit>(*form, "mask_edit")->setText(QStringLiteral("*.*"));
    // The place menu's commands act on the clicked place. Setting it here stands in for the click,
    // so no menu has to be opened.
    MainWindowTestAccess::ClickedPlace(*form) = Find<ui::PlacesPanel>(*form, "places_panel")->At(0);
    fixture->picks = {place + "skip/"};
    Find<QAction>(*form, "exclude_inside_action")->trigger();
    // The folder question starts in the place itself, since the exclusion is to lie inside it.
    QCOMPARE(fixture->browse_calls.back().initial_folder, place);

    // Under its place, named as excluded; not a place of the search.
    auto* panel = Find<ui::PlacesPanel>(*form, "places_panel");
    // The place, its exclusion, the other place, and a last entry that is not a place. Places()
    // further down returns just the two real ones.
    QCOMPARE(panel->Count(), 4);
    QCOMPARE(panel->At(1)->caption, place + "skip/");
    QVERIFY(panel->At(1)->excluded);
    QCOMPARE(QAccessible::queryAccessibleInterface(panel)->child(1)->text(QAccessible::Name),
             QString::fromStdString("Excluded: " + place + "skip/"));
    QCOMPARE(form->Places(), (std::vector<std::string>{place, tree.Path("other/")}));

    // Names and sizes from the dialog too.
    EditSearchOptions(*form, [](ui::SearchOptionsDialog& dialog) {
      Find<QLineEdit>(dialog, "excluded_names_edit")->setText(QStringLiteral("*.tmp"));
      // 2K is 2048 bytes, below the 3000 of the big pair and far above the small files.
      Find<QLineEdit>(dialog, "max_size_edit")->setText(QStringLiteral("2K"));
    });
    QVERIFY(SearchAndWait(*form));
    QCOMPARE(Groups(Find<ui::ResultsView>(*form, "results_view")->Model()),
             (std::vector<std::vector<std::string>>{{place + "keep/a.bin", place + "keep/b.bin"}}));

    // Removed from its own menu: searched again.
    MainWindowTestAccess::ClickedPlace(*form) = panel->At(1);
    Find<QAction>(*form, "remove_exclusion_action")->trigger();
    QCOMPARE(panel->Count(), 3);
    QVERIFY(SearchAndWait(*form));
    // c.bin is back beside a.bin and b.bin. The name pattern and the size limit set in the dialog
    // still hold; without them all six files would be listed.
    QCOMPARE(Find<ui::ResultsView>(*form, "results_view")->Model().RowCount(), 3);
  }

  void stopShowsWhatTheSearchHadFinished() {
    auto& tree = fixture->tree;
    // Forty pairs with sizes from 100 to 139 bytes. The letter repeats after 26 files, but the
    // size does not: 0.txt has 100 times 'a' and 26.txt has 126, so no two pairs can fall into one
    // group.
    for (int i = 0; i < 40; ++i)
      for (const char* copy : {"a", "b"})
        tree.Write("p/" + std::string(copy) + "/" + std::to_string(i) + ".txt",
                   std::string(static_cast<std::size_t>(100 + i), static_cast<char>('a' + i % 26)));
    Open();
    AddPlaces({tree.Path("p/")});
    QVERIFY(!Find<QAction>(*form, "stop_action")->isEnabled());
    QVERIFY(!Find<QPushButton>(*form, "stop_button")->isEnabled());
    QCOMPARE(Find<QAction>(*form, "stop_action")->shortcut(), QKeySequence(Qt::Key_Escape));

    // The listing of p/b/ waits until Stop has been pressed.
    std::atomic<bool> reached{false}, released{false};
    // The listing is held up on the search's thread while this one goes on to press Stop, which is
    // why the flags are atomic. The hook refers to them by reference, so it must be taken out
    // before this function's locals go.
    platform::SetFolderFaultHook([&](const std::string& path) {
      // Matches the folder with or without its closing slash.
      if (path.ends_with("/p/b/") || path.ends_with("/p/b")) {
        reached = true;
        while (!released) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      return false;
    });
    Find<QPushButton>(*form, "start_button")->click();
    engine::SearchJob& job = *MainWindowTestAccess::SearchJob(*form);
    // From here on the search is stuck in the listing and cannot finish before Stop is pressed,
    // however fast the machine.
    QVERIFY(RunUntil([&] { return reached.load(); }));
    QVERIFY(Find<QAction>(*form, "stop_action")->isEnabled());
    QVERIFY(Find<QPushButton>(*form, "stop_button")->isEnabled());
    Find<QPushButton>(*form, "stop_button")->click();
    // Only after the click: released earlier, the search might run to its end unstopped. Without
    // it the listing would wait forever and the job never finish.
    released = true;
    QVERIFY(RunUntil([&] { return job.Finished(); }));
    // Taken out once the job has finished, when no listing of that search can still be inside the
    // hook.
    platform::SetFolderFaultHook(nullptr);
    QVERIFY(job.Result().stopped);
    // What the list shows is what the stopped search had finished.
    const ui::ResultsModel& model = Find<ui::ResultsView>(*form, "results_view")->Model();
    // Compared with the job's own result, not a fixed number, because this test does not lay down
    // how many groups a stopped search has finished.
    QCOMPARE(Groups(model).size(), std::size_t{job.Result().display.GroupCount()});
    QCOMPARE(Status(*form),
             " Search stopped: " + std::to_string(Groups(model).size()) + " groups so far");
    QCOMPARE(Find<QLabel>(*form, "status_line")->palette().color(QPalette::WindowText),
             QColor(255, 0, 0));
    QVERIFY(!Find<QAction>(*form, "stop_action")->isEnabled());
    QVERIFY(!Find<QProgressBar>(*form, "progress_bar")->isVisible());

    // Escape in the window stops too.
    form->activateWindow();
    // Escape is the Stop action's shortcut, and Qt delivers window shortcuts only in the active
    // window.
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    Find<QPushButton>(*form, "start_button")->click();
    engine::SearchJob& second = *MainWindowTestAccess::SearchJob(*form);
    // Held so that this small search cannot end before the key arrives.
    second.Hold();
    QTest::keyClick(Find<ui::ResultsView>(*form, "results_view"), Qt::Key_Escape);
    // Checked before Resume(), so it is the key that ended the search and not its natural finish.
    // The job has to be resumed before the wait for its end.
    QVERIFY(second.Terminated());
    second.Resume();
    QVERIFY(RunUntil([&] { return second.Finished(); }));
  }

  // Figures are handed straight to the window without a search, which makes each stage of the
  // display exact and repeatable.
  void theProgressBarShowsTheComparison() {
    Open();
    engine::SearchProgress progress;
    progress.folders = 3;
    progress.files = 12;
    MainWindowTestAccess::ShowProgress(*form, progress);
    auto* label = Find<QLabel>(*form, "progress_label");
    auto* bar = Find<QProgressBar>(*form, "progress_bar");
    QCOMPARE(label->text(), QStringLiteral("3 folders, 12 files"));
    QVERIFY(!bar->isVisible());

    // Until there are bytes to compare the bar stays hidden and only the label counts. From here
    // 100 of 400 bytes gives 25 percent.
    progress.bytes_to_compare = 400;
    progress.bytes_done = 100;
    MainWindowTestAccess::ShowProgress(*form, progress);
    QVERIFY(bar->isVisible());
    QCOMPARE(bar->value(), 25);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(bar);
    QCOMPARE(accessible->role(), QAccessible::ProgressBar);
    QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Comparison progress"));
    QVERIFY(accessible->valueInterface());
    QCOMPARE(accessible->valueInterface()->currentValue().toInt(), 25);
    QCOMPARE(accessible->valueInterface()->maximumValue().toInt(), 100);
    // The accessible interface obtained earlier is read again: it follows the bar, now at 400 of
    // 400, without being queried anew.
    progress.bytes_done = 400;
    MainWindowTestAccess::ShowProgress(*form, progress);
    QCOMPARE(accessible->valueInterface()->currentValue().toInt(), 100);
  }

  void theStatusLineTellsTheSpaceToFreeAndTheMarks() {
    auto& tree = fixture->tree;
    for (const char* copy : {"a", "b", "c"})
      tree.Write(std::string("p/") + copy + "/x.bin", std::string(2000, 'x'));
    for (const char* copy : {"a", "b"})
      tree.Write(std::string("p/") + copy + "/y.bin", std::string(10, 'y'));
    Open();
    AddPlaces({tree.Path("p/")});
    Find<QLineEdit>(*form, "mask_edit")->setText(QStringLiteral("*.bin"));
    QVERIFY(SearchAndWait(*form));
    // 2 x 2000 + 10 bytes.
    QCOMPARE(Status(*form), " Operation completed. 5 files were found! 2 groups, " +
                                shell::FormatSizeText(4010) + " can be freed.");
    // Marks all but one file of each group: two of the three x.bin and one of the two y.bin. That
    // is 3 files and the same 4010 bytes the search said could be freed.
    Find<QAction>(*form, "mark_duplicates_action")->trigger();
    QCOMPARE(Status(*form), " 3 files marked (" + shell::FormatSizeText(4010) + ")");
    Find<QAction>(*form, "unmark_all_action")->trigger();
    QCOMPARE(Status(*form), std::string(" 0 files marked (0)"));
  }

  void headerClicksOrderTheGroups() {
    auto& tree = fixture->tree;
    // Groups by name: a (300 bytes x 2), b (10 x 4), c (50 x 3).
    for (const char* copy : {"1", "2"})
      tree.Write(std::string("p/") + copy + "/a.bin", std::string(300, 'a'));
    for (const char* copy : {"1", "2", "3", "4"})
      tree.Write(std::string("p/") + copy + "/b.bin", std::string(10, 'b'));
    for (const char* copy : {"1", "2", "3"})
      tree.Write(std::string("p/") + copy + "/c.bin", std::string(50, 'c'));
    Open();
    AddPlaces({tree.Path("p/")});
    Find<QLineEdit>(*form, "mask_edit")->setText(QStringLiteral("*.bin"));
    QVERIFY(SearchAndWait(*form));
    auto* view = Find<ui::ResultsView>(*form, "results_view");
    ui::ResultsModel& model = view->Model();
    const auto default_groups = Groups(model);
    QCOMPARE(default_groups.size(), std::size_t{3});
    // Qt's value for no sorted column: the list is in the order in which the search filled it.
    QCOMPARE(view->header()->sortIndicatorSection(), -1);
    // The copies in a group share their file name here, so the first row's name is enough to
    // identify the group.
    const auto first_of = [&](const std::vector<std::vector<std::string>>& groups) {
      std::vector<std::string> names;
      for (const auto& group : groups) names.push_back(group[0].substr(group[0].rfind('/') + 1));
      return names;
    };
    // The position is worked out at each click from the section's current place in the header,
    // slightly inside its left edge and at mid-height.
    const auto click = [&](int column) {
      QHeaderView* header = view->header();
      QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                        QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
    };
    model.SetChecked(0, true);  // a mark follows its row
    const std::string marked = model.FullPath(0);

    // The steps build on each other and must keep their order: the first click on a column sorts
    // ascending, and a second click on the same column turns the order round.
    struct Step {
      int column;
      Qt::SortOrder order;
      std::vector<std::string> firsts;
    };
    for (const Step& step :
         {Step{ui::ResultsModel::ColSize, Qt::AscendingOrder, {"b.bin", "c.bin", "a.bin"}},
          Step{ui::ResultsModel::ColSize, Qt::DescendingOrder, {"a.bin", "c.bin", "b.bin"}},
          // Space to free: a 300, b 30, c 100.
          Step{ui::ResultsModel::ColCrc, Qt::AscendingOrder, {"b.bin", "c.bin", "a.bin"}},
          Step{ui::ResultsModel::ColName, Qt::AscendingOrder, {"a.bin", "b.bin", "c.bin"}},
          Step{ui::ResultsModel::ColName, Qt::DescendingOrder, {"c.bin", "b.bin", "a.bin"}}}) {
      click(step.column);
      QCOMPARE(view->header()->sortIndicatorSection(), step.column);
      QCOMPARE(view->header()->sortIndicatorOrder(), step.order);
      const auto groups = Groups(model);
      QCOMPARE(first_of(groups), step.firsts);
      // Every group whole, its rows in their order; colours group by group.
      std::set<std::vector<std::string>> before(default_groups.begin(), default_groups.end());
      // The sets ignore the order of the groups, but each group is still a sequence of paths. A
      // group that was split, or whose rows changed places, would therefore make them differ.
      QCOMPARE(std::set<std::vector<std::string>>(groups.begin(), groups.end()), before);
      for (int row = 0, group = 0; row < model.RowCount(); ++row) {
        if (row > 0 && model.Data(row) != model.Data(row - 1)) ++group;
        // Groups are numbered anew from 1 in the order shown, whatever their numbers were before.
        // The colours follow that order, so three groups are green, yellow, green.
        QCOMPARE(model.Data(row), group + 1);
        QCOMPARE(model.index(row, 0).data(Qt::BackgroundRole).value<QColor>(),
                 group % 2 ? QColor(255, 255, 0) : QColor(0, 255, 0));
      }
      int checked_row = -1;
      for (int row = 0; row < model.RowCount(); ++row)
        if (model.Checked(row)) checked_row = row;
      // The mark was set on row 0 of the first order. Finding it by path shows that it moved with
      // its file and did not stay at the row's number.
      QCOMPARE(model.FullPath(checked_row), marked);
      QCOMPARE(model.CheckedCount(), 1);
    }

    // A new search shows the order of the fill, without an indicator.
    QVERIFY(SearchAndWait(*form));
    // `model` still refers to the list in use: a new search refills the same model, and the
    // earlier header order is dropped.
    QCOMPARE(Groups(model), default_groups);
    QCOMPARE(view->header()->sortIndicatorSection(), -1);
  }

  void thePreviewShowsTheSelectedPicture() {
    auto& tree = fixture->tree;
    QImage picture(40, 20, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    // One pixel over the limit in width and a single row high, at one bit per pixel: too large by
    // its side alone, while the file stays tiny.
    QImage wide(ui::kMaxPreviewSide + 1, 1, QImage::Format_Mono);
    wide.fill(0);
    // Two copies of each file, since only files with a duplicate appear in the results.
    for (const char* copy : {"a", "b"}) {
      const std::string folder = tree.MakeFolder(std::string("p/") + copy);
      QVERIFY(picture.save(QString::fromStdString(folder + "pic.png"), "PNG"));
      QVERIFY(wide.save(QString::fromStdString(folder + "wide.png"), "PNG"));
    }
    tree.Write("p/a/notes.txt", "some notes");
    tree.Write("p/b/notes.txt", "some notes");
    Open();
    AddPlaces({tree.Path("p/")});
    Find<QLineEdit>(*form, "mask_edit")->setText(QStringLiteral("*.*"));
    auto* pane = Find<ui::PreviewPane>(*form, "preview_pane");
    QVERIFY(!pane->isVisible());  // off at first
    QVERIFY(SearchAndWait(*form));
    Find<QAction>(*form, "preview_action")->trigger();
    QVERIFY(pane->isVisible());

    auto* view = Find<ui::ResultsView>(*form, "results_view");
    const ui::ResultsModel& model = view->Model();
    std::map<std::string, int> rows;
    // Goes from the last row to the first, so that for a name on several rows the assignment that
    // remains is that of its first row.
    for (int row = model.RowCount() - 1; row >= 0; --row) rows[model.FileName(row)] = row;
    view->SelectRow(rows.at("pic.png"));
    // The picture is decoded apart from the selection and arrives through the event loop, so it
    // has to be waited for.
    QVERIFY(RunUntil([&] { return !pane->Picture().isNull(); }));
    QCOMPARE(pane->Picture().size(), QSize(40, 20));
    QVERIFY(!pane->pixmap().isNull());

    view->SelectRow(rows.at("wide.png"));
    // No picture will come for this file, so the end of the decoding is what to wait for.
    QVERIFY(RunUntil([&] { return !pane->Decoding(); }));
    QVERIFY(pane->Picture().isNull());
    QCOMPARE(pane->text(), QStringLiteral("No preview: the picture is too large."));

    view->SelectRow(rows.at("notes.txt"));
    // No wait here: the text for a file that is not a picture is there as soon as the row is
    // selected. "some notes" is 10 bytes long.
    QVERIFY(pane->text().endsWith(QString::fromStdString(", " + shell::FormatSizeText(10))));
    QVERIFY(pane->Picture().isNull());
  }

  void droppedAndCommandLinePlaces() {
    // A relative path is put below the given folder, an absolute one is kept, a missing closing
    // slash is added and an empty argument is dropped.
    QCOMPARE(ui::CommandLinePlaces({"photos", "/data/music", "", "/data/films/"}, "/home/u/"),
             (std::vector<std::string>{"/home/u/photos/", "/data/music/", "/data/films/"}));

    auto& tree = fixture->tree;
    const std::string saved = tree.MakeFolder("saved");
    Open();
    AddPlaces({saved});
    // Closed before the next window is made, so that `saved` is in the settings when that one
    // starts.
    QVERIFY(form->close());

    // Given places for this run; the saved ones come back next time.
    const std::string given = tree.MakeFolder("given");
    ui::MainWindowEnvironment environment = fixture->Environment();
    environment.places = {given};
    form = std::make_unique<MainWindow>(environment);
    form->show();
    // The saved place is absent: given places take the place of the saved ones, they are not added
    // to them.
    QCOMPARE(form->Places(), std::vector<std::string>{given});

    // Folders dropped on the panel: added once; files and missing paths are not.
    const std::string dropped = tree.MakeFolder("dropped");
    const std::string file = tree.Write("file.txt", "text");
    auto* panel = Find<ui::PlacesPanel>(*form, "places_panel");
    // The drag events keep only a pointer to this data, so it has to outlive both of them.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(dropped)),
                  QUrl::fromLocalFile(QString::fromStdString(file)),
                  QUrl::fromLocalFile(QString::fromStdString(given)),
                  QUrl::fromLocalFile(QString::fromStdString(tree.Path("gone/")))});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // Sent to the viewport because a scroll area receives its drag and drop events there. A drop
    // is offered only after the enter event was accepted, so the two are sent in that order.
    QCoreApplication::sendEvent(panel->viewport(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(panel->viewport(), &drop);
    QCOMPARE(form->Places(), (std::vector<std::string>{given, dropped}));
    QVERIFY(form->close());

    Open();
    // Neither the given nor the dropped folder was saved when the run with given places closed.
    QCOMPARE(form->Places(), std::vector<std::string>{saved});
  }

 private:
  // Opens a window on the same fixture, and so on the same settings. The old window is destroyed
  // first; assigning alone would build the new one while the old still existed. Waiting for
  // exposure makes the visibility checks and mouse clicks that follow meaningful.
  void Open() {
    form.reset();
    form = std::make_unique<MainWindow>(fixture->Environment());
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
  }

  void AddPlaces(const std::vector<std::string>& folders) { fixture->AddPlaces(*form, folders); }

  // Declared before the window, so that it is also destroyed after it.
  std::unique_ptr<WindowFixture> fixture;
  std::unique_ptr<MainWindow> form;
};

QTEST_MAIN(SearchScopeTest)
#include "search_scope_test.moc"
