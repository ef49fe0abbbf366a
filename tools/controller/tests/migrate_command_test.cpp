// brackenford migrate, run as a user runs it, over PST files made by pstgen,
// over a simulated Exchange mailbox and over the bundled sample: every folder
// and item arrives in the database, the filters hold, bad arguments and bad
// files stop it with status 2, and a run leaves no files or profiles behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>

#include "migrate_support.h"
#include "testing/shared_fixtures.h"

namespace migrate_test {
namespace {

// An office mailbox: mail in nested folders (one undated, one with an
// attachment, non-ASCII subjects), one item of every other kind, and a
// folder without a class that only holds a sub-folder.
constexpr char kOffice[] = R"json({ "store": { "display_name": "Office" }, "folders": [
  { "name": "Inbox", "class": "IPF.Note", "messages": [
    { "props": { "PR_SUBJECT_W": "Quarterly figures", "PR_BODY_W": "Attached.",
                 "PR_CLIENT_SUBMIT_TIME": "2024-03-04T09:00:00Z" },
      "recipients": [ { "name": "Sam", "email": "sam@example.com" } ],
      "attachments": [ { "long_filename": "q1.csv", "data": "base64:bW9udGgsdmlzaXRvcnMKTWFyY2gsMTYxMAo=" } ] },
    { "props": { "PR_SUBJECT_W": "Grüße aus Köln", "PR_BODY_W": "Schöne Grüße!",
                 "PR_CLIENT_SUBMIT_TIME": "2023-06-01T09:00:00Z" } },
    { "props": { "PR_SUBJECT_W": "Undated note", "PR_BODY_W": "No date at all." } } ],
    "folders": [ { "name": "Projects", "messages": [
      { "props": { "PR_SUBJECT_W": "Stall plan", "PR_CLIENT_SUBMIT_TIME": "2024-02-15T10:00:00Z" } } ] } ] },
  { "name": "Calendar", "class": "IPF.Appointment", "messages": [
    { "class": "IPM.Appointment",
      "props": { "PR_SUBJECT_W": "Committee", "PR_MESSAGE_DELIVERY_TIME": "2024-03-05T17:00:00Z" },
      "named": [ { "set": "PSETID_Appointment", "lid": 33293, "type": "PT_SYSTIME", "value": "2024-03-05T17:00:00Z" },
                 { "set": "PSETID_Appointment", "lid": 33294, "type": "PT_SYSTIME", "value": "2024-03-05T18:00:00Z" } ] } ] },
  { "name": "Contacts", "class": "IPF.Contact", "messages": [
    { "id": "ann", "class": "IPM.Contact",
      "props": { "PR_SUBJECT_W": "Ann Archer", "PR_DISPLAY_NAME_W": "Ann Archer", "PR_GIVEN_NAME_W": "Ann",
                 "PR_SURNAME_W": "Archer" } },
    { "class": "IPM.DistList", "props": { "PR_SUBJECT_W": "Fair committee", "PR_DISPLAY_NAME_W": "Fair committee" },
      "named": [ { "set": "PSETID_Address", "lid": 32852, "type": "PT_MV_BINARY",
                   "value": ["contact:ann", "oneoff:Bo|SMTP|bo@example.com"] } ] } ] },
  { "name": "Tasks", "class": "IPF.Task", "messages": [
    { "class": "IPM.Task", "props": { "PR_SUBJECT_W": "Order the marquee" } } ] },
  { "name": "Notes", "class": "IPF.StickyNote", "messages": [
    { "class": "IPM.StickyNote", "props": { "PR_SUBJECT_W": "Gate code", "PR_BODY_W": "Gate code" } } ] },
  { "name": "Journal", "class": "IPF.Journal", "messages": [
    { "class": "IPM.Activity", "props": { "PR_SUBJECT_W": "Call with the band",
                                          "PR_CREATION_TIME": "2024-04-03T10:00:00Z" } } ] },
  { "name": "Archive", "class": null, "folders": [ { "name": "2023", "messages": [
    { "props": { "PR_SUBJECT_W": "Old news", "PR_CLIENT_SUBMIT_TIME": "2023-01-10T09:00:00Z" } } ] } ] } ] })json";

// What names an item in its document (a person's builder may keep only the
// surname), and the form its builder gives; a memo until then.
std::string Key(const Json& message) {
  // A message without "props" gives an empty object, so the lookups below return "" instead of
  // throwing.
  const Json& props = message.value("props", Json::object());
  // Contacts are keyed by surname, since a person's document may keep only that; "Ann Archer" is
  // found as "Archer".
  if (message.value("class", "") == "IPM.Contact") return props.value("PR_SURNAME_W", "");
  // Otherwise the subject, falling back to the display name, then to "".
  return props.value("PR_SUBJECT_W", props.value("PR_DISPLAY_NAME_W", ""));
}
// The form a class's builder gives; a class not in the table, or no class at all (read as
// IPM.Note), gives "Memo".
std::string FormOf(const Json& message) {
  static const std::map<std::string, std::string> kForms = {{"IPM.Appointment", "Appointment"},
                                                            {"IPM.Task", "Task"},
                                                            {"IPM.Contact", "Person"},
                                                            {"IPM.DistList", "Group"},
                                                            {"IPM.Activity", "JournalEntry"}};
  // Example: IPM.StickyNote is not in the table, so the Notes item expects "Memo".
  const auto found = kForms.find(message.value("class", "IPM.Note"));
  return found == kForms.end() ? "Memo" : found->second;
}

class MigrateCommand : public MigrateTest {
 protected:
  // Every folder of the description is a Notes folder under `top`, holding
  // one document per message, each naming its item and of its form.
  void ExpectArrived(const Json& folders, const Json& dump, const std::string& top) {
    for (const Json& folder : folders) {
      // A folder's path is its parent's path, a backslash and its name: "office", "Inbox",
      // "Projects" gives "office\Inbox\Projects".
      const std::string path = top + "\\" + folder["name"].get<std::string>();
      const std::vector<Json> documents = Documents(dump, path);
      // The folder must exist by name even when it holds no document, as Archive does.
      const std::vector<std::string> names = FolderNames(dump);
      EXPECT_NE(std::find(names.begin(), names.end(), path), names.end()) << path;
      const Json messages = folder.value("messages", Json::array());
      // Counts must match exactly, so an extra document fails even when every key is found.
      EXPECT_EQ(documents.size(), messages.size()) << path;
      for (const Json& message : messages) {
        const auto found =
            std::find_if(documents.begin(), documents.end(), [&](const Json& d) { return Mentions(d, Key(message)); });
        ASSERT_NE(found, documents.end()) << path << ": no document names " << Key(message);
        const std::string form = Item(*found, "Form");
        // A memo is accepted for any item, since a builder may leave an item a memo.
        EXPECT_TRUE(form == "Memo" || form == FormOf(message)) << Key(message) << ": " << form;
      }
      // Sub-folders are checked with this folder's path as their top.
      ExpectArrived(folder.value("folders", Json::array()), dump, path);
    }
  }
  // A run leaves nothing in the temporary folder and no profile.
  void ExpectNothingLeft() {
    // Comparing with empty vectors makes a failure print the leftover names.
    EXPECT_EQ(LeftInTemp(), std::vector<std::string>{});
    EXPECT_EQ(Profiles(), std::vector<std::string>{});
  }
};

TEST_F(MigrateCommand, EveryFolderAndItemOfAPstFileArrives) {
  const fs::path pst = Pst("office", kOffice);
  const fs::path report = machine_.scratch() / "report.json";
  // The report goes to scratch, outside --out.
  const cli_test::Run run =
      Run("migrate --pst " + pst.string() + " --out " + out_.string() + " --report " + report.string());
  ASSERT_EQ(run.status, 0) << run.err;
  const fs::path database = out_ / "office.nsf";
  // The first line of standard output is the database's path, named from the PST's base name with
  // ".nsf".
  EXPECT_EQ(run.out.substr(0, run.out.find('\n')), database.string()) << "the database's path comes first";
  EXPECT_NE(run.out.find("office\\Inbox\\Projects"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Total"), std::string::npos) << run.out;

  const Json dump = Dump(database);
  ExpectArrived(Json::parse(kOffice)["folders"], dump, "office");
  // kOffice holds 11 messages: 3 in Inbox, 1 in Projects, 2 in Contacts and 1 each in Calendar,
  // Tasks, Notes, Journal and Archive's 2023.
  EXPECT_EQ(dump["documents"].size(), 11u);

  const Json r = ReadJson(report);
  EXPECT_EQ(r["exit_status"], 0);
  EXPECT_EQ(r["database"], database.string());
  // All 11 announced items were inserted, with none failed or skipped.
  EXPECT_EQ(r["totals"]["announced"], 11);
  EXPECT_EQ(r["totals"]["inserted"], 11);
  EXPECT_EQ(r["totals"]["failed"], 0);
  EXPECT_EQ(r["totals"]["skipped"], 0);
  // Each folder of the report is complete, and its inserted count equals the documents in its
  // database folder.
  for (const Json& folder : r["folders"]) {
    EXPECT_TRUE(folder["complete"].get<bool>()) << folder;
    EXPECT_EQ(folder["inserted"], Documents(dump, folder["notes_folder"]).size()) << folder;
  }
  // A clean run has no failures, engine messages or problems; on failure the whole report is
  // printed.
  EXPECT_TRUE(r["failures"].empty() && r["messages"].empty() && r["problems"].empty()) << r.dump(2);
  ExpectNothingLeft();
}

TEST_F(MigrateCommand, FiltersChooseTheItems) {
  const fs::path pst = Pst("office", kOffice);
  // Items with no date (a mail, the contact, the group, the task and the sticky note) pass every
  // date filter, as "--days 30" shows, so `with` adds them to each date case.
  const std::vector<std::string> undated = {"Undated note", "Archer", "Fair committee", "Order the marquee",
                                            "Gate code"};
  auto with = [&](std::vector<std::string> keys) {
    keys.insert(keys.end(), undated.begin(), undated.end());
    return keys;
  };
  struct Case {
    std::string options;
    std::vector<std::string> keys;  // the items that arrive
  };
  // Types filter undated items too: "calendar,tasks" gives only Committee and the task. Two
  // --range options form a union: Old news falls in January 2023 and the German mail on 2023-06-01
  // in the second range. Types and days combine, so "--types mail --days 7" leaves only the
  // undated mail.
  const Case cases[] = {
      {"--types calendar,tasks", {"Committee", "Order the marquee"}},
      {"--types contacts", {"Archer", "Fair committee"}},
      {"--types mail,notes,journal",
       {"Quarterly figures", "Grüße aus Köln", "Undated note", "Stall plan", "Gate code", "Call with the band",
        "Old news"}},
      {"--range 01/01/2024-12/31/2024", with({"Quarterly figures", "Stall plan", "Committee", "Call with the band"})},
      {"--range 01/01/2023-01/31/2023 --range 05/15/2023-06/30/2023", with({"Old news", "Grüße aus Köln"})},
      {"--days 30", with({})},  // every dated item is older
      {"--types mail --days 7", {"Undated note"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    // --name gives each run its own database and report, so runs never overwrite each other.
    const std::string name = "run" + std::to_string(++n);
    const fs::path report = machine_.scratch() / (name + ".json");
    const cli_test::Run run = Run("migrate --quiet --pst " + pst.string() + " --out " + out_.string() + " --name " +
                                  name + " --report " + report.string() + " " + c.options);
    ASSERT_EQ(run.status, 0) << c.options << "\n" << run.err;
    const Json dump = Dump(out_ / (name + ".nsf"));
    EXPECT_EQ(dump["documents"].size(), c.keys.size()) << c.options;
    for (const std::string& key : c.keys) {
      const auto& docs = dump["documents"];
      EXPECT_TRUE(std::any_of(docs.begin(), docs.end(), [&](const Json& d) { return Mentions(d, key); }))
          << c.options << ": " << key << " did not arrive";
    }
    const Json r = ReadJson(report);
    EXPECT_EQ(r["totals"]["inserted"], c.keys.size()) << c.options;
    // Every item the filters drop is counted as skipped, out of the 11.
    EXPECT_EQ(r["totals"]["skipped"], 11 - c.keys.size()) << c.options;
    // --quiet prints nothing but the database's path and a newline.
    EXPECT_EQ(run.out, (out_ / (name + ".nsf")).string() + "\n") << "--quiet prints only the database";
  }
  ExpectNothingLeft();
}

// Two files in one run: each arrives under a top folder named after its base name, in one database
// named by --name.
TEST_F(MigrateCommand, SeveralPstFilesGoUnderTheirOwnNames) {
  const fs::path a = Pst("alpha", R"({"folders": [{"name": "Inbox", "messages": [
      {"props": {"PR_SUBJECT_W": "From alpha"}}]}]})");
  const fs::path b = Pst("beta", R"({"folders": [{"name": "Inbox", "messages": [
      {"props": {"PR_SUBJECT_W": "From beta"}}, {"props": {"PR_SUBJECT_W": "Also beta"}}]}]})");
  const cli_test::Run run =
      Run("migrate --pst " + a.string() + " --pst " + b.string() + " --out " + out_.string() + " --name both");
  ASSERT_EQ(run.status, 0) << run.err;
  const Json dump = Dump(out_ / "both.nsf");
  ASSERT_EQ(Documents(dump, "alpha\\Inbox").size(), 1u);
  EXPECT_EQ(Item(Documents(dump, "alpha\\Inbox")[0], "Subject"), "From alpha");
  EXPECT_EQ(Documents(dump, "beta\\Inbox").size(), 2u);
  ExpectNothingLeft();
}

// The README's command as written: the report's folder is made as the
// database's is; a file given twice goes once, and the summary says so.
TEST_F(MigrateCommand, TheReportsFolderIsMadeAndTheSameFileGoesOnce) {
  const fs::path pst = Pst("office", kOffice);
  // The reports folder does not exist before the run, so the run must make it.
  const fs::path report = out_ / "reports" / "office.json";
  // The second --pst names the same file through "/./": a different string, the same file.
  const cli_test::Run run =
      Run("migrate --pst " + pst.string() + " --pst " + (pst.parent_path() / "." / pst.filename()).string() +
          " --out " + out_.string() + " --report " + report.string());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadJson(report)["exit_status"], 0);
  // The summary on standard output says it went once; a line starting "brackenford migrate: --pst
  // " goes to standard error, and the report lists one source file.
  const std::string same = "is the same file as " + pst.string() + ": migrated once";
  EXPECT_NE(run.out.find(same), std::string::npos) << "in the summary: " << run.out;
  EXPECT_NE(run.err.find("brackenford migrate: --pst "), std::string::npos) << run.err;
  EXPECT_EQ(ReadJson(report)["source"]["pst"].size(), 1u);
  ExpectArrived(Json::parse(kOffice)["folders"], Dump(out_ / "office.nsf"), "office");
}

// Two mailboxes on one server, both from the same PST, differing in alias and display name.
TEST_F(MigrateCommand, AnExchangeMailboxArrivesUnderItsName) {
  const fs::path pst = Pst("office", kOffice);
  ASSERT_EQ(
      Run("machine add-mailbox --server EXSRV --alias ann --display-name 'Ann Archer' --pst " + pst.string()).status,
      0);
  ASSERT_EQ(
      Run("machine add-mailbox --server EXSRV --alias bob --display-name 'Bob Brown' --pst " + pst.string()).status, 0);
  // Chosen by display name, the database and its top folder both take "Ann Archer".
  cli_test::Run run = Run("migrate --exchange EXSRV --mailbox 'Ann Archer' --out " + out_.string());
  ASSERT_EQ(run.status, 0) << run.err;
  ExpectArrived(Json::parse(kOffice)["folders"], Dump(out_ / "Ann Archer.nsf"), "Ann Archer");

  // Her own mailbox by its alias; then she opens Bob's, which the server
  // lists by its display name.
  run = Run("migrate --exchange EXSRV --mailbox ann --out " + out_.string());
  ASSERT_EQ(run.status, 0) << run.err;
  // Chosen by alias, the database takes "ann" while its top folder still takes the display name; 3
  // is Inbox's three messages.
  EXPECT_EQ(Documents(Dump(out_ / "ann.nsf"), "Ann Archer\\Inbox").size(), 3u);
  // --user ann opens Bob's mailbox as ann; --name gives the database its name.
  run = Run("migrate --exchange EXSRV --mailbox 'Bob Brown' --user ann --out " + out_.string() + " --name bob");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Documents(Dump(out_ / "bob.nsf"), "Bob Brown\\Inbox").size(), 3u);

  // A mailbox or server the machine does not have is named.
  const struct {
    // The arguments, and a fragment of standard error they must produce.
    std::string args, error;
  } unknown[] = {
      {"--exchange EXSRV --mailbox Zed --user ann",
       "brackenford migrate: EXSRV has no mailbox \"Zed\" (it has: Ann Archer, Bob Brown)\n"},
      {"--exchange EXSRV --mailbox Zed", "brackenford migrate: EXSRV has no mailbox \"Zed\" (it has: "},
      {"--exchange EXSRV --mailbox ann --user 'Nobody Here'",
       "brackenford migrate: EXSRV has no mailbox \"Nobody Here\" for --user"},
      {"--exchange NOSRV --mailbox 'Nobody Here'",
       "brackenford migrate: the machine has no Exchange server NOSRV ('brackenford machine add-mailbox --server "
       "NOSRV"},
  };
  // Each unknown mailbox, user or server is a usage error (status 2); the first case shows the
  // full line, the server's mailboxes listed by display name.
  for (const auto& u : unknown) {
    run = Run("migrate " + u.args + " --out " + out_.string());
    EXPECT_EQ(run.status, 2) << u.args;
    EXPECT_NE(run.err.find(u.error), std::string::npos) << u.args << "\n" << run.err;
  }
  ExpectNothingLeft();
}

TEST_F(MigrateCommand, TheBundledSampleArrivesWhole) {
  // SAMPLE_MAILBOX names the bundled description's file, parsed and written out again for Pst.
  std::ifstream in(SAMPLE_MAILBOX);
  const Json description = Json::parse(in);
  const fs::path pst = Pst("sample", description.dump());
  const cli_test::Run run = Run("migrate --pst " + pst.string() + " --out " + out_.string());
  ASSERT_EQ(run.status, 0) << run.err;
  ExpectArrived(description["folders"], Dump(out_ / "sample.nsf"), "sample");
  ExpectNothingLeft();
}

TEST_F(MigrateCommand, AnOutlookFileArrivesWhole) {
  // `pst` is bound by this macro to the shared fixture file.
  SKIP_WITHOUT_SHARED_FIXTURE(pst, "outlook-sample.pst");
  const fs::path report = machine_.scratch() / "report.json";
  const cli_test::Run run =
      Run("migrate --pst " + pst.string() + " --out " + out_.string() + " --report " + report.string());
  ASSERT_EQ(run.status, 0) << run.err;
  const Json dump = Dump(out_ / "outlook-sample.nsf");
  const Json r = ReadJson(report);
  EXPECT_GT(r["totals"]["inserted"].get<int>(), 0);
  EXPECT_EQ(r["totals"]["inserted"], dump["documents"].size());
  std::set<std::string> sources;
  for (const Json& folder : r["folders"]) {
    sources.insert(folder["source"].get<std::string>());
    // In the real file every listed item of each folder is inserted, and the database folder holds
    // that many documents.
    EXPECT_EQ(folder["inserted"], folder["listed"]) << folder;
    EXPECT_EQ(Documents(dump, folder["notes_folder"]).size(), folder["inserted"]) << folder;
  }
  // The usual folders must be among the report's sources, under the file's base name.
  for (const char* folder : {"Inbox", "Calendar", "Contacts", "Tasks", "Sent Items"})
    EXPECT_TRUE(sources.count(std::string("outlook-sample\\") + folder)) << folder;
  ExpectNothingLeft();
}

// The Japanese ANSI file: its contact declares its locale and arrives in
// Japanese on a Western machine; its folders declare nothing and arrive in
// Japanese when the run names the code page.
// An offline copy of an Exchange mailbox migrates like a PST file: the
// folders below its IPM subtree, every item.
TEST_F(MigrateCommand, AnOstArrivesWhole) {
  // A generated description with "format": "ost", renamed below so the run sees a file ending in
  // ".ost".
  const fs::path ours = Pst("offline", R"({"format": "ost", "folders": [
      {"name": "Inbox", "messages": [{"props": {"PR_SUBJECT_W": "one"}}, {"props": {"PR_SUBJECT_W": "two"}}]}]})");
  const fs::path made = ours.parent_path() / "offline.ost";
  fs::rename(ours, made);
  cli_test::Run run = Run("migrate --quiet --pst " + made.string() + " --out " + out_.string());
  ASSERT_EQ(run.status, 0) << run.err;
  // Both items arrive in offline\Inbox, under the base name of the ".ost" file.
  EXPECT_EQ(Documents(Dump(out_ / "offline.nsf"), "offline\\Inbox").size(), 2u);

  // The second half needs a shared fixture; the generated file above has already been checked.
  SKIP_WITHOUT_SHARED_FIXTURE(ost, "outlook-exchange-2010.ost");
  run = Run("migrate --quiet --pst " + ost.string() + " --out " + out_.string());
  ASSERT_EQ(run.status, 0) << run.err;
  const Json dump = Dump(out_ / "outlook-exchange-2010.nsf");
  // The per-folder counts below add up to the whole: 10 + 12 + 25 + 29 + 6 + 1 + 9 = 92, so no
  // document lies outside them.
  EXPECT_EQ(dump["documents"].size(), 92u);
  const std::pair<const char*, std::size_t> folders[] = {{"Deleted Items", 10}, {"Inbox", 12},     {"Inbox\\sub1", 25},
                                                         {"Inbox\\sub2", 29},   {"Sent Items", 6}, {"Calendar", 1},
                                                         {"Sync Issues", 9}};
  for (const auto& [folder, items] : folders)
    EXPECT_EQ(Documents(dump, std::string("outlook-exchange-2010\\") + folder).size(), items) << folder;
}

TEST_F(MigrateCommand, AnAnsiFileArrivesInItsCodePages) {
  SKIP_WITHOUT_SHARED_FIXTURE(pst, "outlook-ansi-japanese.pst");
  const std::string kContacts = "outlook-ansi-japanese\\\u9023\u7d61\u5148 (Contact dedicated)";
  // Two rounds over the same file: without a code page (database "western") and with --codepage
  // 932 (database "japanese").
  for (const char* codePage : {"", " --codepage 932"}) {
    SCOPED_TRACE(codePage);
    // *codePage is false for the empty string, so the first round is the western one.
    const std::string name = *codePage ? "japanese" : "western";
    const cli_test::Run run =
        Run("migrate --quiet --pst " + pst.string() + " --out " + out_.string() + " --name " + name + codePage);
    ASSERT_EQ(run.status, 0) << run.err;
    const Json dump = Dump(out_ / (name + ".nsf"));
    ASSERT_EQ(dump["documents"].size(), 1u);
    // The contact's names match in both rounds, since its text does not depend on the page the
    // folder names are read in.
    EXPECT_EQ(Item(dump["documents"][0], "LastName"), "\u30a4\u30b0\u30b6\u30f3\u30d7\u30eb");
    EXPECT_EQ(Item(dump["documents"][0], "FirstName"), "\u30b3\u30e0");
    const std::vector<std::string> folders = FolderNames(dump);
    // The contacts folder has this exact name only when folder names are read in 932.
    EXPECT_EQ(std::count(folders.begin(), folders.end(), kContacts), *codePage ? 1 : 0);
    if (*codePage) {
      EXPECT_EQ(Documents(dump, kContacts).size(), 1u);
    }
    // Read in another page than its items declare, the run says so.
    const std::string hint =
        "brackenford migrate: folder names of outlook-ansi-japanese.pst were read in code page 1252; its items "
        "declare 932: --codepage 932 reads them in that\n";
    // The hint shows only in the run without --codepage.
    EXPECT_EQ(run.err.find(hint) != std::string::npos, !*codePage) << run.err;
  }
  ExpectNothingLeft();
}

// The same for a file of our own: items declaring 932 (by code page or by
// locale) and 936, in a file whose folder names are read in 1252.
TEST_F(MigrateCommand, ItemsDeclaringAnotherCodePageAreSaid) {
  // "format": "ansi" gives folder names in a code page. Item a declares 932 by code page and b by
  // a locale value; c declares 936, d the folders' own 1252, and e nothing. So only 932 and 936
  // are named below.
  const fs::path pst = Pst("declared", R"({"format": "ansi", "folders": [{"name": "Inbox", "messages": [
      {"props": {"PR_SUBJECT_W": "a", "PR_MESSAGE_CODEPAGE": 932}},
      {"props": {"PR_SUBJECT_W": "b", "0x3FF10003": 1041}},
      {"props": {"PR_SUBJECT_W": "c", "PR_MESSAGE_CODEPAGE": 936}},
      {"props": {"PR_SUBJECT_W": "d", "PR_MESSAGE_CODEPAGE": 1252}},
      {"props": {"PR_SUBJECT_W": "e"}}]}]})");
  const fs::path report = machine_.scratch() / "declared.json";
  const cli_test::Run run =
      Run("migrate --quiet --pst " + pst.string() + " --out " + out_.string() + " --report " + report.string());
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string warning =
      "folder names of declared.pst were read in code page 1252; its items declare 932 and 936: --codepage 932 "
      "reads them in that";
  EXPECT_NE(run.err.find("brackenford migrate: " + warning), std::string::npos) << run.err;
  // The report's warnings carry the same text without the "brackenford migrate: " prefix.
  EXPECT_EQ(ReadJson(report)["warnings"], Json::array({warning}));
  // A file of wide text has no folder names in a code page.
  const fs::path wide = Pst("wide", R"({"folders": [{"name": "Inbox", "messages": [
      {"props": {"PR_SUBJECT_W": "a", "PR_MESSAGE_CODEPAGE": 932}}]}]})");
  // A file of wide text warns of nothing, even with an item declaring 932, so standard error stays
  // empty.
  EXPECT_EQ(Run("migrate --quiet --pst " + wide.string() + " --out " + out_.string()).err, "");
}

TEST_F(MigrateCommand, BadArgumentsAndFilesStopItWithStatusTwo) {
  const fs::path pst = Pst("office", kOffice);
  const fs::path damaged = machine_.scratch() / "damaged.pst";
  // A file of 4096 'x' bytes, which profile making refuses (the last case below).
  std::ofstream(damaged) << std::string(4096, 'x');
  const std::string p = "--pst " + pst.string(), o = " --out " + out_.string();
  struct Case {
    std::string args;
    std::string error;
  };
  const Case cases[] = {
      {"", "give --pst FILE, or --exchange SERVER with --mailbox NAME"},
      {p, "give --out DIR"},
      {p + o + " --types mail,letters", "--types: unknown kind 'letters'"},
      {p + o + " --days 10", "--days takes 7, 14, 21"},
      {p + o + " --range 02/30/2024-03/01/2024", "--range takes MM/DD/YYYY-MM/DD/YYYY"},
      {p + o + " --range 03/01/2024-02/01/2024", "ends before it begins"},
      {p + o + " --days 7 --range 03/01/2024-03/02/2024", "either --days or --range"},
      {p + o + " --exchange EXSRV --mailbox ann", "either --pst or --exchange"},
      {"--exchange EXSRV" + o, "--exchange and --mailbox go together"},
      {p + o + " --user ann", "--user goes with --exchange"},
      {p + o + " --name a/b", "--name is a file name"},
      {p + o + " --report /proc/no/such/r.json", "--report: cannot make /proc/no/such: "},
      {p + o + " --frobnicate", "unknown option '--frobnicate'"},
      {p + o + " --name", "--name needs a value"},
      {p + o + " --codepage 1234", "--codepage 1234: not a code page this machine converts (874, 932, "},
      {p + o + " --codepage ACP", "--codepage ACP: not a code page"},
      {"--pst " + (machine_.scratch() / "missing.pst").string() + o, "missing.pst: no such file"},
      {"--pst " + damaged.string() + o,
       "Tallowby could not make the profile: The file \"damaged.pst\" is not a personal folders file."},
  };
  // Each case must exit 2, print its fragment and leave no office.nsf, so none got as far as
  // writing the database.
  for (const Case& c : cases) {
    const cli_test::Run run = Run("migrate " + c.args);
    EXPECT_EQ(run.status, 2) << c.args << "\n" << run.err;
    EXPECT_NE(run.err.find(c.error), std::string::npos) << c.args << "\n" << run.err;
    EXPECT_FALSE(fs::exists(out_ / "office.nsf")) << c.args;
  }
  // --report as the last argument, with no value, is also a usage error.
  EXPECT_EQ(Run("migrate " + p + o + " --report").status, 2);
  // The report of a run that could not start holds the engine's message box.
  const fs::path report = machine_.scratch() / "damaged.json";
  // A run that fails at profile making still writes its report: status 2, started false, and the
  // engine's single message box naming the file.
  ASSERT_EQ(Run("migrate --pst " + damaged.string() + o + " --report " + report.string()).status, 2);
  const Json r = ReadJson(report);
  EXPECT_EQ(r["exit_status"], 2);
  EXPECT_FALSE(r["started"].get<bool>());
  ASSERT_EQ(r["messages"].size(), 1u) << r.dump(2);
  EXPECT_EQ(r["messages"][0]["engine"], "tallowby");
  EXPECT_EQ(r["messages"][0]["kind"], "message box");
  EXPECT_NE(r["messages"][0]["text"].get<std::string>().find("damaged.pst"), std::string::npos);
  // Help exits 0, starts with the usage line and documents --codepage.
  const cli_test::Run help = Run("migrate --help");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("usage: brackenford migrate", 0), 0u) << help.out;
  EXPECT_NE(help.out.find("--codepage N"), std::string::npos) << help.out;
  // The failed runs, too, must leave no temporary files and no profile.
  ExpectNothingLeft();
}

}  // namespace
}  // namespace migrate_test
