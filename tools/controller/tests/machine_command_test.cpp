// brackenford machine, run as a program: damaged machine files, names that
// would leave the machine root, files that are no PST, and machine roots
// that are missing or lost their libraries.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "cli_run.h"
#include "mapi/install.h"
#include "testing/no_read_rights.h"
#include "testing/temp_machine.h"
#include "win32/codepage.h"
#include "win32/machine.h"
#include "win32/registry.h"

namespace fs = std::filesystem;

namespace {

// Each test starts from a machine that `machine init` set up in the temporary machine, and from
// one generated PST holding an Inbox with one message.
class MachineCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    // An ASSERT in SetUp ends the test; every test below relies on an initialised machine root.
    ASSERT_EQ(Run("machine init").status, 0);
    pst_ = MakePst("mail");
  }
  // Runs the program through cli_test with the scratch folder as working folder; tests that need
  // an env command or a user prefix use Shell with Program instead.
  cli_test::Run Run(const std::string& args) { return cli_test::Brackenford(args, machine_.scratch()); }
  static std::string Program() { return (testing_support::BuildDir() / "bin" / "brackenford").string(); }
  fs::path MakePst(const std::string& name) {
    // The JSON description and the PST made from it lie side by side in scratch, both named after
    // `name`.
    const fs::path json = machine_.scratch() / (name + ".json"), pst = machine_.scratch() / (name + ".pst");
    std::ofstream(json) << R"({"folders": [{"name": "Inbox", "messages": [{}]}]})";
    // pstgen reads the description and writes the PST; both paths are single-quoted for the shell
    // that std::system runs.
    const std::string cmd =
        (testing_support::BuildDir() / "bin" / "pstgen").string() + " '" + json.string() + "' '" + pst.string() + "'";
    // EXPECT, not ASSERT, since the helper returns a value; a failed generation is reported and
    // the test goes on.
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return pst;
  }
  // What each failing run must show: its exit status (1 a failure, 2 a
  // usage error; not a crash) and the texts on standard error.
  void ExpectFailure(const std::string& args, std::initializer_list<std::string> texts, int status = 1) {
    // Each expected text is searched for anywhere in standard error, so it may be a fragment of a
    // longer line.
    const cli_test::Run run = Run(args);
    EXPECT_EQ(run.status, status) << args << "\n" << run.err;
    for (const std::string& text : texts) EXPECT_NE(run.err.find(text), std::string::npos) << args << "\n" << run.err;
  }

  testing_support::TempMachine machine_;
  fs::path pst_;
};

// A profile file whose "path" is a number: the listing exits 1, names the file with the JSON path
// of the bad value, and still prints the sound profile.
TEST_F(MachineCommand, DamagedFilesAreNamedWithWhatIsWrong) {
  ASSERT_EQ(Run("machine add-profile Good --pst " + pst_.string()).status, 0);
  const fs::path profile = win32::ProfilesFolder() / "broken.json";
  std::ofstream(profile) << R"({"name": "Broken", "services": [{"kind": "pst", "path": 12}]})";
  const cli_test::Run listed = Run("machine profiles");
  EXPECT_EQ(listed.status, 1);
  // The listing's form: the profile name, then each service indented two spaces as its kind, the
  // PST's base name, a colon and the full path.
  EXPECT_EQ(listed.out, "Good\n  pst mail: " + pst_.string() + "\n") << "the sound profile is still listed";
  EXPECT_NE(listed.err.find("damaged file " + profile.string() + ": services[0].path: expected a string"),
            std::string::npos)
      << listed.err;

  // A mailbox list whose displayName is an array: adding another mailbox must fail and leave the
  // file byte for byte as written.
  ASSERT_EQ(Run("machine add-mailbox --server EXSRV --alias ann --pst " + pst_.string()).status, 0);
  const fs::path list = win32::ExchangeFolder() / "exsrv" / "mailboxes.json";
  const std::string damaged = R"([{"alias": "ann", "displayName": ["Ann"], "pst": "ann.pst"}])";
  std::ofstream(list) << damaged;
  ExpectFailure("machine add-mailbox --server EXSRV --alias bob --pst " + pst_.string(),
                {"damaged file " + list.string() + ": [0].displayName: expected a string"});
  EXPECT_EQ(cli_test::ReadFile(list), damaged) << "left as it was";
}

// Each name that climbs out, holds a slash or is ".." is a usage error (status 2) before anything
// is written.
TEST_F(MachineCommand, ServerNamesAndAliasesStayInsideTheMachineRoot) {
  const std::string pst = " --pst " + pst_.string();
  ExpectFailure("machine add-mailbox --server EXSRV --alias ../../x" + pst, {"--alias '../../x' is not a plain name"},
                2);
  ExpectFailure("machine add-mailbox --server ../../x --alias ann" + pst, {"--server '../../x' is not a plain name"},
                2);
  ExpectFailure("machine add-mailbox --server 'a/b' --alias ann" + pst, {"--server 'a/b' is not a plain name"}, 2);
  ExpectFailure("machine add-mailbox --server .. --alias ann" + pst, {"--server '..' is not a plain name"}, 2);
  ExpectFailure("machine add-exchange-profile Ex --server ../x --mailbox ann", {"--server '../x' is not a plain name"},
                2);
  // Nothing was created under the Exchange folder and no profile file for Ex.
  EXPECT_TRUE(fs::is_empty(win32::ExchangeFolder()));
  EXPECT_FALSE(fs::exists(win32::ProfilesFolder() / "ex.json"));
  // Only the machine root and the scratch folder stand beside each other.
  EXPECT_EQ(std::distance(fs::directory_iterator(machine_.root().parent_path()), {}), 2);
  // Where "../../x" with ".pst" would land two levels above the root.
  EXPECT_FALSE(fs::exists(machine_.root().parent_path().parent_path() / "x.pst"));
}

// Each bad file is tried in both commands; in add-profile it follows a good --pst, so one bad file
// refuses the whole profile.
TEST_F(MachineCommand, PstOptionsMustNameFilesThatOpenAsPst) {
  const fs::path text = machine_.scratch() / "notes.txt";
  std::ofstream(text) << "not a PST at all\n";
  const fs::path missing = machine_.scratch() / "missing.pst";
  const struct {
    fs::path file;
    const char* reason;
  } cases[] = {
      {missing, "no such file"},
      {machine_.scratch(), "a folder, not a PST file"},
      {text, "not a PST file (no PST file signature)"},
  };
  for (const auto& c : cases) {
    // The message has the form "<path>: <reason>".
    const std::string named = c.file.string() + ": " + c.reason;
    ExpectFailure("machine add-profile P --pst " + pst_.string() + " --pst '" + c.file.string() + "'", {named});
    ExpectFailure("machine add-mailbox --server EXSRV --alias ann --pst '" + c.file.string() + "'", {named});
  }
  // After every failure no profile and no mailbox list exist, and a good add-profile still
  // succeeds, so the failures left nothing in its way.
  EXPECT_TRUE(Run("machine profiles").out.empty()) << "no profile was made";
  EXPECT_FALSE(fs::exists(win32::ExchangeFolder() / "exsrv" / "mailboxes.json"));
  EXPECT_EQ(Run("machine add-profile P --pst " + pst_.string()).status, 0);
}

// Run as a user whom the file's mode stops (for root, in a user namespace):
// the system's text, not a damaged file.
TEST_F(MachineCommand, AFileTheUserMayNotReadIsNamedWithTheSystemsText) {
  // Clearing every mode bit does not stop root, hence the prefix that runs the program as another
  // user.
  fs::permissions(pst_, fs::perms::none);
  const std::optional<std::string> prefix = testing_support::WithoutReadRights(pst_);
  // Without a prefix the test is skipped, not passed.
  if (!prefix) GTEST_SKIP() << "running as root, and no user namespace (unshare -U) to run as another user";
  for (const std::string& command : {"machine add-profile P --pst " + pst_.string(),
                                     "machine add-mailbox --server EXSRV --alias ann --pst " + pst_.string()}) {
    // Shell is needed because the prefix is command text placed before the quoted program.
    const cli_test::Run run = cli_test::Shell(*prefix + "'" + Program() + "' " + command, machine_.scratch());
    EXPECT_EQ(run.status, 1) << command << "\n" << run.err;
    // After the path comes "cannot be read: " and the system's own text for the refused read.
    EXPECT_NE(run.err.find(pst_.string() + ": cannot be read: Permission denied\n"), std::string::npos)
        << command << "\n"
        << run.err;
  }
  EXPECT_TRUE(Run("machine profiles").out.empty()) << "no profile was made";
}

// Without --codepage a new machine takes the ANSI code page of the user's
// locale, from the first of LC_ALL, LC_CTYPE and LANG that is set and not
// empty, says which and where from, and `brackenford machine` shows it.
TEST_F(MachineCommand, InitTakesTheAnsiCodePageOfTheUsersLocale) {
  // Each case: environment assignments, the code page expected, the source init names in
  // parentheses, and extra init options. LC_ALL wins over LANG, an empty LC_ALL gives way to
  // LC_CTYPE, and C.UTF-8, POSIX and no locale at all give 1252.
  const struct {
    std::string environment;
    int codePage;
    std::string from;
    std::string options = "";
  } cases[] = {
      {"LANG=ja_JP.UTF-8", 932, "from the locale ja_JP.UTF-8"},
      {"LANG=ja_JP.UTF-8 LC_ALL=zh_CN.GB18030", 936, "from the locale zh_CN.GB18030"},
      {"LANG=ja_JP.UTF-8 LC_ALL= LC_CTYPE=ko_KR.UTF-8", 949, "from the locale ko_KR.UTF-8"},
      {"LANG=zh_TW.Big5", 950, "from the locale zh_TW.Big5"},
      {"LC_CTYPE=zh_HK.UTF-8", 950, "from the locale zh_HK.UTF-8"},
      {"LANG=th_TH.UTF-8", 874, "from the locale th_TH.UTF-8"},
      {"LANG=pl_PL", 1250, "from the locale pl_PL"},
      {"LANG=sr_RS.UTF-8@latin", 1250, "from the locale sr_RS.UTF-8@latin"},
      {"LANG=sr_RS.UTF-8", 1251, "from the locale sr_RS.UTF-8"},
      {"LANG=ru_RU.UTF-8", 1251, "from the locale ru_RU.UTF-8"},
      {"LANG=el_GR.UTF-8", 1253, "from the locale el_GR.UTF-8"},
      {"LANG=tr_TR.UTF-8", 1254, "from the locale tr_TR.UTF-8"},
      {"LANG=he_IL.UTF-8", 1255, "from the locale he_IL.UTF-8"},
      {"LANG=ar_EG.UTF-8", 1256, "from the locale ar_EG.UTF-8"},
      {"LANG=lv_LV.UTF-8", 1257, "from the locale lv_LV.UTF-8"},
      {"LANG=vi_VN", 1258, "from the locale vi_VN"},
      {"LANG=de_DE.UTF-8", 1252, "from the locale de_DE.UTF-8"},
      {"LC_ALL=C.UTF-8 LANG=ja_JP.UTF-8", 1252, "from the locale C.UTF-8"},
      {"LANG=POSIX", 1252, "from the locale POSIX"},
      {"LANG= LC_ALL=", 1252, "no locale is set in LC_ALL, LC_CTYPE or LANG"},
      {"LANG=ja_JP.UTF-8", 1251, "from --codepage", "--codepage 1251"},
  };
  // Each case gets its own machine m1, m2 and so on, because a later init keeps the page an
  // earlier one stored.
  int n = 0;
  for (const auto& c : cases) {
    const std::string machine = "--machine '" + (machine_.scratch() / ("m" + std::to_string(++n))).string() + "' ";
    // env -u first clears all three variables, so only the case's own assignments are seen.
    const cli_test::Run init = cli_test::Shell("env -u LC_ALL -u LC_CTYPE -u LANG " + c.environment + " '" + Program() +
                                                   "' " + machine + "machine init " + c.options,
                                               machine_.scratch());
    EXPECT_EQ(init.status, 0) << c.environment << "\n" << init.err;
    const std::string page = "code page " + std::to_string(c.codePage);
    // Newlines on both sides make the page and its source a whole line of init's output.
    EXPECT_NE(init.out.find("\n" + page + " (" + c.from + ")\n"), std::string::npos) << c.environment << "\n"
                                                                                     << init.out;
    // `machine` with no subcommand shows the stored page as a bare line, without its source.
    const cli_test::Run shown = Run(machine + "machine");
    EXPECT_EQ(shown.status, 0) << shown.err;
    EXPECT_NE(shown.out.find("\n" + page + "\n"), std::string::npos) << c.environment << "\n" << shown.out;
  }
}

// The code page an init stored is kept by a later init without --codepage,
// whatever the locale; one the machine cannot convert is refused as a bad
// argument, leaving the registry as it was.
TEST_F(MachineCommand, InitStoresTheAnsiCodePage) {
  // init stores the page as a decimal string in the ACP value under the NLS code page key.
  auto stored = [] { return win32::RegGetString(HKEY_LOCAL_MACHINE, win32::kNlsCodePageKey, u"ACP"); };
  // SetUp's init ran under the tests' locale, whose page is 1252.
  EXPECT_EQ(stored(), u"1252") << "the tests' locale is C.UTF-8";
  ASSERT_EQ(Run("machine init --codepage 932").status, 0);
  EXPECT_EQ(stored(), u"932");
  // A second init under another locale, without --codepage, keeps 932 and says so.
  const cli_test::Run again =
      cli_test::Shell("LC_ALL=ru_RU.UTF-8 '" + Program() + "' machine init", machine_.scratch());
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_NE(again.out.find("\ncode page 932 (kept; --codepage N changes it)\n"), std::string::npos) << again.out;
  EXPECT_EQ(stored(), u"932");
  // An unconverted page, a non-number, a missing value and an unknown option are each usage errors
  // (status 2) prefixed "machine init: ", and each leaves 932 stored.
  for (const char* bad : {"--codepage 437", "--codepage x", "--codepage", "--code 932"}) {
    const cli_test::Run run = Run(std::string("machine init ") + bad);
    EXPECT_EQ(run.status, 2) << bad << "\n" << run.err;
    EXPECT_NE(run.err.find("machine init: "), std::string::npos) << run.err;
    EXPECT_EQ(stored(), u"932") << bad;
  }
  // 437 is a well-formed number, refused only because the machine does not convert it.
  EXPECT_NE(Run("machine init --codepage 437").err.find("--codepage 437: not a code page this machine converts"),
            std::string::npos);
  // Both the subcommand's help and the command's help must document the option.
  EXPECT_NE(Run("machine init --help").out.find("--codepage N"), std::string::npos);
  EXPECT_NE(Run("machine --help").out.find("--codepage N"), std::string::npos);
}

// Every command against a folder without a machine exits 1, names the folder and the init command
// to run, and must not create the folder.
TEST_F(MachineCommand, AMissingMachineIsNamedAndNotCreated) {
  const fs::path elsewhere = machine_.scratch() / "no-machine";
  for (const char* command :
       {"machine", "machine profiles", "machine add-profile P --pst x.pst", "machine delete-profile P",
        "machine add-mailbox --server S --alias a --pst x.pst", "machine add-exchange-profile E --server S --mailbox a",
        "send --list", "send --title t --message 16"}) {
    ExpectFailure("--machine '" + elsewhere.string() + "' " + command,
                  {"no machine at " + elsewhere.string(),
                   "run 'brackenford --machine " + elsewhere.string() + " machine init' first"});
    EXPECT_FALSE(fs::exists(elsewhere)) << command;
  }
  // Help still succeeds with status 0 for a machine that does not exist.
  EXPECT_EQ(Run("--machine '" + elsewhere.string() + "' machine profiles --help").status, 0);

  // A root that lost part of its set-up says which part.
  fs::remove_all(win32::ProfilesFolder());
  // With the profiles folder removed, the root is reported as not set up, naming the missing part;
  // a new init repairs it.
  ExpectFailure("machine profiles", {"is not set up (no profiles)", "run 'brackenford machine init'"});
  ASSERT_EQ(Run("machine init").status, 0);
  EXPECT_EQ(Run("machine profiles").status, 0);
}

// Two rounds: first mapi32.dll in the system folder becomes a link to a library that does not
// exist, then the MAPI component's registry value names that library.
TEST_F(MachineCommand, LibrariesThatAreGoneAreNamed) {
  // gone-build is never created, so this path never exists.
  const fs::path gone = machine_.scratch() / "gone-build" / "libbrackenford_mapi.so";
  const fs::path link = win32::SystemFolder() / "mapi32.dll";
  const std::u16string component = std::u16string(mapi::kComponentsKey) + u"\\" + mapi::kMapiComponentId;
  // The system library's link and the MAPI component, as a build that went
  // away leaves them.
  for (int which = 0; which < 2; ++which) {
    // The init at the start of each round restores what the previous round broke.
    ASSERT_EQ(Run("machine init").status, 0);
    if (which == 0) {
      fs::remove(link);
      fs::create_symlink(gone, link);
    } else {
      // The component key's default value, the one with the empty name, is pointed at the missing
      // library.
      ASSERT_EQ(win32::RegSetString(HKEY_LOCAL_MACHINE, component, u"", gone.u16string()), ERROR_SUCCESS);
    }
    // The first round's message names the broken link, the second the missing library itself.
    const std::string named = which == 0 ? link.string() : gone.string();
    ExpectFailure("machine profiles", {"the library " + named, "run 'brackenford machine init' again"});
    // `send --list` fails the same way, naming the same library.
    ExpectFailure("send --list", {"the library " + named});
  }
  ASSERT_EQ(Run("machine init").status, 0);
  EXPECT_EQ(Run("machine profiles").status, 0) << "init registers the libraries anew";
}

}  // namespace
