// parvello-find: the duplicate search from the command line. Prints the
// groups of identical files in the order the results list shows them.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/find_utility.h"
#include "platform/error_text.h"
#include "platform/worker_thread.h"
#include "shell/functions.h"

namespace {

using parvello::engine::TFileItem;
using parvello::engine::TFindUtility;
using parvello::engine::TUpThreadList;

constexpr const char* kUsage =
    "Usage: parvello-find [--mask MASK] [--null] [--details] [--quiet] PLACE...\n"
    "Finds files with identical content in the folders PLACE... and below them,\n"
    "and prints each group of identical files, one full path per line, with a\n"
    "line of dashes between two groups.\n"
    "\n"
    "  --mask MASK  take only files whose names match MASK: wildcard patterns\n"
    "               separated by ';', such as \"*.jpg;*.png\" (case is ignored);\n"
    "               no mask, or an empty one, takes every file\n"
    "  --null       end each path with a NUL byte instead of a line end, and\n"
    "               separate groups by an empty record\n"
    "  --details    follow each path by its date, size and CRC-32\n"
    "  -q, --quiet  say nothing of the places, folders and files that could not\n"
    "               be searched (the exit status still tells)\n"
    "  --help       show this text and exit\n"
    "  --version    show the version and exit\n"
    "  --           end of options: what follows are places\n"
    "\n"
    "Each place, folder or file that could not be searched (it does not exist,\n"
    "is no folder, may not be read) gets one line on the standard error with\n"
    "the system's reason; the groups found in the rest are still printed.\n"
    "\n"
    "Exit status: 0 when everything was searched, 1 when a place, folder or\n"
    "file could not be searched or the output could not be written, 2 for a\n"
    "bad command line.\n";

struct Options {
  std::string mask;
  bool null = false;
  bool details = false;
  bool quiet = false;
  std::vector<std::string> places;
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
      std::fputs(kUsage, stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    } else if (arg == "--version") {
      std::fputs("parvello-find " PARVELLO_VERSION "\n", stdout);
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
    } else {
      return BadCommandLine("unknown option '" + Shown(arg) + "'");
    }
  }
  if (options.places.empty()) return BadCommandLine("no place to search in");
  return -1;
}

// The groups as the results list shows them: the grouped records ordered by
// name as the display list orders them, each group at the place of its
// member that comes first, its members in that order.
std::vector<std::vector<const TFileItem*>> GroupsForDisplay(TUpThreadList& files) {
  std::vector<const TFileItem*> grouped;
  {
    // Files in no group are not shown: let them go before the name keys of
    // the others are made.
    auto items = files.LockList();
    std::erase_if(*items, [](const auto& item) { return item->GroupId == 0; });
    for (const auto& item : *items) grouped.push_back(item.get());
  }
  std::vector<std::vector<const TFileItem*>> groups;
  std::map<int32_t, size_t> index_of;
  for (size_t i : parvello::engine::SortedOrder(grouped, 2)) {
    auto [at, added] = index_of.try_emplace(grouped[i]->GroupId, groups.size());
    if (added) groups.emplace_back();
    groups[at->second].push_back(grouped[i]);
  }
  return groups;
}

class ProgressLine {
 public:
  ProgressLine() : shown_(isatty(STDERR_FILENO) == 1) {}
  void Show(const parvello::engine::SearchProgress& p) {
    if (!shown_) return;
    std::fprintf(stderr, "\r%llu folders, %llu files, %llu bytes compared\033[K",
                 static_cast<unsigned long long>(p.folders),
                 static_cast<unsigned long long>(p.files),
                 static_cast<unsigned long long>(p.bytes_compared));
    std::fflush(stderr);
  }
  void Clear() {
    if (!shown_) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
  }

 private:
  bool shown_;
};

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (const int status = ParseArguments(argc, argv, options); status >= 0) return status;

  parvello::platform::QueueDispatcher dispatcher;
  TFindUtility search(dispatcher);
  search.Folders = options.places;
  search.SetFileMask(options.mask);
  search.OnTerminate = [&] { search.Done = true; };
  ProgressLine progress;
  search.Resume();
  while (!dispatcher.RunUntil([&] { return search.Finished(); }, 100))
    progress.Show(search.Progress());
  progress.Clear();

  static char out_buffer[1 << 16];
  std::setvbuf(stdout, out_buffer, _IOFBF, sizeof out_buffer);
  const char end = options.null ? '\0' : '\n';
  const std::string separator = options.null ? std::string(1, '\0') : std::string(106, '-') + "\n";
  bool first = true;
  for (const auto& group : GroupsForDisplay(search.Files)) {
    if (!first) std::fwrite(separator.data(), 1, separator.size(), stdout);
    first = false;
    for (const TFileItem* item : group) {
      std::fwrite(item->Folder.data(), 1, item->Folder.size(), stdout);
      std::fwrite(item->FileName.data(), 1, item->FileName.size(), stdout);
      if (options.details) std::fputs(parvello::shell::DetailText(*item).c_str(), stdout);
      std::fputc(end, stdout);
    }
  }
  const bool written = std::fflush(stdout) == 0 && !std::ferror(stdout);
  if (!written)
    std::fprintf(stderr, "parvello-find: cannot write the results: %s\n", std::strerror(errno));
  // After the groups, so that they are the last lines a terminal shows.
  if (!options.quiet) {
    for (const auto& failure : search.Unreadable) {
      const bool folder = !failure.path.empty() && failure.path.back() == '/';
      std::fprintf(stderr, "parvello-find: cannot %s '%s': %s\n", folder ? "list" : "read",
                   Shown(failure.path).c_str(),
                   parvello::platform::ErrorText(failure.error).c_str());
    }
  }
  return written && search.Unreadable.empty() ? 0 : 1;
}
