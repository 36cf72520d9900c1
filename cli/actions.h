// parvello-find's actions on the files a search found that are not kept:
// move to the trash, replace by hard links or delete, or only tell what
// would be done.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "deletion/deletion_job.h"
#include "deletion/keep_rules.h"
#include "engine/search_result.h"

namespace parvello::cli {

struct ActionOptions {
  deletion::KeepRule keep = deletion::KeepRule::kFirst;
  std::vector<std::string> protect;                         // the places as given
  std::vector<platform::FolderIdentity> protected_folders;  // what they are, once checked
  bool act = false;                                         // an action was given
  deletion::RemovalAction action = deletion::RemovalAction::kDelete;
  bool dry_run = false;
};

// Takes the option `name` ("--keep", "--protect", "--trash", "--link",
// "--delete", "--dry-run") with its `value` (null for the last four): empty,
// or what is wrong with it.
std::string TakeActionOption(std::string_view name, const char* value, ActionOptions& options);
// What is wrong with the options taken together, empty when nothing; looks
// at each protected place (links followed), before the search, and fills
// protected_folders.
std::string CheckActionOptions(ActionOptions& options);

// Acts on each file of `result` that is not kept, group after group in the
// printed order, and writes a line per file: "trashed PATH", "linked PATH ->
// KEPT", "deleted PATH" (with --dry-run "would trash PATH" and so on, and
// nothing changed) to `out`, each ended by `end`, "refused PATH: REASON" to
// `err`. The exit
// status: 0 when every file was done, 1 when one was refused.
int RunActions(const engine::SearchResult& result, const ActionOptions& options, std::FILE* out,
               char end, std::FILE* err);

}  // namespace parvello::cli
