// The README's shell blocks, run as written by a new user: in a home of
// their own, with their PST file at ~/mail/archive.pst and the programs
// under build/ of the folder they run in.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "migrate_support.h"

namespace migrate_test {
namespace {

// The ```sh blocks of the README, in order.
std::vector<std::string> ShellBlocks() {
  const fs::path readme = fs::path(SAMPLE_MAILBOX).parent_path().parent_path() / "README.md";
  std::ifstream in(readme);
  std::vector<std::string> blocks;
  std::string line, block;
  bool inside = false;
  while (std::getline(in, line)) {
    if (!inside && line == "```sh") {
      inside = true;
      block.clear();
    } else if (inside && line == "```") {
      inside = false;
      blocks.push_back(block);
    } else if (inside) {
      block += line + "\n";
    }
  }
  return blocks;
}

class Readme : public MigrateTest {
 protected:
  void SetUp() override {
    MigrateTest::SetUp();
    home_ = machine_.scratch() / "home";
    work_ = machine_.scratch() / "checkout";
    fs::create_directories(home_ / "mail");
    fs::create_directories(work_);
    fs::create_directory_symlink(testing_support::BuildDir(), work_ / "build");
    fs::copy_file(Pst("archive", cli_test::ReadFile(SAMPLE_MAILBOX)), home_ / "mail" / "archive.pst");
  }
  // The blocks in one shell, as a user pastes them one after another.
  cli_test::Run Paste(const std::string& blocks) {
    const fs::path script = machine_.scratch() / "pasted.sh";
    std::ofstream(script) << "set -e\n" << blocks;
    return cli_test::Shell("cd '" + work_.string() + "' && env -u BRACKENFORD_MACHINE HOME='" + home_.string() +
                               "' bash '" + script.string() + "'",
                           machine_.scratch());
  }
  fs::path home_, work_;
};

TEST_F(Readme, ItsCommandsWorkAsWrittenOnANewMachine) {
  const std::vector<std::string> blocks = ShellBlocks();
  ASSERT_EQ(blocks.size(), 3u) << "the PST file, the Exchange mailboxes, an engine by hand";

  const cli_test::Run migrated = Paste(blocks[0] + blocks[1]);
  ASSERT_EQ(migrated.status, 0) << migrated.err;
  const fs::path notes = home_ / "notes";
  for (const char* database : {"archive.nsf", "Ann Archer.nsf", "Bob Brown.nsf"})
    EXPECT_TRUE(fs::exists(notes / database)) << database << "\n" << migrated.err;
  EXPECT_EQ(ReadJson(notes / "archive.json")["exit_status"], 0);
  EXPECT_TRUE(fs::exists(home_ / "brackenford-machine" / "registry.reg"));

  const cli_test::Run tried = Paste(blocks[2]);
  ASSERT_EQ(tried.status, 0) << tried.err;
  std::string out = tried.out;  // the list files' lines end in CR LF
  std::erase(out, '\r');
  EXPECT_NE(out.find("\nresult: 1\nresult: 0\ntry\nresult: 0\nDeleted Items (0)<//FolderType//> 6\n"),
            std::string::npos)
      << out;
  EXPECT_TRUE(out.ends_with("Calendar (0)<//FolderType//> 7<TagName>Holidays (0)<//FolderType//> 7\nresult: 0\n"))
      << out;
}

}  // namespace
}  // namespace migrate_test
