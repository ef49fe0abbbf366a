/*
 * Compares a PST file as libpff read it (a ReadFile) against what a MAPI session answers when it
 * opens the same file. CompareThroughMapi makes a temporary profile with one PST service, logs on,
 * opens the single store and hands it to a Walker. The Walker descends depth-first through store,
 * root folder, subfolders, messages, recipients, attachments and embedded messages. For each
 * object and table row, CompareValue accepts equal values, counts a known intended difference
 * under a Rule in the Comparison's byDesign counts, or appends a difference string. The objects
 * and values counters grow as things are compared.
 */
#include "mapi_reference.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <optional>
#include <set>
#include <vector>

#include "mapi/holders.h"
#include "mapi/mapicode.h"
#include "mapi/mapitags.h"
#include "mapi/mapix.h"
#include "mapi/profiles.h"
#include "reference_values.h"
#include "win32/codepage.h"
#include "win32/text.h"

namespace pstgen_test {

// One entry per Rule: the short name that RuleName reports and the sentence describing the
// behaviour counted under that rule.
const RuleText kRules[13] = {
    {Rule::kOwnIdentity, "own identity",
     "PR_ENTRYID, PR_RECORD_KEY, PR_INSTANCE_KEY, PR_STORE_ENTRYID, PR_STORE_RECORD_KEY, the store's "
     "PR_DISPLAY_NAME and PR_MDB_PROVIDER are the session's, whatever the file stores"},
    {Rule::kAddedWhenMissing, "added when missing",
     "PR_OBJECT_TYPE, PR_FOLDER_TYPE, PR_CONTENT_COUNT, PR_SUBFOLDERS, PR_DEPTH, PR_HASATTACH, PR_ATTACH_NUM and "
     "PR_ROWID are answered when the file has none (where it has one, it must agree)"},
    {Rule::kStoreEntryIds, "store entry ids",
     "entry ids among the store's properties name the same node in the session's form (flags, store uid, node id)"},
    {Rule::kSubjectMarker, "subject marker",
     "a stored PR_SUBJECT that begins with 0x01 and the prefix's length answers without those two characters"},
    {Rule::kNamedByName, "named by name",
     "named properties are matched by property set and name or id; the ids the session hands out are its own"},
    {Rule::kEmptyCells, "empty cells",
     "a recipient row's cell the table does not hold (its existence bit clear) is absent, where libpff shows an "
     "empty value, or zero bytes for a fixed-size cell"},
    {Rule::kTooLarge, "too large",
     "values too large for a row or an object answer MAPI_E_NOT_ENOUGH_MEMORY and read through OpenProperty"},
    {Rule::kCodePage, "code page",
     "8-bit text of an item that declares its code page or locale converts in that code page, where libpff "
     "converts the whole file in one; the stored bytes agree"},
    {Rule::kUndefinedBytes, "undefined bytes",
     "the five bytes Windows-1252 leaves undefined (81, 8D, 8F, 90, 9D) become the C1 controls of the same value, "
     "as Windows converts them, where libpff gives U+FFFD"},
    {Rule::kDamage, "damage",
     "an object, table, value or data the session refuses as damaged (MAPI_E_CORRUPT_DATA, or STG_E_READFAULT "
     "from a data stream) where libpff reads bytes whose checks fail; the contents row of such a message keeps "
     "only its keys"},
    {Rule::kNoClassNoParts, "no class, no parts",
     "libpff serves no recipients or attachments for a message without a class; the session does"},
    {Rule::kRowOrder, "row order",
     "hierarchy and contents rows come in the order the folder's table holds them, where libpff lists a "
     "folder's children in node-id order; each row is compared with libpff's item of the same node"},
    {Rule::kOfflineFolders, "offline folders",
     "an OST's store carries no entry ids of its special folders; the session's answers PR_IPM_SUBTREE_ENTRYID, "
     "PR_IPM_WASTEBASKET_ENTRYID and PR_FINDER_ENTRYID with the mailbox's IPM_SUBTREE, its Deleted Items and the "
     "mailbox's Finder (libpff's folders of those paths), as Outlook's offline store finds them"},
};

// Linear search of kRules; a rule missing from the table gives "?".
std::string RuleName(Rule rule) {
  for (const RuleText& r : kRules)
    if (r.rule == rule) return r.name;
  return "?";
}

namespace {

// Selects which tags OwnTags and AddedTags excuse and which special cases CompareValue tries.
enum class Kind { kStore, kFolder, kMessage, kAttachment, kRecipient };

// Both are compared with the top 16 bits of a tag, the property id, never with a full tag.
constexpr uint16_t kDataId = 0x3701, kSubjectId = 0x0037;
// Declares looks for these ids with type PT_LONG only.
constexpr uint16_t kDeclarations[] = {0x3FFD, 0x3FF1, 0x3FDE};  // code page, locale, internet code page

// What a property is on both sides: its tag, or for a named property its
// set, name or lid, and type.
using Key = std::string;

// The whole tag, type included, so one id stored with two types gives two keys.
Key TagKey(std::uint32_t tag) { return TagText(tag); }
// Named properties are keyed by set, name or lid, and type, so the id stored in the file and the
// id the session hands out meet under one key. NamesOf and Answered build the same text on the
// session side, so the two formats must stay identical.
Key NamedKey(const Bytes& guid, bool isString, std::uint32_t lid, const std::string& name, std::uint16_t type) {
  return "named " + Hex(guid) + (isString ? " name " + name : " lid " + std::to_string(lid)) + " type " +
         std::to_string(type);
}

// One property on one side.
struct Value {
  // The type half is what the stored or answered tag says; for a named property the id half is the
  // file's or the session's own.
  std::uint32_t tag = 0;  // with the stored (libpff) or answered (session) type
  // FromStored and FromMapi both produce this form, so libpff's and the session's values compare
  // byte for byte.
  Bytes data;             // in the common form
  // Only meaningful when the tag's type is PT_ERROR.
  SCODE error = S_OK;     // the session's PT_ERROR value
  // Set only for libpff's values, and points into the Item, which must outlive the Values. Session
  // values leave it null, so TagFor and AnEmptyCell must only see libpff's values.
  const Entry* entry = nullptr;
};
using Values = std::map<Key, Value>;

// Keys every entry of the item. When withData is false, entries whose id is kDataId are dropped. A
// second entry with the same key replaces the first.
Values FromItem(const Item& item, bool withData) {
  Values out;
  for (const Entry& e : item.entries) {
    if (!withData && (e.tag >> 16) == kDataId) continue;
    const std::uint16_t type = std::uint16_t(e.tag);
    const Key key = e.named ? NamedKey(e.guid, e.isString, e.lid, e.name, type) : TagKey(e.tag);
    out[key] = {e.tag, FromStored(e.tag, e.data), S_OK, &e};
  }
  return out;
}

// Presence alone counts; the declared value itself is never read.
bool Declares(const Item& item) {
  for (std::uint16_t id : kDeclarations)
    if (item.Find(std::uint32_t(id) << 16 | PT_LONG)) return true;
  return false;
}

// The stream's bytes; *status is the failure that ended it early, if any.
Bytes ReadAll(IStream* s, HRESULT* status) {
  Bytes out;
  std::uint8_t buf[65536];
  ULONG n = 0;
  *status = S_OK;
  while (SUCCEEDED(*status = s->Read(buf, sizeof buf, &n)) && n > 0) out.insert(out.end(), buf, buf + n);
  // A read at the end of the stream may return a success code other than S_OK. Folding it to S_OK
  // lets callers test for specific failures such as STG_E_READFAULT. Bytes read before a failure
  // are still returned.
  if (SUCCEEDED(*status)) *status = S_OK;
  return out;
}

// Identity tags the session answers from its own view of the store. The store itself also carries
// its display name and provider.
std::vector<ULONG> OwnTags(Kind kind) {
  std::vector<ULONG> tags = {PR_ENTRYID, PR_RECORD_KEY, PR_INSTANCE_KEY, PR_STORE_ENTRYID, PR_STORE_RECORD_KEY};
  if (kind == Kind::kStore) tags.insert(tags.end(), {PR_DISPLAY_NAME_W, PR_MDB_PROVIDER});
  return tags;
}
// Tags the session may answer when the file has none. Any other kind, which here means the store,
// gets only PR_OBJECT_TYPE.
std::vector<ULONG> AddedTags(Kind kind) {
  switch (kind) {
    case Kind::kFolder: return {PR_OBJECT_TYPE, PR_FOLDER_TYPE, PR_CONTENT_COUNT, PR_SUBFOLDERS, PR_DEPTH};
    case Kind::kMessage: return {PR_OBJECT_TYPE, PR_HASATTACH};
    case Kind::kAttachment: return {PR_OBJECT_TYPE, PR_ATTACH_NUM};
    case Kind::kRecipient: return {PR_ROWID};
    default: return {PR_OBJECT_TYPE};
  }
}
// Matches on property id alone, so the Unicode and 8-bit forms of one property are both excused.
bool Among(const std::vector<ULONG>& tags, std::uint32_t tag) {
  return std::any_of(tags.begin(), tags.end(), [&](ULONG t) { return PROP_ID(t) == (tag >> 16); });
}

// A 24-byte entry id holds 4 flag bytes, a 16-byte store uid and a 4-byte little-endian node id at
// offset 20. Any other size gives 0. For example, bytes 20..23 of 21 00 00 00 give node 33.
std::uint32_t NidOfEntryId(const Bytes& id) { return id.size() == 24 ? Le32(id, 20) : 0; }

// The special folders an OST's store answers for, by their paths below
// the root folder.
const struct {
  // The store property whose answer is checked.
  ULONG tag;
  // Folder names from the root down, each resolved with ReadFolder::Child.
  std::vector<const char*> path;
} kOfflineFolders[] = {{PR_IPM_SUBTREE_ENTRYID, {"Root - Mailbox", "IPM_SUBTREE"}},
                       {PR_IPM_WASTEBASKET_ENTRYID, {"Root - Mailbox", "IPM_SUBTREE", "Deleted Items"}},
                       {PR_FINDER_ENTRYID, {"Root - Mailbox", "Finder"}}};

// Walks libpff's tree and the session's objects in step and reports into out_. It keeps references
// to the file and the Comparison, so both must outlive it.
class Walker {
 public:
  // Objects and tables are opened with MAPI_UNICODE unless the file is ANSI. The file's store
  // record key is kept for SameNode.
  Walker(const ReadFile& file, IMsgStore* store, Comparison& out)
      : file_(file), store_(store), out_(out), flags_(file.ansi ? 0 : MAPI_UNICODE) {
    if (const Entry* key = file.store.Find(PR_RECORD_KEY)) recordKey_ = key->data;
  }

  // An entry id of size 0 asks OpenEntry for the store's root folder. If that fails, the walk ends
  // after the store object.
  void Store() {
    Object(Kind::kStore, "store", file_.store, store_, Declares(file_.store));
    ComPtr<IMAPIFolder> root;
    ULONG type = 0;
    if (FAILED(store_->OpenEntry(0, nullptr, &IID_IMAPIFolder, 0, &type,
                                 reinterpret_cast<LPUNKNOWN*>(root.ReleaseAndGetAddressOf()))))
      return Differ("store", "the root folder does not open");
    Folder(file_.root, root.Get(), "root");
  }

 private:
  // Every difference is one string of the form "where: what".
  void Differ(const std::string& where, const std::string& what) { out_.differences.push_back(where + ": " + what); }
  // A call that failed: by design when the session found the file damaged.
  void Failed(const std::string& where, const std::string& what, HRESULT hr) {
    // Corruption refused by the session is intended, so it is counted rather than reported. Any
    // other code is shown as eight hex digits.
    if (hr == MAPI_E_CORRUPT_DATA) return ByDesign(Rule::kDamage);
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", unsigned(hr));
    Differ(where, what + " (" + code + ")");
  }
  void ByDesign(Rule rule) { ++out_.byDesign[rule]; }

  // The session's tag for a key of libpff's; 0 when the session has none.
  ULONG TagFor(const Value& v) {
    // An unnamed entry keeps its stored tag. A named one is looked up by set and name or lid
    // through GetIDsFromNames with flags 0, so no new id is created. The result carries the stored
    // type with the session's id. For example, a stored 0x8005001F that the session knows as id
    // 0x8012 gives 0x8012001F and counts kNamedByName once.
    const Entry& e = *v.entry;
    if (!e.named) return e.tag;
    GUID guid{};
    // A set shorter than 16 bytes leaves the rest of the GUID zero.
    std::memcpy(&guid, e.guid.data(), std::min<std::size_t>(16, e.guid.size()));
    // The UTF-16 name lives in this local so the pointer put into the name id stays valid through
    // the call.
    std::u16string name = win32::Utf8ToUtf16(e.name);
    MAPINAMEID id{&guid, e.isString ? MNID_STRING : MNID_ID, {}};
    if (e.isString) id.Kind.lpwstrName = name.data();
    else id.Kind.lID = LONG(e.lid);
    LPMAPINAMEID ids[] = {&id};
    LPSPropTagArray tags = nullptr;
    if (FAILED(store_->GetIDsFromNames(1, ids, 0, &tags)) || !tags) return 0;
    mapi::Buffer<SPropTagArray> held(tags);
    const ULONG tag = tags->cValues == 1 ? tags->aulPropTag[0] : 0;
    // An error tag, or an id below the named range, means the session has no id for this name.
    if (PROP_TYPE(tag) == PT_ERROR || PROP_ID(tag) < 0x8000) return 0;
    if (PROP_ID(tag) != (e.tag >> 16)) ByDesign(Rule::kNamedByName);
    return PROP_TAG(e.tag & 0xFFFF, PROP_ID(tag));
  }

  // Every property the object answers, named ones by name.
  Values Answered(IMAPIProp* obj, const std::string& where) {
    // GetProps with no tag list returns every property. All named ids are then resolved in one
    // GetNamesFromIDs call, so each key matches FromItem's form. A named id that cannot be
    // resolved falls back to its plain tag key.
    ULONG count = 0;
    LPSPropValue raw = nullptr;
    Values out;
    if (HRESULT hr = obj->GetProps(nullptr, flags_, &count, &raw); FAILED(hr)) {
      Failed(where, "GetProps fails", hr);
      return out;
    }
    mapi::Buffer<SPropValue> held(raw);
    std::vector<ULONG> named;
    for (ULONG i = 0; i < count; ++i)
      if (PROP_ID(raw[i].ulPropTag) >= 0x8000) named.push_back(raw[i].ulPropTag);
    std::map<ULONG, Key> names = NamesOf(obj, named);
    for (ULONG i = 0; i < count; ++i) {
      const SPropValue& v = raw[i];
      const auto name = names.find(PROP_ID(v.ulPropTag));
      const Key key = name != names.end() ? name->second + " type " + std::to_string(PROP_TYPE(v.ulPropTag))
                                          : TagKey(v.ulPropTag);
      out[key] = {v.ulPropTag, FromMapi(v), PROP_TYPE(v.ulPropTag) == PT_ERROR ? v.Value.err : S_OK, nullptr};
    }
    return out;
  }

  // Named property ids to the first part of their keys.
  std::map<ULONG, Key> NamesOf(IMAPIProp* obj, const std::vector<ULONG>& tags) {
    // Returns property id to key prefix, without the type. A null name or null set skips that id,
    // which then keeps its tag key in Answered.
    std::map<ULONG, Key> out;
    if (tags.empty()) return out;
    mapi::Buffer<SPropTagArray> array(TagArray(tags));
    LPSPropTagArray asked = array.get();
    ULONG count = 0;
    LPMAPINAMEID* names = nullptr;
    if (FAILED(obj->GetNamesFromIDs(&asked, nullptr, 0, &count, &names)) || !names) return out;
    mapi::Buffer<LPMAPINAMEID> held(names);
    for (ULONG i = 0; i < count && i < tags.size(); ++i) {
      const MAPINAMEID* n = names[i];
      if (!n || !n->lpguid) continue;
      const Bytes guid = Raw(n->lpguid, 16);
      const Key key = n->ulKind == MNID_STRING
                          ? "named " + Hex(guid) + " name " + win32::Utf16ToUtf8(n->Kind.lpwstrName)
                          : "named " + Hex(guid) + " lid " + std::to_string(std::uint32_t(n->Kind.lID));
      out[PROP_ID(tags[i])] = key;
    }
    return out;
  }

  // One value of libpff's (or none) against the session's (or none).
  void CompareValue(Kind kind, const std::string& where, const Key& key, const Value* pff, const Value* got,
                    IMAPIProp* object) {
    // At least one of pff and got must be non-null. The tag is taken before got may be cleared, so
    // it still names the property. Checks run in a fixed order: absent on one side, damage, too
    // large, equal, then the excused differences.
    ++out_.values;
    const std::uint32_t tag = pff ? pff->tag : got->tag;
    const std::string at = where + " " + key;
    // A requested tag the object lacks comes back as PT_ERROR with MAPI_E_NOT_FOUND, and is
    // treated as absent.
    if (got && got->error == MAPI_E_NOT_FOUND && PROP_TYPE(got->tag) == PT_ERROR) got = nullptr;
    // Only the session has it. This is accepted only for identity tags, added tags, or an OST
    // store's special folders.
    if (!pff) {
      if (Among(OwnTags(kind), tag)) return ByDesign(Rule::kOwnIdentity);
      if (Among(AddedTags(kind), tag)) return ByDesign(Rule::kAddedWhenMissing);
      if (kind == Kind::kStore && OfflineFolder(tag, got->data)) return ByDesign(Rule::kOfflineFolders);
      return Differ(at, "only the session has it: " + Hex(got->data));
    }
    // Only libpff has it. This is accepted only for a recipient cell whose existence bit was
    // clear.
    if (!got) {
      if (kind == Kind::kRecipient && AnEmptyCell(*pff)) return ByDesign(Rule::kEmptyCells);
      return Differ(at, "the session lacks it; libpff " + Hex(pff->data));
    }
    if (PROP_TYPE(got->tag) == PT_ERROR && got->error == MAPI_E_CORRUPT_DATA) return ByDesign(Rule::kDamage);
    // With an object, the value is read through OpenProperty and must match. In a table row there
    // is no object, so the value is only counted.
    if (PROP_TYPE(got->tag) == PT_ERROR && got->error == MAPI_E_NOT_ENOUGH_MEMORY) {
      if (!object) return ByDesign(Rule::kTooLarge);
      return Streamed(at, *pff, object);
    }
    // Equal only when both the bytes and the type agree.
    if (got->data == pff->data && PROP_TYPE(got->tag) == (pff->tag & 0xFFFF)) return;
    if (Among(OwnTags(kind), tag)) return ByDesign(Rule::kOwnIdentity);
    if (kind == Kind::kStore && SameNode(pff->data, got->data)) return ByDesign(Rule::kStoreEntryIds);
    // Compares with the marker's two characters removed from libpff's subject, in the stored
    // width.
    if ((tag >> 16) == kSubjectId && WithoutMarker(pff->tag, pff->data) == got->data) return ByDesign(Rule::kSubjectMarker);
    Differ(at, "libpff " + TagText(pff->tag) + " " + Hex(pff->data) + ", the session " + TagText(got->tag) + " " +
                   Hex(got->data));
  }

  // Reopens the property by the session's tag and converts the stream's bytes as a stored value.
  // Only a match counts as kTooLarge.
  void Streamed(const std::string& at, const Value& pff, IMAPIProp* object) {
    ComPtr<IStream> stream;
    const ULONG tag = TagFor(pff);
    if (HRESULT hr = object->OpenProperty(tag, &IID_IStream, 0, 0,
                                          reinterpret_cast<LPUNKNOWN*>(stream.ReleaseAndGetAddressOf()));
        FAILED(hr))
      return Failed(at, "too large for GetProps and OpenProperty fails", hr);
    HRESULT status = S_OK;
    const Bytes read = ReadAll(stream.Get(), &status);
    if (FAILED(status)) return Failed(at, "its stream fails", status);
    if (FromStored(pff.tag, read) != pff.data) return Differ(at, "the stream holds " + Hex(read) + ", libpff " + Hex(pff.data));
    ByDesign(Rule::kTooLarge);
  }

  // What libpff shows for a cell whose existence bit is clear.
  static bool AnEmptyCell(const Value& pff) {
    const Bytes& stored = pff.entry->data;
    if (IsVariable(pff.tag & 0xFFFF)) return stored.empty();
    return std::all_of(stored.begin(), stored.end(), [](std::uint8_t b) { return b == 0; });
  }

  // Whether an OST's store answers `tag` with the folder of its path in
  // libpff's tree.
  bool OfflineFolder(std::uint32_t tag, const Bytes& answered) const {
    // Only an OST's store is excused. The first entry with a matching tag decides, and a path that
    // does not resolve gives false. The folder is compared with the node id inside the answered
    // entry id.
    if (!file_.ost) return false;
    for (const auto& known : kOfflineFolders) {
      if (known.tag != tag) continue;
      const ReadFolder* f = &file_.root;
      for (const char* name : known.path) f = f ? f->Child(name) : nullptr;
      return f && f->id == NidOfEntryId(answered);
    }
    return false;
  }

  // Both ids must be 24 bytes. The stored id's uid (bytes 4..19) must equal the file's 16-byte
  // store record key, and the node ids must match. The answered uid is not compared.
  bool SameNode(const Bytes& stored, const Bytes& answered) const {
    return stored.size() == 24 && answered.size() == 24 && recordKey_.size() == 16 &&
           std::equal(recordKey_.begin(), recordKey_.end(), stored.begin() + 4) &&
           NidOfEntryId(stored) == NidOfEntryId(answered);
  }

  // Removes two characters, which are four bytes for PT_UNICODE, when the first byte is 1. For
  // example, 8-bit 01 03 41 42 becomes 41 42. Anything shorter, or without the marker, is returned
  // unchanged.
  static Bytes WithoutMarker(std::uint32_t tag, const Bytes& subject) {
    const std::size_t unit = (tag & 0xFFFF) == PT_UNICODE ? 2 : 1;
    if (subject.size() < 2 * unit || subject[0] != 1) return subject;
    return Bytes(subject.begin() + 2 * unit, subject.end());
  }

  // A key without its type: what names the property whatever its width.
  static std::string Identity(const Key& key, std::uint32_t tag) {
    // For named keys, the text before " type "; for tags, the tag with its type cleared. Both
    // widths of one property then count as one property in Object's known set.
    return key.rfind("named ", 0) == 0 ? key.substr(0, key.rfind(" type ")) : TagText(tag & 0xFFFF0000);
  }

  // Each property libpff reads, asked of the object with its stored type;
  // then every other property the object lists.
  void Object(Kind kind, const std::string& where, const Item& item, IMAPIProp* obj, bool declares) {
    // PT_OBJECT properties are removed because they are opened, not listed. Attachments keep the
    // kDataId property. The order of steps is fixed: first libpff's properties are asked with
    // their stored types and compared, then every other answered property not already known by
    // identity. Attachments skip the data id here, and Attachment compares it through its stream
    // instead. ANSI files finally get the text check.
    ++out_.objects;
    Values expected = FromItem(item, kind != Kind::kAttachment);
    for (auto it = expected.begin(); it != expected.end();)
      it = (it->second.tag & 0xFFFF) == PT_OBJECT ? expected.erase(it) : std::next(it);  // opened, not listed
    std::vector<Key> keys;
    std::vector<ULONG> tags;
    std::set<std::string> known;
    for (const auto& [key, value] : expected) {
      known.insert(Identity(key, value.tag));
      // keys and tags stay parallel, so Asked can pair the i-th answer with the i-th key.
      if (ULONG tag = TagFor(value)) keys.push_back(key), tags.push_back(tag);
      else Differ(where + " " + key, "the session has no id for its name");
    }
    const Values asked = Asked(obj, keys, tags, where);
    for (const auto& [key, value] : expected) {
      const auto found = asked.find(key);
      // A key missing from the answers is skipped; a failed GetProps has already been reported by
      // Asked.
      if (found != asked.end()) CompareValue(kind, where, key, &value, &found->second, obj);
    }
    for (const auto& [key, value] : Answered(obj, where))
      if ((value.tag >> 16) != kDataId || kind != Kind::kAttachment)
        if (!known.count(Identity(key, value.tag))) CompareValue(kind, where, key, nullptr, &value, obj);
    if (file_.ansi) Texts(kind, where, expected, obj, declares);
  }

  // GetProps answers in request order, so values are keyed by position. Any count other than the
  // number asked drops them all.
  Values Asked(IMAPIProp* obj, const std::vector<Key>& keys, const std::vector<ULONG>& tags, const std::string& where) {
    Values out;
    if (tags.empty()) return out;
    mapi::Buffer<SPropTagArray> array(TagArray(tags));
    ULONG count = 0;
    LPSPropValue raw = nullptr;
    if (HRESULT hr = obj->GetProps(array.get(), flags_, &count, &raw); FAILED(hr) || count != tags.size()) {
      Failed(where, "GetProps of libpff's tags fails", hr);
      return out;
    }
    mapi::Buffer<SPropValue> held(raw);
    for (ULONG i = 0; i < count; ++i)
      out[keys[i]] = {raw[i].ulPropTag, FromMapi(raw[i]), PROP_TYPE(raw[i].ulPropTag) == PT_ERROR ? raw[i].Value.err : S_OK};
    return out;
  }

  // The caller owns the array and frees it through mapi::Buffer.
  static LPSPropTagArray TagArray(const std::vector<ULONG>& tags) {
    void* p = nullptr;
    MAPIAllocateBuffer(ULONG(CbNewSPropTagArray(ULONG(tags.size()))), &p);
    auto* array = static_cast<LPSPropTagArray>(p);
    array->cValues = ULONG(tags.size());
    std::copy(tags.begin(), tags.end(), array->aulPropTag);
    return array;
  }

  // The Unicode view of an ANSI file's 8-bit strings against libpff's
  // conversion in its one code page.
  void Texts(Kind kind, const std::string& where, const Values& expected, IMAPIProp* obj, bool declares) {
    // Only PT_STRING8 values that libpff also decoded as text are checked, and identity tags are
    // skipped. Each is asked in its Unicode type. Differences are accepted in order: same text,
    // text without the subject marker, a declared code page, then the five undefined bytes.
    for (const auto& [key, value] : expected) {
      if ((value.tag & 0xFFFF) != PT_STRING8 || !value.entry->text || Among(OwnTags(kind), value.tag)) continue;
      const ULONG tag = TagFor(value);
      if (!tag) continue;
      SPropTagArray one{1, {CHANGE_PROP_TYPE(tag, PT_UNICODE)}};
      ULONG count = 0;
      LPSPropValue raw = nullptr;
      if (FAILED(obj->GetProps(&one, MAPI_UNICODE, &count, &raw))) continue;
      mapi::Buffer<SPropValue> held(raw);
      // A PT_ERROR answer, for example a value too large for GetProps, is skipped here; its bytes
      // were already compared.
      if (PROP_TYPE(raw[0].ulPropTag) != PT_UNICODE) continue;  // too large: compared as bytes
      std::string text = win32::Utf16ToUtf8(raw[0].Value.lpszW);
      std::string theirs = *value.entry->text;
      if (text == theirs) continue;
      if ((value.tag >> 16) == kSubjectId && theirs.size() >= 2 && theirs[0] == 1 && text == theirs.substr(2)) continue;
      if (declares) {
        ByDesign(Rule::kCodePage);
        continue;
      }
      // Only tried when the system ANSI code page is 1252, the page whose five undefined bytes the
      // rule covers.
      if (GetACP() == 1252 && WithUndefinedReplaced(text) == theirs) {
        ByDesign(Rule::kUndefinedBytes);
        continue;
      }
      Differ(where + " " + key, "as text: libpff \"" + theirs + "\", the session \"" + text + "\"");
    }
  }

  // Turns the session's C1 controls back into U+FFFD. For example, byte 0x81 arrives from the
  // session as U+0081, becomes U+FFFD here, and then equals libpff's text.
  static std::string WithUndefinedReplaced(const std::string& utf8) {
    std::u16string text = win32::Utf8ToUtf16(utf8);
    for (char16_t& c : text)
      if (c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D) c = 0xFFFD;
    return win32::Utf16ToUtf8(text);
  }

  // The rows of a table with a column for every property the expected
  // items hold; each row against its item.
  void Rows(Kind kind, const std::string& where, IMAPITable* table, const std::vector<const Item*>& expected,
            std::vector<std::uint32_t> nids) {
    // The first column is always PR_ENTRYID, with an empty key. The other columns are the union of
    // every item's properties, except objects, data and names the session cannot resolve. With
    // node ids, each row is matched to libpff's item through its entry id. Without them, rows are
    // matched by position.
    std::vector<Values> items;
    std::map<Key, ULONG> columns;
    for (const Item* item : expected) {
      items.push_back(FromItem(*item, false));
      for (const auto& [key, value] : items.back())
        if ((value.tag & 0xFFFF) != PT_OBJECT && !columns.count(key))
          if (ULONG tag = TagFor(value)) columns[key] = tag;
    }
    std::vector<ULONG> tags = {PR_ENTRYID};
    std::vector<Key> keys = {""};
    for (const auto& [key, tag] : columns) tags.push_back(tag), keys.push_back(key);
    mapi::Buffer<SPropTagArray> array(TagArray(tags));
    LPSRowSet raw = nullptr;
    if (HRESULT hr = HrQueryAllRows(table, array.get(), nullptr, nullptr, 0, &raw); FAILED(hr))
      return Failed(where, "the table does not read", hr);
    mapi::RowSet rows(raw);
    // A wrong row count ends the comparison for the whole table.
    if (rows->cRows != expected.size())
      return Differ(where, std::to_string(rows->cRows) + " rows, libpff " + std::to_string(expected.size()));
    std::set<std::uint32_t> seen;
    for (ULONG r = 0; r < rows->cRows; ++r) {
      ++out_.objects;
      const SPropValue* v = rows->aRow[r].lpProps;
      const std::string at = where + " row " + std::to_string(r);
      std::size_t item = r;
      bool damaged = false;
      if (!nids.empty()) {
        const std::uint32_t nid = NidOfEntryId(FromMapi(v[0]));
        const auto it = std::find(nids.begin(), nids.end(), nid);
        // A node id libpff does not list, or one already seen in an earlier row, skips that row.
        if (it == nids.end() || !seen.insert(nid).second) {
          Differ(at, "names node " + std::to_string(nid) + ", which libpff does not list or lists once");
          continue;
        }
        item = std::size_t(it - nids.begin());
        // Counted once for every row that sits at another position than libpff's item.
        if (item != r) ByDesign(Rule::kRowOrder);
        damaged = kind == Kind::kMessage && Damaged(nid);
      }
      for (std::size_t c = 1; c < keys.size(); ++c) {
        const auto mine = items[item].find(keys[c]);
        const Value got{v[c].ulPropTag, FromMapi(v[c]), PROP_TYPE(v[c].ulPropTag) == PT_ERROR ? v[c].Value.err : S_OK};
        // A cell absent on both sides is not a value and is not counted.
        if (mine == items[item].end() && PROP_TYPE(got.tag) == PT_ERROR && got.error == MAPI_E_NOT_FOUND) continue;
        // A damaged message's row keeps only its keys, so its other cells are counted as damage
        // when libpff has them.
        if (damaged && mine != items[item].end() && PROP_TYPE(got.tag) == PT_ERROR && got.error == MAPI_E_NOT_FOUND) {
          ++out_.values;
          ByDesign(Rule::kDamage);
          continue;
        }
        // A null object makes a too-large cell count directly instead of reading a stream.
        CompareValue(kind, at, keys[c], mine == items[item].end() ? nullptr : &mine->second, &got, nullptr);
      }
    }
  }

  // Whether the session refuses the message as damaged (its row then
  // keeps only its keys).
  bool Damaged(std::uint32_t nid) {
    // Corruption counts whether the session refuses to open the message or refuses its GetProps.
    HRESULT hr = S_OK;
    ComPtr<IMessage> message = OpenById<IMessage>(IdOf(nid), IID_IMessage, &hr);
    if (!message) return hr == MAPI_E_CORRUPT_DATA;
    ULONG count = 0;
    LPSPropValue raw = nullptr;
    hr = message->GetProps(nullptr, 0, &count, &raw);
    mapi::Buffer<SPropValue> held(raw);
    return hr == MAPI_E_CORRUPT_DATA;
  }

  template <class T>
  ComPtr<T> OpenById(const Bytes& id, REFIID iid, HRESULT* status) {
    ComPtr<T> out;
    ULONG type = 0;
    *status = store_->OpenEntry(ULONG(id.size()), reinterpret_cast<LPENTRYID>(const_cast<std::uint8_t*>(id.data())),
                                &iid, 0, &type, reinterpret_cast<LPUNKNOWN*>(out.ReleaseAndGetAddressOf()));
    return out;
  }
  // Asks the store's record key on every call. If that fails, the id holds only the flags and the
  // node.
  Bytes IdOf(std::uint32_t nid) {
    // The session's entry ids: flags, the store's uid (its record key), the node.
    Bytes id(4, 0);
    ULONG count = 0;
    LPSPropValue raw = nullptr;
    SPropTagArray one{1, {PR_RECORD_KEY}};
    if (SUCCEEDED(store_->GetProps(&one, 0, &count, &raw))) {
      mapi::Buffer<SPropValue> held(raw);
      const Bytes uid = FromMapi(raw[0]);
      id.insert(id.end(), uid.begin(), uid.end());
    }
    PutLe32(id, nid);
    return id;
  }

  // The folder's own properties come first, then its hierarchy rows. Then each subfolder is walked
  // fully before the contents rows and the messages. A folder without a hierarchy table stops
  // there, so its messages are not compared either.
  void Folder(const ReadFolder& pff, IMAPIFolder* folder, const std::string& where) {
    Object(Kind::kFolder, where, pff.props, folder, Declares(pff.props));
    ComPtr<IMAPITable> hierarchy, contents;
    std::vector<const Item*> items;
    std::vector<std::uint32_t> nids;
    for (const ReadFolder& f : pff.folders) items.push_back(&f.props), nids.push_back(f.id);
    if (FAILED(folder->GetHierarchyTable(flags_, hierarchy.ReleaseAndGetAddressOf())))
      return Differ(where, "no hierarchy table");
    Rows(Kind::kFolder, where + " hierarchy", hierarchy.Get(), items, nids);
    for (const ReadFolder& f : pff.folders) {
      // A subfolder without a name is shown by its node id.
      const std::string at = where + "/" + (f.name.empty() ? std::to_string(f.id) : f.name);
      HRESULT hr = S_OK;
      ComPtr<IMAPIFolder> sub = OpenById<IMAPIFolder>(IdOf(f.id), IID_IMAPIFolder, &hr);
      if (!sub) {
        Failed(at, "does not open", hr);
        continue;
      }
      Folder(f, sub.Get(), at);
    }
    items.clear();
    nids.clear();
    for (const ReadMessage& m : pff.messages) items.push_back(&m.props), nids.push_back(m.id);
    if (FAILED(folder->GetContentsTable(flags_, contents.ReleaseAndGetAddressOf())))
      return Differ(where, "no contents table");
    Rows(Kind::kMessage, where + " contents", contents.Get(), items, nids);
    for (const ReadMessage& m : pff.messages) {
      const std::string at = where + " message " + std::to_string(m.id);
      HRESULT hr = S_OK;
      ComPtr<IMessage> message = OpenById<IMessage>(IdOf(m.id), IID_IMessage, &hr);
      if (!message) {
        Failed(at, "does not open", hr);
        continue;
      }
      Message(m, message.Get(), at);
    }
  }

  void Message(const ReadMessage& pff, IMessage* message, const std::string& where) {
    // The message's declaration also governs its attachments, which are compared with the same
    // flag.
    const bool declares = Declares(pff.props);
    Object(Kind::kMessage, where, pff.props, message, declares);
    // Checks the same property id in its Unicode and its 8-bit type.
    const bool classless = !pff.props.Find(0x001A001F) && !pff.props.Find(0x001A001E);
    ComPtr<IMAPITable> recipients, attachments;
    if (HRESULT hr = message->GetRecipientTable(flags_, recipients.ReleaseAndGetAddressOf()); FAILED(hr))
      return Failed(where, "no recipient table", hr);
    if (HRESULT hr = message->GetAttachmentTable(flags_, attachments.ReleaseAndGetAddressOf()); FAILED(hr))
      return Failed(where, "no attachment table", hr);
    ULONG recipientRows = 0, attachmentRows = 0;
    // Return codes are not checked; a failed count leaves 0.
    recipients->GetRowCount(0, &recipientRows);
    attachments->GetRowCount(0, &attachmentRows);
    // When the session shows parts that libpff does not serve, one count stands for the whole
    // case. The message's tables and attachments are then not compared.
    if (classless && recipientRows + attachmentRows > 0) return ByDesign(Rule::kNoClassNoParts);
    std::vector<const Item*> items;
    for (const Item& r : pff.recipients) items.push_back(&r);
    // Recipient and attachment rows are matched by position, since there are no node ids.
    Rows(Kind::kRecipient, where + " recipients", recipients.Get(), items, {});
    items.clear();
    for (const ReadAttachment& a : pff.attachments) items.push_back(&a.props);
    Rows(Kind::kAttachment, where + " attachments", attachments.Get(), items, {});
    for (std::size_t i = 0; i < pff.attachments.size(); ++i) {
      const std::string at = where + " attachment " + std::to_string(i);
      ComPtr<IAttach> attach;
      // Each attachment is opened by its position in libpff's list, used as the attachment number.
      if (HRESULT hr = message->OpenAttach(ULONG(i), nullptr, 0, attach.ReleaseAndGetAddressOf()); FAILED(hr)) {
        Failed(at, "does not open", hr);
        continue;
      }
      Attachment(pff.attachments[i], attach.Get(), at, declares);
    }
  }

  void Attachment(const ReadAttachment& pff, IAttach* attach, const std::string& where, bool declares) {
    Object(Kind::kAttachment, where, pff.props, attach, declares);
    // The binary data is compared raw with the stored bytes, not through FromStored.
    if (const Entry* data = pff.props.Find(PR_ATTACH_DATA_BIN)) {
      ComPtr<IStream> stream;
      if (HRESULT hr = attach->OpenProperty(PR_ATTACH_DATA_BIN, &IID_IStream, 0, 0,
                                            reinterpret_cast<LPUNKNOWN*>(stream.ReleaseAndGetAddressOf()));
          FAILED(hr))
        return Failed(where, "its data does not open", hr);
      ++out_.values;
      HRESULT status = S_OK;
      const Bytes read = ReadAll(stream.Get(), &status);
      // A data block that fails its checks fails the stream's read.
      if (status == STG_E_READFAULT) return ByDesign(Rule::kDamage);
      if (FAILED(status)) return Failed(where, "its data stream fails", status);
      if (read != data->data) Differ(where, "data " + Hex(read) + ", libpff " + Hex(data->data));
    }
    // An embedded message is walked like any other message, under the same path plus " embedded".
    if (pff.message) {
      ComPtr<IMessage> inner;
      if (HRESULT hr = attach->OpenProperty(PR_ATTACH_DATA_OBJ, &IID_IMessage, 0, 0,
                                            reinterpret_cast<LPUNKNOWN*>(inner.ReleaseAndGetAddressOf()));
          FAILED(hr))
        return Failed(where, "its embedded message does not open", hr);
      Message(*pff.message, inner.Get(), where + " embedded");
    } else if (pff.props.Find(PR_ATTACH_DATA_OBJ) && !pff.data.empty()) {
      ComPtr<IStream> stream;
      if (HRESULT hr = attach->OpenProperty(PR_ATTACH_DATA_OBJ, &IID_IStream, 0, 0,
                                            reinterpret_cast<LPUNKNOWN*>(stream.ReleaseAndGetAddressOf()));
          FAILED(hr))
        return Failed(where, "its object data does not open", hr);
      ++out_.values;
      HRESULT status = S_OK;
      const Bytes read = ReadAll(stream.Get(), &status);
      if (FAILED(status)) return Failed(where, "its object data stream fails", status);
      if (read != pff.data) Differ(where, "object data " + Hex(read) + ", libpff " + Hex(pff.data));
    }
  }

  const ReadFile& file_;
  IMsgStore* store_;
  Comparison& out_;
  // MAPI_UNICODE, or 0 for an ANSI file; used for every table and for listing all properties.
  const ULONG flags_;
  // Empty when the file's store has no record key, which makes SameNode always false.
  Bytes recordKey_;
};

}  // namespace

Comparison CompareThroughMapi(const std::filesystem::path& pst, const ReadFile& expected) {
  Comparison out;
  // Records the failure and returns the Comparison so far.
  auto fail = [&](const std::string& what) {
    out.differences.push_back(what);
    return out;
  };
  mapi::profiles::Profile profile;
  // The profile is named after the file, so CompareThroughMapi finds it again at logon and deletes
  // it at the end.
  profile.name = u"Reference " + win32::Utf8ToUtf16(pst.filename().string());
  profile.services.push_back(mapi::profiles::PstService(win32::Utf8ToUtf16(pst.string())));
  if (FAILED(mapi::profiles::Create(profile))) return fail("the profile is not made");
  MAPIInitialize(nullptr);
  {
    ComPtr<IMAPISession> session;
    const std::string name = win32::Utf16ToUtf8(profile.name);
    if (FAILED(MAPILogonEx(0, const_cast<LPSTR>(name.c_str()), nullptr, MAPI_EXTENDED | MAPI_NEW_SESSION,
                           session.ReleaseAndGetAddressOf()))) {
      MAPIUninitialize();
      return fail("the logon fails");
    }
    ComPtr<IMAPITable> stores;
    LPSRowSet raw = nullptr;
    SPropTagArray one{1, {PR_ENTRYID}};
    ComPtr<IMsgStore> store;
    if (SUCCEEDED(session->GetMsgStoresTable(0, stores.ReleaseAndGetAddressOf())) &&
        SUCCEEDED(HrQueryAllRows(stores.Get(), &one, nullptr, nullptr, 0, &raw))) {
      mapi::RowSet rows(raw);
      // Exactly one store is expected. Any other count leaves store null, which is reported below.
      if (rows->cRows == 1) {
        const SBinary& eid = rows->aRow[0].lpProps[0].Value.bin;
        session->OpenMsgStore(0, eid.cb, reinterpret_cast<LPENTRYID>(eid.lpb), nullptr, MDB_NO_DIALOG,
                              store.ReleaseAndGetAddressOf());
      }
    }
    // The Walker fills out directly; a walk that stops early still returns what it found.
    if (store) Walker(expected, store.Get(), out).Store();
    else out.differences.push_back("the store does not open");
    session->Logoff(0, 0, 0);
  }
  MAPIUninitialize();
  // Deletes the temporary profile once the session has logged off and MAPI is uninitialized.
  mapi::profiles::Delete(profile.name);
  return out;
}

}  // namespace pstgen_test
