// The results list: its model over flat arrays (checked by Qt's model tester
// through fills, toggles, bulk marks, removals and renumbering), the row
// queries the commands use, and what the view does with the mouse and keys.
#include "ui/results_view.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

#include "localisation/phrases.h"
#include "platform/local_time.h"
#include "shell/text_forms.h"
#include "tests/ui/support/rendered_contrast.h"
#include "tests/ui/support/result_builder.h"
#include "tests/ui/support/window_fixture.h"

using namespace parvello;
using ui::ResultsModel;
using ui::ResultsView;

namespace {

// Groups of files given by their sizes: group g (1-based) holds `sizes[g-1]`
// rows; file n of the result is row n.
struct Rows {
  // The whole result is kept beside the model under test, so a test can compare what the model
  // returns with the source record of the same number.
  engine::SearchResult result;
  const engine::FileRecord& File(std::size_t n) const { return result.files[n]; }
  // A file record holds only the index of its folder, so the folder's identity and path are looked
  // up in the result's folder table.
  platform::FolderIdentity FolderOf(std::size_t n) const {
    return result.folders[File(n).folder].identity;
  }
  const std::string& FolderPathOf(std::size_t n) const {
    return result.folders[File(n).folder].path;
  }
};

// Builds one group per entry and numbers the files across all groups, so MakeRows({2, 1}) gives f0
// and f1 in /data/g1 and f2 in /data/g2. That number is also the model row right after SetRows,
// until rows are removed or reordered.
Rows MakeRows(const std::vector<int>& group_sizes) {
  testing::ResultBuilder builder;
  int n = 0;
  for (std::size_t g = 0; g < group_sizes.size(); ++g) {
    builder.Group();
    for (int k = 0; k < group_sizes[g]; ++k, ++n) {
      // The first, third and later odd-placed files of a group get a folder without a trailing
      // '/', the others one with it. Both spellings therefore occur within one group, and path
      // joining is tested on each.
      const std::string folder =
          "/data/g" + std::to_string(g + 1) + (k % 2 ? "/" : "");  // some without '/'
      engine::FileRecord& file =
          builder.Add(folder, "f" + std::to_string(n) + ".bin", {3, 40 + (k % 2) + 2 * g});
      // Size and CRC depend on the group alone: the first group has 1000 and ABC0, the second 1001
      // and ABC1. Ordering by size therefore has no ties between groups.
      file.size = 1000 + static_cast<int64_t>(g);
      file.crc = 0xABC0u + static_cast<uint32_t>(g);
      file.device = 7;
      // Each file gets its own inode, 100 for f0 and 101 for f1, so a row that carries another
      // row's identity after a removal is noticed.
      file.inode = 100 + static_cast<uint64_t>(n);
      file.modified = {1'700'000'000 + n, 0};
      file.changed = {1'700'000'001 + n, 7};
    }
  }
  return {builder.Result()};
}

// Expected date and detail texts are built from these ticks with the same shell functions, so the
// tests do not depend on the time zone of the machine.
uint64_t TicksOf(const engine::FileRecord& file) { return platform::FileTimeTicks(file.modified); }

// File names are unique within a result, so this list shows both which rows are left and in which
// order they stand.
std::vector<std::string> Names(const ResultsModel& model) {
  std::vector<std::string> names;
  for (int i = 0; i < model.RowCount(); ++i) names.push_back(model.FileName(i));
  return names;
}

// Data holds the ordinal of a row's group, counted from 1, so MakeRows({2, 1}) reads 1, 1, 2.
std::vector<int32_t> DataValues(const ResultsModel& model) {
  std::vector<int32_t> data;
  for (int i = 0; i < model.RowCount(); ++i) data.push_back(model.Data(i));
  return data;
}

// Marks the rows one call at a time and leaves the other rows as they are, unlike SetChecks, which
// replaces the state of the whole list.
void CheckRows(ResultsModel& model, const std::vector<int>& rows) {
  for (int row : rows) model.SetChecked(row, true);
}

}  // namespace

// QTest calls init and cleanup around every test function and around every data row of a
// table-driven one, so each case starts with an empty, shown view and leaves nothing selected or
// marked for the next.
class ResultsListTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { localisation::LoadDefaultPhrases(); }  // as the program does first
  void init() {
    view = std::make_unique<ResultsView>();
    // The tester listens to the model's signals and checks each change against the rules for item
    // models. In QtTest mode a broken rule fails the running test, even where the test itself does
    // not look at that signal.
    tester = std::make_unique<QAbstractItemModelTester>(
        &view->Model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    view->resize(700, 400);
    view->show();
  }
  // The tester watches a model reached through the view, so it goes first.
  void cleanup() {
    tester.reset();
    view.reset();
  }

  void rowsCarryTheirTextsDataAndIdentity() {
    Rows rows = MakeRows({2, 1});
    view->Model().SetRows(rows.result);
    ResultsModel& model = view->Model();
    QCOMPARE(model.RowCount(), 3);
    QCOMPARE(model.columnCount(), 5);
    const engine::FileRecord& second = rows.File(1);
    // The folder of f0 is stored without a trailing '/' and that of f1 with one. Both must give a
    // path with exactly one '/' before the name.
    QCOMPARE(model.FullPath(0), std::string("/data/g1/f0.bin"));
    QCOMPARE(model.FullPath(1), std::string("/data/g1/f1.bin"));  // '/' put in between
    // Folder returns the stored spelling, so no '/' is added here as it is in FullPath.
    QCOMPARE(model.Folder(0), std::string("/data/g1"));
    QCOMPARE(model.DateText(1), shell::FileTimeToText(TicksOf(second)));
    QCOMPARE(model.SizeText(1), shell::FormatSizeText(second.size));
    QCOMPARE(model.CrcText(1), std::string("ABC0"));
    QCOMPARE(model.DetailText(1), shell::DetailText(TicksOf(second), second.size, second.crc));
    // Row 2 is the only row of the second group, hence ordinal 2.
    QCOMPARE(model.Data(2), 2);
    const deletion::FileIdentity identity = model.Identity(1);
    QVERIFY(identity.File == second.Identity());
    QVERIFY(identity.Folder == rows.FolderOf(1));

    const QModelIndex crc = model.index(1, ResultsModel::ColCrc);
    QCOMPARE(crc.data().toString(), QStringLiteral("ABC0"));
    QCOMPARE(model.index(2, ResultsModel::ColLocation).data().toString(),
             QStringLiteral("/data/g2"));
    QCOMPARE(model.index(1, ResultsModel::ColLocation).data(Qt::ToolTipRole).toString(),
             QStringLiteral("/data/g1/f1.bin"));
    // Only column 0 carries a check state. The other columns must return an invalid variant,
    // because a delegate draws a box wherever this role holds a value.
    QCOMPARE(model.index(0, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    QVERIFY(!model.index(0, 1).data(Qt::CheckStateRole).isValid());
    // Rows 0 and 2 have ordinals 1 and 2: odd groups are lime and even ones yellow, so
    // neighbouring groups can be told apart.
    QCOMPARE(model.index(0, 3).data(Qt::BackgroundRole).value<QColor>(), QColor(0, 255, 0));
    QCOMPARE(model.index(2, 3).data(Qt::BackgroundRole).value<QColor>(), QColor(255, 255, 0));
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(),
             QStringLiteral("Date of last modification"));
    QVERIFY(model.flags(model.index(0, 0)).testFlag(Qt::ItemIsUserCheckable));
    QVERIFY(!model.flags(model.index(0, 1)).testFlag(Qt::ItemIsUserCheckable));
    QVERIFY(!model.flags(model.index(0, 1)).testFlag(Qt::ItemIsEditable));
  }

  void bulkMarksEmitOneChangeForTheWholeList() {
    Rows rows = MakeRows({3, 2, 4});
    ResultsModel& model = view->Model();
    model.SetRows(rows.result);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    model.SetAllChecked(true);
    QCOMPARE(model.CheckStates(), std::vector<uint8_t>(9, 1));
    // With all nine rows checked and row 4 cleared, the inversion leaves row 4 as the only checked
    // one.
    model.SetChecked(4, false);
    model.InvertChecks();
    std::vector<uint8_t> expected(9, 0);
    expected[4] = 1;
    QCOMPARE(model.CheckStates(), expected);
    model.InvertChecks();
    model.InvertChecks();  // twice restores
    QCOMPARE(model.CheckStates(), expected);
    const std::vector<uint8_t> states = {1, 0, 1, 0, 0, 1, 1, 0, 1};
    QVERIFY(model.SetChecks(states));
    QCOMPARE(model.CheckStates(), states);
    QVERIFY(!model.SetChecks({1, 1}));  // not one state per row: nothing changes
    QCOMPARE(model.CheckStates(), states);
    model.SetAllChecked(false);
    QCOMPARE(model.CheckStates(), std::vector<uint8_t>(9, 0));

    // The seven are SetAllChecked twice, SetChecked once, InvertChecks three times and the
    // accepted SetChecks. The refused SetChecks with two states must not signal.
    QCOMPARE(changed.count(), 7);  // one per call that changed something, SetChecked included
    for (const QList<QVariant>& signal : changed) {
      // The first two arguments of dataChanged are the top left and bottom right index of the
      // changed range. A bulk call has to report rows 0 to 8 in one signal, as a signal per row
      // would be slow on long lists.
      const auto first = signal[0].value<QModelIndex>();
      const auto last = signal[1].value<QModelIndex>();
      if (first.row() == last.row()) continue;  // the single SetChecked
      QCOMPARE(first.row(), 0);
      QCOMPARE(last.row(), 8);
    }
    // A click on the box goes through setData.
    QVERIFY(model.setData(model.index(2, 0), Qt::Checked, Qt::CheckStateRole));
    QVERIFY(model.Checked(2));
    // Column 1 has no box, so setData must refuse a check state there and return false.
    QVERIFY(!model.setData(model.index(2, 1), Qt::Checked, Qt::CheckStateRole));
  }

  // A list of rows is accepted when it is strictly ascending and within 0 to 9; an empty one
  // counts as accepted. Callers therefore have to sort and deduplicate before they call
  // RemoveRows.
  void removeRowsKeepsTheOthersInOrder_data() {
    QTest::addColumn<std::vector<int>>("remove");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("none") << std::vector<int>{} << true;
    QTest::newRow("first") << std::vector<int>{0} << true;
    QTest::newRow("last") << std::vector<int>{9} << true;
    QTest::newRow("every other") << std::vector<int>{0, 2, 4, 6, 8} << true;
    QTest::newRow("runs") << std::vector<int>{1, 2, 3, 6, 7, 9} << true;
    QTest::newRow("all") << std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9} << true;
    QTest::newRow("unsorted") << std::vector<int>{3, 1} << false;
    QTest::newRow("repeated") << std::vector<int>{2, 2} << false;
    // Row 4 exists and row 10 does not. The whole list must be refused before anything is removed,
    // so row 4 stays as well.
    QTest::newRow("out of range") << std::vector<int>{4, 10} << false;
    QTest::newRow("negative") << std::vector<int>{-1} << false;
  }
  void removeRowsKeepsTheOthersInOrder() {
    QFETCH(std::vector<int>, remove);
    QFETCH(bool, accepted);
    Rows rows = MakeRows({3, 3, 4});
    ResultsModel& model = view->Model();
    model.SetRows(rows.result);
    // Marks in each of the three groups and a selection in the second show whether both follow
    // their files when the row numbers shift.
    CheckRows(model, {1, 5, 9});
    view->SelectRow(5);
    const std::vector<std::string> before = Names(model);

    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QCOMPARE(model.RemoveRows(remove), accepted);
    // A reset would make the view drop its selection and scroll position, so the removal has to be
    // announced as removed rows instead.
    QCOMPARE(reset.count(), 0);

    std::vector<std::string> expected_names;
    std::vector<uint8_t> expected_checks;
    // The expected lists are built by skipping the removed rows. For "runs" the files f0, f4, f5
    // and f8 are left, with the states 0, 0, 1, 0.
    for (int i = 0; i < 10; ++i) {
      const bool gone = accepted && std::find(remove.begin(), remove.end(), i) != remove.end();
      if (gone) continue;
      expected_names.push_back(before[static_cast<std::size_t>(i)]);
      expected_checks.push_back(i == 1 || i == 5 || i == 9);
    }
    QCOMPARE(Names(model), expected_names);
    QCOMPARE(model.CheckStates(), expected_checks);
    if (!accepted) QCOMPARE(removed.count(), 0);
    // Identity and folder travel with their row.
    for (int i = 0; i < model.RowCount(); ++i) {
      // The original number is read back from the name: "f5.bin" without its first letter starts
      // with 5, and stoul stops at the dot. It finds the source record wherever the row now
      // stands.
      const std::size_t n = std::stoul(model.FileName(i).substr(1));
      QCOMPARE(model.Identity(i).File.inode, rows.File(n).inode);
      QCOMPARE(model.Folder(i), rows.FolderPathOf(n));
    }
    // The selection stays on its file while it exists.
    std::string folder, name;
    // Of the accepted lists only "all" contains row 5. With "every other", f5 moves from row 5 to
    // row 2 and must still be the selected file.
    const bool selected_gone =
        accepted && std::find(remove.begin(), remove.end(), 5) != remove.end();
    QCOMPARE(view->SelectedFile(folder, name), !selected_gone);
    if (!selected_gone) QCOMPARE(name, before[5]);
  }

  void renumberGivesConsecutiveOrdinalsAgain() {
    Rows rows = MakeRows({2, 1, 2, 3});
    ResultsModel& model = view->Model();
    model.SetRows(rows.result);
    QVERIFY(model.RemoveRows({2, 3, 4}));  // group 2 and half of group 3 go
    // Removal leaves the ordinals of the remaining rows alone, so they jump from 1 to 4 until
    // RenumberGroups closes the gap.
    QCOMPARE(DataValues(model), (std::vector<int32_t>{1, 1, 4, 4, 4}));
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.RenumberGroups();
    QCOMPARE(DataValues(model), (std::vector<int32_t>{1, 1, 2, 2, 2}));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(model.index(2, 1).data(Qt::BackgroundRole).value<QColor>(), QColor(255, 255, 0));
    // Renumbering an empty model must be harmless, since a removal can take the last row.
    model.Clear();
    model.RenumberGroups();
    QCOMPARE(model.RowCount(), 0);
  }

  void fullyCheckedGroupIsTheFirstWithEveryRowChecked() {
    Rows rows = MakeRows({3, 2});  // A: rows 0-2, B: rows 3-4
    ResultsModel& model = view->Model();
    std::vector<std::string> group;
    QVERIFY(!view->FirstFullyMarkedGroup(group));  // empty list

    model.SetRows(rows.result);
    // The output is cleared even when no group is found, so a caller cannot mistake an earlier
    // answer for a new one.
    group = {"stale"};
    QVERIFY(!view->FirstFullyMarkedGroup(group));
    QVERIFY(group.empty());

    // Row 1 is unchecked, which rules out group A although its first and last rows are checked.
    // The search has to go on to B.
    CheckRows(model, {0, 2, 3, 4});  // all but one row of A
    QVERIFY(view->FirstFullyMarkedGroup(group));
    QCOMPARE(group, (std::vector<std::string>{"/data/g2/f3.bin", "/data/g2/f4.bin"}));

    // Now both groups qualify and the earlier one is returned.
    model.SetAllChecked(true);
    QVERIFY(view->FirstFullyMarkedGroup(group));
    QCOMPARE(group,
             (std::vector<std::string>{"/data/g1/f0.bin", "/data/g1/f1.bin", "/data/g1/f2.bin"}));
  }

  void checkedFilesWithAndWithoutSeparators() {
    Rows rows = MakeRows({3, 2});
    ResultsModel& model = view->Model();
    std::vector<std::string> paths{"stale"}, details{"stale"};
    QVERIFY(!view->MarkedFiles(paths, details, true));
    QVERIFY(paths.empty() && details.empty());

    model.SetRows(rows.result);
    // This must match the separator line that MarkedFiles inserts character for character, 106
    // dashes.
    const std::string separator(106, '-');
    model.SetAllChecked(true);
    QVERIFY(view->MarkedFiles(paths, details, true));
    QCOMPARE(paths,
             (std::vector<std::string>{"/data/g1/f0.bin", "/data/g1/f1.bin", "/data/g1/f2.bin",
                                       separator, "/data/g2/f3.bin", "/data/g2/f4.bin"}));
    // Paths and details are parallel lists. A separator line gets an empty detail, so index 4 in
    // both still means f3, which is row 3 of the model.
    QCOMPARE(details.size(), paths.size());
    QCOMPARE(details[3], std::string());
    QCOMPARE(details[4],
             shell::DetailText(TicksOf(rows.File(3)), rows.File(3).size, rows.File(3).crc));
    QVERIFY(details[0].starts_with("    "));

    QVERIFY(view->MarkedFiles(paths, details, false));
    QCOMPARE(paths.size(), std::size_t{5});
    QVERIFY(std::find(paths.begin(), paths.end(), separator) == paths.end());

    // Duplicates only (all but the first row of a group): no separator at all.
    QVERIFY(model.SetChecks({0, 1, 1, 0, 1}));
    QVERIFY(view->MarkedFiles(paths, details, true));
    QCOMPARE(paths,
             (std::vector<std::string>{"/data/g1/f1.bin", "/data/g1/f2.bin", "/data/g2/f4.bin"}));
    // Only the last group, its first row among them: the list opens with a separator.
    QVERIFY(model.SetChecks({0, 0, 0, 1, 1}));
    QVERIFY(view->MarkedFiles(paths, details, true));
    QCOMPARE(paths, (std::vector<std::string>{separator, "/data/g2/f3.bin", "/data/g2/f4.bin"}));
  }

  // Groups of 3, 2, 2, 1 and 2 rows: a group with checked rows keeps its
  // unchecked ones; a group checked whole keeps none; a group without checks
  // is left out.
  void keptCopiesOfTheGroupsToDelete() {
    Rows rows = MakeRows({3, 2, 2, 1, 2});
    ResultsModel& model = view->Model();
    model.SetRows(rows.result);
    // Both outputs start with old content, two items and one group, to show that a call without
    // any checked row empties them and returns false.
    std::vector<deletion::DeletionItem> items(2);
    deletion::KeptCopies kept;
    kept.StartGroup();
    kept.Add({"stale", {}});
    QVERIFY(!view->DeletionItems(items, kept));
    QVERIFY(items.empty() && kept.GroupCount() == 0);

    QVERIFY(model.SetChecks({0, 1, 1, 0, 0, 1, 1, 1, 1, 0}));
    QVERIFY(view->DeletionItems(items, kept));
    // Group numbers here start at 0 and count only groups with a checked row. Rows 3 and 4 have no
    // check, so their group gets no number and rows 5 and 6 become group 1.
    const struct {
      int row;
      uint32_t group;
    } checked[] = {{1, 0}, {2, 0}, {5, 1}, {6, 1}, {7, 2}, {8, 3}};
    QCOMPARE(items.size(), std::size(checked));
    for (std::size_t i = 0; i < items.size(); ++i) {
      const deletion::DeletionItem& item = items[i];
      const int row = checked[i].row;
      QCOMPARE(item.Path, model.FullPath(row));
      QCOMPARE(item.Details, model.DetailText(row));
      QCOMPARE(item.Group, checked[i].group);
      QVERIFY(item.Seen.File == rows.File(row).Identity());
      QVERIFY(item.Seen.Folder == rows.FolderOf(row));
    }
    QCOMPARE(kept.GroupCount(), 4u);
    // Groups 1 and 2 are checked whole, so nothing is kept of them, yet they still count as
    // groups. Otherwise the group numbers of the items would no longer match the kept lists.
    QVERIFY(kept.Of(1).empty() && kept.Of(2).empty());
    // Each pair is a group number and the model row of its one kept copy: row 0 beside the checked
    // rows 1 and 2, and row 9 beside row 8.
    for (const auto& [group, item] : {std::pair{0u, 0}, std::pair{3u, 9}}) {
      QCOMPARE(kept.Of(group).size(), std::size_t{1});
      const deletion::KeptCopy& copy = kept.Of(group)[0];
      QCOMPARE(copy.Path, model.FullPath(item));
      QVERIFY(copy.Identity.File == rows.File(item).Identity());
      QVERIFY(copy.Identity.Folder == rows.FolderOf(item));
    }
  }

  void groupsOrderedAfterRowsWereRemoved() {
    // Sizes by group: 1000 (f0 f1), 1001 (f2 f3 f4), 1002 (f5), 1003 (f6 f7).
    Rows rows = MakeRows({2, 3, 1, 2});
    ResultsModel& model = view->Model();
    model.SetRows(rows.result);
    QVERIFY(model.RemoveRows({3, 5}));  // f3, and f5's group whole
    model.RenumberGroups();
    // The rows are now f0, f1, f2, f4, f6, f7, so row 4 is f6 with 1003 bytes and row 3 is f4.
    model.SetChecked(4, true);  // f6
    view->SelectRow(3);         // f4
    QCOMPARE(model.CheckedBytes(), int64_t{1003});
    // Reordering is announced as a layout change, which lets the view carry its current index over
    // to the new positions.
    QSignalSpy layouts(&model, &QAbstractItemModel::layoutChanged);

    // The largest size comes first. Groups move as blocks with their inner order kept, and the
    // ordinals are given out anew from the top, so the colours still alternate.
    model.OrderGroups(engine::GroupSortKey::kSize, true);
    QCOMPARE(Names(model), (std::vector<std::string>{"f6.bin", "f7.bin", "f2.bin", "f4.bin",
                                                     "f0.bin", "f1.bin"}));
    QCOMPARE(DataValues(model), (std::vector<int32_t>{1, 1, 2, 2, 3, 3}));
    QCOMPARE(view->currentIndex().row(), 3);  // f4 stays selected
    // The mark moved with f6 from row 4 to row 0, and the count and byte total stay the same.
    QVERIFY(model.Checked(0));
    QCOMPARE(model.CheckedCount(), 1);
    QCOMPARE(model.CheckedBytes(), int64_t{1003});
    QCOMPARE(layouts.count(), 1);

    // A column out of range: the order of the fill.
    model.sort(-1);
    QCOMPARE(Names(model), (std::vector<std::string>{"f0.bin", "f1.bin", "f2.bin", "f4.bin",
                                                     "f6.bin", "f7.bin"}));
    QCOMPARE(DataValues(model), (std::vector<int32_t>{1, 1, 2, 2, 3, 3}));
    QCOMPARE(view->currentIndex().row(), 3);
    QVERIFY(model.Checked(4));
    QCOMPARE(
        model.headerData(ResultsModel::ColCrc, Qt::Horizontal, Qt::InitialSortOrderRole).toInt(),
        int(Qt::AscendingOrder));
  }

  void selectedFileAndItsColour() {
    Rows rows = MakeRows({2, 2});
    ResultsModel& model = view->Model();
    std::string folder = "x", name = "y";
    QVERIFY(!view->SelectedFile(folder, name));
    QVERIFY(folder.empty() && name.empty());

    model.SetRows(rows.result);
    // Filling the list selects nothing by itself.
    QVERIFY(!view->SelectedFile(folder, name));
    view->SelectRow(2);
    QVERIFY(view->SelectedFile(folder, name));
    QCOMPARE(folder, std::string("/data/g2"));
    QCOMPARE(name, std::string("f2.bin"));

    // Sample each row's background at the right end of the size column, where no text is.
    const auto colour_of_row = [&](int row) {
      // A new picture is grabbed on each call, so it shows the selection as it is at that moment.
      const QImage shot = view->viewport()->grab().toImage();
      const QRect cell = view->visualRect(model.index(row, ResultsModel::ColSize));
      return QColor(shot.pixel(cell.right() - 3, cell.center().y()));
    };
    // The selected row is dark green instead of its group's colour. Row 1 belongs to the same
    // group as row 0 and must stay lime when row 0 is selected.
    QCOMPARE(colour_of_row(2), QColor(0, 128, 0));
    QCOMPARE(colour_of_row(0), QColor(0, 255, 0));
    QCOMPARE(colour_of_row(1), QColor(0, 255, 0));
    QCOMPARE(colour_of_row(3), QColor(255, 255, 0));
    view->SelectRow(0);  // back to its group's colour once the selection moves
    QCOMPARE(colour_of_row(2), QColor(255, 255, 0));
    QCOMPARE(colour_of_row(0), QColor(0, 128, 0));
    view->clearFocus();  // the inactive palette keeps the green
    QCOMPARE(colour_of_row(0), QColor(0, 128, 0));
  }

  void rowsAreReadableUnderADarkAndALightPalette_data() {
    QTest::addColumn<QPalette>("palette");
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << QPalette(Qt::white) << false;
    QTest::newRow("dark") << testing::DarkPalette() << true;
  }
  void rowsAreReadableUnderADarkAndALightPalette() {
    QFETCH(QPalette, palette);
    QFETCH(bool, dark);
    // The desktop's palette reaches the list from above, as from the application.
    QWidget frame;
    frame.setPalette(palette);
    // The frame owns this list, which takes its palette from the frame. The fixture's own view has
    // no parent and would not receive it.
    auto* list = new ResultsView(&frame);
    list->resize(700, 300);
    frame.resize(700, 300);
    Rows rows = MakeRows({2, 2, 1});
    ResultsModel& model = list->Model();
    model.SetRows(rows.result);
    // Rows 0 and 4 have ordinals 1 and 3 and so the same lime ground, one with a checked box and
    // one with an empty one. Row 1 is selected and shows the green.
    CheckRows(model, {0, 3});
    list->SelectRow(1);
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    const QImage shot = list->viewport()->grab().toImage();

    for (int row = 0; row < model.RowCount(); ++row) {
      // The name column is left out because its box would count as content beside the text. Cells
      // are cut to the viewport, as a pixel outside the picture cannot be read.
      for (int column = ResultsModel::ColDate; column < ResultsModel::ColumnCount; ++column) {
        const QRect cell =
            list->visualRect(model.index(row, column)).intersected(list->viewport()->rect());
        // The right end of a column holds no text.
        const QColor ground = shot.pixelColor(cell.right() - 3, cell.center().y());
        const double contrast = testing::BestContrast(shot, cell, ground);
        // 4.5 is the least contrast WCAG asks for normal text at level AA.
        QVERIFY2(contrast >= 4.5, qPrintable(QStringLiteral("row %1 column %2: %3 on %4")
                                                 .arg(row)
                                                 .arg(column)
                                                 .arg(contrast)
                                                 .arg(ground.name())));
        if (row == 1) continue;  // the selected row is green
        // A group's hue whatever the palette: lime for odd ordinals, yellow for even.
        QCOMPARE(ground.hsvHue(), model.Data(row) % 2 ? 120 : 60);
        // Pure lime has a relative luminance of about 0.72 and pure yellow of about 0.93, so a
        // dark palette has to darken both to pass below 0.2.
        QCOMPARE(ui::RelativeLuminance(ground) < 0.2, dark);
      }
    }
    QCOMPARE(shot.pixelColor(list->visualRect(model.index(1, ResultsModel::ColSize)).topRight() +
                             QPoint(-3, 2)),
             QColor(0, 128, 0));

    // The check mark: where the box of checked row 0 differs from that of
    // unchecked row 4 (same group colour), the mark against the box.
    const QRect box0 = list->visualRect(model.index(0, ResultsModel::ColName));
    const QRect box4 = list->visualRect(model.index(4, ResultsModel::ColName));
    // 1 is the contrast of two equal colours, so it stays there if the checked and the empty box
    // look the same.
    double mark = 1;
    for (int y = 0; y < box0.height(); ++y)
      for (int x = 0; x < box0.height(); ++x)
        mark = qMax(mark, ui::ContrastRatio(shot.pixelColor(box0.topLeft() + QPoint(x, y)),
                                            shot.pixelColor(box4.topLeft() + QPoint(x, y))));
    QVERIFY2(mark >= 3, qPrintable(QString::number(mark)));  // WCAG's ratio for graphics
    // The empty box of row 4 stands out of its row.
    const QColor ground4 = shot.pixelColor(
        list->visualRect(model.index(4, ResultsModel::ColSize)).topRight() + QPoint(-3, 2));
    const double box = testing::BestContrast(
        shot, QRect(box4.topLeft(), QSize(box4.height(), box4.height())), ground4);
    QVERIFY2(box >= 3, qPrintable(QString::number(box)));
  }

  void mouseAndKeys() {
    Rows rows = MakeRows({2, 2});
    ResultsModel& model = view->Model();
    model.SetRows(rows.result);
    QSignalSpy menu(view.get(), &ResultsView::ContextMenuRequested);
    QSignalSpy double_clicks(view.get(), &ResultsView::DoubleClicked);
    QWidget* area = view->viewport();

    // A right press on empty space with nothing selected asks for no menu.
    const QPoint empty_space(50, area->height() - 5);
    QTest::mousePress(area, Qt::RightButton, {}, empty_space);
    QTest::mouseRelease(area, Qt::RightButton, {}, empty_space);
    QCOMPARE(menu.count(), 0);

    // A right press on a row selects it and asks for that file's menu.
    const QPoint on_row = view->visualRect(model.index(3, ResultsModel::ColLocation)).center();
    QTest::mousePress(area, Qt::RightButton, {}, on_row);
    QTest::mouseRelease(area, Qt::RightButton, {}, on_row);
    QCOMPARE(menu.count(), 1);
    // The folder arrives as stored, with the trailing '/' that f3, the second file of its group,
    // was given.
    QCOMPARE(menu[0][0].value<std::string>(), std::string("/data/g2/"));
    QCOMPARE(menu[0][1].value<std::string>(), std::string("f3.bin"));
    // The position is in screen coordinates, ready for opening a menu, while the press was given
    // in those of the viewport.
    QCOMPARE(menu[0][2].value<QPoint>(), area->mapToGlobal(on_row));
    QCOMPARE(view->currentIndex().row(), 3);

    // Space toggles the current row's box whichever column has the focus.
    view->setFocus();
    QTest::keyClick(view.get(), Qt::Key_Space);
    QVERIFY(model.Checked(3));
    QTest::keyClick(view.get(), Qt::Key_Space);
    QVERIFY(!model.Checked(3));

    // A double click is reported even where there is no row, so a receiver has to check the
    // selection itself.
    QTest::mouseDClick(area, Qt::LeftButton, {}, empty_space);
    QCOMPARE(double_clicks.count(), 1);
  }

  void oneMillionRowsFillAndMark() {
    // Not a timing test: the model and view take a large list whole.
    testing::ResultBuilder builder;
    for (std::size_t i = 0; i < 1'000'000; ++i) {
      // Two files per group give 500,000 groups, spread over 1,000 folders.
      if (i % 2 == 0) builder.Group();
      builder.Add("/big/" + std::to_string(i % 1000) + "/", "file" + std::to_string(i)).inode = i;
    }
    tester.reset();  // the tester's own checks are per row: too slow for this size
    ResultsModel& model = view->Model();
    model.SetRows(builder.Result());
    model.SetAllChecked(true);
    // Collected in ascending order, as RemoveRows requires. Each group loses its second file, so
    // no two removed rows are adjacent and there are 500,000 separate gaps.
    std::vector<int> odd;
    for (int i = 1; i < 1'000'000; i += 2) odd.push_back(i);
    QVERIFY(model.RemoveRows(odd));
    model.RenumberGroups();
    QCOMPARE(model.RowCount(), 500'000);
    // Row r now holds the file numbered 2r, so row 499,999 is file 999,998, whose folder is
    // 999,998 modulo 1,000, or 998.
    QCOMPARE(model.FileName(499'999), std::string("file999998"));
    QCOMPARE(model.Data(499'999), 500'000);
    QCOMPARE(model.Folder(1), std::string("/big/2/"));
    QCOMPARE(model.Folder(499'999), std::string("/big/998/"));  // filled by another slice
    QCOMPARE(model.Identity(499'999).File.inode, uint64_t{999'998});
    QVERIFY(model.Checked(499'999));
  }

 private:
  // Declared before the tester, because members are destroyed in reverse order and the tester must
  // go before the view.
  std::unique_ptr<ResultsView> view;
  std::unique_ptr<QAbstractItemModelTester> tester;
};

// Supplies main with a QApplication, which widgets need. The moc output is included after it
// because the Q_OBJECT class is defined in this source file rather than in a header.
QTEST_MAIN(ResultsListTest)
#include "results_view_test.moc"
