// How long the results list takes with a large search: ordering the grouped
// files by name, building the rows group by group, filling the shown list up
// to its first paint, bulk marks, removing half of the rows and renumbering.
// Run: QT_QPA_PLATFORM=offscreen bench_results_list [rows]   (default 1,000,000)
#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "ui/search_results.h"
#include "ui/unitExtenedListView.h"

using namespace parvello;

namespace {

// `rows` files in groups of two to four, in the search's size order, with
// random names and a few thousand folders.
void MakeSearchResult(std::size_t rows, engine::TUpThreadList& files) {
  // The fixed seed gives the same sequence on each run, so timings of two builds compare the same
  // names, folders and group sizes.
  std::mt19937_64 random(42);
  engine::TUpThreadList::Items items;
  items.reserve(rows);
  int32_t group = 0;
  while (items.size() < rows) {
    ++group;
    // A group takes two to four files but not more than are still wanted, so the last one may be
    // cut short: with 5 rows and a first group of 4, the second holds a single file.
    const std::size_t members = std::min<std::size_t>(2 + random() % 3, rows - items.size());
    for (std::size_t k = 0; k < members; ++k) {
      auto item = std::make_unique<engine::TFileItem>();
      item->Folder = "/home/user/archive/" + std::to_string(random() % 5000) + "/";
      char name[32];
      // The mask keeps 32 bits, which %08llx prints as exactly eight digits: 4 + 8 + 4 characters
      // and the closing null make 17 of the 32 bytes.
      std::snprintf(name, sizeof name, "IMG_%08llx.jpg",
                    static_cast<unsigned long long>(random() & 0xFFFFFFFFu));
      item->FileName = name;
      // Files of one group share a size and later groups are larger: group 1 gets 1001, group 2
      // gets 1002.
      item->Size = 1000 + group;
      item->LastWriteTime =
          engine::FileTime::FromTicks(133'000'000'000'000'000ULL + random() % 1'000'000'000'000ULL);
      item->Crc = static_cast<uint32_t>(random());
      item->GroupId = group;
      items.push_back(std::move(item));
    }
  }
  *files.LockList() = std::move(items);
}

// Reading also restarts the clock, so each call gives the time since the one before. A step put
// between two calls is charged to the later one.
double Ms(QElapsedTimer& clock) {
  const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
  clock.restart();
  return ms;
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  const std::size_t rows = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1'000'000;

  engine::TUpThreadList files;
  MakeSearchResult(rows, files);
  ui::TExtendedListView view;
  view.resize(900, 600);
  view.show();
  // Handles the events that show() queued before the clock starts, so that opening the window does
  // not count towards the first figures.
  QApplication::processEvents();

  QElapsedTimer clock;
  clock.start();
  const ui::TNameOrder by_name = ui::NameOrderedGroupFiles(*files.LockList());
  const double order_ms = Ms(clock);
  const std::vector<ui::TResultSource> sources = ui::GroupRows(by_name);
  const double group_ms = Ms(clock);
  view.Model().SetRows(sources);
  const double set_rows_ms = Ms(clock);
  view.SelectRow(0);
  // repaint() paints before it returns, where update() would only queue the work and leave it out
  // of the measured time.
  view.viewport()->repaint();
  const double fill_ms = Ms(clock);

  view.Model().SetAllChecked(true);
  view.viewport()->repaint();
  const double check_all_ms = Ms(clock);
  view.Model().InvertChecks();
  view.viewport()->repaint();
  const double invert_ms = Ms(clock);

  std::vector<int> every_other;
  // Takes rows 1, 3, 5 and so on in ascending order. No two are neighbours, so each is a run of
  // its own: 1,000,000 rows give 500,000 runs.
  for (int i = 1; i < view.Model().RowCount(); i += 2) every_other.push_back(i);
  // Drops the time spent on building the index list, which is not part of the removal.
  clock.restart();
  view.Model().RemoveRows(every_other);
  view.viewport()->repaint();
  const double remove_ms = Ms(clock);
  view.Model().RenumberGroups();
  view.viewport()->repaint();
  const double renumber_ms = Ms(clock);

  std::printf("rows %zu\n", rows);
  std::printf("  order the grouped files by name (core's SortedOrder) %6.1f ms\n", order_ms);
  std::printf("  build the rows group by group                      %8.1f ms\n", group_ms);
  std::printf("  fill the model (SetRows)                           %8.1f ms\n", set_rows_ms);
  std::printf("  select row 0, lay out and paint                    %8.1f ms\n", fill_ms);
  std::printf("  check every row + paint                            %8.1f ms\n", check_all_ms);
  std::printf("  invert every row + paint                           %8.1f ms\n", invert_ms);
  std::printf("  remove every other row (%zu runs) + paint     %8.1f ms\n", every_other.size(),
              remove_ms);
  std::printf("  renumber the groups + paint                        %8.1f ms\n", renumber_ms);
  return 0;
}
