// parvello-find: the duplicate search from the command line. Prints the
// groups of identical files in the order the results list shows them.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "cli/actions.h"
#include "engine/search.h"
#include "platform/error_text.h"
#include "platform/local_time.h"
#include "platform/version.h"
#include "shell/text_forms.h"

namespace {

using parvello::engine::FileRecord;
using parvello::engine::FindDuplicates;
using parvello::engine::MakeSearchRequest;
using parvello::engine::SearchProgress;
using parvello::engine::SearchResult;
using parvello::engine::StopFlag;

constexpr const char* kUsage =
    "Usage: parvello-find [--mask MASK] [--null] [--details] [--quiet]\n"
    "                     [--trash|--link|--delete [--dry-run] [--keep RULE]\n"
    "                     [--protect PLACE]...] PLACE...\n"
    "Finds files with identical content in the folders PLACE... and below them,\n"
    "and prints each group of identical files, one full path per line, with a\n"
    "line of dashes between two groups. With --trash, --link or --delete it then\n"
    "acts on the files not kept of each group and prints a line per file:\n"
    "\"trashed PATH\", \"linked PATH -> KEPT\", \"deleted PATH\" (\"would ...\" with\n"
    "--dry-run), or \"refused PATH: REASON\" on the standard error.\n"
    "\n"
    "  --mask MASK  take only files whose names match MASK: wildcard patterns\n"
    "               separated by ';', such as \"*.jpg;*.png\" (case is ignored);\n"
    "               no mask, or an empty one, takes every file\n"
    "  --null       end each path with a NUL byte instead of a line end, and\n"
    "               separate groups by an empty record\n"
    "  --details    follow each path by its date, size and CRC-32\n"
    "  -q, --quiet  say nothing of the places, folders and files that could not\n"
    "               be searched (the exit status still tells)\n"
    "%s"
    "  --help       show this text and exit\n"
    "  --version    show the version and exit\n"
    "  --           end of options: what follows are places\n"
    "\n"
    "Each place, folder or file that could not be searched (it does not exist,\n"
    "is no folder, may not be read) gets one line on the standard error with\n"
    "the system's reason; the groups found in the rest are still printed.\n"
    "\n"
    "Exit status: 0 when everything was searched, 1 when a place, folder or\n"
    "file could not be searched, a file could not be acted on or the output\n"
    "could not be written, 2 for a bad command line.\n";

struct Options {
  std::string mask;
  bool null = false;
  bool details = false;
  bool quiet = false;
  std::vector<std::string> places;
  parvello::cli::ActionOptions actions;
};

// Control characters of a name would drive the terminal: shown as '?'.
std::string Shown(std::string_view text) {
  std::string shown(text);
  for (char& c : shown)
    if (static_cast<unsigned char>(c) < 32 || c == '\x7F') c = '?';
  return shown;
}

int BadCommandLine(const std::string& message) {
  std::fprintf(stderr, "parvello-find: %s (try --help)\n", message.c_str());
  return 2;
}

// Returns -1 to go on, else the exit status.
int ParseArguments(int argc, char** argv, Options& options) {
  bool options_end = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (options_end || arg.size() < 2 || arg[0] != '-') {
      // The engine would take an empty place for the root folder.
      if (arg.empty()) return BadCommandLine("an empty place");
      options.places.emplace_back(arg);
    } else if (arg == "--") {
      options_end = true;
    } else if (arg == "--help") {
      std::printf(kUsage, parvello::cli::kActionUsage);
      return std::fflush(stdout) == 0 ? 0 : 1;
    } else if (arg == "--version") {
      std::printf("parvello-find %s\n", parvello::platform::kVersion);
      return std::fflush(stdout) == 0 ? 0 : 1;
    } else if (arg == "--null") {
      options.null = true;
    } else if (arg == "--details") {
      options.details = true;
    } else if (arg == "-q" || arg == "--quiet") {
      options.quiet = true;
    } else if (arg == "--mask") {
      if (i + 1 >= argc) return BadCommandLine("--mask needs a value");
      options.mask = argv[++i];
    } else if (arg.starts_with("--mask=")) {
      options.mask = std::string(arg.substr(7));
    } else if (parvello::cli::IsActionOption(arg)) {
      // The actions on the files not kept (cli/actions.h).
      const std::string error = parvello::cli::TakeActionOption(argc, argv, i, options.actions);
      if (!error.empty()) return BadCommandLine(error);
    } else {
      return BadCommandLine("unknown option '" + Shown(arg) + "'");
    }
  }
  if (options.places.empty()) return BadCommandLine("no place to search in");
  if (const std::string error = parvello::cli::CheckActionOptions(options.actions); !error.empty())
    return BadCommandLine(error);
  return -1;
}

// The counters of the search on a terminal, refreshed ten times a second
// from a thread of its own until it goes.
class ProgressLine {
 public:
  explicit ProgressLine(const SearchProgress& progress) {
    if (isatty(STDERR_FILENO) != 1) return;
    thread_ = std::jthread([&progress](std::stop_token stop) {
      while (!stop.stop_requested()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::fprintf(stderr, "\r%llu folders, %llu files, %llu bytes compared\033[K",
                     static_cast<unsigned long long>(progress.folders.load()),
                     static_cast<unsigned long long>(progress.files.load()),
                     static_cast<unsigned long long>(progress.bytes_compared.load()));
        std::fflush(stderr);
      }
      std::fputs("\r\033[K", stderr);
      std::fflush(stderr);
    });
  }

 private:
  std::jthread thread_;
};

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (const int status = ParseArguments(argc, argv, options); status >= 0) return status;

  SearchProgress progress;
  SearchResult result;
  {
    ProgressLine line(progress);
    result = FindDuplicates(MakeSearchRequest(options.places, options.mask), progress, StopFlag());
  }

  static char out_buffer[1 << 16];
  std::setvbuf(stdout, out_buffer, _IOFBF, sizeof out_buffer);
  const char end = options.null ? '\0' : '\n';
  const std::string separator = options.null ? std::string(1, '\0') : std::string(106, '-') + "\n";
  bool first = true;
  for (size_t g = 0; g < result.display.GroupCount(); ++g) {
    if (!first) std::fwrite(separator.data(), 1, separator.size(), stdout);
    first = false;
    for (const uint32_t i : result.display.Of(g)) {
      const FileRecord& file = result.files[i];
      const std::string& folder = result.folders[file.folder].path;
      std::fwrite(folder.data(), 1, folder.size(), stdout);
      std::fwrite(file.name.data(), 1, file.name.size(), stdout);
      if (options.details) {
        const std::string details = parvello::shell::DetailText(
            parvello::platform::FileTimeTicks(file.modified), file.size, file.crc);
        std::fputs(details.c_str(), stdout);
      }
      std::fputc(end, stdout);
    }
  }
  // The actions on the files not kept (cli/actions.h), below the groups.
  const int acted =
      options.actions.act ? parvello::cli::RunActions(result, options.actions, stdout, stderr) : 0;
  const bool written = std::fflush(stdout) == 0 && !std::ferror(stdout);
  if (!written)
    std::fprintf(stderr, "parvello-find: cannot write the results: %s\n", std::strerror(errno));
  // After the groups, so that they are the last lines a terminal shows.
  if (!options.quiet) {
    for (const auto& failure : result.unreadable) {
      const bool folder = !failure.path.empty() && failure.path.back() == '/';
      std::fprintf(stderr, "parvello-find: cannot %s '%s': %s\n", folder ? "list" : "read",
                   Shown(failure.path).c_str(),
                   parvello::platform::ErrorText(failure.error).c_str());
    }
  }
  return written && result.unreadable.empty() && acted == 0 ? 0 : 1;
}
