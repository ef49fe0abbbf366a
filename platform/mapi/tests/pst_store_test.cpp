// The PST store through MAPI, over the PST that Outlook wrote: store
// properties, the folder tree as the engine lists it, every message read
// whole, named properties and stable entry ids; and OSTs, pstgen's and
// Outlook's, whose special folders the store finds.
#include <functional>
#include <map>
#include <set>

#include "pst_rewrite.h"
#include "pst_test_support.h"

namespace {

using namespace pst_test;

// The property set that the sample contact's e-mail display name is named in; the named-property
// test asks for it by numeric id 0x8084 within this set.
constexpr GUID kPsetidAddress = {0x00062004, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// Each test opens the shared sample file as a MAPI store in SetUp, and the tests read it through
// store_; when the shared file is absent the test is skipped before any of them touches the store.
class PstStoreSample : public ::testing::Test {
 protected:
  void SetUp() override {
    // Binds `sample` to the shared file's path, or ends SetUp with a skip when the file is not
    // there.
    SKIP_WITHOUT_SHARED_FIXTURE(sample, "outlook-sample.pst");
    HRESULT hr = E_FAIL;
    // OpenStore reports its HRESULT through `hr`, so a refused open is told apart from a null
    // store.
    store_ = OpenStore(sample, &hr);
    ASSERT_EQ(hr, S_OK);
    ASSERT_TRUE(store_);
  }
  // Reads the store's PR_IPM_SUBTREE_ENTRYID and opens that folder; a failed read is only
  // recorded, so the caller must still check the returned pointer.
  ComPtr<IMAPIFolder> Subtree() {
    Values v = GetProps(store_.Get(), {PR_IPM_SUBTREE_ENTRYID});
    EXPECT_EQ(v.hr, S_OK);
    return Open<IMAPIFolder>(store_.Get(), v[0]);
  }
  // Sub-folders of a folder by display name, with their hierarchy rows.
  std::map<std::string, mapi::RowSet> Level(IMAPIFolder* folder, const std::vector<ULONG>& columns) {
    ComPtr<IMAPITable> table;
    EXPECT_EQ(folder->GetHierarchyTable(MAPI_UNICODE, table.ReleaseAndGetAddressOf()), S_OK);
    mapi::RowSet rows = AllRows(table.Get(), columns);
    std::map<std::string, mapi::RowSet> byName;
    for (ULONG i = 0; rows && i < rows->cRows; ++i) {
      LPSRowSet one = nullptr;
      // Room for exactly one SRow; only the row header is copied, and its property array still
      // belongs to `rows` until the next lines.
      MAPIAllocateBuffer(static_cast<ULONG>(CbNewSRowSet(1)), reinterpret_cast<void**>(&one));
      one->cRows = 1;
      one->aRow[0] = rows->aRow[i];
      // Emptying the source row leaves `one` the only owner of the property array, so the array is
      // not freed twice when both sets go.
      rows->aRow[i] = SRow{};  // moved into `one`
      std::string name;
      // Columns are searched by tag rather than by position, so the caller may ask for
      // PR_DISPLAY_NAME_W in any column.
      for (ULONG c = 0; c < one->aRow[0].cValues; ++c)
        if (one->aRow[0].lpProps[c].ulPropTag == PR_DISPLAY_NAME_W) name = Utf8(one->aRow[0].lpProps[c]);
      // A later folder with the same display name replaces an earlier one, and a row without a
      // Unicode name lands under the empty string.
      byName[name] = mapi::RowSet(one);
    }
    return byName;
  }
  ComPtr<IMsgStore> store_;
};

// A path that does not exist gives MAPI_E_NOT_FOUND, while a file that exists but is not a
// personal folders file gives MAPI_E_CORRUPT_STORE.
TEST(PstStoreOpen, MissingFilesAndOtherFilesAreRefused) {
  testing_support::TempMachine machine;
  auto other = machine.scratch() / "other.pst";
  // Writes plain text, so the file exists but its header cannot be read.
  std::ofstream(other) << "this is not a personal folders file";
  struct Case {
    std::filesystem::path path;
    HRESULT hr;
  } cases[] = {{machine.scratch() / "missing.pst", MAPI_E_NOT_FOUND}, {other, MAPI_E_CORRUPT_STORE}};
  for (const Case& c : cases) {
    HRESULT hr = S_OK;
    EXPECT_FALSE(OpenStore(c.path, &hr)) << c.path;
    EXPECT_EQ(hr, c.hr) << c.path;
  }
}

TEST_F(PstStoreSample, StorePropertiesNameTheStoreAndItsSubtree) {
  Values v = GetProps(store_.Get(), {PR_DISPLAY_NAME_W, PR_DISPLAY_NAME_A, PR_ENTRYID, PR_RECORD_KEY,
                                     PR_IPM_SUBTREE_ENTRYID, PR_OBJECT_TYPE, PR_MDB_PROVIDER});
  ASSERT_EQ(v.hr, S_OK);
  // The expected identity: v[2] must equal its store entry id and v[3] its 16-byte uid.
  mapi::StoreIdentity id = Identity();
  EXPECT_EQ(Text(v[0]), u"Personal Folders");
  EXPECT_EQ(Utf8(v[1]), "Personal Folders");
  EXPECT_EQ(Bytes(v[2]), id.storeEntryId);
  EXPECT_EQ(Bytes(v[3]), std::string(reinterpret_cast<const char*>(id.uid.ab), 16));
  // Object entry ids carry the store's uid after four flag bytes.
  ASSERT_EQ(v[4].Value.bin.cb, 24u);
  EXPECT_EQ(Bytes(v[4]).substr(4, 16), Bytes(v[3]));
  EXPECT_EQ(v[5].Value.l, static_cast<LONG>(MAPI_STORE));
  // PR_MDB_PROVIDER holds the PST provider's 16-byte uid.
  EXPECT_EQ(Bytes(v[6]), std::string(reinterpret_cast<const char*>(mapi::kPstProviderUid.ab), 16));

  ComPtr<IMAPIFolder> top = Subtree();
  ASSERT_TRUE(top);
  Values name = GetProps(top.Get(), {PR_DISPLAY_NAME_W});
  EXPECT_EQ(Text(name[0]), u"Top of Personal Folders");
}

TEST_F(PstStoreSample, MissingPropertiesComeBackAsErrorValues) {
  ComPtr<IMAPIFolder> top = Subtree();
  ASSERT_TRUE(top);
  // 0x6789 is a property id the folder does not have, set between two tags it does have.
  Values v = GetProps(top.Get(), {PR_DISPLAY_NAME_W, PROP_TAG(PT_LONG, 0x6789), PR_CONTENT_COUNT});
  // One missing property turns the call into a warning, not a failure, and the other values still
  // come back.
  EXPECT_EQ(v.hr, MAPI_W_ERRORS_RETURNED);
  ASSERT_EQ(v.count, 3u);
  // The missing value comes back as a PT_ERROR cell that keeps its property id, so callers can
  // still match cells to the tags they asked for.
  EXPECT_TRUE(IsNotFound(v[1]));
  EXPECT_EQ(PROP_ID(v[1].ulPropTag), 0x6789u);
  EXPECT_EQ(v[2].ulPropTag, PR_CONTENT_COUNT);
}

// The engine's hierarchy columns: the four mail folders have no class and
// their cells say so, in both widths.
TEST_F(PstStoreSample, HierarchyRowsShowWhatEachFolderHas) {
  // Columns land at fixed indexes: 0 the count, 1 and 2 the two name widths, 3 and 4 the two class
  // widths, 5 the entry id.
  ComPtr<IMAPIFolder> top = Subtree();
  ASSERT_TRUE(top);
  auto level = Level(top.Get(), {PR_CONTENT_COUNT, PR_DISPLAY_NAME_W, PR_DISPLAY_NAME_A, PR_CONTAINER_CLASS_W,
                                 PR_CONTAINER_CLASS_A, PR_ENTRYID});
  struct Case {
    const char* name;
    const char* cls;  // null: none
    LONG count;
  } cases[] = {{"Inbox", nullptr, 0},           {"Outbox", nullptr, 0},        {"Sent Items", nullptr, 0},
               {"Deleted Items", nullptr, 0},   {"Calendar", "IPF.Appointment", 1},
               {"Contacts", "IPF.Contact", 2},  {"Tasks", "IPF.Task", 0},      {"Notes", "IPF.StickyNote", 0}};
  for (const Case& c : cases) {
    ASSERT_TRUE(level.count(c.name)) << c.name;
    const SRow& row = level[c.name]->aRow[0];
    ASSERT_EQ(row.cValues, 6u) << c.name;
    EXPECT_EQ(row.lpProps[0].Value.l, c.count) << c.name;
    // The ANSI name column must match the Unicode name the row was looked up by.
    EXPECT_EQ(Utf8(row.lpProps[2]), c.name);
    // Both class columns, Unicode and ANSI, must agree: the class when the folder has one, a
    // not-found cell when it has none.
    for (int col : {3, 4}) {
      if (c.cls) {
        EXPECT_EQ(Utf8(row.lpProps[col]), c.cls) << c.name;
      } else {
        EXPECT_TRUE(IsNotFound(row.lpProps[col])) << c.name << " column " << col;
      }
    }
    // Folder entry ids in the rows have the same 24-byte shape as the store's subtree id.
    EXPECT_EQ(row.lpProps[5].Value.bin.cb, 24u) << c.name;
  }
}

// Running totals across the whole walk; `messages` counts only top-level messages, and `named`
// counts named-property ids that came back with a name.
struct Tally {
  int folders = 0, messages = 0, embedded = 0, attachments = 0, recipients = 0, named = 0;
};

// Declared ahead because ReadAttachments and ReadMessage call each other when an attachment holds
// an embedded message.
void ReadMessage(IMessage* msg, Tally& t, int depth);

// Opens every attachment listed in the table, reads all its properties, and descends into those
// whose attach method is 5 (MAPI's embedded message).
void ReadAttachments(IMessage* msg, Tally& t, int depth) {
  ComPtr<IMAPITable> table;
  ASSERT_EQ(msg->GetAttachmentTable(0, table.ReleaseAndGetAddressOf()), S_OK);
  mapi::RowSet rows = AllRows(table.Get(), {PR_ATTACH_NUM, PR_ATTACH_METHOD});
  for (ULONG i = 0; i < rows->cRows; ++i) {
    ++t.attachments;
    ComPtr<IAttach> attach;
    ASSERT_EQ(msg->OpenAttach(rows->aRow[i].lpProps[0].Value.l, nullptr, MAPI_BEST_ACCESS,
                              attach.ReleaseAndGetAddressOf()),
              S_OK);
    // An empty tag list asks for every property the attachment has.
    Values all = GetProps(attach.Get(), {}, MAPI_UNICODE);
    EXPECT_EQ(all.hr, S_OK);
    if (rows->aRow[i].lpProps[1].Value.l != 5) continue;
    ComPtr<IMessage> inner;
    // The embedded message is opened through PR_ATTACH_DATA_OBJ as an IMessage.
    ASSERT_EQ(attach->OpenProperty(PR_ATTACH_DATA_OBJ, &IID_IMessage, 0, 0,
                                   reinterpret_cast<LPUNKNOWN*>(inner.ReleaseAndGetAddressOf())),
              S_OK);
    ++t.embedded;
    // One level deeper, so the embedded message adds to the other totals but not to `messages`.
    ReadMessage(inner.Get(), t, depth + 1);
  }
}

// Reads a message whole: every property, names for all its named ids, its recipients and its
// attachments; any error cell fails the test.
void ReadMessage(IMessage* msg, Tally& t, int depth) {
  Values all = GetProps(msg, {}, MAPI_UNICODE);
  ASSERT_EQ(all.hr, S_OK);
  ASSERT_GT(all.count, 10u);
  // Slot 0 is kept for the count, so the vector's memory has the SPropTagArray layout: cValues,
  // then the tags.
  std::vector<ULONG> named{0};
  for (ULONG i = 0; i < all.count; ++i) {
    EXPECT_NE(PROP_TYPE(all[i].ulPropTag), PT_STRING8);  // MAPI_UNICODE asked
    EXPECT_NE(PROP_TYPE(all[i].ulPropTag), PT_ERROR) << std::hex << all[i].ulPropTag;
    // Ids from 0x8000 up are named-property ids, so each one must map back to a name.
    if (PROP_ID(all[i].ulPropTag) >= 0x8000) named.push_back(all[i].ulPropTag);
  }
  // Filled in only after collecting; three named tags, for example, give a size of 4 and named[0]
  // = 3.
  named[0] = static_cast<ULONG>(named.size() - 1);
  auto* tags = reinterpret_cast<LPSPropTagArray>(named.data());
  ULONG count = 0;
  LPMAPINAMEID* names = nullptr;
  // S_OK rather than MAPI_W_ERRORS_RETURNED: every id asked for must have a name.
  EXPECT_EQ(msg->GetNamesFromIDs(&tags, nullptr, 0, &count, &names), S_OK);
  mapi::Buffer<LPMAPINAMEID> namesHeld(names);
  EXPECT_EQ(count, named[0]);
  for (ULONG i = 0; i < count; ++i) {
    // names[i] answers named[i + 1], one past it because slot 0 holds the count.
    EXPECT_TRUE(names[i]) << std::hex << named[i + 1];
    t.named += names[i] != nullptr;
  }
  ComPtr<IMAPITable> recipients;
  ASSERT_EQ(msg->GetRecipientTable(MAPI_UNICODE, recipients.ReleaseAndGetAddressOf()), S_OK);
  mapi::RowSet rows = AllRows(recipients.Get(), {PR_DISPLAY_NAME_W, PR_RECIPIENT_TYPE});
  t.recipients += static_cast<int>(rows->cRows);
  ReadAttachments(msg, t, depth);
  // Only depth 0 is counted, so embedded messages do not raise `messages`.
  if (depth == 0) ++t.messages;
}

// Walks the folder tree from the root depth-first, opening every message through its entry id and
// reading it whole.
TEST_F(PstStoreSample, EveryFolderAndMessageReadsWholeThroughMapi) {
  Tally t;
  std::function<void(IMAPIFolder*)> walk = [&](IMAPIFolder* folder) {
    ++t.folders;
    ComPtr<IMAPITable> contents;
    ASSERT_EQ(folder->GetContentsTable(0, contents.ReleaseAndGetAddressOf()), S_OK);
    ULONG total = 0;
    EXPECT_EQ(contents->GetRowCount(0, &total), S_OK);
    // Only the entry id column is used; the class column simply goes along with it.
    SizedSPropTagArray(2, cols) = {2, {PR_ENTRYID, PR_CONTAINER_CLASS_A}};
    ASSERT_EQ(contents->SetColumns(reinterpret_cast<LPSPropTagArray>(&cols), 0), S_OK);
    ULONG seen = 0;
    // Fetches one row at a time; a call that returns no rows marks the end of the table, and the
    // rows seen must match GetRowCount.
    for (;;) {
      LPSRowSet raw = nullptr;
      ASSERT_EQ(contents->QueryRows(1, 0, &raw), S_OK);
      mapi::RowSet row(raw);
      if (row->cRows != 1) break;
      ++seen;
      ComPtr<IMessage> msg = Open<IMessage>(store_.Get(), row->aRow[0].lpProps[0], MAPI_BEST_ACCESS);
      ASSERT_TRUE(msg);
      ReadMessage(msg.Get(), t, 0);
    }
    EXPECT_EQ(seen, total);
    ComPtr<IMAPITable> hierarchy;
    ASSERT_EQ(folder->GetHierarchyTable(0, hierarchy.ReleaseAndGetAddressOf()), S_OK);
    mapi::RowSet subs = AllRows(hierarchy.Get(), {PR_ENTRYID});
    for (ULONG i = 0; i < subs->cRows; ++i) {
      ComPtr<IMAPIFolder> sub = Open<IMAPIFolder>(store_.Get(), subs->aRow[i].lpProps[0]);
      ASSERT_TRUE(sub);
      walk(sub.Get());
    }
  };
  ComPtr<IMAPIFolder> root;
  ULONG type = 0;
  ASSERT_EQ(store_->OpenEntry(0, nullptr, &IID_IMAPIFolder, 0, &type,
                              reinterpret_cast<LPUNKNOWN*>(root.ReleaseAndGetAddressOf())),
            S_OK);
  EXPECT_EQ(type, MAPI_FOLDER);
  walk(root.Get());
  // Lower bounds for the sample file, and an exact count of its two embedded messages.
  EXPECT_GT(t.folders, 20);
  EXPECT_GE(t.messages, 4);
  EXPECT_EQ(t.embedded, 2);
  EXPECT_GT(t.named, 50);
}

// Finds the sample's contact, resolves its e-mail display name to id 0x803C, and reads that string
// through the id.
TEST_F(PstStoreSample, NamedPropertiesCarryTheirSetsAndIds) {
  ComPtr<IMAPIFolder> top = Subtree();
  auto level = Level(top.Get(), {PR_DISPLAY_NAME_W, PR_ENTRYID});
  ASSERT_TRUE(level.count("Contacts"));
  ComPtr<IMAPIFolder> contacts = Open<IMAPIFolder>(store_.Get(), level["Contacts"]->aRow[0].lpProps[1]);
  ComPtr<IMAPITable> table;
  ASSERT_EQ(contacts->GetContentsTable(0, table.ReleaseAndGetAddressOf()), S_OK);
  mapi::RowSet rows = AllRows(table.Get(), {PR_ENTRYID, PR_MESSAGE_CLASS_W});
  ComPtr<IMessage> contact;
  for (ULONG i = 0; i < rows->cRows; ++i)
    if (Utf8(rows->aRow[i].lpProps[1]) == "IPM.Contact") contact = Open<IMessage>(store_.Get(), rows->aRow[i].lpProps[0]);
  ASSERT_TRUE(contact);

  // The e-mail display name, by name, and back.
  MAPINAMEID email{const_cast<GUID*>(&kPsetidAddress), MNID_ID, {}};
  email.Kind.lID = 0x8084;
  LPMAPINAMEID ask[] = {&email};
  LPSPropTagArray found = nullptr;
  // Without MAPI_CREATE the name must already be in the file's map.
  ASSERT_EQ(contact->GetIDsFromNames(1, ask, 0, &found), S_OK);
  mapi::Buffer<SPropTagArray> held(found);
  ASSERT_EQ(found->cValues, 1u);
  EXPECT_EQ(PROP_ID(found->aulPropTag[0]), 0x803Cu);
  Values v = GetProps(contact.Get(), {PROP_TAG(PT_UNICODE, 0x803C)});
  EXPECT_EQ(v.hr, S_OK);
  // The id must carry a value on this contact, not just be known.
  EXPECT_NE(Text(v[0]), u"");
}

TEST_F(PstStoreSample, EntryIdsAreEqualAcrossTwoOpens) {
  // Lists folder and message entry ids depth-first in table order; because two listings are
  // compared as vectors, the order must be the same too.
  auto listing = [](IMsgStore* store) {
    std::vector<std::string> ids;
    std::function<void(IMAPIFolder*)> walk = [&](IMAPIFolder* folder) {
      Values self = GetProps(folder, {PR_ENTRYID});
      ids.push_back(Bytes(self[0]));
      ComPtr<IMAPITable> contents;
      folder->GetContentsTable(0, contents.ReleaseAndGetAddressOf());
      mapi::RowSet rows = AllRows(contents.Get(), {PR_ENTRYID});
      for (ULONG i = 0; i < rows->cRows; ++i) {
        ids.push_back(Bytes(rows->aRow[i].lpProps[0]));
        ComPtr<IMessage> m = Open<IMessage>(store, rows->aRow[i].lpProps[0]);
        Values own = GetProps(m.Get(), {PR_ENTRYID});
        // A message opened through its contents-table id must report that same id as its own
        // PR_ENTRYID.
        EXPECT_EQ(Bytes(own[0]), ids.back());  // the row and the message agree
      }
      ComPtr<IMAPITable> hierarchy;
      folder->GetHierarchyTable(0, hierarchy.ReleaseAndGetAddressOf());
      mapi::RowSet subs = AllRows(hierarchy.Get(), {PR_ENTRYID});
      for (ULONG i = 0; i < subs->cRows; ++i) walk(Open<IMAPIFolder>(store, subs->aRow[i].lpProps[0]).Get());
    };
    ComPtr<IMAPIFolder> root;
    ULONG type = 0;
    store->OpenEntry(0, nullptr, &IID_IMAPIFolder, 0, &type, reinterpret_cast<LPUNKNOWN*>(root.ReleaseAndGetAddressOf()));
    walk(root.Get());
    return ids;
  };
  auto first = listing(store_.Get());
  // A second, separate open of the same file; the temporary store lives until the end of this
  // statement, which covers the whole listing.
  auto again = listing(OpenStore(Sample()).Get());
  EXPECT_EQ(first, again);
  // No two folders or messages share an id.
  EXPECT_EQ(std::set<std::string>(first.begin(), first.end()).size(), first.size());  // all distinct
}

TEST_F(PstStoreSample, ForeignAndUnknownEntryIdsAreRefused) {
  Values v = GetProps(store_.Get(), {PR_IPM_SUBTREE_ENTRYID});
  std::string foreign = Bytes(v[0]);
  // Byte 8 falls inside the store uid at bytes 4 to 19, so the id now names a different store.
  foreign[8] ^= 0x55;
  std::string unknown = Bytes(v[0]);
  // Bytes 20 and 21 lie past the uid, so the id still names this store but an object it lacks.
  unknown[20] = 0x24, unknown[21] = 0x7F;  // a message identifier the file lacks
  struct Case {
    std::string id;
    HRESULT hr;
  } cases[] = {{foreign, MAPI_E_INVALID_ENTRYID}, {unknown, MAPI_E_NOT_FOUND}, {"short", MAPI_E_INVALID_ENTRYID}};
  for (Case& c : cases) {
    ComPtr<IUnknown> out;
    ULONG type = 0;
    EXPECT_EQ(store_->OpenEntry(static_cast<ULONG>(c.id.size()), reinterpret_cast<LPENTRYID>(c.id.data()), nullptr,
                                0, &type, reinterpret_cast<LPUNKNOWN*>(out.ReleaseAndGetAddressOf())),
              c.hr);
    // A refused open must leave the out pointer null.
    EXPECT_FALSE(out);
  }
}

}  // namespace

namespace {

// A folder value larger than a hierarchy row holds: the row answers
// MAPI_E_NOT_ENOUGH_MEMORY, the folder itself the whole value.
TEST(PstStoreFolders, AValueTooLargeForARowReadsWholeFromTheFolder) {
  using namespace pst_test;
  testing_support::TempMachine machine;
  // 70000 characters, 140000 bytes in UTF-16; the hierarchy row gives an error cell for the value
  // rather than the text.
  const std::string comment(70000, 'c');
  ComPtr<IMsgStore> store = OpenStore(MakePst(
      machine.scratch(), R"({"folders": [{"name": "Big", "props": {"PR_COMMENT_W": ")" + comment + R"("}}]})"));
  ASSERT_TRUE(store);
  ComPtr<IMAPIFolder> subtree = Open<IMAPIFolder>(store.Get(), GetProps(store.Get(), {PR_IPM_SUBTREE_ENTRYID})[0]);
  ComPtr<IMAPITable> level;
  ASSERT_EQ(subtree->GetHierarchyTable(MAPI_UNICODE, level.ReleaseAndGetAddressOf()), S_OK);
  mapi::RowSet rows = AllRows(level.Get(), {PR_DISPLAY_NAME_W, PR_COMMENT_W, PR_ENTRYID});
  const SRow* big = nullptr;
  for (ULONG i = 0; i < rows->cRows; ++i)
    if (Text(rows->aRow[i].lpProps[0]) == u"Big") big = &rows->aRow[i];
  ASSERT_TRUE(big);
  EXPECT_EQ(PROP_TYPE(big->lpProps[1].ulPropTag), ULONG(PT_ERROR));
  EXPECT_EQ(big->lpProps[1].Value.err, MAPI_E_NOT_ENOUGH_MEMORY);
  ComPtr<IMAPIFolder> folder = Open<IMAPIFolder>(store.Get(), big->lpProps[2]);
  // Opened on its own, the folder returns the whole value, so nothing is lost, only too large for
  // the row.
  Values whole = GetProps(folder.Get(), {PR_COMMENT_W});
  EXPECT_EQ(Utf8(whole[0]), comment);
}

}  // namespace

namespace {

using namespace pst_test;

// The entry id of the folder at `path` below the root folder, by display
// names; empty when there is none.
std::string FolderAt(IMsgStore* store, const std::vector<std::string>& path) {
  ComPtr<IMAPIFolder> folder;
  ULONG type = 0;
  // An entry id of zero length opens the root folder.
  store->OpenEntry(0, nullptr, &IID_IMAPIFolder, 0, &type,
                   reinterpret_cast<LPUNKNOWN*>(folder.ReleaseAndGetAddressOf()));
  std::string id;
  for (const std::string& name : path) {
    ComPtr<IMAPITable> level;
    if (!folder || FAILED(folder->GetHierarchyTable(0, level.ReleaseAndGetAddressOf()))) return {};
    mapi::RowSet rows = AllRows(level.Get(), {PR_DISPLAY_NAME_W, PR_ENTRYID});
    id.clear();
    // The `id.empty()` test stops the search at the first folder of that name.
    for (ULONG i = 0; rows && i < rows->cRows && id.empty(); ++i)
      if (Utf8(rows->aRow[i].lpProps[0]) == name) {
        id = Bytes(rows->aRow[i].lpProps[1]);
        folder = Open<IMAPIFolder>(store, rows->aRow[i].lpProps[1]);
      }
    if (id.empty()) return {};
  }
  return id;
}

// "FORM" is replaced by Described, which picks the file's form while keeping the same folders and
// messages.
constexpr const char* kMailbox = R"({"format": "FORM", "folders": [
    {"name": "Inbox", "messages": [{"props": {"PR_SUBJECT_W": "First"}}],
     "folders": [{"name": "Projects", "messages": [{"props": {"PR_SUBJECT_W": "Deep"}}]}]},
    {"name": "Deleted Items", "messages": [{"props": {"PR_SUBJECT_W": "Gone"}}]}]})";

// Replaces the first "FORM"; Described("ost") gives "format": "ost".
std::string Described(const std::string& form) {
  std::string d = kMailbox;
  return d.replace(d.find("FORM"), 4, form);
}

// An OST's store names none of its special folders: the store answers them
// with the folders Outlook's offline store makes at fixed nodes, the
// mailbox's IPM subtree (not the public folders' one), its Deleted Items
// and the mailbox's Finder, and the mailbox's folders read below them.
class PstStoreOffline : public ::testing::TestWithParam<const char*> {
 protected:
  testing_support::TempMachine machine_;
};
// Runs each test for both OST forms, Unicode and ANSI.
INSTANTIATE_TEST_SUITE_P(Forms, PstStoreOffline, ::testing::Values("ost", "ansi-ost"));

// Each special-folder tag the store answers must be the entry id of the folder at that fixed path
// under "Root - Mailbox".
TEST_P(PstStoreOffline, TheStoreNamesTheMailboxsSpecialFolders) {
  const auto ost = MakePst(machine_.scratch(), Described(GetParam()), "mailbox.ost");
  ComPtr<IMsgStore> store = OpenStore(ost);
  ASSERT_TRUE(store);
  const struct {
    ULONG tag;
    std::vector<std::string> path;
  } cases[] = {{PR_IPM_SUBTREE_ENTRYID, {"Root - Mailbox", "IPM_SUBTREE"}},
               {PR_IPM_WASTEBASKET_ENTRYID, {"Root - Mailbox", "IPM_SUBTREE", "Deleted Items"}},
               {PR_FINDER_ENTRYID, {"Root - Mailbox", "Finder"}}};
  for (const auto& c : cases) {
    Values v = GetProps(store.Get(), {c.tag});
    ASSERT_EQ(v.hr, S_OK) << std::hex << c.tag;
    const std::string want = FolderAt(store.Get(), c.path);
    ASSERT_FALSE(want.empty()) << c.path.back();
    EXPECT_EQ(Bytes(v[0]), want) << c.path.back();
  }
  // The mailbox's IPM_SUBTREE is a different folder from the one of the same name under "Root -
  // Public".
  EXPECT_NE(FolderAt(store.Get(), {"Root - Public", "IPM_SUBTREE"}), FolderAt(store.Get(), cases[0].path));
  std::set<std::string> subjects;
  ComPtr<IMAPIFolder> subtree = Open<IMAPIFolder>(store.Get(), GetProps(store.Get(), {PR_IPM_SUBTREE_ENTRYID})[0]);
  // Every message below the subtree, including the nested Projects folder and Deleted Items, must
  // be reachable.
  ForEachMessage(store.Get(), subtree.Get(),
                 [&](IMessage* m) { subjects.insert(Utf8(GetProps(m, {PR_SUBJECT_W})[0])); });
  EXPECT_EQ(subjects, (std::set<std::string>{"First", "Deep", "Gone"}));
}

// The store's own entry ids win; the fixed nodes are an OST's only, and a
// file that lacks the folders where Outlook makes them names none.
TEST(PstStoreOfflineRules, OnlyAnOstWithoutTheStoresOwnIdsIsAnsweredFromTheFixedNodes) {
  testing_support::TempMachine machine;
  // Built as an OST but signed 'M', so it reads as a PST; nothing is answered from fixed nodes and
  // both ids are not found.
  const auto asPst = MakePst(machine.scratch(), Described("ost"), "resigned.pst");
  Resign(asPst, 'M');
  // Built as a plain Unicode file but signed 'O': the store's own ids are used, so the subtree is
  // its "Top of Personal Folders".
  const auto asOst = MakePst(machine.scratch(), Described("unicode"), "resigned.ost");
  Resign(asOst, 'O');
  const auto moved = MakePst(machine.scratch(), Described("ost"), "moved.ost");
  // After the rename there is no folder at that node, so the OST's subtree and wastebasket are
  // both not found.
  RenameNode(moved, 0x20A2, 0x20A4);  // the mailbox root is no folder there
  const struct {
    std::filesystem::path file;
    std::vector<std::string> subtree;  // empty: not found
  } cases[] = {{asPst, {}}, {asOst, {"Top of Personal Folders"}}, {moved, {}}};
  for (const auto& c : cases) {
    ComPtr<IMsgStore> store = OpenStore(c.file);
    ASSERT_TRUE(store) << c.file;
    Values v = GetProps(store.Get(), {PR_IPM_SUBTREE_ENTRYID, PR_IPM_WASTEBASKET_ENTRYID});
    // An empty path means both properties must come back as not-found cells.
    if (c.subtree.empty()) {
      EXPECT_TRUE(IsNotFound(v[0]) && IsNotFound(v[1])) << c.file;
    } else {
      EXPECT_EQ(Bytes(v[0]), FolderAt(store.Get(), c.subtree)) << c.file;
    }
  }
}

// The Exchange mailbox Outlook 2010 kept offline: below the subtree the
// store names, the mailbox's folders with the items libpff reads.
TEST(PstStoreOfflineFixture, TheMailboxReadsWholeBelowItsSubtree) {
  SKIP_WITHOUT_SHARED_FIXTURE(ost, "outlook-exchange-2010.ost");
  testing_support::TempMachine machine;
  ComPtr<IMsgStore> store = OpenStore(ost);
  ASSERT_TRUE(store);
  Values v = GetProps(store.Get(), {PR_IPM_SUBTREE_ENTRYID});
  ASSERT_EQ(v.hr, S_OK);
  EXPECT_EQ(Bytes(v[0]), FolderAt(store.Get(), {"Root - Mailbox", "IPM_SUBTREE"}));
  ComPtr<IMAPIFolder> subtree = Open<IMAPIFolder>(store.Get(), v[0]);
  ASSERT_TRUE(subtree);
  const struct {
    std::vector<std::string> path;
    LONG items;
  } cases[] = {{{"Inbox"}, 12},         {{"Inbox", "sub1"}, 25}, {{"Inbox", "sub2"}, 29}, {{"Sent Items"}, 6},
               {{"Deleted Items"}, 10}, {{"Calendar"}, 1},       {{"Sync Issues"}, 9}};
  for (const auto& c : cases) {
    std::vector<std::string> path = {"Root - Mailbox", "IPM_SUBTREE"};
    path.insert(path.end(), c.path.begin(), c.path.end());
    const std::string id = FolderAt(store.Get(), path);
    ASSERT_FALSE(id.empty()) << c.path.back();
    // Open takes a property value, so the id's bytes are wrapped in one; `id` owns those bytes and
    // outlives the call.
    SPropValue eid{PR_ENTRYID, 0, {}};
    eid.Value.bin = {static_cast<ULONG>(id.size()), reinterpret_cast<LPBYTE>(const_cast<char*>(id.data()))};
    ComPtr<IMAPIFolder> folder = Open<IMAPIFolder>(store.Get(), eid);
    EXPECT_EQ(GetProps(folder.Get(), {PR_CONTENT_COUNT})[0].Value.l, c.items) << c.path.back();
  }
  Tally t;
  // Reads each message below the subtree whole; 92 counts top-level messages only.
  ForEachMessage(store.Get(), subtree.Get(), [&](IMessage* m) { ReadMessage(m, t, 0); });
  EXPECT_EQ(t.messages, 92);
}

}  // namespace
