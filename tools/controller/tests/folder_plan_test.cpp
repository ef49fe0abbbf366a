// The folders a store's walk migrates: numbered as the store's rows (as
// the exporter numbers its entries) whatever their names hold, and each
// folder that cannot be migrated named with why.
#include <gtest/gtest.h>

#include "FolderPlan.h"

namespace {

using controller::FolderPlan;
using controller::ListedFolder;
using controller::PlanFolders;
using controller::StoreFolder;
using Levels = std::vector<std::u16string>;

// Items default to 1, so the folder reads as migratable; every other field keeps StoreFolder's
// defaults (it opens, its sub-folders read).
StoreFolder Folder(Levels levels, std::int32_t items = 1) {
  StoreFolder f;
  f.levels = std::move(levels);
  f.items = items;
  return f;
}

// A folder the plan keeps, with the entry index it must get.
struct Planned {
  Levels levels;
  std::int32_t entryIndex;
};
// A folder the plan names in leftOut, with how its reason begins.
struct Named {
  Levels levels;
  std::string why;  // how it begins
};

struct Case {
  const char* what;
  std::vector<StoreFolder> tree;
  std::vector<Planned> planned;
  std::vector<Named> leftOut;
};

TEST(PlanFolders, TheStoresTreeNumbersTheFoldersAndNamesWhatCannotGo) {
  // Items -1 as for a contents table that cannot be read, though opens being false is what makes
  // its reason.
  StoreFolder closed = Folder({u"Closed"}, -1);
  closed.opens = false;
  closed.why = "opening it failed (0x8004011B)";
  StoreFolder unread = Folder({u"Unread"}, -1);
  unread.why = "reading its items failed (0x8004011B)";
  StoreFolder leafless = Folder({u"Leafless"}, 4);
  leafless.subfoldersRead = false;
  leafless.why = "reading its sub-folders failed (0x8004011B)";
  // It reads, but two of its hierarchy rows name no folder.
  StoreFolder rows = Folder({u"Rows"}, 0);
  rows.rowsWithoutId = 2;
  // Numbering starts at the third argument, 3, and follows each folder's place in the tree, so
  // left-out folders still use up their numbers: In/d is 6 though 4 and 5 are left out, and
  // Unread/Readable is 7 after four folders left out.
  const Case cases[] = {
      {"names that break the exporter's list lines still go, numbered by place",
       {Folder({u"A<TagName>B"}), Folder({u"Two\r\nLines"}), Folder({u"Two\r\nLines", u"Below"}),
        Folder({u"Typed<//FolderType//> 7"})},
       {{{u"A<TagName>B"}, 3},
        {{u"Two\r\nLines"}, 4},
        {{u"Two\r\nLines", u"Below"}, 5},
        {{u"Typed<//FolderType//> 7"}, 6}},
       {}},
      {"a name Notes takes for two levels is left out with all below it",
       {Folder({u"In"}), Folder({u"In", u"a\\b"}), Folder({u"In", u"a\\b", u"c"}), Folder({u"In", u"d"})},
       {{{u"In"}, 3}, {{u"In", u"d"}, 6}},
       {{{u"In", u"a\\b"}, "not migrated: its name holds \"\\\""},
        {{u"In", u"a\\b", u"c"}, "not migrated: a folder above"}}},
      {"a folder without a name, one that does not open, one whose items do not read",
       {Folder({u""}), Folder({u"", u"Child"}), closed, unread, Folder({u"Unread", u"Readable"}), Folder({u"Fine"})},
       {{{u"Unread", u"Readable"}, 7}, {{u"Fine"}, 8}},
       {{{u""}, "not migrated: its name cannot be read"},
        {{u"", u"Child"}, "not migrated: a folder above"},
        {{u"Closed"}, "not migrated: it cannot be opened: opening it failed"},
        {{u"Unread"}, "not migrated: its items cannot be read"}}},
      {"a folder whose sub-folders do not read goes, and is named for them",
       {leafless, rows},
       {{{u"Leafless"}, 3}, {{u"Rows"}, 4}},
       {{{u"Leafless"}, "its sub-folders are not migrated: they cannot be read: reading its sub-folders failed"},
        {{u"Rows"}, "2 of its sub-folders are not migrated"}}},
  };
  for (const Case& c : cases) {
    // An empty listing: the tree alone decides.
    const FolderPlan plan = PlanFolders({}, c.tree, 3);
    ASSERT_EQ(plan.folders.size(), c.planned.size()) << c.what;
    for (std::size_t i = 0; i < c.planned.size(); ++i) {
      EXPECT_EQ(plan.folders[i].levels, c.planned[i].levels) << c.what;
      EXPECT_EQ(plan.folders[i].entryIndex, c.planned[i].entryIndex) << c.what;
    }
    ASSERT_EQ(plan.leftOut.size(), c.leftOut.size()) << c.what;
    for (std::size_t i = 0; i < c.leftOut.size(); ++i) {
      EXPECT_EQ(plan.leftOut[i].levels, c.leftOut[i].levels) << c.what;
      // Only the beginning is fixed, so the status text after it, such as the 0x8004011B, may
      // vary.
      EXPECT_TRUE(plan.leftOut[i].why.starts_with(c.leftOut[i].why)) << c.what << ": " << plan.leftOut[i].why;
    }
  }
}

TEST(PlanFolders, TheListingIsCheckedAgainstTheTreeAndStandsInWithoutOne) {
  // The listing says Inbox holds 2 items and Sub holds 1.
  const std::vector<ListedFolder> listed{{3, {u"Inbox"}, 2, 6, {}}, {4, {u"Inbox", u"Sub"}, 1, 6, {}}};
  // Counts come from the store's contents tables, not the listing.
  const FolderPlan agreed = PlanFolders(listed, std::vector{Folder({u"Inbox"}, 7), Folder({u"Inbox", u"Sub"}, 0)}, 3);
  EXPECT_EQ(agreed.disagreement, "");
  ASSERT_EQ(agreed.folders.size(), 2u);
  // 7, from the tree, not the listing's 2.
  EXPECT_EQ(agreed.folders[0].count, 7);

  // A different name is a disagreement, yet the plan still follows the store's tree.
  const FolderPlan differs = PlanFolders(listed, std::vector{Folder({u"Inbox"}), Folder({u"Other"})}, 3);
  EXPECT_NE(differs.disagreement, "");
  EXPECT_EQ(differs.folders[1].levels, Levels{u"Other"}) << "the store's tree holds";
  // A folder the tree lacks is a disagreement too.
  EXPECT_NE(PlanFolders(listed, std::vector{Folder({u"Inbox"})}, 3).disagreement, "");

  // With no tree at all, the listing stands in, and nothing is left out.
  const FolderPlan without = PlanFolders(listed, std::nullopt, 3);
  ASSERT_EQ(without.folders.size(), 2u);
  EXPECT_EQ(without.folders[1].levels, (Levels{u"Inbox", u"Sub"}));
  EXPECT_TRUE(without.leftOut.empty());
}

}  // namespace
