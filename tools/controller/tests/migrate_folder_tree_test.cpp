// Each folder's items land in that folder, whatever its name holds, or the
// folder is named and left out: the road numbers the folders by the store's
// own tree, which a name cannot break the way it breaks the exporter's
// folder list (a line break, "<TagName>"), and leaves out a name that Notes
// would take for two levels, with the folders below it.
#include <gtest/gtest.h>

#include "migrate_support.h"

namespace migrate_test {
namespace {

class MigrateFolderTree : public MigrateTest {};

TEST_F(MigrateFolderTree, NamesHoldingSeparatorsFileNoItemElsewhere) {
  const fs::path pst = Pst("odd", R"({ "folders": [
      { "name": "Inbox", "messages": [ { "props": { "PR_SUBJECT_W": "in inbox" } } ] },
      { "name": "A<TagName>B", "messages": [ { "props": { "PR_SUBJECT_W": "tagged" } } ] },
      { "name": "Two\r\nLines", "messages": [ { "props": { "PR_SUBJECT_W": "two lines" } } ],
        "folders": [ { "name": "Below", "messages": [ { "props": { "PR_SUBJECT_W": "below" } } ] } ] },
      { "name": "a\\b", "messages": [ { "props": { "PR_SUBJECT_W": "slashed" } } ],
        "folders": [ { "name": "c", "messages": [ { "props": { "PR_SUBJECT_W": "under slashed" } } ] } ] },
      { "name": "Last", "messages": [ { "props": { "PR_SUBJECT_W": "last" } } ] } ] })");
  const fs::path report = machine_.scratch() / "report.json";
  const cli_test::Run run =
      Run("migrate --pst " + pst.string() + " --out " + out_.string() + " --report " + report.string());
  EXPECT_EQ(run.status, 1) << run.err;

  const Json dump = Dump(out_ / "odd.nsf");
  const struct {
    const char* folder;
    const char* subject;
  } arrived[] = {{"odd\\Inbox", "in inbox"},
                 {"odd\\A<TagName>B", "tagged"},
                 {"odd\\Two\r\nLines", "two lines"},
                 {"odd\\Two\r\nLines\\Below", "below"},
                 {"odd\\Last", "last"}};
  for (const auto& a : arrived) {
    const std::vector<Json> documents = Documents(dump, a.folder);
    ASSERT_EQ(documents.size(), 1u) << a.folder << " in " << Json(FolderNames(dump)).dump();
    EXPECT_EQ(Item(documents[0], "Subject"), a.subject) << a.folder;
  }
  const Json r = ReadJson(report);
  EXPECT_EQ(r["totals"]["inserted"], 5);
  ASSERT_EQ(r["folders_left_out"].size(), 2u) << r.dump(2);
  EXPECT_EQ(r["folders_left_out"][0]["folder"], "odd\\a\\b");
  EXPECT_EQ(r["folders_left_out"][0]["items"], 1);
  EXPECT_EQ(r["folders_left_out"][1]["folder"], "odd\\a\\b\\c");
  EXPECT_NE(run.err.find("brackenford migrate: odd\\a\\b (1 item): not migrated: its name holds \"\\\""),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.out.find("odd\\Two??Lines\\Below"), std::string::npos) << "a line break prints as ?: " << run.out;
}

}  // namespace
}  // namespace migrate_test
