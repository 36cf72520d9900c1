// Runs the built parvello-find (path in PARVELLO_FIND) on trees made here.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cli/output_formats.h"
#include "tests/support/temp_tree.h"

// Tests a command-line program from outside: a test builds a temporary tree, RunFind starts the
// program with chosen arguments, and the exit status and the two captured output streams are
// compared with expected text. For JSON, CSV, Base64 and the plain listing there are small strict
// readers, so those outputs are parsed back and checked against the files on disk. The later tests
// let the program delete, trash or link duplicates; they go through ActionTree or their own tree
// and then look at what is left. One test calls the output helpers directly, without a process.
extern char** environ;

namespace parvello::testing {
namespace {

// What one run left behind. A status of -1 means that the program was not started or did not exit
// by itself, for instance because a signal ended it; no expected status in these tests is
// negative, so such a run fails the status check.
struct FindRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the program to its end with standard output and error sent to files in the root of the
// tree, and reads them only after waitpid, when they are complete. Files rather than pipes mean
// that a large output cannot block the child while nobody reads. A program that cannot be started
// is recorded as a test failure and gives an empty FindRun with status -1.
FindRun RunFind(const TempTree& tree, const std::vector<std::string>& args) {
  const char* program = std::getenv("PARVELLO_FIND");
  FindRun run;
  if (!program) {
    ADD_FAILURE() << "PARVELLO_FIND is not set";
    return run;
  }
  const std::string out_path = tree.Path(".out"), err_path = tree.Path(".err");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // O_TRUNC matters because several tests run the program repeatedly on one tree: without it a
  // short output would keep the tail of a longer earlier one.
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  // posix_spawn wants pointers to non-const characters, hence the casts. The pointers refer to the
  // strings in `args`, which must stay unchanged until the spawn; the closing null pointer ends
  // the list.
  std::vector<char*> argv{const_cast<char*>(program)};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  // The path is used as given, without a search through PATH. Passing `environ` hands the child
  // the present environment, including what an EnvironmentGuard has set. Failure comes back as the
  // return value, not through errno.
  const int spawned = posix_spawn(&pid, program, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    ADD_FAILURE() << "cannot run " << program;
    return run;
  }
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  // WEXITSTATUS has a meaning only after a normal exit, so WIFEXITED is asked first.
  run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  run.out = ReadWholeFile(out_path);
  run.err = ReadWholeFile(err_path);
  return run;
}

// The line between two groups of the text form: 106 dashes and a line feed. It stands between
// groups only, so no expected output ends with it unless another group follows.
const std::string kSeparator = std::string(106, '-') + "\n";

// Places in a sub-folder, so the captured output files stay out of the search.
TEST(ParvelloFind, PrintsGroupsByTheirFirstNameWithMembersInNameOrder) {
  TempTree tree;
  tree.Write("p/zeta", "group one");
  tree.Write("p/sub/Beta", "group one");
  tree.Write("p/alpha", "group two!");
  tree.Write("p/sub/omega", "group two!");
  tree.Write("p/single", "alone");
  tree.Write("p/gamma", "group three, longer");
  tree.Write("p/sub/GAMMA", "group three, longer");
  const std::string p = tree.Path("p/");
  const FindRun run = RunFind(tree, {p});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  // Equal names keep the order the search found them in, which depends on
  // the listing; check the two possible orders of gamma/GAMMA.
  const std::string first =
      p + "alpha\n" + p + "sub/omega\n" + kSeparator + p + "sub/Beta\n" + p + "zeta\n" + kSeparator;
  EXPECT_TRUE(run.out == first + p + "gamma\n" + p + "sub/GAMMA\n" ||
              run.out == first + p + "sub/GAMMA\n" + p + "gamma\n")
      << run.out;
}

TEST(ParvelloFind, NullEndsEveryPathAndSeparatesGroupsByAnEmptyRecord) {
  TempTree tree;
  tree.Write("p/line\nend", "aa");
  tree.Write("p/other", "aa");
  tree.Write("p/x1", "bbb");
  tree.Write("p/x2", "bbb");
  const std::string p = tree.Path("p/");
  const FindRun run = RunFind(tree, {"--null", p});
  EXPECT_EQ(run.status, 0);
  // The zero bytes are appended as characters; a literal "\0" would be read as an empty C string
  // and add nothing. After "other" one zero ends the path and the second is the empty record
  // between the groups. The line feed inside the first name must come through unchanged.
  const std::string expected =
      p + "line\nend" + '\0' + p + "other" + '\0' + '\0' + p + "x1" + '\0' + p + "x2" + '\0';
  EXPECT_EQ(run.out, expected);
}

TEST(ParvelloFind, MaskLimitsTheFilesAndAnEmptyMaskTakesAll) {
  TempTree tree;
  tree.Write("p/a.jpg", "same");
  tree.Write("p/b.JPG", "same");
  tree.Write("p/c.png", "same");
  const std::string p = tree.Path("p");
  // The mask ignores case, so b.JPG is taken with a.jpg. In the next run only c.png matches the
  // two masks, and a single file makes no group.
  EXPECT_EQ(RunFind(tree, {"--mask", "*.jpg", p}).out, p + "/a.jpg\n" + p + "/b.JPG\n");
  EXPECT_EQ(RunFind(tree, {"--mask=*.png;*.gif", p}).out, "");
  EXPECT_EQ(RunFind(tree, {"--mask", "", p}).out, p + "/a.jpg\n" + p + "/b.JPG\n" + p + "/c.png\n");
  // A mask of blanks and a semicolon holds no pattern and takes all three files. Only the length
  // is compared: "/a.jpg" and a line feed add 7 characters to the place, three times over.
  EXPECT_EQ(RunFind(tree, {"--mask", " ; ", p}).out.size(), 3 * (p.size() + 7));
}

TEST(ParvelloFind, DetailsFollowEachPath) {
  TempTree tree;
  tree.Write("p/a", "123456789");
  tree.Write("p/b", "123456789");
  const FindRun run = RunFind(tree, {"--details", tree.Path("p")});
  EXPECT_EQ(run.status, 0);
  const std::string a = tree.Path("p/a") + "    ";
  ASSERT_EQ(run.out.compare(0, a.size(), a), 0) << run.out;
  // The end of a detail line: two blanks, the size 9, two blanks and the CRC. CBF43926 is the
  // well-known CRC-32 check value of the digits 1 to 9. The date in front of it varies with the
  // time and the locale, so only the start and the end of the line are compared.
  const std::string line_end = "  9  CBF43926\n";
  const size_t first_end = run.out.find('\n') + 1;
  EXPECT_EQ(run.out.substr(first_end - line_end.size(), line_end.size()), line_end) << run.out;
}

TEST(ParvelloFind, PlacesThatCannotBeListedAreNamedAndMakeTheStatusOne) {
  TempTree tree;
  tree.Write("-dash/a", "x");
  tree.Write("-dash/b", "x");
  tree.Write("file", "x");
  const std::string missing = tree.Path("missing"), file = tree.Path("file");
  // The name holds three control characters, ESC, BEL and a line feed, and each must turn into one
  // question mark in the message below. The expected text writes "?\?/" because two question marks
  // and a slash could be read as a trigraph for a backslash.
  const std::string hostile = tree.Path("gone\x1B]0;title\x07\n");
  const std::vector<std::string> places = {missing, file, hostile, "--", tree.Path("-dash")};
  const std::string groups = tree.Path("-dash/a") + "\n" + tree.Path("-dash/b") + "\n";

  const FindRun run = RunFind(tree, places);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, groups);
  // In path order; control characters never reach the terminal.
  EXPECT_EQ(run.err, "parvello-find: cannot list '" + file + "/': Not a directory\n" +
                         "parvello-find: cannot list '" + tree.Path("gone?]0;title?\?/") +
                         "': No such file or directory\n" + "parvello-find: cannot list '" +
                         missing + "/': No such file or directory\n");

  for (const char* quiet : {"-q", "--quiet"}) {
    std::vector<std::string> args = places;
    // The quiet option goes to the front: the list contains "--", and behind that it would be
    // taken for a place instead of an option.
    args.insert(args.begin(), quiet);
    const FindRun silenced = RunFind(tree, args);
    EXPECT_EQ(silenced.status, 1) << quiet;
    EXPECT_EQ(silenced.out, groups) << quiet;
    EXPECT_EQ(silenced.err, "") << quiet;
  }
}

TEST(ParvelloFind, EverythingSearchedGivesStatusZeroAndNoMessage) {
  TempTree tree;
  tree.Write("p/a", "x");
  tree.Write("p/b", "y");
  tree.Write("p/empty/.keep", "");
  // The second place lies inside the first, so .keep can be reached twice. It must count as one
  // file; counted once per place it would form a group with itself, since empty files are grouped
  // like others.
  const FindRun run = RunFind(tree, {tree.Path("p"), tree.Path("p/empty/")});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");  // not a terminal: no progress line
}

TEST(ParvelloFind, FoldersAndFilesThatMayNotBeReadAreNamed) {
  // Root may read files and folders whatever their mode, so the errors expected below would not
  // occur.
  if (geteuid() == 0) GTEST_SKIP() << "permissions refuse nothing to root";
  TempTree tree;
  tree.Write("p/locked/hidden", "same");
  // Has the same content as p/locked/hidden, which cannot be found, so it stays without a partner
  // and must not be printed. The pair files show the other case: pair2 cannot be read, yet pair1
  // and pair3 still form a group.
  tree.Write("p/open/x", "same");
  tree.Write("p/pair1", "pair!");
  tree.Write("p/pair2", "pair!");
  tree.Write("p/pair3", "pair!");
  ASSERT_EQ(chmod(tree.Path("p/locked").c_str(), 0), 0);
  ASSERT_EQ(chmod(tree.Path("p/pair2").c_str(), 0), 0);
  const FindRun run = RunFind(tree, {tree.Path("p")});
  chmod(tree.Path("p/locked").c_str(), 0755);  // lets the tree be removed
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, tree.Path("p/pair1") + "\n" + tree.Path("p/pair3") + "\n");
  EXPECT_EQ(run.err, "parvello-find: cannot list '" + tree.Path("p/locked/") +
                         "': Permission denied\n" + "parvello-find: cannot read '" +
                         tree.Path("p/pair2") + "': Permission denied\n");
}

TEST(ParvelloFind, BadCommandLinesGiveOneLineAndStatusTwo) {
  TempTree tree;
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"--null"},
      {"--bogus", tree.Root()},
      {"-x", tree.Root()},
      {"--mask"},
      {"--mask", "*.a"},
      // An empty place would be taken for the root folder.
      {""},
      {tree.Root(), ""},
      {"--", ""},
  };
  for (const auto& args : cases) {
    const FindRun run = RunFind(tree, args);
    // A label for failure messages: the first two arguments, or nothing for the empty command
    // line, where args[0] does not exist.
    const std::string shown = args.empty() ? "" : args[0] + (args.size() > 1 ? " " + args[1] : "");
    EXPECT_EQ(run.status, 2) << shown;
    EXPECT_EQ(run.out, "");
    // Needed before the next check: for an empty text, find gives npos and size() - 1 wraps round
    // to the same value, so the comparison would hold without any message. With a non-empty text
    // it proves that the only line feed is the last character.
    ASSERT_FALSE(run.err.empty());
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
  }
}

TEST(ParvelloFind, HelpAndVersion) {
  TempTree tree;
  const FindRun help = RunFind(tree, {"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* option : {"--mask MASK", "-h, --help", "-0, --null", "-q, --quiet",
                             "--min-size SIZE", "--max-size SIZE", "--no-empty",
                             "--exclude PATTERN", "--summary", "--format FORMAT", "path_base64"})
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  EXPECT_EQ(RunFind(tree, {"-h"}).out, help.out);
  EXPECT_EQ(help.err, "");
  const FindRun version = RunFind(tree, {"--version"});
  EXPECT_EQ(version.status, 0);
  // The literals around PARVELLO_VERSION are joined by the compiler, so the macro must itself be a
  // string literal.
  EXPECT_EQ(version.out, "parvello-find " PARVELLO_VERSION "\n");
}

// ------------------------------------------------------------ readers for the formats

// A JSON value, as much of JSON as the output uses: objects, arrays,
// strings, integers.
struct Json {
  // The reader sets the kind for strings, arrays and objects only; a number is recognised by this
  // default, so a value must be fresh when it is read into.
  enum Kind { kNumber, kString, kArray, kObject } kind = kNumber;
  long long number = 0;
  std::string text;
  std::vector<Json> items;
  std::map<std::string, Json> fields;
  // Uses at(), so a missing key throws std::out_of_range instead of quietly adding an empty value,
  // which could pass for the number 0 or an empty text.
  const Json& operator[](const std::string& key) const { return fields.at(key); }
};

// A recursive reader with one position, at_, which moves forward only. When a read fails, at_
// stays near the character that was not accepted, and At() reports it for the failure message.
// Only a reference to the text is kept, so the string must outlive the reader.
class JsonReader {
 public:
  explicit JsonReader(const std::string& text) : text_(text) {}
  // False, with the place, when the text is not one JSON value.
  bool Read(Json& value) {
    if (!Value(value)) return false;
    Blank();
    // Anything but blanks after the value makes the read fail. This is how a stray message line
    // mixed into the JSON output is noticed.
    return at_ == text_.size();
  }
  size_t At() const { return at_; }

 private:
  void Blank() {
    while (at_ < text_.size() && std::string(" \t\r\n").find(text_[at_]) != std::string::npos)
      ++at_;
  }
  // Skips blanks, then consumes `c` if it comes next. Otherwise only the blanks are consumed, so a
  // caller can go on to try another character.
  bool Take(char c) {
    Blank();
    if (at_ < text_.size() && text_[at_] == c) return ++at_, true;
    return false;
  }
  // Reads one value into `v`, calling itself for the items of arrays and objects. A false result
  // is passed straight up and leaves `v` partly filled.
  bool Value(Json& v) {
    Blank();
    if (at_ >= text_.size()) return false;
    const char c = text_[at_];
    if (c == '"') return v.kind = Json::kString, String(v.text);
    if (c == '[') {
      ++at_;
      v.kind = Json::kArray;
      // The empty array is settled before the loop, because the loop demands a value after the
      // bracket and after each comma. "[]" is therefore accepted and "[1,]" refused. Objects work
      // the same way.
      if (Take(']')) return true;
      do {
        // The new item is filled in place. The reference stays valid because this array does not
        // grow again until the item has been read.
        if (!Value(v.items.emplace_back())) return false;
      } while (Take(','));
      return Take(']');
    }
    if (c == '{') {
      ++at_;
      v.kind = Json::kObject;
      if (Take('}')) return true;
      do {
        std::string key;
        Blank();
        // The key must follow as a string and then a colon. A key seen before in the same object
        // is refused, as the map would otherwise hide the duplicate.
        if (!String(key) || !Take(':') || v.fields.count(key)) return false;
        if (!Value(v.fields[key])) return false;
      } while (Take(','));
      return Take('}');
    }
    // What is left must be an integer. "true" or "null" consumes no character and is refused; for
    // 1.5 the reading stops at the point, which neither a comma nor a closing bracket matches, so
    // the caller fails.
    const size_t start = at_;
    while (at_ < text_.size() &&
           (std::isdigit(static_cast<unsigned char>(text_[at_])) || text_[at_] == '-'))
      ++at_;
    if (at_ == start) return false;
    v.number = std::stoll(text_.substr(start, at_ - start));
    return true;
  }
  bool String(std::string& out) {
    if (at_ >= text_.size() || text_[at_++] != '"') return false;
    while (at_ < text_.size()) {
      // Made unsigned first: with a signed char the bytes of "é" would be negative and fail the
      // control character test below.
      const unsigned char c = static_cast<unsigned char>(text_[at_++]);
      if (c == '"') return true;
      if (c < 0x20) return false;  // must be escaped
      if (c != '\\') {
        out += static_cast<char>(c);
        continue;
      }
      if (at_ >= text_.size()) return false;
      const char e = text_[at_++];
      if (e == 'u') {
        if (at_ + 4 > text_.size()) return false;
        // The four characters are read as hexadecimal: "000a" gives 10, a line feed.
        const unsigned code = std::stoul(text_.substr(at_, 4), nullptr, 16);
        at_ += 4;
        if (code >= 0x80) return false;  // the output escapes control characters only
        out += static_cast<char>(code);
      } else if (e == '"' || e == '\\' || e == '/') {
        out += e;
      } else {
        return false;
      }
    }
    return false;
  }
  const std::string& text_;
  size_t at_ = 0;
};

// RFC 4180: records end with CR LF; a quoted field may hold commas, quotes
// (doubled) and line breaks. False when the text breaks the rules.
bool ReadCsv(const std::string& text, std::vector<std::vector<std::string>>& rows) {
  size_t at = 0;
  while (at < text.size()) {
    std::vector<std::string>& row = rows.emplace_back();
    for (;;) {
      std::string field;
      if (at < text.size() && text[at] == '"') {
        ++at;
        for (;;) {
          if (at >= text.size()) return false;
          if (text[at] == '"') {
            // Two quotes inside a quoted field stand for one, so "say ""x""" in quotes gives back
            // say "x". A single quote ends the field.
            if (at + 1 < text.size() && text[at + 1] == '"') {
              field += '"';
              at += 2;
              continue;
            }
            ++at;
            break;
          }
          field += text[at++];
        }
      } else {
        while (at < text.size() && text[at] != ',' && text[at] != '\r') {
          // A field that was not opened with a quote may contain neither a quote nor a bare line
          // feed; the writer has to quote such a field.
          if (text[at] == '"' || text[at] == '\n') return false;
          field += text[at++];
        }
      }
      row.push_back(field);
      // A comma leads to another field even when nothing follows it, so "a," and a line end give
      // two fields, the second empty.
      if (at < text.size() && text[at] == ',') {
        ++at;
        continue;
      }
      // After a field that no comma follows, CR LF must come next. This refuses text behind a
      // closing quote and also a last record without its line end, where the comparison meets the
      // end of the text.
      if (text.compare(at, 2, "\r\n") != 0) return false;
      at += 2;
      break;
    }
  }
  return true;
}

// Collects 6 bits per digit and hands out a byte as soon as 8 are there. "Zg==": Z is 25 and g is
// 32, which makes 25 * 64 + 32 = 1632 in 12 bits; shifted right by the 4 spare bits this is 102,
// the letter f. The spare bits are dropped at the padding.
std::string FromBase64(const std::string& text) {
  const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  uint32_t bits = 0;
  int count = 0;
  for (const char c : text) {
    if (c == '=') break;
    bits = (bits << 6) | static_cast<uint32_t>(digits.find(c));
    if ((count += 6) >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  return out;
}

// The groups of the text form: each a list of paths.
std::vector<std::vector<std::string>> TextGroups(const std::string& out) {
  std::vector<std::vector<std::string>> groups(1);
  size_t at = 0;
  while (at < out.size()) {
    const size_t end = out.find('\n', at);
    const std::string line = out.substr(at, end - at);
    at = end + 1;
    if (line == std::string(106, '-')) {
      groups.emplace_back();
    } else {
      groups.back().push_back(line);
    }
  }
  // The list starts with one open group, so an output without any paths leaves it empty; removing
  // it makes "no groups" an empty list.
  if (groups.back().empty()) groups.pop_back();
  return groups;
}

// Names that need escaping or quoting: a quote, a comma, a backslash, a tab,
// bytes that are not UTF-8. No line break: the text form, to compare with,
// cannot hold one.
void MakeAwkwardTree(TempTree& tree) {
  tree.Write("p/say \"hi\", then go", "group one");
  tree.Write("p/back\\slash\ttab", "group one");
  tree.Write("p/latin1 \xE9t\xE9", "group one");
  tree.Write("p/caf\xC3\xA9", "second group!");
  tree.Write("p/sub/plain", "second group!");
  tree.Write("p/alone", "just one");
}

TEST(ParvelloFind, JsonHoldsTheGroupsOfTheTextFormWithExactBytesForOddPaths) {
  TempTree tree;
  MakeAwkwardTree(tree);
  const std::string p = tree.Path("p/");
  const FindRun text = RunFind(tree, {"--details", p});
  const FindRun json = RunFind(tree, {"--format", "json", p});
  EXPECT_EQ(json.status, 0);
  EXPECT_EQ(json.err, "");
  Json groups;
  JsonReader reader(json.out);
  ASSERT_TRUE(reader.Read(groups)) << "at " << reader.At() << ": " << json.out;
  ASSERT_EQ(groups.kind, Json::kArray);
  // A separate run in the plain text form supplies the expected groups, paths and order; the
  // earlier run with details serves only for the CRC.
  const auto expected = TextGroups(RunFind(tree, {p}).out);
  ASSERT_EQ(groups.items.size(), expected.size());
  for (size_t g = 0; g < expected.size(); ++g) {
    const Json& group = groups.items[g];
    EXPECT_EQ(group["group"].number, static_cast<long long>(g + 1));
    const Json& files = group["files"];
    ASSERT_EQ(files.items.size(), expected[g].size());
    for (size_t f = 0; f < files.items.size(); ++f) {
      const Json& file = files.items[f];
      const std::string& path = expected[g][f];
      // The byte E9 followed by "t" occurs in the latin1 name alone. For that file the JSON must
      // carry path_base64 with the exact bytes, while its "path" shows the replacement character
      // U+FFFD for each E9. For the others the extra field must be absent.
      const bool utf8 = path.find("\xE9t") == std::string::npos;
      EXPECT_EQ(file.fields.count("path_base64"), utf8 ? 0u : 1u) << path;
      EXPECT_EQ(utf8 ? file["path"].text : FromBase64(file["path_base64"].text), path);
      if (!utf8) {
        EXPECT_EQ(file["path"].text, p + "latin1 \xEF\xBF\xBDt\xEF\xBF\xBD");
      }
      // Looked up from the file itself, so the inode, device, time and size in the output are
      // checked against the disk and not against another output of the program.
      const platform::FileIdentity id = IdentityOfPath(path);
      EXPECT_EQ(file["inode"].number, static_cast<long long>(id.inode));
      EXPECT_EQ(file["device"].number, static_cast<long long>(id.device));
      EXPECT_EQ(file["mtime"].text, cli::IsoUtcTime(id.modified));
      EXPECT_EQ(group["size"].number, id.size);
    }
  }
  // The CRC as the details show it.
  EXPECT_NE(text.out.find("  " + groups.items[0]["crc"].text + "\n"), std::string::npos);
  // This folder holds a single file, hence no groups; the output must still be a complete JSON
  // value.
  EXPECT_EQ(RunFind(tree, {"--format=json", tree.Path("p/sub")}).out, "[]\n");
}

TEST(ParvelloFind, CsvIsRfc4180WithAHeaderAndARowPerFile) {
  TempTree tree;
  MakeAwkwardTree(tree);
  // A line break in a path cannot be compared with the text form, so the NUL-separated form is the
  // reference here. The CSV path must give back the exact bytes, including those of the latin1
  // name.
  tree.Write("p/two\r\nlines", "group one");
  const std::string p = tree.Path("p/");
  const FindRun csv = RunFind(tree, {"--format", "csv", p});
  EXPECT_EQ(csv.status, 0);
  std::vector<std::vector<std::string>> rows;
  ASSERT_TRUE(ReadCsv(csv.out, rows)) << csv.out;
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0], (std::vector<std::string>{"group", "size", "crc", "mtime", "path"}));
  // The same files in the same order as the NUL-separated form.
  const std::string nul = RunFind(tree, {"-0", p}).out;
  std::vector<std::pair<int, std::string>> expected;
  int group = 1;
  for (size_t at = 0; at < nul.size();) {
    const size_t end = nul.find('\0', at);
    // An empty record means that the next path belongs to the next group; the number is counted
    // here because the NUL form does not print it.
    if (end == at) {
      ++group;
    } else {
      expected.emplace_back(group, nul.substr(at, end - at));
    }
    at = end + 1;
  }
  ASSERT_EQ(rows.size(), expected.size() + 1);
  for (size_t r = 1; r < rows.size(); ++r) {
    ASSERT_EQ(rows[r].size(), 5u);
    EXPECT_EQ(rows[r][0], std::to_string(expected[r - 1].first));
    EXPECT_EQ(rows[r][4], expected[r - 1].second);
    const platform::FileIdentity id = IdentityOfPath(rows[r][4]);
    EXPECT_EQ(rows[r][1], std::to_string(id.size));
    EXPECT_EQ(rows[r][3], cli::IsoUtcTime(id.modified));
  }
}

TEST(ParvelloFind, SizeLimitsAndExclusionsNarrowTheSearch) {
  TempTree tree;
  tree.Write("p/empty1", "");
  tree.Write("p/empty2", "");
  tree.Write("p/small1", "12");
  tree.Write("p/small2", "12");
  tree.Write("p/big1", std::string(2048, 'x'));
  tree.Write("p/big2", std::string(2048, 'x'));
  tree.Write("p/x.tmp", std::string(2048, 'x'));
  tree.Write("p/cache/big3", std::string(2048, 'x'));
  const std::string p = tree.Path("p/");
  struct Case {
    std::vector<std::string> options;
    std::string out;
  };
  const std::string bigs = p + "big1\n" + p + "big2\n" + p + "cache/big3\n" + p + "x.tmp\n";
  const std::string sep = kSeparator;
  // Both limits include their own value: a minimum of 2K keeps files of 2048 bytes and a maximum
  // of 2 keeps those of 2, while 2047b shuts the large ones out. Exclusions ignore case, may be
  // repeated or joined by a semicolon, and may name a folder by its full path or by its bare name.
  const std::vector<Case> cases = {
      {{}, bigs + sep + p + "empty1\n" + p + "empty2\n" + sep + p + "small1\n" + p + "small2\n"},
      {{"--no-empty"}, bigs + sep + p + "small1\n" + p + "small2\n"},
      {{"--min-size", "2K"}, bigs},
      {{"--max-size=2"}, p + "empty1\n" + p + "empty2\n" + sep + p + "small1\n" + p + "small2\n"},
      {{"--min-size", "1", "--max-size", "2047b"}, p + "small1\n" + p + "small2\n"},
      {{"--min-size", "2k", "--exclude", "*.TMP", "--exclude", p + "cache"},
       p + "big1\n" + p + "big2\n"},
      {{"--min-size", "2k", "--exclude", "cache;x.*"}, p + "big1\n" + p + "big2\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.options;
    args.push_back(p);
    const FindRun run = RunFind(tree, args);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, c.out) << c.options.size();
  }
}

TEST(ParvelloFind, SummaryGivesExactCountsOnTheStandardError) {
  TempTree tree;
  tree.Write("p/a1", std::string(3000, 'a'));
  tree.Write("p/a2", std::string(3000, 'a'));
  tree.Write("p/a3", std::string(3000, 'a'));
  tree.Write("p/b1", "bb");
  tree.Write("p/b2", "bb");
  const FindRun run = RunFind(tree, {"--summary", "-q", tree.Path("p")});
  EXPECT_EQ(run.status, 0);
  // One copy per group stays, so the bytes to free are 2 * 3000 + 1 * 2 = 6002. The summary has to
  // appear in spite of -q. The time after it varies, so only the start and the end of the line are
  // compared.
  const std::string line = "2 groups, 5 files in groups, 6002 bytes to free in ";
  ASSERT_EQ(run.err.compare(0, line.size(), line), 0) << run.err;
  EXPECT_TRUE(run.err.ends_with(" s\n")) << run.err;
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1);
}

TEST(ParvelloFind, EveryFormatWarnsOfWhatCouldNotBeSearchedAndQuietSilences) {
  TempTree tree;
  tree.Write("p/a", "x");
  tree.Write("p/b", "x");
  const std::string missing = tree.Path("missing");
  for (const char* format : {"text", "null", "json", "csv"}) {
    const FindRun run =
        RunFind(tree, {"--format", format, "--exclude", "*.tmp", missing, tree.Path("p")});
    EXPECT_EQ(run.status, 1) << format;
    EXPECT_EQ(run.err, "parvello-find: cannot list '" + missing + "/': No such file or directory\n")
        << format;
    const FindRun quiet = RunFind(tree, {"--format", format, "-q", missing, tree.Path("p")});
    EXPECT_EQ(quiet.status, 1) << format;
    EXPECT_EQ(quiet.err, "") << format;
    // Quiet may change the messages only: the status stays 1 and the groups are the same in each
    // format.
    EXPECT_EQ(quiet.out, run.out) << format;
  }
}

TEST(ParvelloFind, BadSizesFormatsAndLimitsAreBadCommandLines) {
  TempTree tree;
  const std::string p = tree.Root();
  // Besides unreadable sizes and formats, this covers a minimum above the maximum (2048 against
  // 1024), options whose value is missing or has been taken from the place, a value given to a
  // plain switch, and an unknown letter behind -0. Equal limits are valid, as the last check
  // shows.
  const std::vector<std::vector<std::string>> cases = {
      {"--min-size", "ten", p},
      {"--max-size", "1.5M", p},
      {"--min-size", "", p},
      {"--max-size", "-1", p},
      {"--min-size", "2K", "--max-size", "1K", p},
      {"--format", "xml", p},
      {"--format", p},
      {"--exclude"},
      {"--min-size"},
      {"--summary=yes", p},
      {"-0x", p},
  };
  for (const auto& args : cases) {
    const FindRun run = RunFind(tree, args);
    EXPECT_EQ(run.status, 2) << args[0] << " " << (args.size() > 1 ? args[1] : "");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
  }
  EXPECT_EQ(RunFind(tree, {"--min-size", "1K", "--max-size", "1k", p}).status, 0);
}

TEST(OutputForms, EscapeQuoteAndEncodeByTheirRules) {
  EXPECT_EQ(cli::JsonString("a\"b\\c\n\x01\x7F"), "\"a\\\"b\\\\c\\u000a\\u0001\\u007f\"");
  EXPECT_EQ(cli::JsonString("\xC3\xA9\xFF"), "\"\xC3\xA9\xEF\xBF\xBD\"");
  EXPECT_EQ(cli::Base64(""), "");
  EXPECT_EQ(cli::Base64("f"), "Zg==");
  EXPECT_EQ(cli::Base64("fo"), "Zm8=");
  // The byte FF alone in the last block gives the bits 111111 110000, the digits 63 and 48, which
  // are "/" and "w", then two padding signs.
  EXPECT_EQ(cli::Base64("foo\xFF"), "Zm9v/w==");
  EXPECT_EQ(cli::CsvField("plain"), "plain");
  EXPECT_EQ(cli::CsvField("a,b"), "\"a,b\"");
  EXPECT_EQ(cli::CsvField("say \"x\""), "\"say \"\"x\"\"\"");
  EXPECT_EQ(cli::CsvField("cr\rlf\n"), "\"cr\rlf\n\"");
  // The second number is nanoseconds, printed with nine digits and leading zeros.
  EXPECT_EQ(cli::IsoUtcTime({0, 5}), "1970-01-01T00:00:00.000000005Z");
  EXPECT_EQ(cli::IsoUtcTime({1798346096, 0}), "2026-12-27T04:34:56.000000000Z");
}

// The environment variable `name` set to `value` for one test.
class EnvironmentGuard {
 public:
  EnvironmentGuard(const char* name, const std::string& value) : name_(name) {
    // The old value is copied before setenv runs, since that call may invalidate the pointer
    // getenv returned.
    if (const char* old = getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~EnvironmentGuard() { old_.empty() ? unsetenv(name_) : setenv(name_, old_.c_str(), 1); }
  EnvironmentGuard(const EnvironmentGuard&) = delete;
  EnvironmentGuard& operator=(const EnvironmentGuard&) = delete;

 private:
  const char* name_;
  std::string old_;
};

// The lines of the actions, below the groups (the paths of these trees all
// start with '/', a separator with '-').
std::string ActionLines(const std::string& out) {
  std::string lines;
  for (std::size_t at = 0, end; at < out.size(); at = end + 1) {
    end = out.find('\n', at);
    if (end == std::string::npos) end = out.size();
    if (out[at] != '/' && out[at] != '-') lines += out.substr(at, end + 1 - at);
  }
  return lines;
}

// Three identical files a, b, c in p/ (printed in that order) and a pair x,
// y; the home trash in data/.
struct ActionTree {
  ActionTree() {
    for (const char* name : {"a", "b", "c"}) tree.Write(std::string("p/") + name, "three");
    for (const char* name : {"x", "y"}) tree.Write(std::string("p/") + name, "two");
  }
  std::string P(const char* name) const { return tree.Path("p/") + name; }

  TempTree tree;
  // Must be declared after `tree`, whose path it uses; being destroyed first, it also restores the
  // variable before the tree goes. The folder lies beside p/, outside the searched place, and
  // keeps trashed files out of the user's own trash. It is not created here, which the dry run
  // relies on.
  EnvironmentGuard home{"XDG_DATA_HOME", tree.Path("data")};
};

TEST(ParvelloFindActions, ADryRunPrintsEachActionAndChangesNothing) {
  ActionTree t;
  const struct {
    const char* action;
    std::string out;
  } cases[] = {
      {"--trash", "would trash " + t.P("b") + "\nwould trash " + t.P("c") + "\nwould trash " +
                      t.P("y") + "\n"},
      {"--delete", "would delete " + t.P("b") + "\nwould delete " + t.P("c") + "\nwould delete " +
                       t.P("y") + "\n"},
      {"--link", "would link " + t.P("b") + " -> " + t.P("a") + "\nwould link " + t.P("c") +
                     " -> " + t.P("a") + "\nwould link " + t.P("y") + " -> " + t.P("x") + "\n"},
  };
  for (const auto& c : cases) {
    const FindRun run = RunFind(t.tree, {"--dry-run", c.action, t.tree.Path("p")});
    EXPECT_EQ(run.status, 0) << c.action;
    EXPECT_EQ(run.err, "") << c.action;
    EXPECT_EQ(ActionLines(run.out), c.out) << c.action;
    EXPECT_TRUE(run.out.starts_with(t.P("a") + "\n" + t.P("b") + "\n")) << "the groups first";
    for (const char* name : {"a", "b", "c", "x", "y"})
      EXPECT_NE(ReadWholeFile(t.P(name)), "") << c.action << " " << name;
    // After a real --link the contents would still read the same, so only different inode numbers
    // show that nothing was linked.
    EXPECT_NE(IdentityOfPath(t.P("b")).inode, IdentityOfPath(t.P("a")).inode) << c.action;
    EXPECT_FALSE(Exists(t.tree.Path("data"))) << "no trash folder made";
  }
}

TEST(ParvelloFindActions, ActionLinesKeepAJsonOrCsvOutputWholeAndEndWithNulInNullForm) {
  ActionTree t;
  const std::string lines = "would delete " + t.P("b") + "\nwould delete " + t.P("c") +
                            "\nwould delete " + t.P("y") + "\n";
  const FindRun json =
      RunFind(t.tree, {"--dry-run", "--delete", "--format", "json", t.tree.Path("p")});
  Json groups;
  JsonReader reader(json.out);
  EXPECT_TRUE(reader.Read(groups)) << "at " << reader.At() << ": " << json.out;
  // With JSON and CSV the action lines move to the standard error, so the standard output stays
  // parseable. In the NUL form they stay on the standard output and end with a zero byte instead
  // of a line feed.
  EXPECT_EQ(json.err, lines);
  const FindRun csv =
      RunFind(t.tree, {"--dry-run", "--delete", "--format", "csv", t.tree.Path("p")});
  EXPECT_EQ(csv.out.find("would"), std::string::npos);
  EXPECT_EQ(csv.err, lines);
  const FindRun nul = RunFind(t.tree, {"--dry-run", "--delete", "-0", t.tree.Path("p")});
  std::string ended = lines;
  std::replace(ended.begin(), ended.end(), '\n', '\0');
  EXPECT_TRUE(nul.out.ends_with(ended)) << nul.out;
  EXPECT_EQ(nul.err, "");
}

TEST(ParvelloFindActions, TrashMovesTheFilesNotKeptToTheHomeTrash) {
  ActionTree t;
  const FindRun run = RunFind(t.tree, {"--trash", t.tree.Path("p")});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ActionLines(run.out),
            "trashed " + t.P("b") + "\ntrashed " + t.P("c") + "\ntrashed " + t.P("y") + "\n");
  EXPECT_EQ(ReadWholeFile(t.P("a")), "three");
  EXPECT_EQ(ReadWholeFile(t.P("x")), "two");
  EXPECT_FALSE(Exists(t.P("b")));
  // The trash layout has the file itself under files/ and a record with its original path under
  // info/, named after the file with .trashinfo added.
  EXPECT_EQ(ReadWholeFile(t.tree.Path("data/Trash/files/c")), "three");
  EXPECT_NE(ReadWholeFile(t.tree.Path("data/Trash/info/y.trashinfo")).find("Path=" + t.P("y")),
            std::string::npos);
}

TEST(ParvelloFindActions, LinkReplacesTheFilesNotKeptByHardLinks) {
  ActionTree t;
  const FindRun run = RunFind(t.tree, {"--link", t.tree.Path("p")});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ActionLines(run.out), "linked " + t.P("b") + " -> " + t.P("a") + "\nlinked " +
                                      t.P("c") + " -> " + t.P("a") + "\nlinked " + t.P("y") +
                                      " -> " + t.P("x") + "\n");
  // Equal inode numbers prove hard links; copies with the same content would have their own.
  EXPECT_EQ(IdentityOfPath(t.P("b")).inode, IdentityOfPath(t.P("a")).inode);
  EXPECT_EQ(IdentityOfPath(t.P("c")).inode, IdentityOfPath(t.P("a")).inode);
  EXPECT_EQ(IdentityOfPath(t.P("y")).inode, IdentityOfPath(t.P("x")).inode);
  EXPECT_EQ(ReadWholeFile(t.P("c")), "three");
}

// Sets the access time (first entry) and the modification time (second) to the same whole second,
// so that tests of age do not depend on how fast the files were written.
void SetModified(const std::string& path, time_t seconds) {
  const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
  utimensat(AT_FDCWD, path.c_str(), times, 0);
}

TEST(ParvelloFindActions, KeepChoosesTheCopyThatStays) {
  const struct {
    const char* rule;
    const char* kept;
  } cases[] = {{"first", "p/a"}, {"newest", "p/sub/c"}, {"oldest", "p/bb"}, {"shortest", "p/a"}};
  for (const auto& c : cases) {
    // A new tree per rule, because the run before has deleted two of the three files.
    TempTree tree;
    const std::string a = tree.Write("p/a", "same"), bb = tree.Write("p/bb", "same"),
                      sub_c = tree.Write("p/sub/c", "same");
    // The times are chosen so that the rules disagree: bb is the oldest, sub/c the newest, and a,
    // between them in age, has the first name and the shortest path.
    SetModified(a, 2000000000);
    SetModified(bb, 1000000000);
    SetModified(sub_c, 2100000000);
    const FindRun run = RunFind(tree, {"--delete", "--keep", c.rule, tree.Path("p")});
    EXPECT_EQ(run.status, 0) << c.rule;
    for (const std::string& path : {a, bb, sub_c}) {
      const bool kept = path == tree.Path(c.kept);
      EXPECT_EQ(Exists(path), kept) << c.rule << " " << path;
      EXPECT_EQ(ActionLines(run.out).find("deleted " + path + "\n") != std::string::npos, !kept)
          << c.rule;
    }
  }
}

TEST(ParvelloFindActions, FilesUnderAProtectedPlaceAreKeptAndTheOthersActedOn) {
  TempTree tree;
  const std::string a = tree.Write("p/a", "same"), b = tree.Write("p/b", "same");
  const std::string ref1 = tree.Write("p/ref/r1", "same"), ref2 = tree.Write("p/ref/r2", "same");
  const std::string lone = tree.Write("p/ref/lone1", "pair"),
                    lone2 = tree.Write("p/ref/lone2", "pair");
  // Named through a link: the place is the folder, however it is spelt.
  const std::string link = tree.Path("to-ref");
  ASSERT_EQ(symlink(tree.Path("p/ref").c_str(), link.c_str()), 0);
  const FindRun run = RunFind(tree, {"--delete", "--protect", link, tree.Path("p")});
  EXPECT_EQ(run.status, 0) << run.err;
  // The protected copies r1 and r2 already preserve the content, so both a and b go, although
  // without protection one file of the group would stay. The lone pair lies wholly under the
  // protected place and is left alone.
  EXPECT_EQ(ActionLines(run.out), "deleted " + a + "\ndeleted " + b + "\n");
  for (const std::string& path : {ref1, ref2, lone, lone2}) EXPECT_TRUE(Exists(path)) << path;
}

TEST(ParvelloFindActions, ARefusedFileIsNamedWithItsReasonAndMakesTheStatusOne) {
  ActionTree t;
  // Removing a file normally depends on the permissions of its folder, not on its own mode, so the
  // refusal expected here comes from the program's own check. The refusal must not stop the work
  // on c and y.
  ASSERT_EQ(chmod(t.P("b").c_str(), 0444), 0);
  const FindRun run = RunFind(t.tree, {"--delete", t.tree.Path("p")});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "refused " + t.P("b") + ": " + strerror(EACCES) + "\n");
  EXPECT_EQ(ActionLines(run.out), "deleted " + t.P("c") + "\ndeleted " + t.P("y") + "\n");
  EXPECT_TRUE(Exists(t.P("b")));
}

TEST(ParvelloFindActions, BadActionOptionsAreACommandLineError) {
  TempTree tree;
  tree.Write("p/a", "same");
  const std::string b = tree.Write("p/b", "same");
  const std::vector<std::vector<std::string>> bad = {
      {"--dry-run"},
      {"--trash", "--delete"},
      {"--delete", "--keep", "largest"},
      {"--delete", "--keep"},
      {"--delete", "--protect="},
      {"--delete", "--protect", tree.Path("missing")},
  };
  // Taken by value, since the place is appended to the list. For "--keep" without a rule that
  // place becomes the value and is no valid rule; with "--dry-run" alone it shows that a dry run
  // needs an action. The file b must survive, so the options have to be checked before anything is
  // deleted.
  for (std::vector<std::string> args : bad) {
    args.push_back(tree.Path("p"));
    const FindRun run = RunFind(tree, args);
    EXPECT_EQ(run.status, 2) << args[0] << " " << args[1];
    EXPECT_NE(run.err, "") << args[1];
    EXPECT_EQ(ActionLines(run.out), "") << args[1];
    EXPECT_TRUE(Exists(b)) << args[1];
  }
}

}  // namespace
}  // namespace parvello::testing
