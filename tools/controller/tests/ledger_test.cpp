// The ledger ties each of the exporter's texts to what it concerns: an item
// the exporter could not open (counted, and named by its row where the
// store's rows are read), or a step of the item it announces next (which is
// then not whole), whatever the text's wording.
#include "Ledger.h"

#include <gtest/gtest.h>

#include "win32/text.h"

namespace {

using controller::ItemRow;
using controller::Ledger;

controller::FolderOutcome Folder(std::u16string source) {
  controller::FolderOutcome outcome;
  outcome.source = std::move(source);
  return outcome;
}

// One event of an export: a text, an announcement, or the export's end.
struct Event {
  enum Kind { kText, kItem, kDone } kind;
  std::u16string text = {};
};
Event Text(std::u16string t) { return {Event::kText, std::move(t)}; }
const Event kItem{Event::kItem}, kDone{Event::kDone};

constexpr char16_t kExplanation[] =
    u"There is an internal inconsistency in a database, or in a complex property value.";
constexpr char16_t kOpenFailed[] = u"Fail to get pMsg from OpenEntry in EnumLotusMessage.";

struct Case {
  const char* what;
  std::vector<Event> events;
  std::optional<std::vector<ItemRow>> rows;  // what the store says; nothing: not read
  std::vector<std::string> itemTexts;        // each announced item's texts
  int unreadable;
  std::vector<std::string> named;  // the subjects of the items named as unreadable
};

TEST(Ledger, TiesEachTextToTheItemItConcerns) {
  const std::vector<ItemRow> secondDamaged{{true, u"one"}, {false, u"two"}, {true, u"three"}};
  const Case cases[] = {
      {"the store's rows say which text is an item that did not open, whatever the wording",
       {kItem, Text(kExplanation), Text(kExplanation), kItem, kDone},
       secondDamaged,
       {"", "There is an internal inconsistency in a database, or in a complex property value."},
       1,
       {"two"}},
      {"a step's text before an announcement makes that item not whole",
       {Text(u"Fail to write the MIME file from SaveMessageToEml in EnumLotusMessage."), kItem, kItem, kDone},
       std::vector<ItemRow>{{true, u"a"}, {true, u"b"}},
       {"Fail to write the MIME file from SaveMessageToEml in EnumLotusMessage.", ""},
       0,
       {}},
      {"without the store's rows, the wording of a failed open tells it",
       {kItem, Text(kOpenFailed), Text(u"Fail to open the attachment data from OpenProperty in SaveAttachments."),
        kItem, kDone},
       std::nullopt,
       {"", "Fail to open the attachment data from OpenProperty in SaveAttachments."},
       1,
       {}},
      {"texts at the end, with no announcement after them, are items that did not open",
       {kItem, Text(kExplanation), kDone},
       std::nullopt,
       {""},
       1,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    controller::MigrationReport report;
    controller::MigrationObserver observer;
    Ledger ledger(report, observer);
    ledger.SetFolders({Folder(u"pst\\Inbox")});
    int reads = 0;
    ledger.BeginExport(0, true, [&] {
      ++reads;
      return c.rows;
    });
    std::vector<std::string> itemTexts;
    std::int32_t number = 0;
    for (const Event& e : c.events) {
      if (e.kind == Event::kText) ledger.ErrorText(e.text);
      if (e.kind == Event::kItem) itemTexts.push_back(ledger.Announced(0, ++number));
      if (e.kind == Event::kDone) ledger.ExportDone();
    }
    ledger.EndExport();
    EXPECT_EQ(itemTexts, c.itemTexts);
    EXPECT_LE(reads, 1) << "the rows are read once a folder";
    const controller::FolderOutcome outcome = ledger.Outcome(0);
    EXPECT_EQ(outcome.unreadable, c.unreadable);
    EXPECT_EQ(outcome.failed, c.unreadable);
    EXPECT_EQ(outcome.announced, number);
    std::vector<std::string> named;
    for (const auto& failure : report.failures) named.push_back(win32::Utf16ToUtf8(failure.subject));
    EXPECT_EQ(named, c.named);
  }
}

// The texts an engine sends are told with the folder and item they concern.
TEST(Ledger, AnEnginesTextNamesTheItemAtHand) {
  controller::MigrationReport report;
  controller::MigrationObserver observer;
  Ledger ledger(report, observer);
  ledger.SetFolders({Folder(u"pst\\Inbox"), Folder(u"pst\\Sent")});
  ledger.BeginExport(1, false, nullptr);
  ledger.Announced(1, 4);
  ledger.Message("cressing", "error text", u"about the fifth");
  ledger.Inserting(0, 2);
  ledger.Message("fennick", "notes error", u"about the second");
  ledger.DoneInserting();
  ledger.Message("fennick", "notes error", u"about none");
  ASSERT_EQ(report.messages.size(), 3u);
  EXPECT_EQ(report.messages[0].folder, u"pst\\Sent");
  EXPECT_EQ(report.messages[0].itemNumber, 5);
  EXPECT_EQ(report.messages[1].folder, u"pst\\Inbox");
  EXPECT_EQ(report.messages[1].itemNumber, 2);
  EXPECT_EQ(report.messages[2].folder, u"");
  const Ledger::Mark mark{0, 0};
  EXPECT_EQ(ledger.TextsSince(mark, "fennick"), ": about the second; about none");
}

}  // namespace
