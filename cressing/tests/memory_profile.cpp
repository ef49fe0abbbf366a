/*
 * Builds an in-memory MAPI store and makes it the PST behind a "Memory" profile, so tests reach it
 * through the installed MAPI library. The constructor installs MAPI and registers a PST opener
 * that answers only for this profile's file. That opener records the uid the session opened the
 * store with, and only then can AddPets build entry ids. The Add methods fill the shared
 * StoreData, and State keeps pointers into it so that later calls can spoil values there. Fault
 * and limit calls change the same data, so every store opened over it sees them.
 */
#include "memory_profile.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "com/storage.h"
#include "cressing_test_support.h"
#include "mapi/holders.h"
#include "mapi/install.h"
#include "mapi/memory_store.h"
#include "mapi/profiles.h"
#include "mapi/provider.h"
#include "win32/text.h"

namespace cressing_test {

namespace memory = mapi::memory;

struct MemoryProfile::State {
  // Shared by every store opened over it: the session's store and the one from OpenUnsharedStore
  // see the same folders, limits and faults.
  std::shared_ptr<memory::StoreData> data = std::make_shared<memory::StoreData>();
  std::u16string path;
  // Set by AddExportFolder, and null until then; SpoilExportValue asserts on it.
  const memory::Folder* exportFolder = nullptr;
  // Set by AddDistributionLists; SpoilMembers asserts on it before writing through it.
  memory::Message* team = nullptr;
  // Empty until the session opens the store through the opener; AddPets needs it for its contact
  // entry ids.
  std::optional<MAPIUID> uid;  // of the store as the session opened it
};

MemoryProfile::MemoryProfile(const std::filesystem::path& scratch) : state_(std::make_unique<State>()) {
  std::string error;
  EXPECT_TRUE(mapi::InstallMapi(&error)) << error;
  state_->path = win32::Utf8ToUtf16((scratch / "memory.pst").string());
  // The lambda holds a raw pointer to State, not state_ itself, and the destructor puts an empty
  // opener in its place.
  mapi::SetPstOpener([state = state_.get()](const std::u16string& opened, const mapi::StoreIdentity& id, ULONG,
                                            IMsgStore** out) {
    // A PST with any other path gets MAPI_E_NOT_FOUND, so only this profile's file opens the
    // memory store.
    if (opened != state->path) return MAPI_E_NOT_FOUND;
    state->uid = id.uid;
    return memory::OpenStore(state->data, id, out);
  });
  mapi::profiles::Profile profile;
  profile.name = u"Memory";
  profile.services.push_back(mapi::profiles::PstService(state_->path, u"Memory Mail"));
  EXPECT_EQ(mapi::profiles::Create(profile), S_OK);
}

MemoryProfile::~MemoryProfile() { mapi::SetPstOpener({}); }

void MemoryProfile::AddInboxWithoutRowCounts(InboxCount inboxCount) {
  memory::StoreData& data = *state_->data;
  memory::Folder& inbox = data.AddFolder(*data.ipmSubtree, u"Inbox", "IPF.Note");
  data.AddMessage(inbox);
  data.AddMessage(inbox);
  // Four, not the two items, so that a count made from the contents shows.
  if (inboxCount == InboxCount::Four)
    inbox.props.Set(mapi::MakeLong(PR_CONTENT_COUNT, 4));
  else
    inbox.leftOutOfObject = {PR_CONTENT_COUNT};
  // The hierarchy row leaves the count out in both cases; with None, the folder object leaves it
  // out as well.
  inbox.leftOutOfRow = {PR_CONTENT_COUNT};
  // Old sits under Inbox with one message, and its row also has no count.
  memory::Folder& old = data.AddFolder(inbox, u"Old", "IPF.Note");
  data.AddMessage(old);
  old.leftOutOfRow = {PR_CONTENT_COUNT};
}

namespace {

constexpr GUID kAddressSet = {0x00062004, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr GUID kPublicStrings = {0x00020329, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// Looks the name up with the create flag set and puts the requested type on the id it gets back.
// SpoilMembers and AddPets call it again for 0x8054 and need the same id.
ULONG NamedTag(memory::StoreData& data, const GUID& set, LONG lid, ULONG type) {
  mapi::PropName name;
  name.guid = set;
  name.id = lid;
  return PROP_TAG(type, data.names->IdOf(name, true));
}

// Same as NamedTag, but for a name given by a string rather than by a number.
ULONG StringNamedTag(memory::StoreData& data, const GUID& set, std::u16string text, ULONG type) {
  mapi::PropName name;
  name.guid = set;
  name.kind = MNID_STRING;
  name.name = std::move(text);
  return PROP_TAG(type, data.names->IdOf(name, true));
}

// A one-off entry id: 8-bit strings, or UTF-16 ones with the Unicode flag.
std::string OneOff(std::u16string_view name, std::u16string_view address, bool unicode) {
  // Four zero flag bytes, then a 16-byte uid, then a four-byte field that differs only in its
  // Unicode flag byte.
  std::string id(4, '\0');
  id += std::string("\x81\x2B\x1F\xA4\xBE\xA3\x10\x19\x9D\x6E\x00\xDD\x01\x0F\x54\x02", 16);
  id += unicode ? std::string("\0\0\x01\x80", 4) : std::string("\0\0\x01\x00", 4);
  // Writes the display name, the address type "SMTP" and the address, each followed by a
  // terminator. For example, "Al" gives 'A','l',0 in the 8-bit form and 'A',0,'l',0,0,0 in the
  // UTF-16 form.
  for (std::u16string_view part : {name, std::u16string_view(u"SMTP"), address}) {
    for (char16_t c : part) {
      // The 8-bit form keeps only the low byte of each unit.
      id += static_cast<char>(c & 0xFF);
      if (unicode) id += static_cast<char>(c >> 8);
    }
    id += unicode ? std::string(2, '\0') : std::string(1, '\0');
  }
  return id;
}

}  // namespace

void MemoryProfile::AddDistributionLists() {
  memory::StoreData& data = *state_->data;
  memory::Folder& contacts = data.AddFolder(*data.ipmSubtree, u"Contacts", "IPF.Contact");
  const ULONG members = NamedTag(data, kAddressSet, 0x8054, PT_MV_BINARY);
  const ULONG keywords = StringNamedTag(data, kPublicStrings, u"Keywords", PT_MV_UNICODE);

  memory::Message& team = data.AddMessage(contacts, "IPM.DistList");
  state_->team = &team;
  team.props.Set(mapi::MakeUnicode(PR_DISPLAY_NAME_W, u"Team"));
  // This id has no entry in the name map, so the names that follow it must still be resolved on
  // their own.
  team.props.Set(mapi::MakeUnicode(PROP_TAG(PT_UNICODE, 0x9000), u"a property without a name"));
  team.props.Set(mapi::MakeMvBinary(
      members, {OneOff(u"Al", u"al@example.com", false), OneOff(u"Nobody", u"", true), std::string(24, '\x7F'),
                OneOff(u"Zo\u00eb", u"zo\u00eb@example.com", true), OneOff(u"Li", u"\u674e@example.com", true),
                OneOff(u"Bo", u"bo@example.com", true)}));
  team.props.Set(mapi::MakeMvUnicode(keywords, {u"Red", u"Blue"}));

  memory::Message& odd = data.AddMessage(contacts, "IPM.DistList");
  odd.props.Set(mapi::MakeUnicode(PR_DISPLAY_NAME_W, u"Odd"));
  // Same property id as the member list, but with the PT_UNICODE type.
  odd.props.Set(mapi::MakeUnicode(CHANGE_PROP_TYPE(members, PT_UNICODE), u"not a member list"));

  memory::Message& plain = data.AddMessage(contacts, "IPM.DistList");
  plain.props.Set(mapi::MakeUnicode(PR_DISPLAY_NAME_W, u"Plain"));

  memory::Message& empty = data.AddMessage(contacts, "IPM.DistList");
  empty.props.Set(mapi::MakeUnicode(PR_DISPLAY_NAME_W, u"Nobody in it"));
  // Multi-valued, with no values at all.
  empty.props.Set(mapi::MakeMvBinary(members, {}));

  // A message that is not a list, added last in Contacts.
  memory::Message& after = data.AddMessage(contacts, "IPM.Note");
  after.props.Set(mapi::MakeUnicode(PR_SUBJECT_W, u"After"));
}

void MemoryProfile::SpoilMembers(std::int32_t status) {
  ASSERT_TRUE(state_->team);
  const ULONG members = NamedTag(*state_->data, kAddressSet, 0x8054, PT_MV_BINARY);
  // Replaces the binary value with a PT_ERROR under the same id, so the property is there but
  // holds the status.
  state_->team->props.Set(mapi::MakeError(PROP_TAG(PT_ERROR, PROP_ID(members)), status));
}

void MemoryProfile::AddPets() {
  // Contact entry ids embed the uid the session saw, so this needs the opener to have run.
  ASSERT_TRUE(state_->uid) << "the store is not open yet";
  memory::StoreData& data = *state_->data;
  memory::Folder& people = data.AddFolder(*data.ipmSubtree, u"People", "IPF.Contact");
  const ULONG email = NamedTag(data, kAddressSet, 0x8083, PT_UNICODE);
  memory::Message& cat = data.AddMessage(people, "IPM.Contact");
  cat.props.Set(mapi::MakeUnicode(email, u"cat@example.com"));
  memory::Message& dog = data.AddMessage(people, "IPM.Contact");
  // Dog's address is present but holds only MAPI_E_CORRUPT_DATA.
  dog.props.Set(mapi::MakeError(PROP_TAG(PT_ERROR, PROP_ID(email)), MAPI_E_CORRUPT_DATA));
  // Never added to a folder; its serial only gives it an entry id of its own.
  memory::Message gone;
  gone.serial = 9999;
  // A contact entry id: flags, the contact provider's uid, a type byte and
  // the message's own entry id.
  const auto contactId = [&](const memory::Message& m) {
    // Four zero flag bytes, a 16-byte provider uid and a type byte come ahead of the message's own
    // entry id.
    std::string id(4, '\0');
    id += std::string("\xC0\x91\xAD\xD3\x51\x9D\xCF\x11\xA4\xA9\x00\xAA\x00\x47\xFA\xA4", 16);
    id += '\xC3';
    return id + memory::MessageEntryId(*state_->uid, m);
  };
  memory::Message& pets = data.AddMessage(people, "IPM.DistList");
  pets.props.Set(mapi::MakeUnicode(PR_DISPLAY_NAME_W, u"Pets"));
  pets.props.Set(mapi::MakeMvBinary(NamedTag(data, kAddressSet, 0x8054, PT_MV_BINARY),
                                    {contactId(cat), contactId(dog), contactId(gone)}));
}

std::u16string MemoryProfile::BigBody() {
  std::u16string body;
  while (body.size() < 5000) body += u"A long line of the body\r\n";
  body.resize(5000);
  return body;
}

namespace {

// Builds an ATTACH_BY_VALUE attachment with its long file name and bytes.
memory::Attachment& AddFile(memory::Message& message, std::u16string_view name, const std::string& data) {
  memory::Attachment& att = message.attachments.emplace_back();
  att.props.Set(mapi::MakeLong(PR_ATTACH_METHOD, ATTACH_BY_VALUE));
  att.props.Set(mapi::MakeUnicode(PR_ATTACH_LONG_FILENAME_W, name));
  att.props.Set(mapi::MakeBinary(PR_ATTACH_DATA_BIN, data));
  return att;
}

// A compound file with one stream, as its bytes.
std::string Docfile(const std::string& contents) {
  // With no file name, StgCreateDocfile makes a temporary compound file.
  ComPtr<IStorage> storage;
  EXPECT_EQ(StgCreateDocfile(nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE, 0,
                             storage.ReleaseAndGetAddressOf()),
            S_OK);
  ComPtr<IStream> stream;
  EXPECT_EQ(
      storage->CreateStream(u"Contents", STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, stream.ReleaseAndGetAddressOf()),
      S_OK);
  EXPECT_EQ(stream->Write(contents.data(), static_cast<ULONG>(contents.size()), nullptr), S_OK);
  stream.Reset();
  ComPtr<IStream> bytes;
  EXPECT_EQ(com::CreateDocfileStream(storage.Get(), bytes.ReleaseAndGetAddressOf()), S_OK);
  STATSTG stat{};
  // Takes the size from Stat, goes back to the start and reads every byte into the string.
  bytes->Stat(&stat, STATFLAG_NONAME);
  std::string docfile(static_cast<std::size_t>(stat.cbSize.QuadPart), '\0');
  LARGE_INTEGER start{};
  bytes->Seek(start, STREAM_SEEK_SET, nullptr);
  bytes->Read(docfile.data(), static_cast<ULONG>(docfile.size()), nullptr);
  return docfile;
}

}  // namespace

void MemoryProfile::AddExportFolder() {
  memory::StoreData& data = *state_->data;
  memory::Folder& folder = data.AddFolder(*data.ipmSubtree, u"Export", "IPF.Note");
  // Kept for OpenUnsharedStore and SpoilExportValue.
  state_->exportFolder = &folder;

  memory::Message& mail = data.AddMessage(folder);
  mail.props.Set(mapi::MakeUnicode(PR_SUBJECT_W, u"Attachments"));
  // Attachment indexes follow this order: a.txt 0, b.txt 1, Inner 2, c.txt 3, Sheet 4.
  // SpoilExportValue's attachment argument counts the same way.
  AddFile(mail, u"a.txt", cressing_test::Pattern(200000));
  AddFile(mail, u"b.txt", "bee");
  memory::Attachment& inner = mail.attachments.emplace_back();
  memory::Message& embedded = data.AddEmbedded(inner);
  inner.props.Set(mapi::MakeUnicode(PR_DISPLAY_NAME_W, u"Inner"));
  embedded.props.Set(mapi::MakeUnicode(PR_SUBJECT_W, u"Inner"));
  embedded.props.Set(mapi::MakeUnicode(PR_BODY_W, u"inner body"));
  AddFile(mail, u"c.txt", "sea");
  memory::Attachment& ole = mail.attachments.emplace_back();
  ole.props.Set(mapi::MakeLong(PR_ATTACH_METHOD, ATTACH_OLE));
  ole.props.Set(mapi::MakeUnicode(PR_DISPLAY_NAME_W, u"Sheet"));
  // The OLE attachment carries compound-file bytes as its storage, with no PR_ATTACH_DATA_BIN.
  ole.oleStorage = Docfile("cells");

  memory::Message& big = data.AddMessage(folder);
  big.props.Set(mapi::MakeUnicode(PR_SUBJECT_W, u"Big body"));
  big.props.Set(mapi::MakeUnicode(PR_BODY_W, BigBody()));
}

IMsgStore* MemoryProfile::OpenUnsharedStore(std::string& exportFolderId) {
  mapi::StoreIdentity identity;
  // A fixed uid of its own, with its own store entry id, unlike the uid the session records.
  identity.uid = {{0x55, 0x4E, 0x53, 0x48, 0x41, 0x52, 0x45, 0x44, 1, 2, 3, 4, 5, 6, 7, 8}};
  identity.displayName = u"Unshared";
  identity.storeEntryId = mapi::MakeStoreEntryId(identity.uid, mapi::StoreKind::kPst, "unshared");
  // exportFolderId is left as it was when AddExportFolder has not run.
  if (state_->exportFolder) exportFolderId = memory::FolderEntryId(identity.uid, *state_->exportFolder);
  IMsgStore* store = nullptr;
  // Opened straight over the shared data, not through the opener, so State's uid does not change.
  EXPECT_EQ(memory::OpenStore(state_->data, identity, &store), S_OK);
  return store;
}

void MemoryProfile::LimitValues(std::size_t bytes) { state_->data->maxValueBytes = bytes; }

void MemoryProfile::Fail(const std::string& call, std::int32_t status, unsigned after, unsigned times) {
  // With times 0 the fault has no end; with after 2, the third matching call is the first to fail.
  state_->data->faults.Fail(call, status).After(after).Times(times);
}

void MemoryProfile::ClearFaults() { state_->data->faults.Clear(); }

void MemoryProfile::SpoilExportValue(std::size_t message, int attachment, std::uint32_t tag, std::int32_t status) {
  ASSERT_TRUE(state_->exportFolder);
  memory::Message& m = *state_->exportFolder->messages.at(message);
  // A negative attachment means the message's own properties; otherwise at() throws for an index
  // beyond the attachments.
  mapi::PropMap& props = attachment < 0 ? m.props : m.attachments.at(static_cast<std::size_t>(attachment)).props;
  props.Set(mapi::MakeError(PROP_TAG(PT_ERROR, PROP_ID(tag)), status));
}

// No After or Times here, so the failure has no end until ClearFaults.
void MemoryProfile::FailNames() { state_->data->faults.Fail("GetNamesFromIDs", MAPI_E_NO_SUPPORT); }

void MemoryProfile::FailOneOpenEntry(unsigned letThrough) {
  // letThrough calls succeed, then one fails, and later calls succeed again.
  state_->data->faults.Fail("OpenEntry", MAPI_E_NO_ACCESS).After(letThrough).Times(1);
}

// Counts buffers across the whole process, not just this store's.
long MemoryProfile::LiveMapiBuffers() { return mapi::LiveBuffers(); }

}  // namespace cressing_test
