// How long the results list takes with a large search: putting the groups
// in display order (by name), filling the shown list up
// to its first paint, bulk marks, a protected place, the marks of each
// keep-rule, removing half of the rows and renumbering.
// Run: QT_QPA_PLATFORM=offscreen bench_results_list [rows]   (default 1,000,000)
#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "engine/display_order.h"
#include "ui/results_view.h"
#include "ui/safe_removal.h"

using namespace parvello;

namespace {

// `rows` files in groups of two to four, in the search's size order, with
// random names and a few thousand folders.
engine::SearchResult MakeSearchResult(std::size_t rows) {
  // The fixed seed makes the same row count give the same files on each run, so timings can be
  // compared.
  std::mt19937_64 random(42);
  engine::SearchResult result;
  // The folder picked for a file below is random() % 5000, an index into this list, so the two
  // counts must change together.
  for (int f = 0; f < 5000; ++f)
    result.folders.push_back({"/home/user/archive/" + std::to_string(f) + "/", {}});
  result.files.reserve(rows);
  int32_t group = 0;
  while (result.files.size() < rows) {
    ++group;
    // The loop condition leaves at least one row to fill, so the subtraction cannot wrap. The cut
    // to the remaining rows can leave the last group with a single file: with 5 rows, a first
    // group of 4 is followed by a group of 1.
    const std::size_t members = std::min<std::size_t>(2 + random() % 3, rows - result.files.size());
    for (std::size_t k = 0; k < members; ++k) {
      engine::FileRecord& file = result.files.emplace_back();
      file.folder = static_cast<uint32_t>(random() % 5000);
      char name[32];
      // The mask keeps the number to eight hex digits, so a name takes 16 characters and its
      // terminator, well within the 32.
      std::snprintf(name, sizeof name, "IMG_%08llx.jpg",
                    static_cast<unsigned long long>(random() & 0xFFFFFFFFu));
      file.name = name;
      // Sizes rise with the group number (group 1 has 1001 bytes, group 2 has 1002), which gives
      // the size order without sorting and no two groups the same size.
      file.size = 1000 + group;
      file.modified = {static_cast<int64_t>(1'700'000'000 + random() % 100'000'000), 0};
      file.crc = static_cast<uint32_t>(random());
      file.group = group;
    }
  }
  return result;
}

// Reading also restarts the clock, so back-to-back calls time adjoining steps, and whatever is put
// between two calls counts towards the second.
double Ms(QElapsedTimer& clock) {
  const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
  clock.restart();
  return ms;
}

}  // namespace

// The steps share one view and each starts from the rows, marks and protected places the one
// before left, so moving a step changes what the later ones measure.
int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  const std::size_t rows = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1'000'000;

  engine::SearchResult result = MakeSearchResult(rows);
  ui::ResultsView view;
  view.resize(900, 600);
  view.show();
  // Handles the events of showing the empty view before the clock starts.
  QApplication::processEvents();

  QElapsedTimer clock;
  clock.start();
  // The clock already runs, so starting the pool counts towards the ordering time.
  engine::TaskPool pool(engine::ReaderThreadCount());
  result.display = engine::DisplayOrder(result, &pool);
  const double order_ms = Ms(clock);
  view.Model().SetRows(result);
  const double set_rows_ms = Ms(clock);
  view.SelectRow(0);
  // repaint() paints at once, where update() would leave the painting to an event loop that does
  // not run here, outside the measured time.
  view.viewport()->repaint();
  const double fill_ms = Ms(clock);

  view.Model().SetAllChecked(true);
  view.viewport()->repaint();
  const double check_all_ms = Ms(clock);
  view.Model().InvertChecks();
  view.viewport()->repaint();
  const double invert_ms = Ms(clock);

  // These places stay set, so the keep-rules below are timed with them in force.
  view.Model().SetProtectedPlaces({"/home/user/archive/7/", "/home/user/archive/4242/"});
  view.viewport()->repaint();
  const double protect_ms = Ms(clock);
  struct RuleTime {
    const char* name;
    deletion::KeepRule rule;
    double ms;
  };
  RuleTime rule_times[] = {{"first (duplicates only)", deletion::KeepRule::kFirst, 0},
                           {"newest", deletion::KeepRule::kNewest, 0},
                           {"oldest", deletion::KeepRule::kOldest, 0},
                           {"shortest path", deletion::KeepRule::kShortestPath, 0}};
  for (RuleTime& timed : rule_times) {
    clock.restart();
    // Working out the marks and applying them are timed together.
    view.Model().SetChecks(ui::KeepRuleMarks(view.Model(), timed.rule));
    view.viewport()->repaint();
    timed.ms = Ms(clock);
  }

  // Header orders: the keys of a million rows, then the order of the fill.
  double sort_ms[3];
  const engine::GroupSortKey keys[2] = {engine::GroupSortKey::kSize, engine::GroupSortKey::kName};
  for (int k = 0; k < 3; ++k) {
    clock.restart();
    // The third pass has no key: it passes nullopt to undo the two sorts.
    if (k < 2)
      view.Model().OrderGroups(keys[k], true);
    else
      view.Model().OrderGroups(std::nullopt, false);
    view.viewport()->repaint();
    sort_ms[k] = Ms(clock);
  }

  std::vector<int> every_other;
  // Odd rows only, so no two are adjacent and each is a run of its own: 10 rows give 1, 3, 5, 7
  // and 9, five runs.
  for (int i = 1; i < view.Model().RowCount(); i += 2) every_other.push_back(i);
  clock.restart();
  view.Model().RemoveRows(every_other);
  view.viewport()->repaint();
  const double remove_ms = Ms(clock);
  view.Model().RenumberGroups();
  view.viewport()->repaint();
  const double renumber_ms = Ms(clock);

  // Printing waits until the last measurement, so output adds to none of the times.
  std::printf("rows %zu\n", rows);
  std::printf("  the groups in display order (DisplayOrder)          %8.1f ms\n", order_ms);
  std::printf("  fill the model (SetRows)                           %8.1f ms\n", set_rows_ms);
  std::printf("  select row 0, lay out and paint                    %8.1f ms\n", fill_ms);
  std::printf("  check every row + paint                            %8.1f ms\n", check_all_ms);
  std::printf("  invert every row + paint                           %8.1f ms\n", invert_ms);
  std::printf("  protect two folders (SetProtectedPlaces) + paint     %8.1f ms\n", protect_ms);
  for (const RuleTime& timed : rule_times)
    std::printf("  all but the %-24s + paint        %8.1f ms\n", timed.name, timed.ms);
  std::printf("  order the groups by size, descending + paint        %8.1f ms\n", sort_ms[0]);
  std::printf("  order the groups by name, descending + paint        %8.1f ms\n", sort_ms[1]);
  std::printf("  back to the order of the fill + paint               %8.1f ms\n", sort_ms[2]);
  std::printf("  remove every other row (%zu runs) + paint     %8.1f ms\n", every_other.size(),
              remove_ms);
  std::printf("  renumber the groups + paint                        %8.1f ms\n", renumber_ms);
  return 0;
}
