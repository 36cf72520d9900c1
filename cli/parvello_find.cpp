// parvello-find: the duplicate search from the command line. Prints the
// groups of identical files in the order the results list shows them, and
// acts on the files not kept when asked to.
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "cli/actions.h"
#include "cli/options.h"
#include "cli/output_formats.h"
#include "engine/result_summary.h"
#include "engine/search.h"
#include "platform/error_text.h"

namespace {

using parvello::engine::SearchProgress;

// The counters of the search on a terminal, refreshed ten times a second
// from a thread of its own until it goes.
class ProgressLine {
 public:
  ProgressLine(const SearchProgress& progress, bool shown) {
    if (!shown || isatty(STDERR_FILENO) != 1) return;
    thread_ = std::jthread([this, &progress](std::stop_token stop) {
      std::unique_lock lock(mutex_);
      // Woken at once by the stop: the line goes as soon as the search ends.
      while (!wake_.wait_for(lock, stop, std::chrono::milliseconds(100), [] { return false; }) &&
             !stop.stop_requested()) {
        std::fprintf(stderr, "\r%llu folders, %llu files, %llu of %llu bytes compared\033[K",
                     static_cast<unsigned long long>(progress.folders.load()),
                     static_cast<unsigned long long>(progress.files.load()),
                     static_cast<unsigned long long>(progress.bytes_done.load()),
                     static_cast<unsigned long long>(progress.bytes_to_compare.load()));
        std::fflush(stderr);
      }
      std::fputs("\r\033[K", stderr);
      std::fflush(stderr);
    });
  }

 private:
  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::jthread thread_;
};

}  // namespace

int main(int argc, char** argv) {
  namespace cli = parvello::cli;
  namespace engine = parvello::engine;
  cli::Options options;
  if (const std::optional<int> status = cli::ParseOptions(argc, argv, options)) return *status;

  const auto started = std::chrono::steady_clock::now();
  SearchProgress progress;
  engine::SearchResult result;
  {
    ProgressLine line(progress, !options.quiet);
    result = engine::FindDuplicates(cli::RequestOf(options), progress, engine::StopFlag());
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;

  static char out_buffer[1 << 16];
  std::setvbuf(stdout, out_buffer, _IOFBF, sizeof out_buffer);
  cli::WriteGroups(result, options, stdout);
  // The actions on the files not kept, below the groups; on the standard
  // error where the standard output holds one JSON or CSV document.
  const bool document =
      options.format == cli::OutputFormat::kJson || options.format == cli::OutputFormat::kCsv;
  const char end = options.format == cli::OutputFormat::kNull ? '\0' : '\n';
  const int acted = options.actions.act ? cli::RunActions(result, options.actions,
                                                          document ? stderr : stdout, end, stderr)
                                        : 0;
  const bool written = std::fflush(stdout) == 0 && !std::ferror(stdout);
  if (!written)
    std::fprintf(stderr, "parvello-find: cannot write the results: %s\n", std::strerror(errno));
  // After the groups, so that they are the last lines a terminal shows.
  if (!options.quiet) {
    for (const auto& failure : result.unreadable) {
      const bool folder = !failure.path.empty() && failure.path.back() == '/';
      std::fprintf(stderr, "parvello-find: cannot %s '%s': %s\n", folder ? "list" : "read",
                   cli::Shown(failure.path).c_str(),
                   parvello::platform::ErrorText(failure.error).c_str());
    }
  }
  if (options.summary)
    std::fprintf(stderr, "%s in %.3f s\n",
                 cli::SummaryLine(engine::SummariseGroups(result)).c_str(), took.count());
  return written && result.unreadable.empty() && acted == 0 ? 0 : 1;
}
