// The command line of parvello-find: what it asks for, read with
// getopt_long. New options add a field here and a case in ParseOptions.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "cli/actions.h"
#include "engine/search_request.h"

namespace parvello::cli {

enum class OutputFormat { kText, kNull, kJson, kCsv };

struct Options {
  std::vector<std::string> places;
  std::string mask;
  std::vector<std::string> exclusions;  // as given to --exclude
  int64_t min_size = 0;
  int64_t max_size = std::numeric_limits<int64_t>::max();
  bool no_empty = false;
  OutputFormat format = OutputFormat::kText;
  bool details = false;
  bool quiet = false;
  bool summary = false;
  ActionOptions actions;  // what is done with the files not kept
};

extern const char kUsage[];

// Reads `argv` into `options`. Nothing to go on with the search; otherwise
// the exit status, after --help or --version has been printed (0, or 1 when
// it could not be written) or a bad command line named in one line on the
// standard error (2).
std::optional<int> ParseOptions(int argc, char** argv, Options& options);

// The search the options ask for.
engine::SearchRequest RequestOf(const Options& options);

}  // namespace parvello::cli
