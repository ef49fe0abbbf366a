// Every fixture description, written and read back through libpff, and
// through the Debian readers pffexport and readpst.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "compare.h"
#include "mapi/mapitags.h"
#include "pff_reader.h"
#include "pstgen/json_description.h"
#include "pstgen/values.h"
#include "pstgen/writer.h"
#include "testing/temp_machine.h"
#include "tool_run.h"
#include "win32/text.h"

namespace pstgen_test {
namespace {

namespace fs = std::filesystem;

// The fixtures every round-trip test walks. Each is written once as a PST and once as an OST, so
// adding a name here adds two cases to each loop.
const char* const kFixtures[] = {"mail.json", "classes.json", "folders.json", "attach_methods.json", "ansi.json"};

// Resolves a fixture name against PSTGEN_TEST_DATA, a directory given to the build as a macro. The
// name is appended unchanged.
fs::path Fixture(const std::string& name) { return fs::path(PSTGEN_TEST_DATA) / name; }

// A fixture written as a PST, or in its own form as an OST.
struct Written {
  // Declared before store and pst because members are built in declaration order, and the
  // constructor body needs machine.scratch() to build the output path.
  testing_support::TempMachine machine;
  // Kept after writing so tests can compare what was read back with what was described.
  pstgen::Store store;
  fs::path pst;
  explicit Written(const std::string& fixture, pstgen::FileKind kind = pstgen::FileKind::kPst)
      : store(pstgen::LoadDescription(Fixture(fixture))) {
    // Overrides whatever kind the description carried, and must come before WritePst reads it.
    store.kind = kind;
    // The extension is appended to the whole fixture name. For example, "mail.json" written as an
    // OST becomes "mail.json.ost" in the scratch directory.
    pst = machine.scratch() / (fixture + (kind == pstgen::FileKind::kOst ? ".ost" : ".pst"));
    pstgen::WritePst(store, pst);
  }
};

constexpr pstgen::FileKind kKinds[] = {pstgen::FileKind::kPst, pstgen::FileKind::kOst};

// Decodes little-endian UTF-16 bytes to UTF-8, low byte first, so {0x41, 0x00} gives "A". The i +
// 1 < size bound drops an odd trailing byte.
std::string Utf16Text(const Bytes& b) {
  std::u16string s;
  for (std::size_t i = 0; i + 1 < b.size(); i += 2) s.push_back(char16_t(b[i] | b[i + 1] << 8));
  return win32::Utf16ToUtf8(s);
}

// Reads a little-endian 32-bit value, so bytes 02 00 00 00 give 2. An absent tag or data under 4
// bytes yields -999, so the checks below fail instead of reading past the end.
std::int32_t Long(const Item& item, ULONG tag) {
  const Entry* e = item.Find(tag);
  if (!e || e->data.size() < 4) return -999;
  // The top byte is widened to uint32 before the 24-bit shift so it cannot shift into the sign bit
  // of an int.
  return std::int32_t(e->data[0] | e->data[1] << 8 | e->data[2] << 16 | std::uint32_t(e->data[3]) << 24);
}

// Covers ten combinations, five fixtures times two kinds. SCOPED_TRACE names the file, so a
// failure shows which combination broke.
TEST(PstReadBack, EveryFixtureMatchesItsDescription) {
  for (const char* name : kFixtures) {
    for (pstgen::FileKind kind : kKinds) {
      Written w(name, kind);
      SCOPED_TRACE(w.pst.filename().string());
      ReadFile got = ReadPst(w.pst);
      ExpectStoreMatches(w.store, got);
    }
  }
}

// readpst reads PST files only here: it takes an OST's store for none
// when it carries none of the entry ids a PST's store does.
TEST(PstReadBack, DebianReadersAcceptEveryFixture) {
  for (const char* name : kFixtures) {
    for (pstgen::FileKind kind : kKinds) {
      Written w(name, kind);
      SCOPED_TRACE(w.pst.filename().string());
      const bool ost = kind == pstgen::FileKind::kOst;
      fs::path out = w.machine.scratch() / "export";
      // pffinfo must exit 0, and its listing must contain the text expected for the kind: the OST
      // marker, or the PST's list of standard folder entries.
      ToolResult info = RunTool("pffinfo -a " + Quote(w.pst));
      EXPECT_EQ(0, info.status) << info.output;
      EXPECT_NE(std::string::npos, info.output.find(ost ? "Offline Storage Tables (OST)" : "Subtree, Wastbox, Finder"))
          << info.output;
      ToolResult exp = RunTool("pffexport -q -m all -f all -t " + Quote(out) + " " + Quote(w.pst));
      EXPECT_EQ(0, exp.status) << exp.output;
      // A second, non-quiet export goes to a separate directory so it cannot collide with the
      // first one. Its output must contain nothing that Complaints picks out.
      ToolResult verbose = RunTool("pffexport -m all -f all -t " + Quote(out.string() + "2") + " " + Quote(w.pst));
      EXPECT_EQ("", Complaints(verbose.output));
      // Fails only if a ".recovered" directory exists and holds something. An absent or empty one
      // passes.
      EXPECT_FALSE(fs::exists(out.string() + ".recovered") && !fs::is_empty(out.string() + ".recovered"));
      if (ost) continue;
      // readpst is given an output directory that is created beforehand.
      fs::create_directories(w.machine.scratch() / "readpst");
      ToolResult rp = RunTool("readpst -o " + Quote(w.machine.scratch() / "readpst") + " " + Quote(w.pst));
      EXPECT_EQ(0, rp.status) << rp.output;
      // readpst must report its item summary, and ReadpstSkips must find no skipped items in the
      // output.
      EXPECT_NE(std::string::npos, rp.output.find("items done")) << rp.output;
      EXPECT_EQ("", ReadpstSkips(rp.output));
    }
  }
}

TEST(PstReadBack, StoreNamesItsStandardFolders) {
  Written w("folders.json");
  ReadFile got = ReadPst(w.pst);
  const ReadFolder* ipm = got.root.Child("Top of Personal Folders");
  ASSERT_TRUE(ipm);
  const Entry* subtree = got.store.Find(PR_IPM_SUBTREE_ENTRYID);
  const Entry* waste = got.store.Find(PR_IPM_WASTEBASKET_ENTRYID);
  const Entry* finder = got.store.Find(PR_FINDER_ENTRYID);
  ASSERT_TRUE(subtree && waste && finder);
  // An entry ID here is laid out as 4 flag bytes, then a 16-byte record key in bytes 4..19, then
  // the NID little-endian in bytes 20..23. The lambda returns that NID.
  auto nidOf = [](const Entry* e) {
    const Bytes& d = e->data;
    return std::uint32_t(d[20] | d[21] << 8 | d[22] << 16 | std::uint32_t(d[23]) << 24);
  };
  // Each standard folder's entry ID must point at the node the reader found under that name: the
  // subtree at the top folder, the wastebasket at its "Deleted Items", and the finder at the
  // root's "Search Root".
  EXPECT_EQ(ipm->id, nidOf(subtree));
  EXPECT_EQ(ipm->Child("Deleted Items")->id, nidOf(waste));
  EXPECT_EQ(got.root.Child("Search Root")->id, nidOf(finder));
  EXPECT_EQ(Utf16Text(got.store.Find(PR_DISPLAY_NAME_W)->data), "Folder Tree");
  // The entry IDs carry the store's record key.
  Bytes key = got.store.Find(PR_RECORD_KEY)->data;
  // Bytes 4..19 of the subtree entry ID must equal the store's record key.
  EXPECT_EQ(key, Bytes(subtree->data.begin() + 4, subtree->data.begin() + 20));
}

// What makes an OST as Outlook writes one: the "SO" client signature, a
// store that names no folder, and the mailbox's folders below the mailbox
// root, beside the public folders' root, at the nodes Outlook's offline
// store gives them.
TEST(PstReadBack, AnOstKeepsItsSpecialFoldersAtFixedNodes) {
  // Uses an otherwise empty Store with only format and kind set, so only what the writer adds by
  // itself is checked, once per format.
  for (const pstgen::FileFormat form : {pstgen::FileFormat::kUnicode, pstgen::FileFormat::kAnsi}) {
    testing_support::TempMachine machine;
    pstgen::Store store;
    store.format = form;
    store.kind = pstgen::FileKind::kOst;
    const fs::path ost = machine.scratch() / "mailbox.ost";
    pstgen::WritePst(store, ost);
    ReadFile got = ReadPst(ost);
    EXPECT_TRUE(got.ost);
    EXPECT_EQ(form == pstgen::FileFormat::kAnsi, got.ansi);
    // None of these four store properties may be present in an OST.
    for (ULONG tag : {PR_IPM_SUBTREE_ENTRYID, PR_IPM_WASTEBASKET_ENTRYID, PR_FINDER_ENTRYID, PR_VALID_FOLDER_MASK})
      EXPECT_FALSE(got.store.Find(tag)) << std::hex << tag;
    // Each case is a folder path from the root together with the node ID the folder must have.
    const struct {
      std::vector<const char*> path;
      std::uint32_t nid;
    } cases[] = {{{"Root - Public"}, 0x2002},
                 {{"Root - Public", "IPM_SUBTREE"}, 0x2022},
                 {{"Root - Mailbox"}, 0x20A2},
                 {{"Root - Mailbox", "Finder"}, 0x20E2},
                 {{"Root - Mailbox", "IPM_SUBTREE"}, 0x2142},
                 {{"Root - Mailbox", "IPM_SUBTREE", "Deleted Items"}, 0x2162}};
    for (const auto& c : cases) {
      const ReadFolder* f = &got.root;
      // Once a name is missing, f becomes null and stays null for the rest of the path. The
      // assertion then reports the path's last name.
      for (const char* name : c.path) f = f ? f->Child(name) : nullptr;
      ASSERT_TRUE(f) << c.path.back();
      EXPECT_EQ(c.nid, f->id) << c.path.back();
    }
    // Reads the first 14 header bytes raw, independently of the reader library.
    std::ifstream in(ost, std::ios::binary);
    char head[14] = {};
    in.read(head, sizeof head);
    EXPECT_EQ(std::string(head + 8, 2), "SO");
    EXPECT_EQ(head[12], 12) << "wVerClient, as Outlook 2010 writes it";
  }
}

// Messages at the description's top level land in the IPM subtree folder itself, in the order
// listed, so index 1 is the second one. The Inbox message is counted only in the Inbox.
TEST(PstReadBack, TopLevelMessagesAreInTheIpmSubtreeItself) {
  testing_support::TempMachine machine;
  const fs::path pst = machine.scratch() / "top.pst";
  pstgen::WritePst(pstgen::ParseDescription(nlohmann::json::parse(R"({
      "messages": [ { "props": { "PR_SUBJECT_W": "On top" } }, { "props": { "PR_SUBJECT_W": "Also on top" } } ],
      "folders": [ { "name": "Inbox", "messages": [ { "props": { "PR_SUBJECT_W": "Below" } } ] } ] })")),
                   pst);
  ReadFile got = ReadPst(pst);
  const ReadFolder* ipm = got.root.Child("Top of Personal Folders");
  ASSERT_TRUE(ipm);
  EXPECT_EQ(2, Long(ipm->props, PR_CONTENT_COUNT));
  ASSERT_EQ(ipm->messages.size(), 2u);
  EXPECT_EQ(Utf16Text(ipm->messages[1].props.Find(PR_SUBJECT_W)->data), "Also on top");
  EXPECT_EQ(ipm->Child("Inbox")->messages.size(), 1u);
}

// The counts, the display lists and the flags checked here are not in the description; the writer
// derives them from the messages and recipients.
TEST(PstReadBack, FolderCountsAndFlagsAreDerived) {
  Written w("mail.json");
  ReadFile got = ReadPst(w.pst);
  const ReadFolder* inbox = got.root.Child("Top of Personal Folders")->Child("Inbox");
  ASSERT_TRUE(inbox);
  EXPECT_EQ(2, Long(inbox->props, PR_CONTENT_COUNT));
  EXPECT_EQ(1, Long(inbox->props, PR_CONTENT_UNREAD));
  EXPECT_EQ(Utf16Text(inbox->props.Find(PR_CONTAINER_CLASS_W)->data), "IPF.Note");
  const ReadMessage& m = inbox->messages.at(0);
  EXPECT_EQ(Utf16Text(m.props.Find(PR_DISPLAY_TO_W)->data), "Ann");
  EXPECT_EQ(Utf16Text(m.props.Find(PR_DISPLAY_CC_W)->data), "Bob");
  EXPECT_EQ(Utf16Text(m.props.Find(PR_DISPLAY_BCC_W)->data), "Cy");
  EXPECT_EQ(1, Long(m.props, PR_MESSAGE_FLAGS));  // as described
  // The recipient types must come back as 1, 2 and 3, in the order the recipients were listed.
  EXPECT_EQ(std::vector<int>({1, 2, 3}),
            (std::vector<int>{Long(m.recipients[0], PR_RECIPIENT_TYPE), Long(m.recipients[1], PR_RECIPIENT_TYPE),
                              Long(m.recipients[2], PR_RECIPIENT_TYPE)}));
  // The recipient's entry ID is the one-off encoding BinaryFromText builds from the text form, and
  // the record key repeats it.
  EXPECT_EQ(pstgen::BinaryFromText("oneoff:Ann|SMTP|ann@example.com"), m.recipients[0].Find(PR_ENTRYID)->data);
  EXPECT_EQ(m.recipients[0].Find(PR_ENTRYID)->data, m.recipients[0].Find(PR_RECORD_KEY)->data);
  std::string key = "SMTP:ANN@EXAMPLE.COM";
  // The search key is "SMTP:" plus the upper-cased address. Using c_str() + size() + 1 includes
  // the terminating NUL, so the key is 21 bytes.
  EXPECT_EQ(Bytes(key.c_str(), key.c_str() + key.size() + 1), m.recipients[0].Find(PR_SEARCH_KEY)->data);
  // Values as readers see them, independent of the encoder.
  EXPECT_EQ(Utf16Text(m.props.Find(PR_SUBJECT_W)->data), "Every type");
  // The ANSI property is compared byte for byte, with no text conversion applied.
  EXPECT_EQ(Bytes({'B', 'j', 0xF8, 'r', 'n', ' ', 'C', 'a', 'f', 0xE9}), m.props.Find(PR_SENDER_NAME_A)->data);
  // The property must be present even though its value is zero bytes long; Find returning null
  // would fail this check.
  EXPECT_EQ(Bytes(), m.props.Find(PR_SUBJECT_PREFIX_W)->data);
  EXPECT_EQ("{\\rtf1\\ansi Plain body\\par second line}", m.rtf);
  // The first attachment is compared by SHA-256 digest with the 12 expected bytes.
  EXPECT_EQ(Sha256(Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '\n'}), Sha256(m.attachments[0].data));
  // Attachment 2 is an embedded message. at() throws if the message has fewer attachments, and the
  // message nests one level deeper still.
  const ReadMessage& inner = *m.attachments.at(2).message;
  EXPECT_EQ(Utf16Text(inner.props.Find(PR_SUBJECT_W)->data), "Inner");
  EXPECT_EQ(0x11, Long(inner.props, PR_MESSAGE_FLAGS));  // derived: read, has attachments
  EXPECT_EQ(Bytes{1}, inner.props.Find(PR_HASATTACH)->data);
  const ReadMessage& innermost = *inner.attachments.at(0).message;
  EXPECT_EQ(Utf16Text(innermost.props.Find(PR_SUBJECT_W)->data), "Innermost");
  EXPECT_EQ(Bytes({'d', 'e', 'e', 'p'}), innermost.attachments.at(0).data);
}

TEST(PstReadBack, ContactEntryIdsNameEarlierMessagesAndClassesCanBeLeftOut) {
  testing_support::TempMachine machine;
  const fs::path pst = machine.scratch() / "people.pst";
  // A null class leaves the class property out entirely. The "id" lets later "contact:cat" values
  // refer to this message.
  pstgen::WritePst(pstgen::ParseDescription(nlohmann::json::parse(R"({ "folders": [
    { "name": "People", "class": null, "messages": [
      { "id": "cat", "class": "IPM.Contact", "props": { "PR_DISPLAY_NAME_W": "Cat" } },
      { "class": "IPM.DistList",
        "props": { "0x6001": { "type": "PT_BINARY", "value": "contact:cat" } },
        "named": [ { "set": "PSETID_Address", "lid": 32852, "type": "PT_MV_BINARY",
                     "value": ["oneoff:Al|SMTP|al@example.com", "contact:cat"] } ] },
      { "class": null, "props": { "PR_SUBJECT_W": "No class" } } ] } ] })")),
                   pst);
  ReadFile got = ReadPst(pst);
  const ReadFolder* people = got.root.Child("Top of Personal Folders")->Child("People");
  ASSERT_TRUE(people);
  EXPECT_FALSE(people->props.Find(PR_CONTAINER_CLASS_W));
  ASSERT_EQ(people->messages.size(), 3u);
  EXPECT_FALSE(people->messages[2].props.Find(PR_MESSAGE_CLASS_W));
  // The contact's entry ID: flags, record key, NID; wrapped as a contact.
  Bytes contactId(4, 0);
  const Bytes key = got.store.Find(PR_RECORD_KEY)->data;
  contactId.insert(contactId.end(), key.begin(), key.end());
  for (int i = 0; i < 4; ++i) contactId.push_back(std::uint8_t(people->messages[0].id >> (8 * i)));
  const Bytes wrapped = pstgen::ContactEntryId(contactId);
  const ReadMessage& list = people->messages[1];
  // 0x60010102 is property ID 0x6001 with the PT_BINARY type 0x0102, as the description declared.
  EXPECT_EQ(wrapped, list.props.Find(0x60010102)->data);
  const Bytes addressSet = {0x04, 0x20, 0x06, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
  // The named property is found by the set's bytes and lid 0x8054, which is the 32852 given in the
  // description.
  const Entry* members = list.props.FindNamed(addressSet, 0x8054);
  ASSERT_TRUE(members);
  // The multi-valued binary is split into its elements, in the order the description listed them.
  EXPECT_EQ(pstgen::SplitMultiValued(members->data),
            (std::vector<Bytes>{pstgen::BinaryFromText("oneoff:Al|SMTP|al@example.com"), wrapped}));

  // Only a message written before can be named.
  for (const char* description : {
           R"({"folders": [{"messages": [{"named": [{"set": "PSETID_Address", "lid": 32852, "type": "PT_MV_BINARY",
               "value": ["contact:later"]}]}, {"id": "later"}]}]})",
           R"({"folders": [{"messages": [{"props": {"0x6001": {"type": "PT_BINARY", "value": "contact:none"}}}]}]})"}) {
    // Parsing must succeed; only WritePst must throw. It throws both for a reference to a message
    // that comes later and for an id that never appears.
    const pstgen::Store store = pstgen::ParseDescription(nlohmann::json::parse(description));
    EXPECT_THROW(pstgen::WritePst(store, machine.scratch() / "bad.pst"), std::invalid_argument) << description;
  }
}

}  // namespace
}  // namespace pstgen_test
