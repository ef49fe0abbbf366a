/*
 * Reads a profile's stores straight through the MAPI library, apart from the exporter. ReadStores
 * logs on, lists the session's stores table, and for each store opens its top folder (the IPM
 * subtree), takes its item count and subjects, then walks the folders below it depth first,
 * recording entry ids, name levels, folder types, item counts and, for ANSI stores, the code pages
 * items declare. ReadItemRows reopens one folder by entry id in the store of a given display name
 * and reports, item by item, whether it opens. Each call makes its own Session, whose MapiScope
 * pairs MAPIInitialize with MAPIUninitialize.
 */
#include "StoreTree.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <initializer_list>

#include "com/unknown.h"
#include "mapi/holders.h"
#include "mapi/mapitags.h"
#include "mapi/mapix.h"
#include "mapi/text_pages.h"
#include "win32/codepage.h"
#include "win32/text.h"

namespace controller {

namespace {

// What an item declares of its 8-bit text.
constexpr ULONG kMessageCodePage = PROP_TAG(PT_LONG, 0x3FFD);
constexpr ULONG kMessageLocaleId = PROP_TAG(PT_LONG, 0x3FF1);
constexpr ULONG kInternetCpid = PROP_TAG(PT_LONG, 0x3FDE);

// One MAPIInitialize, matched.
struct MapiScope {
  // Initialized when the scope is made; MAPIUninitialize runs only when this call succeeded, so a
  // failed initialize is not undone.
  HRESULT hr = MAPIInitialize(nullptr);
  ~MapiScope() {
    if (SUCCEEDED(hr)) MAPIUninitialize();
  }
};

// Formats the HRESULT as eight hex digits: Failed("OpenMsgStore", hr) gives "OpenMsgStore failed
// (0x........)"; the 16-byte buffer holds the 10 characters and the terminator.
std::string Failed(const char* what, HRESULT hr) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
  return std::string(what) + " failed (" + code + ")";
}

// Empty for anything not a non-null Unicode value, such as a row whose column came back as an
// error.
std::u16string Text(const SPropValue& value) {
  if (PROP_TYPE(value.ulPropTag) == PT_UNICODE && value.Value.lpszW) return value.Value.lpszW;
  return {};
}

mapi::RowSet AllRows(IMAPITable* table, std::initializer_list<ULONG> tags, HRESULT* hr) {
  // An SPropTagArray is a count followed by the tags, so for three tags the vector is {3, t1, t2,
  // t3}; the braces give the one-element count, not a sized vector.
  std::vector<ULONG> cols{static_cast<ULONG>(tags.size())};
  cols.insert(cols.end(), tags);
  LPSRowSet raw = nullptr;
  *hr = HrQueryAllRows(table, reinterpret_cast<LPSPropTagArray>(cols.data()), nullptr, nullptr, 0, &raw);
  return mapi::RowSet(raw);
}

// An entry that opens but is no folder yields null with MAPI_E_NO_SUPPORT, so a null result always
// comes with a failed hr.
ComPtr<IMAPIFolder> OpenFolder(IMsgStore* store, const SBinary& id, HRESULT* hr) {
  ComPtr<IUnknown> opened;
  ULONG type = 0;
  *hr =
      store->OpenEntry(id.cb, reinterpret_cast<LPENTRYID>(id.lpb), nullptr, 0, &type, opened.ReleaseAndGetAddressOf());
  ComPtr<IMAPIFolder> folder = SUCCEEDED(*hr) ? opened.As<IMAPIFolder>() : nullptr;
  if (!folder && SUCCEEDED(*hr)) *hr = MAPI_E_NO_SUPPORT;
  return folder;
}

// A row's text: the Unicode value, else the 8-bit one in the machine's
// code page, as the exporter reads them.
std::u16string RowText(const SPropValue& wide, const SPropValue& narrow) {
  // An empty Unicode name falls through to the 8-bit one, not only a missing one.
  if (PROP_TYPE(wide.ulPropTag) == PT_UNICODE && wide.Value.lpszW && wide.Value.lpszW[0]) return wide.Value.lpszW;
  if (PROP_TYPE(narrow.ulPropTag) == PT_STRING8 && narrow.Value.lpszA) return win32::AnsiToUtf16(narrow.Value.lpszA);
  return {};
}

// The rows of a folder's contents table; -1 when they cannot be read.
std::int32_t ItemsOf(IMAPIFolder* folder, HRESULT* hr) {
  ComPtr<IMAPITable> contents;
  ULONG count = 0;
  *hr = folder->GetContentsTable(0, contents.ReleaseAndGetAddressOf());
  if (SUCCEEDED(*hr) && contents) *hr = contents->GetRowCount(0, &count);
  // A count beyond INT32_MAX is reported as -1 like a failure, though hr may then hold success.
  if (FAILED(*hr) || !contents || count > static_cast<ULONG>(INT32_MAX)) return -1;
  return static_cast<std::int32_t>(count);
}

// The code pages the items of a folder declare, counted into `pages`.
void CountDeclaredPages(IMAPIFolder* folder, std::map<UINT, std::int32_t>& pages) {
  ComPtr<IMAPITable> contents;
  HRESULT hr = folder->GetContentsTable(0, contents.ReleaseAndGetAddressOf());
  if (FAILED(hr) || !contents) return;
  // The columns' order fixes value(0), value(1) and value(2) below; a column of any type other
  // than PT_LONG reads as absent.
  const mapi::RowSet rows = AllRows(contents.Get(), {kMessageCodePage, kMessageLocaleId, kInternetCpid}, &hr);
  for (ULONG r = 0; rows && r < rows->cRows; ++r) {
    auto value = [&](ULONG i) {
      const SPropValue& v = rows->aRow[r].lpProps[i];
      return PROP_TYPE(v.ulPropTag) == PT_LONG ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(v.Value.l))
                                               : std::nullopt;
    };
    // Only items for which DeclaredCodePage settles on a page are counted.
    if (auto page = mapi::DeclaredCodePage(value(0), value(1), value(2))) ++pages[*page];
  }
}

// A walk deeper than this is no folder tree a store keeps.
constexpr std::size_t kDeepest = 200;

// The folders below `folder`, depth first, appended to `out`; false when
// its hierarchy table cannot be read. `rowsWithoutId` counts the rows that
// name no folder.
bool WalkLevel(IMsgStore* store, IMAPIFolder* folder, const std::vector<std::u16string>& above,
               std::vector<StoreFolder>& out, std::int32_t* rowsWithoutId, std::string* why,
               std::map<UINT, std::int32_t>* pages) {
  ComPtr<IMAPITable> table;
  HRESULT hr = folder->GetHierarchyTable(MAPI_UNICODE, table.ReleaseAndGetAddressOf());
  // A provider that refuses MAPI_UNICODE is asked again without it; RowText then falls back to the
  // 8-bit names.
  if (hr == MAPI_E_BAD_CHARWIDTH) hr = folder->GetHierarchyTable(0, table.ReleaseAndGetAddressOf());
  mapi::RowSet rows;
  if (SUCCEEDED(hr) && table)
    rows = AllRows(table.Get(),
                   {PR_DISPLAY_NAME_W, PR_DISPLAY_NAME_A, PR_CONTAINER_CLASS_W, PR_CONTAINER_CLASS_A, PR_ENTRYID}, &hr);
  // above.size() is the depth of the folder being read, so at kDeepest levels the walk stops as a
  // failure; a successful hr is then reported as MAPI_E_CALL_FAILED.
  if (FAILED(hr) || !table || !rows || above.size() >= kDeepest) {
    *why = Failed("reading its sub-folders", FAILED(hr) ? hr : MAPI_E_CALL_FAILED);
    return false;
  }
  for (ULONG i = 0; i < rows->cRows; ++i) {
    const SPropValue* v = rows->aRow[i].lpProps;
    // A row without its fifth column as a binary entry id cannot be opened and is only counted.
    if (rows->aRow[i].cValues < 5 || PROP_TYPE(v[4].ulPropTag) != PT_BINARY) {
      ++*rowsWithoutId;
      continue;
    }
    StoreFolder f;
    f.entryId.assign(v[4].Value.bin.lpb, v[4].Value.bin.lpb + v[4].Value.bin.cb);
    f.levels = above;
    f.levels.push_back(RowText(v[0], v[1]));
    f.folderType = FolderTypeOf(RowText(v[2], v[3]));
    // An index, not a reference, since the recursive walk appends to out and may reallocate it.
    const std::size_t at = out.size();
    ComPtr<IMAPIFolder> sub = OpenFolder(store, v[4].Value.bin, &hr);
    // A folder that will not open is still listed, with opens false and no walk below it.
    if (!sub) {
      f.opens = false;
      f.why = Failed("opening it", hr);
      out.push_back(std::move(f));
      continue;
    }
    f.items = ItemsOf(sub.Get(), &hr);
    if (f.items < 0) f.why = Failed("reading its items", hr);
    if (pages && f.items > 0) CountDeclaredPages(sub.Get(), *pages);
    // Pushed as a copy because f.levels is still passed to the walk below.
    out.push_back(f);
    std::int32_t lost = 0;
    std::string levelWhy;
    // The level below reports into its own counters, which land on this folder's entry; a failed
    // level's text replaces any earlier failure text from reading items.
    const bool read = WalkLevel(store, sub.Get(), f.levels, out, &lost, &levelWhy, pages);
    out[at].subfoldersRead = read;
    out[at].rowsWithoutId = lost;
    if (!read) out[at].why = levelWhy;
  }
  // True even when some sub-folder's level failed: only this folder's own table decides.
  return true;
}

// The top folder of one store: its items (content count and the subjects
// of its contents table), and the folders below it.
StoreContents ReadStore(IMAPISession* session, const SBinary& storeId, bool ansi) {
  StoreContents contents;
  ComPtr<IMsgStore> store;
  HRESULT hr = session->OpenMsgStore(0, storeId.cb, reinterpret_cast<LPENTRYID>(storeId.lpb), nullptr,
                                     MDB_NO_DIALOG | MDB_NO_MAIL, store.ReleaseAndGetAddressOf());
  // The comma operator stores the error, then returns contents with no folders.
  if (FAILED(hr)) return contents.error = Failed("OpenMsgStore", hr), contents;
  mapi::Buffer<SPropValue> subtree;
  hr = HrGetOneProp(store.Get(), PR_IPM_SUBTREE_ENTRYID, mapi::Out(subtree));
  if (FAILED(hr) || !subtree || subtree->ulPropTag != PR_IPM_SUBTREE_ENTRYID)
    return contents.error = Failed("reading PR_IPM_SUBTREE_ENTRYID", hr), contents;
  ComPtr<IMAPIFolder> top = OpenFolder(store.Get(), subtree->Value.bin, &hr);
  if (!top) return contents.error = Failed("opening the top folder", hr), contents;

  TopFolderItems& items = contents.top;
  mapi::Buffer<SPropValue> count;
  hr = HrGetOneProp(top.Get(), PR_CONTENT_COUNT, mapi::Out(count));
  // PR_CONTENT_COUNT is taken only when it is read and positive; otherwise the count stays at its
  // initial value.
  if (SUCCEEDED(hr) && count && count->ulPropTag == PR_CONTENT_COUNT && count->Value.l > 0)
    items.count = count->Value.l;
  ComPtr<IMAPITable> table;
  if (SUCCEEDED(top->GetContentsTable(MAPI_UNICODE, table.ReleaseAndGetAddressOf()))) {
    const mapi::RowSet rows = AllRows(table.Get(), {PR_SUBJECT_W}, &hr);
    if (SUCCEEDED(hr) && rows) {
      // The larger count wins: a content count of 3 with 5 subject rows gives 5.
      items.count = std::max<std::int32_t>(items.count, static_cast<std::int32_t>(rows->cRows));
      for (ULONG i = 0; i < rows->cRows; ++i) items.subjects.push_back(Text(rows->aRow[i].lpProps[0]));
    }
  }
  std::vector<StoreFolder> folders;
  std::int32_t lost = 0;
  // The tree is kept only when the walk read the top's table and every top-level row named a
  // folder; a failed walk has already written its reason into contents.error.
  if (WalkLevel(store.Get(), top.Get(), {}, folders, &lost, &contents.error,
                ansi ? &contents.declaredCodePages : nullptr) &&
      lost == 0)
    contents.folders = std::move(folders);
  else if (lost)
    contents.error = std::to_string(lost) + (lost == 1 ? " folder" : " folders") + " of its top cannot be read";
  return contents;
}

// A session on the profile, for as long as it lives.
class Session {
 public:
  explicit Session(const std::u16string& profile) {
    // With MAPI uninitialized no logon is tried; session_ stays null, which callers check through
    // Get.
    if (FAILED(mapi_.hr)) {
      error_ = Failed("MAPIInitialize", mapi_.hr);
      return;
    }
    // The profile name is passed as 8-bit text in the machine's code page.
    std::string name = win32::Utf16ToAnsi(profile);
    const HRESULT hr =
        MAPILogonEx(0, name.data(), nullptr, MAPI_EXTENDED | MAPI_NEW_SESSION | MAPI_EXPLICIT_PROFILE | MAPI_NO_MAIL,
                    session_.ReleaseAndGetAddressOf());
    if (FAILED(hr)) error_ = Failed("MAPILogonEx", hr);
  }
  ~Session() {
    // Logging off in the body runs before the members are destroyed, so before mapi_ uninitializes
    // MAPI.
    if (session_) session_->Logoff(0, 0, 0);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  IMAPISession* Get() const { return session_.Get(); }
  const std::string& Error() const { return error_; }
  // The stores table's rows: entry id and display name.
  mapi::RowSet Stores(std::string* error) const {
    ComPtr<IMAPITable> table;
    HRESULT hr = session_->GetMsgStoresTable(MAPI_UNICODE, table.ReleaseAndGetAddressOf());
    mapi::RowSet rows = SUCCEEDED(hr) ? AllRows(table.Get(), {PR_ENTRYID, PR_DISPLAY_NAME_W}, &hr) : nullptr;
    if (FAILED(hr) || !rows) *error = Failed("reading the stores table", hr);
    // Null on any failure, with *error filled; an empty but readable table still returns rows.
    return FAILED(hr) ? nullptr : std::move(rows);
  }

 private:
  // Declared first so it is destroyed last, after session_ is released.
  const MapiScope mapi_;
  ComPtr<IMAPISession> session_;
  std::string error_;
};

}  // namespace

std::optional<std::vector<StoreContents>> ReadStores(const std::u16string& profile,
                                                     const std::set<std::u16string>& ansiStores, std::string* error) {
  const Session session(profile);
  if (!session.Get()) return *error = session.Error(), std::nullopt;
  const mapi::RowSet rows = session.Stores(error);
  if (!rows) return std::nullopt;
  std::vector<StoreContents> stores;
  for (ULONG i = 0; i < rows->cRows; ++i) {
    const SRow& row = rows->aRow[i];
    // Rows without a binary entry id are skipped, so the result can hold fewer stores than the
    // table lists.
    if (PROP_TYPE(row.lpProps[0].ulPropTag) != PT_BINARY) continue;
    // Whether to count code pages depends on the display name matching an entry of ansiStores
    // exactly.
    stores.push_back(ReadStore(session.Get(), row.lpProps[0].Value.bin, ansiStores.count(Text(row.lpProps[1])) > 0));
    // The display name names both the store and its top folder's items.
    stores.back().store = stores.back().top.store = Text(row.lpProps[1]);
  }
  return stores;
}

std::optional<std::vector<ItemRow>> ReadItemRows(const std::u16string& profile, const std::u16string& store,
                                                 const std::vector<std::uint8_t>& folderId, std::string* error) {
  const Session session(profile);
  if (!session.Get()) return *error = session.Error(), std::nullopt;
  const mapi::RowSet stores = session.Stores(error);
  if (!stores) return std::nullopt;
  // The first store whose display name matches exactly is read; the function returns from inside
  // the loop.
  for (ULONG i = 0; i < stores->cRows; ++i) {
    const SRow& row = stores->aRow[i];
    if (PROP_TYPE(row.lpProps[0].ulPropTag) != PT_BINARY || Text(row.lpProps[1]) != store) continue;
    ComPtr<IMsgStore> opened;
    const SBinary& id = row.lpProps[0].Value.bin;
    HRESULT hr = session.Get()->OpenMsgStore(0, id.cb, reinterpret_cast<LPENTRYID>(id.lpb), nullptr,
                                             MDB_NO_DIALOG | MDB_NO_MAIL, opened.ReleaseAndGetAddressOf());
    if (FAILED(hr)) return *error = Failed("OpenMsgStore", hr), std::nullopt;
    const SBinary folderEntry{static_cast<ULONG>(folderId.size()), const_cast<LPBYTE>(folderId.data())};
    ComPtr<IMAPIFolder> folder = OpenFolder(opened.Get(), folderEntry, &hr);
    ComPtr<IMAPITable> contents;
    if (folder) hr = folder->GetContentsTable(MAPI_UNICODE, contents.ReleaseAndGetAddressOf());
    const mapi::RowSet rows =
        folder && SUCCEEDED(hr) ? AllRows(contents.Get(), {PR_ENTRYID, PR_SUBJECT_W}, &hr) : nullptr;
    if (!rows) return *error = Failed("reading the folder's items", FAILED(hr) ? hr : MAPI_E_CALL_FAILED), std::nullopt;
    std::vector<ItemRow> items;
    for (ULONG r = 0; r < rows->cRows; ++r) {
      const SPropValue& entry = rows->aRow[r].lpProps[0];
      ComPtr<IUnknown> message;
      ULONG type = 0;
      // An item opens only when its entry id is binary, OpenEntry succeeds and an object comes
      // back.
      const bool opens =
          PROP_TYPE(entry.ulPropTag) == PT_BINARY &&
          SUCCEEDED(opened->OpenEntry(entry.Value.bin.cb, reinterpret_cast<LPENTRYID>(entry.Value.bin.lpb), nullptr,
                                      MAPI_BEST_ACCESS, &type, message.ReleaseAndGetAddressOf())) &&
          message;
      items.push_back({opens, Text(rows->aRow[r].lpProps[1])});
    }
    return items;
  }
  *error = "the profile has no store " + win32::Utf16ToUtf8(store);
  return std::nullopt;
}

// Exact, case-sensitive match on the container class; anything else, empty included, gives 6:
// "IPF.Task" gives 10, "IPF.Note" gives 6.
std::int32_t FolderTypeOf(std::u16string_view containerClass) {
  static constexpr struct {
    std::u16string_view containerClass;
    std::int32_t type;
  } kTypes[] = {
      {u"IPF.Appointment", 7}, {u"IPF.Contact", 8}, {u"IPF.StickyNote", 9}, {u"IPF.Task", 10}, {u"IPF.Journal", 11}};
  for (const auto& t : kTypes)
    if (t.containerClass == containerClass) return t.type;
  return 6;
}

}  // namespace controller
