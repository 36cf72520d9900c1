/*
 * Turns the command line's action options into a deletion job over the groups of a search, and
 * prints what the job would do or has done. Options are taken one at a time, then checked together
 * once all are known, which also resolves the protected places to device and inode; only then can
 * the run use them. Both option steps answer with an error text, empty when all is well. The run
 * marks files by the keep-rule, gives the marked ones to the job as items and unmarked ones as
 * kept copies, and prints from that same list in a dry run and a real one.
 */
#include "cli/actions.h"

#include <errno.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <set>

#include "platform/error_text.h"
#include "platform/worker_thread.h"

namespace parvello::cli {
namespace {

using deletion::KeepRule;
using deletion::RemovalAction;

constexpr std::pair<std::string_view, KeepRule> kRules[] = {
    {"first", KeepRule::kFirst},
    {"newest", KeepRule::kNewest},
    {"oldest", KeepRule::kOldest},
    {"shortest", KeepRule::kShortestPath},
};
constexpr std::pair<std::string_view, RemovalAction> kActions[] = {
    {"--trash", RemovalAction::kTrash},
    {"--link", RemovalAction::kLink},
    {"--delete", RemovalAction::kDelete},
};

// The verb of a line: "would trash PATH", "trashed PATH".
struct Verbs {
  const char* would;
  const char* done;
};

Verbs VerbsOf(RemovalAction action) {
  switch (action) {
    case RemovalAction::kTrash:
      return {"would trash", "trashed"};
    case RemovalAction::kLink:
      return {"would link", "linked"};
    case RemovalAction::kDelete:
      return {"would delete", "deleted"};
  }
  // Reached only by a value outside the enum.
  return {"", ""};
}

// The places of `places` (device and inode) as prefixes of the result's own
// paths: per folder of the result, the shortest start of its path, up to a
// '/', that is one of them ("" for the working folder of a relative path).
// So the worker's comparison of paths holds whether a place was given as
// "./a" or "/home/u/a".
std::vector<std::string> ProtectedPrefixes(const engine::SearchResult& result,
                                           const std::vector<platform::FolderIdentity>& places) {
  // Remembers the answer per prefix, so folders with a common start cost one stat for it: "/a/b/"
  // and "/a/c/" share "/" and "/a/". A prefix that cannot be read stays false.
  std::map<std::string, bool, std::less<>> known;
  const auto is_place = [&](const std::string& prefix) {
    const auto [it, added] = known.try_emplace(prefix, false);
    struct stat st;
    // stat fails on an empty path, so the working folder is asked for as ".". Links are followed
    // here as in CheckActionOptions, so both sides compare the folder a link leads to.
    if (added && stat(prefix.empty() ? "." : prefix.c_str(), &st) == 0) {
      const platform::FolderIdentity folder{st.st_dev, st.st_ino};
      it->second = std::find(places.begin(), places.end(), folder) != places.end();
    }
    return it->second;
  };
  std::set<std::string> prefixes;
  for (const engine::FolderRecord& folder : result.folders) {
    const std::string& path = folder.path;
    if (path.empty()) continue;
    // Tried before any slash, since the working folder is the shortest start of a relative path.
    if (path[0] != '/' && is_place("")) {
      prefixes.insert("");
      continue;
    }
    // For "/home/u/a/" this tries "/", "/home/", "/home/u/" and "/home/u/a/", and stops at the
    // first place found. The prefix keeps its slash, so "/home/u/" is no start of "/home/user/".
    for (std::size_t slash = path.find('/'); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
      std::string prefix = path.substr(0, slash + 1);
      if (is_place(prefix)) {
        prefixes.insert(std::move(prefix));
        break;
      }
    }
  }
  return {prefixes.begin(), prefixes.end()};
}

}  // namespace

// Returns an error text, or an empty string once the option is stored. A name that is none of the
// others is handled as --keep, so the caller must pass only known options. A later --keep replaces
// an earlier one.
std::string TakeActionOption(std::string_view name, const char* value, ActionOptions& options) {
  if (name == "--dry-run") {
    options.dry_run = true;
    return {};
  }
  for (const auto& [option, action] : kActions) {
    if (name != option) continue;
    // Giving the same action twice is accepted; only a different one is refused.
    if (options.act && options.action != action)
      return "only one of --trash, --link and --delete may be given";
    options.act = true;
    options.action = action;
    return {};
  }
  const std::string_view given = value != nullptr ? value : "";
  if (name == "--protect") {
    if (given.empty()) return "an empty place to protect";
    options.protect.emplace_back(given);
    return {};
  }
  for (const auto& [word, rule] : kRules) {
    if (given != word) continue;
    options.keep = rule;
    return {};
  }
  return "--keep takes first, newest, oldest or shortest";
}

// Call once, after the last option: --dry-run may stand before its action, and each call appends
// to protected_folders.
std::string CheckActionOptions(ActionOptions& options) {
  if (options.dry_run && !options.act) return "--dry-run needs --trash, --link or --delete";
  for (const std::string& place : options.protect) {
    struct stat st;
    // errno is read only when stat failed; a path that exists but is no folder gets ENOTDIR
    // instead.
    const int error = stat(place.c_str(), &st) != 0 ? errno : S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    if (error != 0) return "cannot protect '" + place + "': " + platform::ErrorText(error);
    options.protected_folders.push_back({st.st_dev, st.st_ino});
  }
  return {};
}

// Returns 1 if any file was refused, else 0; a dry run gives 0. Lines for files done go to `out`
// and end with `end`, refusals go to `err` and end with a newline.
int RunActions(const engine::SearchResult& result, const ActionOptions& options, std::FILE* out,
               char end, std::FILE* err) {
  const std::vector<std::string> prefixes = ProtectedPrefixes(result, options.protected_folders);

  // The files in printed order, with what the keep-rule needs.
  std::vector<std::string> paths;
  paths.reserve(result.display.All().size());
  for (const uint32_t i : result.display.All()) paths.push_back(result.FullPath(result.files[i]));
  platform::GroupedList<deletion::KeepCandidate> candidates;
  // Counts through `paths` while the loops go group by group, so the groups in turn must give the
  // same order as All(). The second pass below relies on this too, for `marks`.
  std::size_t k = 0;
  for (uint32_t g = 0; g < result.display.GroupCount(); ++g) {
    candidates.StartGroup();
    for (const uint32_t i : result.display.Of(g)) {
      const std::string& path = paths[k++];
      candidates.Add(
          {path, result.files[i].modified, deletion::IsInProtectedPlace(path, prefixes)});
    }
  }
  const std::vector<bool> marks = deletion::ChooseMarks(candidates, options.keep);

  platform::QueueDispatcher dispatcher;
  deletion::DeletionJob job(dispatcher, "");
  job.Action = options.action;
  job.ProtectedPlaces = prefixes;
  std::vector<std::string> link_to;  // per item: the kept file it is linked to
  k = 0;
  for (uint32_t g = 0; g < result.display.GroupCount(); ++g) {
    const uint32_t group = job.Kept.StartGroup();
    std::string kept;
    for (const uint32_t i : result.display.Of(g)) {
      const engine::FileRecord& file = result.files[i];
      const deletion::FileIdentity seen{result.folders[file.folder].identity, file.Identity()};
      const std::string& path = paths[k];
      // The step of k belongs to this test, after `path` was taken, so it moves on for marked and
      // unmarked files alike.
      if (marks[k++]) {
        job.Items.push_back({path, "", seen, group});
        continue;
      }
      // A link goes to the copy the line names, or is refused.
      if (kept.empty() || options.action != RemovalAction::kLink) job.Kept.Add({path, seen});
      // If A and C are unmarked and B is marked, a link job holds only A as kept copy and prints B
      // -> A, while a trash or delete job holds both A and C.
      if (kept.empty()) kept = path;
    }
    // Done after the group, as the kept file may come later than marked ones. resize fills only
    // the new entries: two items in the first group and one in the second give sizes 2 and 3, and
    // the first two keep their target.
    link_to.resize(job.Items.size(), kept);
  }

  const Verbs verbs = VerbsOf(options.action);
  const auto line = [&](const char* verb, std::size_t index) {
    const std::string& path = job.Items[index].Path;
    if (options.action == RemovalAction::kLink)
      std::fprintf(out, "%s %s -> %s%c", verb, path.c_str(), link_to[index].c_str(), end);
    else
      std::fprintf(out, "%s %s%c", verb, path.c_str(), end);
  };
  // Leaves before Resume, so the job is filled but never started.
  if (options.dry_run) {
    for (std::size_t i = 0; i < job.Items.size(); ++i) line(verbs.would, i);
    return 0;
  }
  bool refused = false;
  bool ended = false;
  std::size_t reported = 0;
  job.OnFileProcessed = [&](deletion::DeletionJob&, const std::string& path, bool done) {
    // Reasons[i] is final once item i is reported.
    const std::size_t index = reported++;
    if (done) {
      line(verbs.done, index);
    } else {
      refused = true;
      std::fprintf(err, "refused %s: %s\n", path.c_str(), job.Reasons[index].c_str());
    }
  };
  job.OnTerminate = [&] { ended = true; };
  job.Resume();
  // When RunUntil gives up waiting, the loop waits again, so a long job is not cut short.
  // Returning before OnTerminate would leave the callbacks with references to locals that are
  // gone.
  while (!dispatcher.RunUntil([&] { return ended; }, 60000)) {
  }
  return refused ? 1 : 0;
}

}  // namespace parvello::cli
