// The brackenford command line as a user meets it: usage errors of every
// command exit 2 with the pointer to the help (and only they carry it),
// "--" ends the options, --version, help in aligned columns, counts that
// agree with their nouns, a report that cannot be written refused before
// the run, and a database the importer named otherwise said so.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <sstream>

#include "migrate_support.h"

namespace migrate_test {
namespace {

// One message in one folder: the migrate runs below report this PST as 1 item in 2 folders, the
// second being an empty Deleted Items.
constexpr char kOneItem[] = R"({"folders": [{"name": "Inbox", "messages": [{"props": {"PR_SUBJECT_W": "Hello"}}]}]})";

// Pst, Run, Profiles, out_ and machine_ all come from MigrateTest.
class CommandLine : public MigrateTest {};

TEST_F(CommandLine, UsageErrorsExitTwoAndPointToTheHelp) {
  // `run` holds the options of a migrate that would succeed, so each case's error comes only from
  // what it adds after them.
  const std::string pst = Pst("office", kOneItem).string();
  const std::string run = " --pst " + pst + " --out " + out_.string();
  // Never created: the cases that name it fail with "no such file" or "cannot read".
  const std::string missing = (machine_.scratch() / "missing.pst").string();
  struct Case {
    std::string args;
    int status;
    std::string error;
    std::string help;  // the command whose help the error points to; empty: none
  };
  // Status 2 with an empty `help` (a missing PST, a report that cannot be written) is refused
  // before the run but carries no help pointer; status 1 and 3 are failures of the work itself.
  // "-- --version" and "-- -V" show that after "--" even a known option is read as a command.
  const Case cases[] = {
      {"", 2, "give a command", "brackenford"},
      {"frobnicate", 2, "unknown command 'frobnicate'", "brackenford"},
      {"--frobnicate", 2, "unknown option '--frobnicate'", "brackenford"},
      {"--machine", 2, "--machine needs a folder", "brackenford"},
      {"-- --version", 2, "unknown command '--version'", "brackenford"},
      {"-V", 0, "", ""},
      {"-- -V", 2, "unknown command '-V'", "brackenford"},
      {"machine frobnicate", 2, "unknown subcommand 'frobnicate'", "brackenford machine"},
      {"machine init extra", 2, "unexpected argument 'extra'", "brackenford machine init"},
      {"machine add-profile", 2, "give one profile NAME", "brackenford machine add-profile"},
      {"machine add-profile P --pst", 2, "--pst needs a value", "brackenford machine add-profile"},
      {"machine add-profile P --pst=" + pst + " --default=yes", 2, "--default takes no value",
       "brackenford machine add-profile"},
      {"machine add-profile P -- --pst " + pst, 2, "give one profile NAME", "brackenford machine add-profile"},
      {"machine add-profile -- --help", 2, "give at least one --pst FILE", "brackenford machine add-profile"},
      {"machine add-exchange-profile E --server S", 2, "give --server and --mailbox",
       "brackenford machine add-exchange-profile"},
      {"machine add-mailbox --server S --alias a --pst " + pst + " extra", 2, "unexpected argument 'extra'",
       "brackenford machine add-mailbox"},
      {"machine profiles --frobnicate", 2, "unknown option '--frobnicate'", "brackenford machine profiles"},
      {"machine delete-profile", 2, "give one profile NAME", "brackenford machine delete-profile"},
      {"machine add-profile P --pst " + missing, 1, "brackenford machine add-profile: " + missing + ": no such file",
       ""},
      {"migrate", 2, "give --pst FILE", "brackenford migrate"},
      {"migrate" + run + " extra", 2, "unexpected argument 'extra'", "brackenford migrate"},
      {"migrate" + run + " -- --quiet", 2, "unexpected argument '--quiet'", "brackenford migrate"},
      {"migrate" + run + " --quiet=yes", 2, "--quiet takes no value", "brackenford migrate"},
      {"migrate" + run + " --report ''", 2, "--report needs a value", "brackenford migrate"},
      {"migrate" + run + " --out=", 2, "--out needs a value", "brackenford migrate"},
      {"migrate --pst " + missing + " --out " + out_.string(), 2, "missing.pst: no such file", ""},
      {"migrate" + run + " --report " + machine_.scratch().string(), 2,
       "--report " + machine_.scratch().string() + " is a folder, not a file", ""},
      {"migrate" + run + " --report " + out_.string(), 2,  // the --out folder, which the run makes
       "--report " + out_.string() + " is a folder, not a file", ""},
      {"migrate" + run + " --report /sys/brackenford-report.json", 2,
       "--report /sys/brackenford-report.json cannot be written: Permission denied", ""},
      {"migrate" + run + " --report " + pst, 2, "is a PST file to migrate", ""},
      {"send", 2, "--title is required", "brackenford send"},
      {"send --title t --message 1 extra", 2, "unexpected argument 'extra'", "brackenford send"},
      {"send --title t --message 1 -- --list", 2, "unexpected argument '--list'", "brackenford send"},
      {"send --list=all", 2, "--list takes no value", "brackenford send"},
      {"send --title t --copydata 1 --data " + missing, 1, "brackenford send: cannot read " + missing, ""},
      {"send --title='<GUID>nobody' --message=1025", 3, "brackenford send: no window has the title '<GUID>nobody'",
       ""},
  };
  for (const Case& c : cases) {
    const cli_test::Run r = Run(c.args);
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.err;
    // The error is matched as a part of standard error; an empty one, as for -V, matches anything.
    EXPECT_NE(r.err.find(c.error), std::string::npos) << c.args << "\n" << r.err;
    // For instance "Run 'brackenford migrate --help' for ".
    const std::string pointer = "Run '" + c.help + " --help' for ";
    // Without a help command, not even the pointer's tail may appear, so no command's pointer
    // slips into a failure that is not a usage error.
    if (c.help.empty())
      EXPECT_EQ(r.err.find("--help' for "), std::string::npos) << c.args << ": not a usage error\n" << r.err;
    else
      EXPECT_NE(r.err.find(pointer), std::string::npos) << c.args << "\n" << r.err;
    // No case may start the run: the --out folder exists only once a run makes it, which is also
    // why "--report <out_>" must be refused as a folder before it exists.
    EXPECT_FALSE(fs::exists(out_)) << c.args << ": refused before the run";
    // Every error line begins with the command it comes from.
    const std::string command = c.args.substr(0, c.args.find(' '));
    if (command == "machine" || command == "migrate" || command == "send") {
      EXPECT_TRUE(r.err.starts_with("brackenford " + command)) << c.args << "\n" << r.err;
    }
  }
  // Not even the add-profile case with a missing PST may leave a profile behind.
  EXPECT_TRUE(Profiles().empty());
  EXPECT_FALSE(fs::exists("/sys/brackenford-report.json"));
}

TEST_F(CommandLine, VersionAndHelpInAlignedColumns) {
  const cli_test::Run version = Run("--version");
  EXPECT_EQ(version.status, 0);
  // The text after "brackenford " (12 characters); the min keeps a shorter output from making
  // substr throw.
  const std::string number = version.out.substr(std::min<std::size_t>(12, version.out.size()));
  // The number must start with a digit, hold only digits and dots up to its closing newline, and
  // have exactly two dots: three parts.
  EXPECT_TRUE(version.out.starts_with("brackenford ") && number.ends_with("\n") && std::isdigit(number[0]) &&
              number.find_first_not_of("0123456789.") == number.size() - 1 &&
              std::count(number.begin(), number.end(), '.') == 2)
      << version.out;

  // Below the usage lines, every indented line's second column (or a
  // continued description) starts in the same column.
  for (const char* command : {"--help", "machine --help", "migrate --help", "send --help"}) {
    const cli_test::Run help = Run(command);
    EXPECT_EQ(help.status, 0) << command;
    EXPECT_EQ(help.out.find('\t'), std::string::npos) << command << ": aligned with blanks\n" << help.out;
    // Everything from the first blank line on, so the usage lines above it are not measured.
    std::istringstream lines(help.out.substr(help.out.find("\n\n")));
    std::set<std::size_t> columns;
    for (std::string line; std::getline(lines, line);) {
      // Three blanks or more open a continued description, whose first character sits in the
      // second column.
      if (line.starts_with("   ")) {
        columns.insert(line.find_first_not_of(' '));
      } else if (line.starts_with("  ") && line.find("  ", 2) != std::string::npos) {
        columns.insert(line.find_first_not_of(' ', line.find("  ", 2)));
      }
    }
    // One column shared by every line of that help text.
    EXPECT_EQ(columns.size(), 1u) << command << "\n" << help.out;
  }
}

TEST_F(CommandLine, CountsAgreeWithTheirNouns) {
  const fs::path pst = Pst("office", kOneItem);
  const cli_test::Run run = Run("migrate --pst " + pst.string() + " --out " + out_.string());
  ASSERT_EQ(run.status, 0) << run.err;
  // Singular and plural in one line: "1 item", "2 folders".
  EXPECT_NE(run.err.find("migrating 1 item in 2 folders\n"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("office\\Inbox: 1 of 1 item in "), std::string::npos) << run.err;
  // Zero takes the plural: "0 of 0 items".
  EXPECT_NE(run.err.find("office\\Deleted Items: 0 of 0 items in "), std::string::npos) << run.err;
}

TEST_F(CommandLine, ADatabaseNamedOtherwiseThanAskedIsSaid) {
  const fs::path pst = Pst("office", kOneItem);
  const std::string run = "migrate --quiet --pst " + pst.string() + " --out " + out_.string();
  const struct {
    std::string name;
    std::string made;
    std::string said;  // on standard error; empty: nothing
  } cases[] = {
      {"Plain", "Plain.nsf", ""},
      {"M\xC3\xBCller", "Mail_Unicode.nsf",
       "the database is Mail_Unicode.nsf, not M\xC3\xBCller.nsf: the Notes library refuses that name\n"},
      {"Plain", "Plain1.nsf", "the database is Plain1.nsf, not Plain.nsf: that name is taken\n"},
  };
  // The cases share one out_ and run in order: the third gets Plain1.nsf only because the first
  // made Plain.nsf.
  for (const auto& c : cases) {
    const cli_test::Run r = Run(run + " --name '" + c.name + "'");
    ASSERT_EQ(r.status, 0) << c.name << "\n" << r.err;
    // Standard output is only the made database's path and a newline.
    EXPECT_EQ(r.out, (out_ / c.made).string() + "\n");
    // Each notice carries the command's prefix; a database made under the asked name prints
    // nothing.
    EXPECT_EQ(r.err, c.said.empty() ? "" : "brackenford migrate: " + c.said) << c.name;
  }
}

}  // namespace
}  // namespace migrate_test
