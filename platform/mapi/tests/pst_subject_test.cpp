// Subjects as a PST file stores them: a subject with a prefix begins with
// 0x01 and the prefix's length, which the store never answers.
#include "pst_test_support.h"

namespace {

using namespace pst_test;

struct SubjectCase {
  const char* stored;  // JSON text
  std::u16string read;
};

// The order here is the order both reads are expected to return. A marker followed by a length
// drops only those two characters: "RE: Lunch" keeps its prefix, and a lone marker with no length
// stays as stored.
const SubjectCase kCases[] = {
    {R"(\u0001\u0004RE: Lunch)", u"RE: Lunch"},
    {R"(\u0001\u0001Plan)", u"Plan"},
    {"Plain", u"Plain"},
    {R"(\u0001)", u"\u0001"},  // no length after the marker: kept as stored
    {"", u""},
};

// The parameter is the pstgen "format" value, so one test body runs against each file form listed
// at the instantiation.
class PstSubject : public ::testing::TestWithParam<const char*> {};

TEST_P(PstSubject, MarkerIsDroppedInPropertiesAndTableColumns) {
  testing_support::TempMachine machine;
  std::string messages;
  // Joins one message object per case with commas, building the JSON array body.
  for (const auto& c : kCases)
    messages += std::string(messages.empty() ? "" : ",") + R"({"props": {"PR_SUBJECT_W": ")" + c.stored + "\"}}";
  // The description has a single Inbox folder holding every case, so the contents table below sees
  // all subjects in one table.
  const std::string json = std::string(R"({"format": ")") + GetParam() +
                           R"(", "folders": [{"name": "Inbox", "class": "IPF.Note", "messages": [)" + messages + "]}]}";
  ComPtr<IMsgStore> store = OpenStore(MakePst(machine.scratch(), json));
  ASSERT_TRUE(store);
  std::vector<std::u16string> fromProps, fromRows;
  // Reads each subject as a property of the opened message, in the order ForEachMessage visits the
  // messages.
  ForEachMessage(store.Get(), [&](IMessage* m) {
    fromProps.push_back(Text(GetProps(m, {PR_SUBJECT_W})[0]));
    // The 8-bit subject passes through Text's UTF-8 conversion, so it must match the wide reading
    // exactly.
    Values narrow = GetProps(m, {PR_SUBJECT_A});
    EXPECT_EQ(Text(narrow[0]), fromProps.back()) << "8-bit subject";
  });
  // Opens the top of the message tree through the entry ID the store itself reports.
  ComPtr<IMAPIFolder> subtree = Open<IMAPIFolder>(store.Get(), GetProps(store.Get(), {PR_IPM_SUBTREE_ENTRYID})[0]);
  ASSERT_TRUE(subtree);
  ComPtr<IMAPITable> level;
  ASSERT_EQ(subtree->GetHierarchyTable(0, level.ReleaseAndGetAddressOf()), S_OK);
  mapi::RowSet folders = AllRows(level.Get(), {PR_ENTRYID, PR_DISPLAY_NAME_W});
  for (ULONG f = 0; f < folders->cRows; ++f) {
    // Only the Inbox contributes rows; any other folder in the hierarchy is skipped.
    if (Text(folders->aRow[f].lpProps[1]) != u"Inbox") continue;
    ComPtr<IMAPIFolder> inbox = Open<IMAPIFolder>(store.Get(), folders->aRow[f].lpProps[0]);
    ComPtr<IMAPITable> contents;
    ASSERT_EQ(inbox->GetContentsTable(0, contents.ReleaseAndGetAddressOf()), S_OK);
    mapi::RowSet rows = AllRows(contents.Get(), {PR_SUBJECT_W});
    for (ULONG r = 0; r < rows->cRows; ++r) fromRows.push_back(Text(rows->aRow[r].lpProps[0]));
  }
  std::vector<std::u16string> expected;
  for (const auto& c : kCases) expected.push_back(c.read);
  EXPECT_EQ(fromProps, expected);
  EXPECT_EQ(fromRows, expected);
}

// Runs the test once per file form pstgen can write.
INSTANTIATE_TEST_SUITE_P(EveryForm, PstSubject, ::testing::Values("unicode", "ansi", "ost", "ansi-ost"));

}  // namespace
