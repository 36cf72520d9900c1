/*
 * Turns the command line into an Options value, and that into the engine's search request.
 * getopt_long reads one word after another by the table of long options; the code it returns leads
 * either to a field set in the switch or, for the options about files not kept, to
 * TakeActionOption. The places left over, and the checks that need several options at once, come
 * after that loop. The first error ends the reading with one line on the standard error and status
 * 2, leaving Options partly filled. RequestOf checks nothing itself, so it relies on ParseOptions
 * having returned nullopt.
 */
#include "cli/options.h"

#include <getopt.h>

#include <cstdio>
#include <string_view>

#include "cli/output_formats.h"
#include "platform/version.h"
#include "shell/text_forms.h"

namespace parvello::cli {

// A const at namespace scope is local to its file by default; the extern declaration in
// cli/options.h is what lets other files link to this one. The text repeats defaults and rules
// that are set elsewhere, such as KeepRule::kFirst in ActionOptions, so change both together.
const char kUsage[] =
    "Usage: parvello-find [OPTION]... PLACE...\n"
    "Finds files with identical content in the folders PLACE... and below them,\n"
    "and prints each group of identical files, one full path per line, with a\n"
    "line of dashes between two groups.\n"
    "\n"
    "What is searched:\n"
    "  --mask MASK       take only files whose names match MASK: wildcard patterns\n"
    "                    separated by ';', such as \"*.jpg;*.png\" (case is ignored);\n"
    "                    no mask, or an empty one, takes every file\n"
    "  --exclude PATTERN leave out what PATTERN names; may be given many times.\n"
    "                    With a '/' in it, an absolute folder path (with or without\n"
    "                    its last '/'), which is not entered; otherwise name\n"
    "                    patterns as for --mask (\"*.tmp;~*;.git\"), applied to the\n"
    "                    files and folders met inside the places (a place itself is\n"
    "                    searched whatever its name). An excluded place is left out.\n"
    "  --min-size SIZE   take only files of at least SIZE bytes\n"
    "  --max-size SIZE   take only files of at most SIZE bytes; SIZE is a whole\n"
    "                    number, optionally followed by B, K, M or G (powers of\n"
    "                    1024, either case): 100, 4k, 2M\n"
    "  --no-empty        leave out empty files\n"
    "\n"
    "What is done with the files not kept (without one of the first three,\n"
    "the groups are only printed; with one, a line per file follows them:\n"
    "\"trashed PATH\", \"linked PATH -> KEPT\", \"deleted PATH\", \"would ...\" with\n"
    "--dry-run, or \"refused PATH: REASON\" on the standard error; with json or\n"
    "csv output these lines go to the standard error too, with null output they\n"
    "end with a NUL byte):\n"
    "  --trash           move the files not kept to the trash\n"
    "  --link            replace each file not kept by a hard link to the kept one\n"
    "  --delete          delete the files not kept, for good\n"
    "  --dry-run         with one of the three: only print what would be done\n"
    "  --keep RULE       the file kept of each group: first (the first printed, the\n"
    "                    default), newest, oldest (by modification time) or\n"
    "                    shortest (the shortest full path); a tie keeps the first\n"
    "                    printed\n"
    "  --protect PLACE   never act on the files under the folder PLACE; may be given\n"
    "                    many times; a group with such files keeps them, and the\n"
    "                    rest of it is acted on\n"
    "\n"
    "What is printed:\n"
    "  --format FORMAT   text (the default), null, json or csv:\n"
    "                    null  each path ends with a NUL byte instead of a line end,\n"
    "                          and groups are separated by an empty record\n"
    "                    json  an array of groups, each {\"group\": N, \"size\": BYTES,\n"
    "                          \"crc\": \"HEX\", \"files\": [{\"path\": ..., \"mtime\":\n"
    "                          \"ISO 8601 UTC\", \"device\": N, \"inode\": N}]}; a path\n"
    "                          that is not valid UTF-8 has U+FFFD in \"path\" for each\n"
    "                          invalid byte and its exact bytes in \"path_base64\"\n"
    "                    csv   RFC 4180 (CR LF line ends, fields quoted where needed)\n"
    "                          with the header group,size,crc,mtime,path and one row\n"
    "                          per file\n"
    "  -0, --null        the same as --format null\n"
    "  --details         text and null: follow each path by its date, size and CRC-32\n"
    "  --summary         after the search, one line on the standard error:\n"
    "                    \"N groups, M files in groups, B bytes to free\" (removing all\n"
    "                    but one file of each group) and the time the search took\n"
    "  -q, --quiet       no progress line, and say nothing of the places, folders\n"
    "                    and files that could not be searched (the exit status\n"
    "                    still tells)\n"
    "  -h, --help        show this text and exit\n"
    "  --version         show the version and exit\n"
    "  --                end of options: what follows are places\n"
    "\n"
    "Each place, folder or file that could not be searched (it does not exist,\n"
    "is no folder, may not be read) gets one line on the standard error with\n"
    "the system's reason; the groups found in the rest are still printed.\n"
    "\n"
    "Exit status: 0 when everything was searched, 1 when a place, folder or\n"
    "file could not be searched, a file could not be acted on or the output\n"
    "could not be written, 2 for a bad command line (an unknown option, a size\n"
    "that does not parse, a minimum size above the maximum, two actions, a\n"
    "place to protect that is no folder).\n";

namespace {

// Codes for options without a short letter. They start at 256, above every value a char can have,
// so that they cannot meet 'h', '0' or 'q', nor the ':' and '?' by which getopt_long reports
// errors: kMask is 256, kExclude 257 and so on.
enum LongOnly : int {
  kMask = 256,
  kExclude,
  kMinSize,
  kMaxSize,
  kNoEmpty,
  kFormat,
  kDetails,
  kSummary,
  kVersion,
  kKeep,
  kProtect,
  kTrash,
  kLink,
  kDelete,
  kDryRun,
};

// The null third field makes getopt_long return the fourth, so --quiet and -q reach the same case.
// The row of zeros ends the table and must stay last. Unambiguous beginnings are accepted too:
// --exc stands for --exclude, but --ma fits both --mask and --max-size and is an error, so a new
// name can take away an abbreviation that worked.
constexpr option kLongOptions[] = {
    {"help", no_argument, nullptr, 'h'},
    {"null", no_argument, nullptr, '0'},
    {"quiet", no_argument, nullptr, 'q'},
    {"mask", required_argument, nullptr, kMask},
    {"exclude", required_argument, nullptr, kExclude},
    {"min-size", required_argument, nullptr, kMinSize},
    {"max-size", required_argument, nullptr, kMaxSize},
    {"no-empty", no_argument, nullptr, kNoEmpty},
    {"format", required_argument, nullptr, kFormat},
    {"details", no_argument, nullptr, kDetails},
    {"summary", no_argument, nullptr, kSummary},
    {"version", no_argument, nullptr, kVersion},
    {"keep", required_argument, nullptr, kKeep},
    {"protect", required_argument, nullptr, kProtect},
    {"trash", no_argument, nullptr, kTrash},
    {"link", no_argument, nullptr, kLink},
    {"delete", no_argument, nullptr, kDelete},
    {"dry-run", no_argument, nullptr, kDryRun},
    {nullptr, 0, nullptr, 0},
};

// "--keep" for the option whose value is `c`.
std::string LongName(int c) {
  // The loop also visits the closing row, whose name is null and whose val is 0. The code passed
  // in must therefore not be 0, which holds for the case labels it comes from.
  for (const option& o : kLongOptions)
    if (o.val == c) return std::string("--") + o.name;
  return {};
}

// Returns the status as well, so that a caller can report and leave in one statement. The message
// is printed as it stands: words of the command line have to go through Shown before they are put
// into it.
int BadCommandLine(const std::string& message) {
  std::fprintf(stderr, "parvello-find: %s (try --help)\n", message.c_str());
  return 2;
}

// The flush brings a write error to light here, while the status can still tell of it: with the
// output sent to a full disk, fputs may only fill the buffer and the failure appears in fflush,
// giving 1.
int Printed(const char* text) {
  std::fputs(text, stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

// Leaves `size` as it was when the text does not parse, so the caller has to look at the result.
// By the usage text, "4k" gives 4096.
bool ReadSize(const char* text, int64_t& size) {
  const std::optional<int64_t> parsed = shell::ParseSizeText(text);
  if (parsed) size = *parsed;
  return parsed.has_value();
}

}  // namespace

// Options take effect in the order given: a later --format, -0 or --mask replaces the earlier one,
// while --exclude adds up. --help and --version end the reading at once, so "--help --bogus"
// prints the help and returns 0, but "--bogus --help" returns 2.
std::optional<int> ParseOptions(int argc, char** argv, Options& options) {
  opterr = 0;  // the messages are ours, one line each
  // getopt_long keeps its position in this global; setting it starts the reading at the first word
  // after the program name.
  optind = 1;
  for (;;) {
    const int previous = optind;
    // The leading ':' makes a missing value come back as ':' instead of '?', which is how the two
    // messages below are told apart.
    const int c = getopt_long(argc, argv, ":h0q", kLongOptions, nullptr);
    if (c == -1) break;
    const std::string arg = previous < argc ? argv[previous] : "";
    switch (c) {
      case 'h':
        return Printed(kUsage);
      case kVersion:
        return Printed((std::string("parvello-find ") + platform::kVersion + "\n").c_str());
      case '0':
        options.format = OutputFormat::kNull;
        break;
      case 'q':
        options.quiet = true;
        break;
      case kMask:
        // optarg points into argv; the std::string takes a copy.
        options.mask = optarg;
        break;
      case kExclude:
        options.exclusions.emplace_back(optarg);
        break;
      case kMinSize:
        if (!ReadSize(optarg, options.min_size))
          return BadCommandLine("not a size: '" + Shown(optarg) + "'");
        break;
      case kMaxSize:
        if (!ReadSize(optarg, options.max_size))
          return BadCommandLine("not a size: '" + Shown(optarg) + "'");
        break;
      case kNoEmpty:
        options.no_empty = true;
        break;
      // The braces enclose `name`: without them the case labels below would jump past its
      // initialisation, which C++ does not allow.
      case kFormat: {
        const std::string_view name = optarg;
        // Compared exactly, so "JSON" in capitals is refused.
        if (name == "text") {
          options.format = OutputFormat::kText;
        } else if (name == "null") {
          options.format = OutputFormat::kNull;
        } else if (name == "json") {
          options.format = OutputFormat::kJson;
        } else if (name == "csv") {
          options.format = OutputFormat::kCsv;
        } else {
          return BadCommandLine("unknown format '" + Shown(name) + "'");
        }
        break;
      }
      case kDetails:
        options.details = true;
        break;
      case kSummary:
        options.summary = true;
        break;
      case kKeep:
      case kProtect:
      case kTrash:
      case kLink:
      case kDelete:
      case kDryRun:
        // LongName turns the code back into the "--keep" form that TakeActionOption expects,
        // whichever abbreviation was typed. getopt_long clears optarg on each call, so in "--keep
        // newest --trash" the second option passes null and not "newest".
        if (const std::string error = TakeActionOption(LongName(c), optarg, options.actions);
            !error.empty())
          return BadCommandLine(error);
        break;
      // Reached only when the option is the last word. Otherwise the next word is taken as the
      // value even if it looks like an option: "--mask --delete" sets the mask to "--delete" and
      // asks for no deletion.
      case ':':
        return BadCommandLine("'" + Shown(arg) + "' needs a value");
      // '?' ends here: an unknown option, but also an ambiguous abbreviation or a value given to
      // an option that takes none, such as "--trash=x".
      default:
        return BadCommandLine("unknown option '" + Shown(arg) + "'");
    }
  }
  // By default getopt_long moves the words that are no options to the end, so "a -q b" leaves a
  // and b from optind on. What follows "--" is found here as well.
  for (int i = optind; i < argc; ++i) {
    // The engine would take an empty place for the root folder.
    if (argv[i][0] == '\0') return BadCommandLine("an empty place");
    options.places.emplace_back(argv[i]);
  }
  if (options.places.empty()) return BadCommandLine("no place to search in");
  // Can be checked only now, as the two bounds may come in either order. Equal bounds are accepted
  // and take files of exactly that size.
  if (options.min_size > options.max_size)
    return BadCommandLine("the minimum size is above the maximum size");
  // Comes after the checks that need no disk, since this one looks at the protected places. It
  // must have run before RunActions gets these options, because it fills protected_folders.
  if (const std::string error = CheckActionOptions(options.actions); !error.empty())
    return BadCommandLine(error);
  return std::nullopt;
}

// The request is made from the places and the mask first, because AddExclusion extends an existing
// request. Without size options the bounds passed on are 0 and the largest int64_t, which leave no
// size out; --no-empty travels as a flag of its own and does not raise the minimum.
engine::SearchRequest RequestOf(const Options& options) {
  engine::SearchRequest request = engine::MakeSearchRequest(options.places, options.mask);
  for (const std::string& exclusion : options.exclusions) engine::AddExclusion(exclusion, request);
  request.min_size = options.min_size;
  request.max_size = options.max_size;
  request.leave_out_empty = options.no_empty;
  return request;
}

}  // namespace parvello::cli
