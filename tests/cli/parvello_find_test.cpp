// Runs the built parvello-find (path in PARVELLO_FIND) on trees made here.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/temp_tree.h"

extern char** environ;

namespace parvello::testing {
namespace {

struct FindRun {
  int status = -1;
  std::string out;
  std::string err;
};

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
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  std::vector<char*> argv{const_cast<char*>(program)};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  const int spawned = posix_spawn(&pid, program, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    ADD_FAILURE() << "cannot run " << program;
    return run;
  }
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  run.out = ReadWholeFile(out_path);
  run.err = ReadWholeFile(err_path);
  return run;
}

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
  EXPECT_EQ(RunFind(tree, {"--mask", "*.jpg", p}).out, p + "/a.jpg\n" + p + "/b.JPG\n");
  EXPECT_EQ(RunFind(tree, {"--mask=*.png;*.gif", p}).out, "");
  EXPECT_EQ(RunFind(tree, {"--mask", "", p}).out, p + "/a.jpg\n" + p + "/b.JPG\n" + p + "/c.png\n");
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
  const FindRun run = RunFind(tree, {tree.Path("p"), tree.Path("p/empty/")});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");  // not a terminal: no progress line
}

TEST(ParvelloFind, FoldersAndFilesThatMayNotBeReadAreNamed) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions refuse nothing to root";
  TempTree tree;
  tree.Write("p/locked/hidden", "same");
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
    const std::string shown = args.empty() ? "" : args[0] + (args.size() > 1 ? " " + args[1] : "");
    EXPECT_EQ(run.status, 2) << shown;
    EXPECT_EQ(run.out, "");
    ASSERT_FALSE(run.err.empty());
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
  }
}

TEST(ParvelloFind, HelpAndVersion) {
  TempTree tree;
  const FindRun help = RunFind(tree, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--mask MASK"), std::string::npos);
  EXPECT_EQ(help.err, "");
  const FindRun version = RunFind(tree, {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "parvello-find " PARVELLO_VERSION "\n");
}

// The environment variable `name` set to `value` for one test.
class EnvironmentGuard {
 public:
  EnvironmentGuard(const char* name, const std::string& value) : name_(name) {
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
    EXPECT_NE(IdentityOfPath(t.P("b")).inode, IdentityOfPath(t.P("a")).inode) << c.action;
    EXPECT_FALSE(Exists(t.tree.Path("data"))) << "no trash folder made";
  }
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
  EXPECT_EQ(IdentityOfPath(t.P("b")).inode, IdentityOfPath(t.P("a")).inode);
  EXPECT_EQ(IdentityOfPath(t.P("c")).inode, IdentityOfPath(t.P("a")).inode);
  EXPECT_EQ(IdentityOfPath(t.P("y")).inode, IdentityOfPath(t.P("x")).inode);
  EXPECT_EQ(ReadWholeFile(t.P("c")), "three");
}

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
    TempTree tree;
    const std::string a = tree.Write("p/a", "same"), bb = tree.Write("p/bb", "same"),
                      sub_c = tree.Write("p/sub/c", "same");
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
  EXPECT_EQ(ActionLines(run.out), "deleted " + a + "\ndeleted " + b + "\n");
  for (const std::string& path : {ref1, ref2, lone, lone2}) EXPECT_TRUE(Exists(path)) << path;
}

TEST(ParvelloFindActions, ARefusedFileIsNamedWithItsReasonAndMakesTheStatusOne) {
  ActionTree t;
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
