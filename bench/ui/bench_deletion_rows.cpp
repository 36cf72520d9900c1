// Deleting from the window: 200,000 rows in groups of two, "Select duplicates
// only" (100,000 marked rows, every other row: the most runs of removed rows),
// then "Delete files". Compares the window's run with the deletion worker
// alone on the same files, and watches the event loop meanwhile: how many
// times the list was painted and the longest time the loop did not turn.
// Run: bench_deletion_rows [rows] (offscreen unless QT_QPA_PLATFORM is set;
// TMPDIR picks the file system).
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "deletion/deletion_job.h"
#include "platform/file_delete.h"
#include "tests/ui/support/main_window_access.h"
#include "tests/ui/support/result_builder.h"
#include "ui/main_window.h"

using namespace parvello;
using parvello::testing::Find;

namespace {

std::string MakeFolder() {
  const char* base = getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/parvello-bench-XXXXXX";
  if (!mkdtemp(pattern.data())) return {};
  return pattern + "/";
}

// `count` files in groups of two (same content per group), one folder per 1000 files.
engine::SearchResult WriteFiles(const std::string& root, int count) {
  testing::ResultBuilder builder;
  for (int i = 0; i < count; ++i) {
    const std::string folder = root + "d" + std::to_string(i / 1000) + "/";
    if (i % 1000 == 0) std::filesystem::create_directories(folder);
    const std::string name = "file" + std::to_string(i) + ".jpg";
    const std::string content = "group " + std::to_string(i / 2);
    const int fd = open((folder + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || write(fd, content.data(), content.size()) < 0) std::perror("write");
    if (fd >= 0) close(fd);
    if (i % 2 == 0) builder.Group();
    builder.AddFile(folder + name).crc = 0x1A2B3C4Du;
  }
  return builder.Result();
}

double Seconds(const QElapsedTimer& clock) {
  return static_cast<double>(clock.nsecsElapsed()) / 1e9;
}

// The deletion worker alone on every second file, the file before it the
// copy kept of their group, reports counted on a queue.
double WorkerAlone(const engine::SearchResult& result, const std::string& log) {
  platform::QueueDispatcher dispatcher;
  deletion::DeletionJob operation(dispatcher, log);
  auto identity_of = [&](const engine::FileRecord& file) -> deletion::FileIdentity {
    return {result.folders[file.folder].identity, file.Identity()};
  };
  for (std::size_t i = 1; i < result.files.size(); i += 2) {
    const engine::FileRecord& file = result.files[i];
    const engine::FileRecord& kept = result.files[i - 1];
    const uint32_t group = operation.Kept.StartGroup();
    operation.Kept.Add({result.FullPath(kept), identity_of(kept)});
    operation.Items.push_back(
        {result.FullPath(file), "    15.12.2026 07:14  7  1A2B3C4D", identity_of(file), group});
  }
  int reported = 0;
  operation.OnFileProcessed = [&](deletion::DeletionJob&, const std::string&, bool) { ++reported; };
  QElapsedTimer clock;
  clock.start();
  operation.Resume();
  dispatcher.RunUntil([&] { return operation.Finished(); }, 600000);
  const double seconds = Seconds(clock);
  std::printf("worker alone:  %d files deleted in %.2f s (%.0f files/s)\n", operation.DeletedCount,
              seconds, operation.DeletedCount / seconds);
  return seconds;
}

class PaintCounter : public QObject {
 public:
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

}  // namespace

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  const int rows = argc > 1 ? std::atoi(argv[1]) : 200000;
  const std::string root = MakeFolder();
  if (root.empty() || rows < 2) return 1;

  std::printf("%d rows, %d marked (every second row)\n", rows, rows / 2);
  const double alone = WorkerAlone(WriteFiles(root + "alone/", rows), root + "alone.log");

  const engine::SearchResult result = WriteFiles(root + "window/", rows);
  ui::MainWindowEnvironment environment;
  environment.folders.data = root;
  environment.folders.executable = root;
  environment.folders.state = root;
  environment.message_box = [](QWidget*, const ui::MessageRequest&) { return QMessageBox::No; };
  environment.open_url = [](const QUrl&) { return true; };
  ui::MainWindow window(environment);
  Find<ui::ResultsView>(window, "results_view")->Model().SetRows(result);
  window.show();
  PaintCounter counter;
  Find<ui::ResultsView>(window, "results_view")->viewport()->installEventFilter(&counter);

  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < 300) QCoreApplication::processEvents();  // the first paint
  clock.restart();
  Find<QAction>(window, "mark_same_names_action")->trigger();
  Find<QAction>(window, "invert_marks_action")->trigger();
  Find<QAction>(window, "mark_all_action")->trigger();
  Find<QAction>(window, "unmark_all_action")->trigger();
  std::printf("same name, invert, all, none: %.3f s\n", Seconds(clock));
  clock.restart();
  Find<QAction>(window, "mark_duplicates_action")->trigger();
  std::printf("select duplicates only: %.3f s\n", Seconds(clock));

  // A timer that should fire every 10 ms tells how long the loop stood still.
  QElapsedTimer since_tick;
  double longest_stall = 0;
  int ticks = 0;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&] {
    longest_stall = std::max(longest_stall, Seconds(since_tick));
    since_tick.restart();
    ++ticks;
  });
  int removal_notices = 0;
  QObject::connect(&Find<ui::ResultsView>(window, "results_view")->Model(),
                   &QAbstractItemModel::rowsRemoved, [&] { ++removal_notices; });
  clock.restart();
  since_tick.start();
  tick.start(10);
  Find<QPushButton>(window, "delete_button")->click();
  const double press = Seconds(clock);
  while (!ui::MainWindowTestAccess::DeletionJob(window) ||
         !ui::MainWindowTestAccess::DeletionJob(window)->Finished())
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  const double in_window = Seconds(clock);
  tick.stop();
  std::printf("window:        %d files deleted in %.2f s (%.0f files/s), %d rows left\n",
              ui::MainWindowTestAccess::DeletionJob(window)->DeletedCount, in_window,
              ui::MainWindowTestAccess::DeletionJob(window)->DeletedCount / in_window,
              Find<ui::ResultsView>(window, "results_view")->Model().RowCount());
  std::printf(
      "               %.2f x the worker alone; list painted %d times; "
      "loop turned %d times, longest stall %.0f ms; %d row-removal notices\n",
      in_window / alone, counter.paints, ticks, longest_stall * 1000, removal_notices);
  std::printf(
      "               of which the press itself (marked paths, detail texts, identities): %.3f s\n",
      press);
  std::printf("status: %s\n", Find<QLabel>(window, "status_line")->text().toUtf8().constData());
  std::filesystem::remove_all(root);
  return 0;
}
