// PST files that cannot be migrated at all: the run stops before any item
// moves, with status 2 and the file's own cause on standard error and in the
// report: the reader's reason for a file it refuses, the system's text for
// one the user may not read.
#include <gtest/gtest.h>

#include "migrate_support.h"
#include "testing/no_read_rights.h"

namespace migrate_test {
namespace {

constexpr char kMail[] = R"({"folders": [{"name": "Inbox", "messages": [{"props": {"PR_SUBJECT_W": "Hello"}}]}]})";

class MigrateRefusals : public MigrateTest {
 protected:
  fs::path File(const std::string& name, const std::string& bytes) {
    const fs::path file = machine_.scratch() / name;
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
  }
};

TEST_F(MigrateRefusals, AFileThatIsNoUsablePstIsRefusedWithItsCause) {
  const std::string whole = cli_test::ReadFile(Pst("mail", kMail));
  std::string header = whole;
  header[20] = static_cast<char>(header[20] ^ 0x5A);  // inside the part of the header its CRC covers
  const struct {
    const char* name;
    std::string bytes;
    std::string text;  // what Tallowby shows
  } cases[] = {
      {"empty.pst", "", R"(The file "empty.pst" is not a personal folders file.)"},
      {"minutes.pst", "Dear all,\nthe minutes follow.\n", R"(The file "minutes.pst" is not a personal folders file.)"},
      {"cut.pst", whole.substr(0, 8192),
       R"(The personal folders file "cut.pst" is damaged (the file is truncated: its header gives )" +
           std::to_string(whole.size()) + " bytes, the file has 8192)."},
      {"header.pst", header,
       R"(The personal folders file "header.pst" is damaged (the file header is damaged: CRC mismatch).)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path pst = File(c.name, c.bytes);
    const fs::path report = machine_.scratch() / "report.json";
    const cli_test::Run run =
        Run("migrate --quiet --pst '" + pst.string() + "' --out '" + out_.string() + "' --report " + report.string());
    EXPECT_EQ(run.status, 2) << run.err;
    const std::string fatal = "Tallowby could not make the profile: " + c.text;
    EXPECT_NE(run.err.find("brackenford migrate: " + fatal + "\n"), std::string::npos) << run.err;
    const Json r = ReadJson(report);
    ASSERT_TRUE(r.is_object());
    EXPECT_EQ(r["exit_status"], 2);
    EXPECT_EQ(r["fatal"], fatal);
    ASSERT_EQ(r["messages"].size(), 1u) << r.dump(2);
    EXPECT_EQ(r["messages"][0]["text"], c.text);
    EXPECT_EQ(cli_test::ReadFile(pst), c.bytes) << "the file is left as it was";
    EXPECT_FALSE(fs::exists(out_ / (pst.stem().string() + ".nsf")));
    EXPECT_EQ(Profiles(), std::vector<std::string>{});
    EXPECT_EQ(LeftInTemp(), std::vector<std::string>{});
  }
}

// Run as a user whom the file's mode stops (for root, in a user namespace).
TEST_F(MigrateRefusals, AFileTheUserMayNotReadIsRefusedWithTheSystemsText) {
  const fs::path pst = Pst("locked", kMail);
  fs::permissions(pst, fs::perms::none);
  const std::optional<std::string> prefix = testing_support::WithoutReadRights(pst);
  if (!prefix) GTEST_SKIP() << "running as root, and no user namespace (unshare -U) to run as another user";
  const std::string program = (testing_support::BuildDir() / "bin" / "brackenford").string();
  const cli_test::Run run = cli_test::Shell(
      *prefix + "'" + program + "' migrate --quiet --pst '" + pst.string() + "' --out '" + out_.string() + "'",
      machine_.scratch());
  EXPECT_EQ(run.status, 2) << run.err;
  EXPECT_NE(run.err.find("brackenford migrate: " + pst.string() + ": cannot be read: Permission denied\n"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(Profiles(), std::vector<std::string>{});
}

}  // namespace
}  // namespace migrate_test
