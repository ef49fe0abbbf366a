// The PST message store: its properties, OpenEntry, and the factory the
// session opens PST stores through.
#include <cstring>
#include <filesystem>

#include "mapi/mapicode.h"
#include "mapi/mapitags.h"
#include "pst/pst_objects.h"
#include "pst/pst_props.h"
#include "win32/path.h"

namespace pst {
namespace {

// Entry ids this store makes and accepts: 4 zero bytes, the store's 16-byte uid at offset 4, then
// the node id little-endian in bytes 20 to 23.
constexpr size_t kEntryIdSize = 24;

// The store properties that name special folders, which an OST's store
// does not carry.
constexpr ULONG kSpecialFolderTags[] = {PR_IPM_SUBTREE_ENTRYID, PR_IPM_WASTEBASKET_ENTRYID, PR_FINDER_ENTRYID};

// Keeps embedded zero bytes, which a C-string conversion would cut off.
std::string Bytes(const void* p, size_t n) { return std::string(static_cast<const char*>(p), n); }

}  // namespace

// What a file refused at opening is, by the reader's reason: no PST, a form
// the reader does not read, or a PST whose header or roots are damaged.
std::string KindOfRefusal(const std::string& reason) {
  static const struct {
    const char* start;
    const char* kind;
  } kKinds[] = {{"no PST file signature", "not a PST file"},
                {"the 4K-page form", "an unsupported PST file"},
                {"unknown file format version", "an unsupported PST file"}};
  // Matching is by prefix: rfind from position 0 only finds a start at 0, so a reason that goes on
  // past a known start still maps to its kind. Any other reason counts as damage.
  for (const auto& k : kKinds)
    if (reason.rfind(k.start, 0) == 0) return k.kind;
  return "a damaged PST file";
}

namespace {

class PstStore final : public mapi::MsgStoreObject<> {
 public:
  explicit PstStore(Store store) : store_(std::move(store)) { SetNameMap(store_->names); }

  HRESULT STDMETHODCALLTYPE OpenEntry(ULONG cb, LPENTRYID entryId, LPCIID iid, ULONG, ULONG* objType,
                                      LPUNKNOWN* out) override {
    // The flags argument is ignored, and entry ids resolve through OpenEntryOf, which StoreState's
    // helpers also serve.
    return OpenEntryOf(store_, cb, entryId, iid, objType, out);
  }

 protected:
  HRESULT Load() override {
    // The file lock is held for all of Fill, and Fill runs inside Guard, whose HRESULT Load
    // returns.
    auto lock = store_->file->Lock();
    return Guard([&] { return Fill(); });
  }

 private:
  HRESULT Fill() {
    // The store opens whatever its map lost: such values answer an error.
    FillProps(store_->file->StoreItem()->Props(), props(), FillOptions{SIZE_MAX, false, nullptr, store_->names.get()});
    // Entry ids the file stores name folders of this store.
    std::vector<mapi::Prop> restamped;
    // The new values are gathered first and set only after ForEach has finished, so the map is not
    // changed while it is being walked.
    props().ForEach([&](const SPropValue& v) {
      if (auto id = store_->Restamp(v)) restamped.push_back(mapi::MakeBinary(v.ulPropTag, *id));
    });
    for (auto& p : restamped) props().Set(std::move(p));
    // Runs after the stored values are in, and skips any tag already present, so a special folder
    // the file names itself wins.
    AddOfflineFolders();
    const auto& identity = store_->identity;
    // Identity values come after the stored ones and replace any with the same tag; a stored
    // display name stays only when the identity has none.
    if (!identity.displayName.empty()) props().Set(mapi::MakeUnicode(PR_DISPLAY_NAME_W, identity.displayName));
    props().Set(mapi::MakeBinary(PR_ENTRYID, identity.storeEntryId));
    props().Set(mapi::MakeBinary(PR_RECORD_KEY, Bytes(&identity.uid, sizeof identity.uid)));
    props().Set(mapi::MakeBinary(PR_MDB_PROVIDER, Bytes(&mapi::kPstProviderUid, sizeof(MAPIUID))));
    props().Set(mapi::MakeLong(PR_OBJECT_TYPE, MAPI_STORE));
    store_->AddStoreProps(props());
    // Comes last because CodePageOf reads the properties set above.
    SetCodePage(CodePageOf(*store_->file, props()));
    return S_OK;
  }

  // An OST's special folders, found where Outlook's offline store makes
  // them, as a PST's store names them; damage on the way fails the value.
  void AddOfflineFolders() {
    for (ULONG tag : kSpecialFolderTags) {
      // A tag the store already carries is left as it is.
      if (props().Find(tag)) continue;
      std::optional<uint32_t> nid;
      // Each folder is looked up under its own Guard. Damage while finding one becomes a PT_ERROR
      // value for that tag alone, and the other tags are still tried.
      const HRESULT hr = Guard([&] {
        nid = store_->file->OfflineFolder(static_cast<uint16_t>(PROP_ID(tag)));
        return S_OK;
      });
      // When no damage occurs and no folder is found, the tag stays absent.
      if (FAILED(hr))
        props().Set(mapi::MakeError(tag, hr));
      else if (nid)
        props().Set(mapi::MakeBinary(tag, store_->EntryId(*nid)));
    }
  }

  Store store_;
};

}  // namespace

std::string StoreState::EntryId(uint32_t nid) const {
  // Example: uid bytes U0..U15 and nid 0x00000122 give 00 00 00 00, U0..U15, 22 01 00 00.
  std::string id(kEntryIdSize, '\0');
  std::memcpy(id.data() + 4, &identity.uid, 16);
  for (int i = 0; i < 4; ++i) id[20 + i] = static_cast<char>(nid >> (8 * i));
  return id;
}

std::optional<uint32_t> StoreState::NidOf(ULONG cb, const void* entryId) const {
  // A null pointer or any length other than 24 is refused before the bytes are read.
  if (!entryId || cb != kEntryIdSize) return std::nullopt;
  auto* b = static_cast<const uint8_t*>(entryId);
  // An id with another uid goes to the file's own NidOf, which may still resolve it; an id with
  // this store's uid is decoded straight from bytes 20 to 23.
  if (std::memcmp(b + 4, &identity.uid, 16) != 0) return file->NidOf(b, cb);
  return uint32_t{b[20]} | uint32_t{b[21]} << 8 | uint32_t{b[22]} << 16 | uint32_t{b[23]} << 24;
}

std::optional<std::string> StoreState::Restamp(const SPropValue& v) const {
  // Only 24-byte binaries are candidates. When the file resolves one to a node, the id is rebuilt
  // with this store's uid, so NidOf later decodes it directly.
  if (PROP_TYPE(v.ulPropTag) != PT_BINARY || v.Value.bin.cb != kEntryIdSize) return std::nullopt;
  auto nid = file->NidOf(v.Value.bin.lpb, v.Value.bin.cb);
  if (!nid) return std::nullopt;
  return EntryId(*nid);
}

void StoreState::AddStoreProps(mapi::PropMap& props) const {
  props.Set(mapi::MakeBinary(PR_STORE_ENTRYID, identity.storeEntryId));
  props.Set(mapi::MakeBinary(PR_STORE_RECORD_KEY, Bytes(&identity.uid, sizeof identity.uid)));
}

HRESULT OpenEntryOf(const Store& store, ULONG cb, LPENTRYID entryId, LPCIID iid, ULONG* objType,
                    LPUNKNOWN* out) {
  // Both out pointers are required, and *out is cleared before any later failure can return.
  if (!out || !objType) return MAPI_E_INVALID_PARAMETER;
  *out = nullptr;
  std::optional<uint32_t> nid;
  // An empty or null entry id opens the root folder.
  if (cb == 0 || !entryId) {
    nid = store->file->RootFolderId();
  } else {
    nid = store->NidOf(cb, entryId);
    if (!nid) return MAPI_E_INVALID_ENTRYID;
  }
  // The id is parsed without the lock; the lock covers only the reads below.
  auto lock = store->file->Lock();
  ComPtr<IMAPIProp> object;
  HRESULT hr = Guard([&] {
    // Folder ids are recognised from the id alone. Any other id must name a message the file has;
    // if none does, object stays null and the call answers MAPI_E_NOT_FOUND.
    if (PstFile::IsFolderId(*nid)) {
      object = OpenFolder(store, *nid);
      *objType = MAPI_FOLDER;
    } else if (ItemHandle item = store->file->Message(*nid)) {
      store->file->ObjectProps(*item);  // a message whose properties are damaged does not open
      object = OpenMessage(store, SharedItem(std::move(item)), *nid);
      *objType = MAPI_MESSAGE;
    }
    return S_OK;
  });
  if (FAILED(hr)) return hr;
  if (!object) return MAPI_E_NOT_FOUND;
  // A null iid asks for IMAPIProp, and any QueryInterface failure is reported as
  // MAPI_E_INTERFACE_NOT_SUPPORTED.
  const IID& want = iid ? *iid : IID_IMAPIProp;
  hr = object->QueryInterface(want, reinterpret_cast<void**>(out));
  return FAILED(hr) ? MAPI_E_INTERFACE_NOT_SUPPORTED : S_OK;
}

}  // namespace pst

namespace mapi {

HRESULT OpenPstStore(const std::u16string& path, const StoreIdentity& identity, ULONG, IMsgStore** out) {
  if (!out) return MAPI_E_INVALID_PARAMETER;
  *out = nullptr;
  std::filesystem::path file = win32::MapPath(path);
  std::error_code ec;
  // A missing path or one that is not a regular file answers MAPI_E_NOT_FOUND. A file the reader
  // refuses answers MAPI_E_CORRUPT_STORE, and here the reader's reason is dropped.
  if (!std::filesystem::is_regular_file(file, ec)) return MAPI_E_NOT_FOUND;
  auto pst = pst::PstFile::Open(file.string());
  if (!pst) return MAPI_E_CORRUPT_STORE;
  auto state = std::make_shared<pst::StoreState>();
  state->file = pst;
  state->identity = identity;
  // The file's name table is turned into a MAPI NameMap once, under the file lock, and StoreState
  // shares it with everything opened from this store.
  state->names = std::make_shared<NameMap>();
  {
    auto lock = pst->Lock();
    const pst::NameMap& names = pst->Names();
    names.ForEach([&](uint16_t id, const pst::PropName& n) {
      // A string name becomes MNID_STRING and a numbered name becomes MNID_ID with its lid as the
      // number.
      PropName name{n.guid, n.isString ? MNID_STRING : MNID_ID, static_cast<LONG>(n.lid), n.name};
      state->names->Bind(id, name);
    });
    // Loss is carried over both as a whole and per id, so FillOptions and the tables can answer
    // lost names with MAPI_E_CORRUPT_DATA.
    if (names.AllLost()) state->names->MarkAllLost();
    for (uint16_t id : names.LostIds()) state->names->MarkLost(id);
  }
  *out = com::Make<pst::PstStore>(std::move(state)).Detach();
  return S_OK;
}

HRESULT CheckPstFile(const std::u16string& path, std::string* reason) {
  const std::filesystem::path file = win32::MapPath(path);
  std::error_code ec;
  // With an error_code, status does not throw; a failed lookup yields a status that exists()
  // treats as absent, so it reports "no such file".
  const auto status = std::filesystem::status(file, ec);
  std::string why;
  // Every refusal made before the reader runs answers MAPI_E_NOT_FOUND; only the reader's own
  // refusal becomes MAPI_E_CORRUPT_STORE.
  HRESULT hr = MAPI_E_NOT_FOUND;
  if (!std::filesystem::exists(status)) {
    why = "no such file";
  } else if (std::filesystem::is_directory(status)) {
    why = "a folder, not a PST file";
  } else if (!std::filesystem::is_regular_file(status)) {
    why = "not a regular file";
  } else if (std::string error; !pst::PstFile::Open(file.string(), &error)) {
    // Example: a reason starting "no PST file signature" gives "not a PST file (no PST file
    // signature…)", with the whole reason kept in parentheses.
    why = pst::KindOfRefusal(error) + " (" + error + ")";
    hr = MAPI_E_CORRUPT_STORE;
  } else {
    return S_OK;
  }
  // reason is optional, and on success it is not touched.
  if (reason) *reason = why;
  return hr;
}

}  // namespace mapi
