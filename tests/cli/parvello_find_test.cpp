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

}  // namespace
}  // namespace parvello::testing
