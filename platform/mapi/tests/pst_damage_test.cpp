// Damaged files: a page or block that fails its check, or that passes it
// while its values lie, makes the object that needs it fail with
// MAPI_E_CORRUPT_DATA (a message whose properties are damaged does not
// open; an attachment's data: a read fault; a folder tree level: its
// hierarchy table; a lost name: the objects that hold it) and everything
// else reads as before; damage where every read begins (header, B-tree
// roots) or a cut file refuses the store with a text that names it.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "com/storage.h"
#include "com/stream.h"
#include "mapi/format_crc.h"
#include "mapi/mimeconv.h"
#include "pst/ltp_pc.h"
#include "pst/ndb_crypt.h"
#include "pst/ndb_file.h"
#include "pst/pst_file.h"
#include "pst/pst_items.h"
#include "pst_rewrite.h"
#include "pst_test_support.h"

// Called directly to get the converter session's class factory from the library this test links,
// as `Convert` does for every message.
extern "C" HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv);

namespace {

using namespace pst_test;
namespace fs = std::filesystem;

// Matches the `PSETID_Address` set the description names for A's property.
constexpr GUID kPsetidAddress = {0x00062004, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr GUID kPsPublicStrings = {0x00020329, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
// The same lid as the description's 32899 (0x8083 = 32899), so `LookUpNames` asks for exactly A's
// name.
constexpr LONG kEmailLid = 0x8083;

// Bytes that do not repeat for 251 positions, because 7 and 251 share no factor. For example, i =
// 40 gives 280 % 251 = 29, so F's attachment is not one run of a single byte.
std::string Varied(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 7 % 251);
  return s;
}

// A and C carry a named property each (an e-mail address, keywords); B
// 6,000 bytes of data: more than a heap item holds, less than a block; F a
// body and attachment data that take data trees (XBLOCKs). Inbox holds a
// sub-folder.
std::string Description(const std::string& format) {
  // B's 8,000 base64 characters decode to 8000 / 4 * 3 = 6,000 bytes. F's 20,000-character body
  // and 20,000-byte attachment are what `Find` expects to lie in data trees.
  return R"({"format": ")" + format + R"(", "folders": [
  {"name": "Inbox", "messages": [
    {"props": {"PR_SUBJECT_W": "A", "PR_BODY_W": "alpha"},
     "named": [{"set": "PSETID_Address", "lid": 32899, "type": "PT_UNICODE", "value": "ann@example.com"}]},
    {"props": {"PR_SUBJECT_W": "B", "PR_BODY_W": "beta"},
     "recipients": [{"name": "Ann", "email": "ann@example.com"}],
     "attachments": [{"long_filename": "b.bin", "data": "base64:)" +
         std::string(8000, 'Q') + R"("}]},
    {"props": {"PR_SUBJECT_W": "C"},
     "named": [{"set": "PS_PUBLIC_STRINGS", "name": "Keywords", "type": "PT_MV_UNICODE", "value": ["k"]}]}],
   "folders": [{"name": "Sub", "messages": [{"props": {"PR_SUBJECT_W": "S"}}]}]},
  {"name": "Other", "messages": [{"props": {"PR_SUBJECT_W": "D"}}, {"props": {"PR_SUBJECT_W": "E"}},
    {"props": {"PR_SUBJECT_W": "F", "PR_BODY_W": ")" +
         std::string(20000, 'f') + R"("},
     "attachments": [{"long_filename": "f.bin", "data": "base64:)" +
         Base64(Varied(20000)) + R"("}]}]}]})";
}

// Eight lowercase hex digits, so S_OK gives "00000000" and the cases compare codes as text, such
// as "8004011b".
std::string Code(HRESULT hr) {
  char b[16];
  std::snprintf(b, sizeof b, "%08x", static_cast<unsigned>(hr));
  return b;
}

// Length plus `std::hash`, which is only stable within one run; the before and after dumps are
// made in the same process, so equal data gives equal text.
std::string Hash(const std::string& s) {
  return std::to_string(s.size()) + "#" + std::to_string(std::hash<std::string>()(s));
}

// One value as text. A PT_LONG prints signed, so a stored 0x80000000 reads "-2147483648". A
// missing or failed property reads "error " plus its code, and strings over 40 bytes are replaced
// by their hash so F's body stays short.
std::string Show(const SPropValue& v) {
  std::string out;
  switch (PROP_TYPE(v.ulPropTag)) {
    case PT_ERROR:
      return "error " + Code(v.Value.err);
    case PT_LONG:
      return std::to_string(v.Value.l);
    case PT_BINARY:
      return Hash(Bytes(v));
    case PT_UNICODE:
    case PT_STRING8:
      out = Utf8(v);
      return out.size() > 40 ? Hash(out) : out;
    case PT_MV_UNICODE:
      for (ULONG i = 0; i < v.Value.MVszW.cValues; ++i) out += win32::Utf16ToUtf8(v.Value.MVszW.lppszW[i]) + ";";
      return out;
    case PT_MV_STRING8:
      for (ULONG i = 0; i < v.Value.MVszA.cValues; ++i) out += std::string(v.Value.MVszA.lppszA[i]) + ";";
      return out;
    default:
      return "type " + std::to_string(PROP_TYPE(v.ulPropTag));
  }
}

// Each value is preceded by a space, which is why the expected row strings begin with " ". `from`
// skips leading columns; the callers pass 1 to leave out PR_ENTRYID.
std::string ShowAll(const SPropValue* values, ULONG count, ULONG from = 0) {
  std::string out;
  for (ULONG i = from; i < count; ++i) out += " " + Show(values[i]);
  return out;
}

// The ids of the two names, as the store gives them.
std::string LookUpNames(IMAPIProp* obj, std::vector<ULONG>* tags = nullptr) {
  GUID address = kPsetidAddress, strings = kPsPublicStrings;
  std::u16string keywords = u"Keywords";
  MAPINAMEID email{&address, MNID_ID, {}}, word{&strings, MNID_STRING, {}};
  email.Kind.lID = kEmailLid;
  word.Kind.lpwstrName = keywords.data();
  LPMAPINAMEID asked[] = {&email, &word};
  LPSPropTagArray raw = nullptr;
  // Flags 0 (no MAPI_CREATE), so an unknown name is reported, not added, and the lookup leaves the
  // store unchanged.
  HRESULT hr = obj->GetIDsFromNames(2, asked, 0, &raw);
  // Takes ownership of the returned array so it is freed. On failure `raw` may stay null and only
  // the code is returned.
  mapi::Buffer<SPropTagArray> ids(raw);
  std::string out = Code(hr);
  for (ULONG i = 0; ids && i < ids->cValues; ++i) {
    out += " " + Code(static_cast<HRESULT>(ids->aulPropTag[i]));
    if (tags) tags->push_back(CHANGE_PROP_TYPE(ids->aulPropTag[i], PT_UNSPECIFIED));
  }
  return out;
}

// Only the conversion's code is kept and the MIME text is discarded, so the entry changes when the
// conversion meets an unreadable part.
std::string Convert(IMessage* m) {
  ComPtr<IClassFactory> factory;
  ComPtr<IConverterSession> converter;
  ComPtr<IStream> out;
  EXPECT_EQ(DllGetClassObject(CLSID_IConverterSession, IID_IClassFactory, factory.ReleaseAndGetAddressOfVoid()), S_OK);
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IConverterSession, converter.ReleaseAndGetAddressOfVoid()), S_OK);
  // TRUE lets the stream free its memory on release.
  EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, out.ReleaseAndGetAddressOf()), S_OK);
  return Code(converter->MAPIToMIMEStm(m, out.Get(), CCSF_SMTP));
}

// A copy into an Outlook message file held in memory, as saving one does.
std::string CopyToMsg(IMessage* m) {
  ComPtr<IStorage> stg;
  ComPtr<IMessage> msg;
  // Each step runs only if the one before succeeded, so the result is the first failure's code.
  HRESULT hr = StgCreateDocfile(nullptr, STGM_READWRITE | STGM_CREATE, 0, stg.ReleaseAndGetAddressOf());
  if (SUCCEEDED(hr))
    hr = OpenIMsgOnIStg(nullptr, MAPIAllocateBuffer, MAPIAllocateMore, MAPIFreeBuffer, MAPIGetDefaultMalloc(), nullptr,
                        stg.Get(), nullptr, 0, MAPI_UNICODE, msg.ReleaseAndGetAddressOf());
  // No excluded properties or interfaces, so the whole message is copied: its properties,
  // recipients and attachments.
  if (SUCCEEDED(hr)) hr = m->CopyTo(0, nullptr, nullptr, 0, nullptr, &IID_IMessage, msg.Get(), 0, nullptr);
  // Writing the copy is part of the check; a fault met while committing shows here.
  if (SUCCEEDED(hr)) hr = msg->SaveChanges(KEEP_OPEN_READWRITE);
  return Code(hr);
}

using Dump = std::map<std::string, std::string>;

// What every entry of the store gives: codes and values, keyed by where.
class Dumper {
 public:
  // `named` holds the two name tags without type. They are added to every message's property list
  // and contents-table columns, so damage to the name map shows in those entries.
  explicit Dumper(std::vector<ULONG> named) : named_(std::move(named)) {}

  // Clears the previous dump so one `Dumper` can be reused. If the store does not open, the empty
  // dump is returned, which the damage test refuses for the sound file.
  Dump Store(const fs::path& file) {
    d_.clear();
    HRESULT hr = E_FAIL;
    ComPtr<IMsgStore> store = OpenStore(file, &hr);
    EXPECT_EQ(hr, S_OK);
    if (!store) return d_;
    d_["names"] = LookUpNames(store.Get());
    ComPtr<IMAPIFolder> root;
    ULONG type = 0;
    // A null entry id opens the store's root folder; its path is "", so keys read like "/Top of
    // Personal Folders/Inbox#1 props".
    EXPECT_EQ(store->OpenEntry(0, nullptr, &IID_IMAPIFolder, 0, &type,
                               reinterpret_cast<LPUNKNOWN*>(root.ReleaseAndGetAddressOf())),
              S_OK);
    if (root) Folder(store.Get(), root.Get(), "");
    return d_;
  }

 private:
  // Expects PR_ENTRYID in column 0 of the row; both callers request it first.
  template <class T>
  HRESULT OpenRow(IMsgStore* store, const SRow& row, ComPtr<T>* out) {
    const SBinary& id = row.lpProps[0].Value.bin;
    ULONG type = 0;
    return store->OpenEntry(id.cb, reinterpret_cast<LPENTRYID>(id.lpb), &IidOf<T>(), 0, &type,
                            reinterpret_cast<LPUNKNOWN*>(out->ReleaseAndGetAddressOf()));
  }

  // Writes under `key` the properties (subject, body, then the two names), the recipient count,
  // the MIME and message-file codes, the attachment table's code and each attachment's read code
  // with its data hash.
  void Message(IMessage* m, const std::string& key) {
    std::vector<ULONG> tags{PR_SUBJECT_W, PR_BODY_W};
    tags.insert(tags.end(), named_.begin(), named_.end());
    Values all = GetProps(m, tags, MAPI_UNICODE);
    d_[key + " props"] = Code(all.hr) + (all.values ? ShowAll(all.values.get(), all.count) : "");
    ComPtr<IMAPITable> t;
    HRESULT hr = m->GetRecipientTable(0, t.ReleaseAndGetAddressOf());
    d_[key + " recipients"] =
        Code(hr) + (SUCCEEDED(hr) ? " " + std::to_string(AllRows(t.Get(), {PR_DISPLAY_NAME_W})->cRows) : "");
    d_[key + " mime"] = Convert(m);
    d_[key + " msg"] = CopyToMsg(m);
    // Reuses `t`; `ReleaseAndGetAddressOf` drops the recipient table first.
    hr = m->GetAttachmentTable(0, t.ReleaseAndGetAddressOf());
    d_[key + " attachments"] = Code(hr);
    if (FAILED(hr)) return;
    mapi::RowSet rows = AllRows(t.Get(), {PR_ATTACH_NUM});
    for (ULONG i = 0; rows && i < rows->cRows; ++i) {
      ComPtr<IAttach> a;
      ComPtr<IStream> s;
      // The attachment's number comes from column 0, which requests PR_ATTACH_NUM.
      hr = m->OpenAttach(rows->aRow[i].lpProps[0].Value.l, nullptr, 0, a.ReleaseAndGetAddressOf());
      if (SUCCEEDED(hr))
        hr = a->OpenProperty(PR_ATTACH_DATA_BIN, &IID_IStream, 0, 0,
                             reinterpret_cast<LPUNKNOWN*>(s.ReleaseAndGetAddressOf()));
      std::string data;
      if (SUCCEEDED(hr)) {
        char buf[4096];
        ULONG n = 0;
        while (SUCCEEDED(hr = s->Read(buf, sizeof buf, &n)) && n > 0) data.append(buf, n);
      }
      d_[key + " attachment " + std::to_string(i)] = Code(hr) + " " + Hash(data);
    }
  }

  void Folder(IMsgStore* store, IMAPIFolder* folder, const std::string& path) {
    Values count = GetProps(folder, {PR_CONTENT_COUNT});
    d_[path + " count"] = Code(count.hr) + (count.values ? ShowAll(count.values.get(), count.count) : "");
    ComPtr<IMAPITable> t;
    HRESULT hr = folder->GetContentsTable(0, t.ReleaseAndGetAddressOf());
    d_[path + " contents"] = Code(hr);
    if (SUCCEEDED(hr)) {
      std::vector<ULONG> columns{PR_ENTRYID, PR_SUBJECT_W};
      columns.insert(columns.end(), named_.begin(), named_.end());
      mapi::RowSet rows = AllRows(t.Get(), columns);
      for (ULONG i = 0; rows && i < rows->cRows; ++i) {
        const std::string key = path + "#" + std::to_string(i);
        d_[key + " row"] = ShowAll(rows->aRow[i].lpProps, rows->aRow[i].cValues, 1);
        ComPtr<IMessage> m;
        // The open code is kept apart from the row, because a message whose properties are damaged
        // can keep its row.
        d_[key + " open"] = Code(OpenRow(store, rows->aRow[i], &m));
        if (m) Message(m.Get(), key);
      }
    }
    hr = folder->GetHierarchyTable(0, t.ReleaseAndGetAddressOf());
    d_[path + " folders"] = Code(hr);
    if (FAILED(hr)) return;
    mapi::RowSet rows = AllRows(t.Get(), {PR_ENTRYID, PR_DISPLAY_NAME_W, PR_CONTENT_COUNT});
    for (ULONG i = 0; rows && i < rows->cRows; ++i) {
      // For example, Inbox's row under the top folder is "… row 1" and holds the open code, then
      // name and count, like "00000000 Inbox -2147483648".
      const std::string row = path + " row " + std::to_string(i);
      ComPtr<IMAPIFolder> sub;
      hr = OpenRow(store, rows->aRow[i], &sub);
      d_[row] = Code(hr) + ShowAll(rows->aRow[i].lpProps, rows->aRow[i].cValues, 1);
      if (!sub) continue;
      Values name = GetProps(sub.Get(), {PR_DISPLAY_NAME_W}, MAPI_UNICODE);
      // When the sub-folder's name cannot be read, "#" and the row number keep the path distinct.
      Folder(store, sub.Get(), path + "/" + (SUCCEEDED(name.hr) ? Utf8(name[0]) : "#" + std::to_string(i)));
    }
  }

  // The name tags, fixed for the dumper's life.
  std::vector<ULONG> named_;
  // The dump being built, reset by each `Store`.
  Dump d_;
};

// The named tags (without type) of the sound file, and its dump.
Dump DumpSound(const fs::path& file, std::vector<ULONG>* named) {
  // Opens the store to learn the name tags before the `Dumper` that needs them is built. The
  // prefix "00000000" requires both names to resolve.
  HRESULT hr = E_FAIL;
  ComPtr<IMsgStore> store = OpenStore(file, &hr);
  EXPECT_TRUE(store);
  if (store) {
    EXPECT_EQ(LookUpNames(store.Get(), named).substr(0, 8), "00000000");
  }
  return Dumper(*named).Store(file);
}

// The IPM subtree's path from the root folder: a PST's own, an OST's the
// mailbox's.
std::vector<std::string> SubtreePath(bool ost) {
  if (ost) return {"Root - Mailbox", "IPM_SUBTREE"};
  return {"Top of Personal Folders"};
}

// Where the damage goes, found in the sound file.
struct Places {
  // `size` is the file length that the cut halves. The two roots are offsets 100 bytes into each
  // B-tree root page.
  uint64_t size = 0, nbtRoot = 0, bbtRoot = 0;  // offsets to flip a byte at
  // Offsets from `Middle` into the named blocks, where `Flip` changes one byte.
  uint64_t messageB = 0, inboxContents = 0, recipientsB = 0, attachmentB = 0, nameMap = 0, topFolders = 0,
           otherFolder = 0, dataTreeF = 0;
  uint32_t inbox = 0, sub = 0;               // folders
  uint64_t topFoldersBid = 0, inboxBid = 0;  // blocks to rewrite
  uint64_t bodyF = 0, dataF = 0;             // the XBLOCKs of F's body and attachment data
  std::vector<uint64_t> leavesF;             // F's data blocks, and their sizes
  std::vector<size_t> sizesF;
  // `xblockSize` is the byte size of F's data XBLOCK; `idSize` is the width of a block id in this
  // form.
  size_t xblockSize = 0, idSize = 0;
  uint64_t entryBlock = 0;  // the block and place of A's name-to-id entry
  size_t entryAt = 0;
};

Places Find(const fs::path& file) {
  auto pst = pst::PstFile::Open(file.string());
  EXPECT_TRUE(pst);
  auto lock = pst->Lock();
  pst::ndb::NdbFile& db = pst->Database();
  Places p;
  p.size = fs::file_size(file);
  // Read from the header, so the byte flipped lies inside the page the header points to.
  p.nbtRoot = db.header().nbt.ib + 100;
  p.bbtRoot = db.header().bbt.ib + 100;
  uint32_t top = pst->RootFolderId();
  // Descends from the root along `SubtreePath`: one folder for a PST, two for an OST.
  for (const std::string& name : SubtreePath(pst->Offline())) top = FolderNamed(*pst, top, name);
  p.inbox = FolderNamed(*pst, top, "Inbox");
  p.sub = FolderNamed(*pst, p.inbox, "Sub");
  const uint32_t other = FolderNamed(*pst, top, "Other");
  p.inboxBid = db.FindNode(p.inbox)->dataBid;
  // Keeps the top folder's node index, clearing its low five bits and setting them to 0x0D. The
  // data block of that node is both flipped and renumbered in the hierarchy cases.
  p.topFoldersBid = db.FindNode((top & ~0x1Fu) | 0x0D)->dataBid;
  p.topFolders = Middle(db, p.topFoldersBid);
  p.otherFolder = Middle(db, db.FindNode(other)->dataBid);
  p.inboxContents = Middle(db, db.FindNode((p.inbox & ~0x1Fu) | 0x0E)->dataBid);

  // Index 1 is B, the second message in the description's order. The cases' "#1" keys rely on the
  // contents table keeping that order.
  pst::ItemHandle b = pst->MessageAt(p.inbox, 1);
  p.messageB = Middle(db, b->NodeOf().dataBid);
  p.recipientsB = Middle(db, pst::ndb::FindSubnode(db, b->NodeOf().subBid, 0x692)->dataBid);
  pst::ItemHandle ab = pst::AttachmentAt(b.get(), 0);
  p.attachmentB = Middle(db, ValueTree(db, ab->NodeOf(), pst::kPidAttachDataBin));

  // Index 2 of Other is F.
  pst::ItemHandle f = pst->MessageAt(other, 2);
  p.bodyF = ValueTree(db, f->NodeOf(), PROP_ID(PR_BODY_W));
  pst::ItemHandle af = pst::AttachmentAt(f.get(), 0);
  p.dataF = ValueTree(db, af->NodeOf(), pst::kPidAttachDataBin);
  p.dataTreeF = Middle(db, p.dataF);
  // Both values must be internal block ids, that is, data trees; the sizes in the description make
  // them so.
  EXPECT_TRUE(p.bodyF & pst::ndb::kBidInternal);
  EXPECT_TRUE(p.dataF & pst::ndb::kBidInternal);
  pst::ndb::DataTree tree(db, p.dataF);
  for (size_t i = 0; i < tree.BlockCount(); ++i) {
    p.leavesF.push_back(tree.BlockId(i));
    p.sizesF.push_back(*db.BlockSize(tree.BlockId(i)));
  }
  // F's attachment data spans exactly three leaves, and their sizes add up to `sizeF` in the test.
  EXPECT_EQ(p.leavesF.size(), 3u);
  p.xblockSize = *db.BlockSize(p.dataF);
  p.idSize = db.layout().idSize;

  // The name-to-id map: its node, and A's entry in its entry stream.
  const pst::ndb::Node map = *db.FindNode(0x61);
  p.nameMap = Middle(db, map.dataBid);
  auto id = pst->Names().IdOf({kPsetidAddress, false, static_cast<uint32_t>(kEmailLid), u""});
  EXPECT_TRUE(id);
  pst::ltp::PropertyContext pc(db, map);
  const pst::ltp::PcProp* entries = pc.Find(0x0003);
  // The entry stream's value must be a heap id, because its offset inside a heap block is what is
  // computed below.
  EXPECT_TRUE(entries && pst::ltp::Heap::IsHid(entries->value));
  if (id && entries) {
    pst::ltp::HeapItem item = pc.HeapOf().Get(entries->value);
    // `value >> 16` is taken as the index of the map's data-tree block that holds the heap item.
    p.entryBlock = pst::ndb::DataTree(db, map.dataBid).BlockId(entries->value >> 16);
    // Entries are 8 bytes each and counted from id 0x8000. For example, id 0x8001 lies 8 bytes
    // past the item's start.
    p.entryAt = static_cast<size_t>(item.data - item.block->data()) + 8 * (*id - 0x8000u);
  }
  return p;
}

using Damage = std::function<void(const fs::path&)>;

// Each `Damage` acts on a fresh copy of the sound file made by the test loop.
Damage Flip(uint64_t at) {
  return [at](const fs::path& file) { FlipByte(file, at); };
}

Damage Cut(uint64_t to) {
  return [to](const fs::path& file) { fs::resize_file(file, to); };
}

Damage Rewrite(uint64_t bid, std::function<void(std::vector<uint8_t>&)> edit) {
  return [bid, edit](const fs::path& file) { RewriteBlock(file, bid, edit); };
}

// Every place the four bytes of `from` stand in the block, `to` instead.
Damage Renumber(uint64_t bid, uint32_t from, uint32_t to) {
  return Rewrite(bid, [from, to](std::vector<uint8_t>& b) {
    int replaced = 0;
    // Checks every byte offset, aligned or not, and every match is replaced.
    for (size_t i = 0; i + 4 <= b.size(); ++i)
      if (pst::ndb::Get32(b.data() + i) == from) Put(b, i, to, 4), ++replaced;
    // A renumbering that finds nothing would test nothing, so at least one match is required.
    EXPECT_GT(replaced, 0);
  });
}

// The folder's PR_CONTENT_COUNT (a PT_LONG held in its property record:
// id, type, value) made 0x80000000.
void CountOf2To31(std::vector<uint8_t>& b) {
  // The first match of this 4-byte record start is taken; the value is the 4 bytes that follow it.
  const uint8_t record[] = {0x02, 0x36, 0x03, 0x00};
  auto at = std::search(b.begin(), b.end(), std::begin(record), std::end(record));
  // An ASSERT here returns only from this function; the failure is still recorded.
  ASSERT_NE(at, b.end());
  Put(b, static_cast<size_t>(at - b.begin()) + 4, 0x80000000u, 4);
}

class PstDamage : public ::testing::TestWithParam<const char*> {};
// Each test runs for each form. The OST forms are told apart by the parameter's "ost" suffix.
INSTANTIATE_TEST_SUITE_P(Forms, PstDamage, ::testing::Values("unicode", "ansi", "ost", "ansi-ost"));

TEST_P(PstDamage, EachDamageFailsWhatNeedsItAndNothingElse) {
  testing_support::TempMachine machine;
  // The sound file and its `Places` are made once; each case damages a copy.
  const fs::path sound = MakePst(machine.scratch(), Description(GetParam()), "sound.pst");
  const Places at = Find(sound);
  std::vector<ULONG> named;
  const Dump before = DumpSound(sound, &named);
  ASSERT_FALSE(before.empty());
  // Both names must have resolved, or the named columns would test nothing.
  ASSERT_EQ(named.size(), 2u);

  std::string top;
  // For example "/Top of Personal Folders" for a PST, or "/Root - Mailbox/IPM_SUBTREE" for an OST.
  for (const std::string& name : SubtreePath(std::string(GetParam()).ends_with("ost"))) top += "/" + name;
  const std::string inbox = top + "/Inbox", other = top + "/Other";
  const std::string corrupt = "8004011b", readFault = "8003001e";
  const std::vector<std::string> dataF{other + "#2 attachment 0", other + "#2 mime", other + "#2 msg"};
  // `top + "/"` covers every key below the top folder, because a lost hierarchy level takes its
  // whole subtree with it.
  const std::vector<std::string> level{top + " folders", top + "/", top + " row"};
  // The total of F's three leaves, used to make a rewritten XBLOCK's total agree.
  const uint64_t sizeF = at.sizesF[0] + at.sizesF[1] + at.sizesF[2];
  const struct {
    const char* what;
    Damage damage;
    const char* refusal;               // the logon is refused, naming this
    std::vector<std::string> changed;  // else: the entries that change (prefixes)
    std::string code;                  // and what one of them at least answers
    Dump exact = {};                   // entries that answer just this
  } cases[] = {
      {"header", Flip(40), "the file header is damaged: CRC mismatch", {}, ""},
      {"cut file", Cut(at.size / 2), "the file is truncated", {}, ""},
      {"node B-tree root page", Flip(at.nbtRoot), "node B-tree page", {}, ""},
      {"block B-tree root page", Flip(at.bbtRoot), "block B-tree page", {}, ""},
      // Found by halves, a node out of order would read as absent.
      {"a node B-tree page whose keys are out of order",
       [](const fs::path& file) { RenameNode(file, 0x61, 0x7FFFFFE1); },
       "keys out of order",
       {},
       ""},
      // Its row keeps its keys; what it cannot give is no value it lacks.
      {"a message's data block",
       Flip(at.messageB),
       "",
       {inbox + "#1 "},
       corrupt,
       {{inbox + "#1 row", " error 8004011b error 8004011b error 8004011b"}}},
      {"a folder's contents table", Flip(at.inboxContents), "", {inbox + " contents", inbox + "#"}, corrupt},
      {"a message's recipient table",
       Flip(at.recipientsB),
       "",
       {inbox + "#1 recipients", inbox + "#1 mime", inbox + "#1 msg"},
       corrupt},
      {"an attachment's data",
       Flip(at.attachmentB),
       "",
       {inbox + "#1 attachment 0", inbox + "#1 mime", inbox + "#1 msg"},
       readFault,
       {{inbox + "#1 mime", readFault}, {inbox + "#1 msg", corrupt}}},
      {"an attachment's XBLOCK",
       Flip(at.dataTreeF),
       "",
       dataF,
       corrupt,
       {{other + "#2 attachment 0", corrupt + " " + Hash("")},
        {other + "#2 mime", corrupt},
        {other + "#2 msg", corrupt}}},
      {"an XBLOCK whose total size lies", Rewrite(at.dataF, [](auto& b) { Put(b, 4, 0xFFFFFFF0u, 4); }), "", dataF,
       corrupt},
      {"a body's XBLOCK whose total size lies",
       Rewrite(at.bodyF, [](auto& b) { Put(b, 4, 0xFFFFFFF0u, 4); }),
       "",
       {other + "#2 "},
       corrupt},
      {"an XBLOCK entry that names an internal block",
       Rewrite(at.dataF,
               [&](auto& b) {
                 // Writes F's own XBLOCK id into its second entry; entries start at byte 8 and are
                 // each `idSize` wide.
                 Put(b, 8 + at.idSize, at.dataF, at.idSize);
                 // The total as if that entry's leaf had the XBLOCK's size, so the total agrees
                 // and the internal id is what must be refused.
                 Put(b, 4, sizeF - at.sizesF[1] + at.xblockSize, 4);
               }),
       "", dataF, corrupt},
      {"an XXBLOCK entry that names a data block",
       [&](const fs::path& file) {
         // The first data block made to look like an XBLOCK over the last.
         RewriteBlock(file, at.leavesF[0], [&](auto& b) {
           Put(b, 0, 0x00010101, 4);
           // The fake XBLOCK's total is the last leaf's size.
           Put(b, 4, at.sizesF[2], 4);
           // Its single entry names the last leaf.
           Put(b, 8, at.leavesF[2], at.idSize);
         });
         RewriteBlock(file, at.dataF, [&](auto& b) {
           Put(b, 0, 0x00010201, 4);
           // The root's total also equals the last leaf's size, so the totals agree along the
           // chain.
           Put(b, 4, at.sizesF[2], 4);
         });
       },
       "", dataF, corrupt},
      {"the name-to-id map",
       Flip(at.nameMap),
       "",
       {inbox + "#0 ", inbox + "#2 ", "names"},
       corrupt,
       {{inbox + "#0 open", corrupt}, {inbox + "#0 row", " A error 8004011b error 8004010f"}, {"names", corrupt}}},
      {"no name-to-id map",
       [](const fs::path& file) { RenameNode(file, 0x61, 0x41); },
       "",
       {inbox + "#0 ", inbox + "#2 ", "names"},
       corrupt},
      {"one entry of the name-to-id map",
       Rewrite(at.entryBlock, [&](auto& b) { Put(b, at.entryAt + 4, 0x7FFu << 1, 2); }),
       "",
       {inbox + "#0 ", "names"},
       corrupt},
      {"a hierarchy table", Flip(at.topFolders), "", level, corrupt},
      {"a hierarchy row whose folder names another parent", Renumber(at.topFoldersBid, at.inbox, at.sub), "", level,
       corrupt},
      {"a folder's data block",
       Flip(at.otherFolder),
       "",
       {other, top + " row"},
       corrupt,
       {{top + " row 2", "8004011b error 8004011b error 8004011b"}}},
      // Nothing reads by the count: it answers as stored.
      {"a folder's count of 2^31",
       Rewrite(at.inboxBid, CountOf2To31),
       "",
       {inbox + " count", top + " row"},
       "-2147483648",
       {{inbox + " count", "00000000 -2147483648"}, {top + " row 1", "00000000 Inbox -2147483648"}}},
  };
  // Every case starts from an undamaged copy of the sound file.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path file = machine.scratch() / "damaged.pst";
    fs::copy_file(sound, file, fs::copy_options::overwrite_existing);
    c.damage(file);
    std::string reason;
    const HRESULT check = mapi::CheckPstFile(file.u16string(), &reason);
    // A refusal must come from the check and from opening alike, with MAPI_E_CORRUPT_STORE and a
    // reason that starts "a damaged PST file (" and names the damage.
    if (*c.refusal) {
      EXPECT_EQ(check, MAPI_E_CORRUPT_STORE);
      EXPECT_NE(reason.find(c.refusal), std::string::npos) << reason;
      EXPECT_EQ(reason.rfind("a damaged PST file (", 0), 0u) << reason;
      HRESULT hr = S_OK;
      EXPECT_FALSE(OpenStore(file, &hr));
      EXPECT_EQ(hr, MAPI_E_CORRUPT_STORE);
      continue;
    }
    // Damage that is not refused must pass the check; it is found only when the object is read.
    EXPECT_EQ(check, S_OK) << reason;
    const Dump after = Dumper(named).Store(file);
    // Matches by prefix. The trailing space in `inbox + "#1 "` keeps it from matching a "#10" row.
    auto expected = [&](const std::string& key) {
      for (const auto& p : c.changed)
        if (key.rfind(p, 0) == 0) return true;
      return false;
    };
    std::set<std::string> keys;
    for (const auto& [k, v] : before) keys.insert(k);
    for (const auto& [k, v] : after) keys.insert(k);
    bool coded = false;
    for (const std::string& k : keys) {
      auto b = before.find(k), a = after.find(k);
      const std::string bv = b == before.end() ? "<none>" : b->second, av = a == after.end() ? "<none>" : a->second;
      if (bv == av) continue;
      EXPECT_TRUE(expected(k)) << k << ": " << bv << " became " << av;
      // At least one changed entry must contain the case's code; if nothing changed, the case
      // fails.
      coded = coded || av.find(c.code) != std::string::npos;
    }
    EXPECT_TRUE(coded) << "no entry answers " << c.code;
    // These entries must equal their text exactly, not just contain the code.
    for (const auto& [k, v] : c.exact) {
      auto a = after.find(k);
      EXPECT_EQ(a == after.end() ? "<none>" : a->second, v) << k;
    }
  }
}

// Encodes every data block of a file as a writer with that encoding does
// (each block's CRC over its encoded bytes) and says so in the header.
void Encode(const fs::path& file, pst::ndb::Crypt crypt) {
  using namespace pst::ndb;
  std::vector<uint8_t> d = ReadFileBytes(file);
  std::unique_ptr<NdbFile> db = NdbFile::Open(file.string());
  const Layout& l = db->layout();
  const bool unicode = db->form() == Form::kUnicode;
  // Walks the block B-tree from the page bytes. The byte at `counts[0]` is the entry count and
  // `counts[2]` the entry size; a nonzero `counts[3]` marks entries whose child page offset lies
  // after two ids.
  std::function<void(uint64_t)> walk = [&](uint64_t ib) {
    const uint8_t* page = d.data() + ib;
    const uint8_t* counts = page + l.btEntries;
    for (size_t i = 0; i < counts[0]; ++i) {
      const uint8_t* e = page + i * counts[2];
      if (counts[3] > 0) {
        walk(GetId(e + 2 * l.idSize, db->form()));
        continue;
      }
      const uint64_t bid = GetId(e, db->form()), at = GetId(e + l.idSize, db->form());
      const uint16_t cb = Get16(e + 2 * l.idSize);
      // Internal blocks are skipped; only data blocks are encoded.
      if (bid & kBidInternal) continue;
      // Encodes in place first, then stamps the CRC, so the CRC covers the encoded bytes.
      EncodeBlock(crypt, bid, d.data() + at, cb);
      StampBlockCrc(d, at, cb, db->form());
    }
  };
  walk(db->header().bbt.ib);
  // The header's encoding byte: offset 513 in the Unicode form, 461 in the ANSI form.
  d[unicode ? 513 : 461] = static_cast<uint8_t>(crypt);
  // That byte lies inside the header's checked range, so both CRCs are recomputed. The partial one
  // is stored at offset 4; the full one is stored at 524 only in the Unicode form.
  const uint32_t partial = mapi::FormatCrc(d.data() + 8, 471), full = mapi::FormatCrc(d.data() + 8, 516);
  std::memcpy(d.data() + 4, &partial, 4);
  if (unicode) std::memcpy(d.data() + 524, &full, 4);
  WriteFileBytes(file, d);
}

std::string FileBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_P(PstDamage, EncodedFilesReadAsTheirPlainTwins) {
  testing_support::TempMachine machine;
  const fs::path plain = MakePst(machine.scratch(), Description(GetParam()), "plain.pst");
  const std::string clear = FileBytes(plain);
  // The body must first be visible in the plain file, in either text width, or the absence checks
  // below would prove nothing.
  ASSERT_TRUE(clear.find("beta") != std::string::npos ||
              clear.find(std::string("b\0e\0t\0a\0", 8)) != std::string::npos);
  std::vector<ULONG> named;
  const Dump want = DumpSound(plain, &named);
  for (auto crypt : {pst::ndb::Crypt::kPermute, pst::ndb::Crypt::kCyclic}) {
    const fs::path encoded = machine.scratch() / "encoded.pst";
    fs::copy_file(plain, encoded, fs::copy_options::overwrite_existing);
    Encode(encoded, crypt);
    ASSERT_EQ(pst::ndb::NdbFile::Open(encoded.string())->header().crypt, crypt);
    // The body "beta" is stored as 8-bit or UTF-16 text; no longer in the clear.
    const std::string bytes = FileBytes(encoded), wide("b\0e\0t\0a\0", 8);
    EXPECT_EQ(bytes.find("beta"), std::string::npos);
    EXPECT_EQ(bytes.find(wide), std::string::npos);
    // The encoded store must read exactly as the plain one.
    EXPECT_EQ(Dumper(named).Store(encoded), want) << int(crypt);
  }
}

TEST(PstDamage, AnOutlookFileCutTo100KbIsRefused) {
  // Skips the test when the shared Outlook file is absent.
  SKIP_WITHOUT_SHARED_FIXTURE(sample, "outlook-sample.pst");
  testing_support::TempMachine machine;
  const fs::path cut = machine.scratch() / "cut.pst";
  fs::copy_file(sample, cut);
  // The copy keeps the fixture's permissions; write access is added so it can be resized.
  fs::permissions(cut, fs::perms::owner_write, fs::perm_options::add);
  // Cuts to 100 * 1024 = 102400 bytes, the figure the reason must give beside the header's size.
  Cut(100 * 1024)(cut);
  std::string reason;
  EXPECT_EQ(mapi::CheckPstFile(cut.u16string(), &reason), MAPI_E_CORRUPT_STORE);
  EXPECT_NE(reason.find("the file is truncated: its header gives 271360 bytes, the file has 102400"), std::string::npos)
      << reason;
  HRESULT hr = S_OK;
  EXPECT_FALSE(OpenStore(cut, &hr));
  EXPECT_EQ(hr, MAPI_E_CORRUPT_STORE);
}

}  // namespace
