/*
 * Implements the registry calls over a stored key tree in win32::reg. Handles are small numbers in
 * a process-wide table, each naming its key by a full path whose first element is a root name, so
 * a deleted key is noticed by path rather than held open. Reads load a Snapshot and find the path
 * in it. Writes go through EditKey, which hands a lambda the whole tree under reg::Update and lets
 * it report whether anything changed. The win32 helpers at the end chain these calls:
 * create-then-set for writes, and a direct snapshot lookup for reads.
 */
#include "win32/registry.h"

#include <cstring>
#include <mutex>
#include <unordered_map>

#include "registry_store.h"
#include "registry_tree.h"
#include "win32/codepage.h"
#include "win32/text.h"

namespace {

using win32::reg::Key;
using win32::reg::Path;
using win32::reg::Snapshot;
using win32::reg::Value;

// An open key: where it is and what it may do. Handles name keys by path,
// so a key deleted under an open handle reads as ERROR_KEY_DELETED.
struct OpenKey {
  // Root name first, then one element per subkey; a size of 1 means the handle is a root.
  Path path;
  // Rights granted at open, with the WOW64 bits stripped; Resolve and EditKey check them against
  // what each call needs.
  REGSAM access = 0;
};

struct HandleTable {
  std::mutex mutex;
  std::unordered_map<ULONG_PTR, OpenKey> keys;
  // Starts at 0x1000 and grows by 4, so table handles are distinct from the predefined values,
  // which have bit 31 set.
  ULONG_PTR next = 0x1000;
};

HandleTable& Handles() {
  static HandleTable t;
  return t;
}

struct Predefined {
  DWORD value;
  std::u16string_view name;
};
constexpr Predefined kPredefined[] = {
    {0x80000000u, u"HKEY_CLASSES_ROOT"},
    {0x80000001u, u"HKEY_CURRENT_USER"},
    {0x80000002u, u"HKEY_LOCAL_MACHINE"},
};

// The open key behind a handle (predefined or returned by open/create).
bool Lookup(HKEY h, OpenKey& out) {
  const auto v = reinterpret_cast<ULONG_PTR>(h);
  for (const Predefined& p : kPredefined)
    if ((v & 0xFFFFFFFFu) == p.value && (v >> 31) != 0) {
      out = {{std::u16string(p.name)}, KEY_ALL_ACCESS};
      return true;
    }
  HandleTable& t = Handles();
  // The entry is copied out under the lock, so callers use it without holding the mutex.
  std::lock_guard lock(t.mutex);
  auto it = t.keys.find(v);
  if (it == t.keys.end()) return false;
  out = it->second;
  return true;
}

HKEY NewHandle(OpenKey key) {
  HandleTable& t = Handles();
  std::lock_guard lock(t.mutex);
  const ULONG_PTR v = t.next;
  t.next += 4;
  t.keys.emplace(v, std::move(key));
  return reinterpret_cast<HKEY>(v);
}

// Names the file format can hold: no control line breaks or NULs, and
// well-formed UTF-16.
bool StorableName(std::u16string_view n) {
  // Example: u"a" followed by a lone U+D800 fails, while a high surrogate followed by U+DC00
  // passes, with the low half skipped by the ++i.
  for (std::size_t i = 0; i < n.size(); ++i) {
    const char16_t c = n[i];
    if (c == 0 || c == u'\r' || c == u'\n') return false;
    if (c < 0xD800 || c > 0xDFFF) continue;
    // A surrogate only as the first of a pair.
    if (c > 0xDBFF || i + 1 == n.size() || n[i + 1] < 0xDC00 || n[i + 1] > 0xDFFF) return false;
    ++i;
  }
  return true;
}

// `base` extended by a subkey path ("a\b\c"); a trailing backslash is
// allowed, a leading one or an empty name in the middle is not.
LONG Extend(Path base, std::u16string_view sub, Path& out) {
  while (!sub.empty() && sub.back() == u'\\') sub.remove_suffix(1);
  // Trailing backslashes are stripped first, so "a\b\" gives the names a and b; "\a" fails, and so
  // does "a\\b" at the empty middle name.
  if (!sub.empty() && sub.front() == u'\\') return ERROR_BAD_PATHNAME;
  std::size_t start = 0;
  while (start < sub.size()) {
    const std::size_t bs = std::min(sub.find(u'\\', start), sub.size());
    const std::u16string_view name = sub.substr(start, bs - start);
    if (name.empty()) return ERROR_BAD_PATHNAME;
    if (!StorableName(name)) return ERROR_INVALID_PARAMETER;
    base.emplace_back(name);
    start = bs + 1;
  }
  // base is taken by value, so out is assigned only when every name was valid.
  out = std::move(base);
  return ERROR_SUCCESS;
}

// The handle's key in a snapshot of the registry.
LONG Resolve(HKEY h, REGSAM need, Snapshot& snap, const Key*& key, OpenKey* opened = nullptr) {
  OpenKey k;
  if (!Lookup(h, k)) return ERROR_INVALID_HANDLE;
  // A need of 0 checks only that the handle exists.
  if ((k.access & need) != need) return ERROR_ACCESS_DENIED;
  if (const LONG rc = win32::reg::Load(snap); rc != ERROR_SUCCESS) return rc;
  key = win32::reg::Find(*snap, k.path);
  // A root nothing was written under is not in the stored tree; it reads as empty instead of
  // ERROR_KEY_DELETED, which deeper missing keys give.
  if (!key && k.path.size() == 1) {
    static const Key kEmpty;
    key = &kEmpty;  // a root nothing was stored under yet
  }
  if (opened) *opened = k;
  return key ? ERROR_SUCCESS : ERROR_KEY_DELETED;
}

// Copies `src` out under the Windows contract for sizes.
LONG CopyOut(DWORD type, const std::vector<BYTE>& src, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  // Sizes follow Windows: *lpcbData always becomes the size needed, a null lpData is a size query,
  // and a short buffer gets ERROR_MORE_DATA with the type still written. Example: have 4, need 10
  // gives *lpcbData 10 and ERROR_MORE_DATA.
  if (lpData && !lpcbData) return ERROR_INVALID_PARAMETER;
  if (lpType) *lpType = type;
  if (!lpcbData) return ERROR_SUCCESS;
  const DWORD need = DWORD(src.size());
  const DWORD have = *lpcbData;
  *lpcbData = need;
  if (!lpData) return ERROR_SUCCESS;
  if (have < need) return ERROR_MORE_DATA;
  if (need) std::memcpy(lpData, src.data(), need);
  return ERROR_SUCCESS;
}

bool IsStringType(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// Reads the stored data as little-endian UTF-16 units, dropping an odd last byte, so the reported
// size is that of the converted bytes.
std::vector<BYTE> AnsiData(const std::vector<BYTE>& wide) {
  std::u16string units;
  for (std::size_t i = 0; i + 1 < wide.size(); i += 2) units += char16_t(wide[i] | (wide[i + 1] << 8));
  const std::string a = win32::Utf16ToAnsi(units);
  return std::vector<BYTE>(a.begin(), a.end());
}

LONG QueryValue(HKEY h, std::u16string_view name, bool ansi, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  Snapshot snap;
  const Key* key = nullptr;
  if (const LONG rc = Resolve(h, KEY_QUERY_VALUE, snap, key); rc != ERROR_SUCCESS) return rc;
  const Value* v = key->FindValue(name);
  if (!v) return ERROR_FILE_NOT_FOUND;
  // Only string types are converted for the A call; other types come back as stored bytes.
  if (ansi && IsStringType(v->type)) return CopyOut(v->type, AnsiData(v->data), lpType, lpData, lpcbData);
  return CopyOut(v->type, v->data, lpType, lpData, lpcbData);
}

// Runs `edit` on the handle's key (or, with `sub`, a key below it) under
// the registry lock.
LONG EditKey(HKEY h, REGSAM need, const std::function<LONG(Key& top, const Path& path, bool& changed)>& edit,
             std::u16string_view sub = {}) {
  OpenKey k;
  if (!Lookup(h, k)) return ERROR_INVALID_HANDLE;
  if ((k.access & need) != need) return ERROR_ACCESS_DENIED;
  Path path;
  if (const LONG rc = Extend(k.path, sub, path); rc != ERROR_SUCCESS) return rc;
  // Inside the update the opened key itself must still exist, so creating or writing below a
  // deleted key gives ERROR_KEY_DELETED; roots are exempt because they may not be stored yet.
  const std::size_t openDepth = k.path.size();
  return win32::reg::Update([&](Key& top, bool& changed) -> LONG {
    Path opened(path.begin(), path.begin() + openDepth);
    if (openDepth > 1 && !win32::reg::Find(top, opened)) return ERROR_KEY_DELETED;
    return edit(top, path, changed);
  });
}

}  // namespace

LSTATUS RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult) {
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  Snapshot snap;
  const Key* key = nullptr;
  OpenKey k;
  if (const LONG rc = Resolve(hKey, 0, snap, key, &k); rc != ERROR_SUCCESS) return rc;
  Path path;
  if (const LONG rc = Extend(k.path, win32::WideView(lpSubKey), path); rc != ERROR_SUCCESS) return rc;
  // Opening needs no rights on the parent handle, and a root opens even when nothing is stored
  // under it.
  if (path.size() > 1 && !win32::reg::Find(*snap, path)) return ERROR_FILE_NOT_FOUND;
  *phkResult = NewHandle({std::move(path), samDesired & ~(KEY_WOW64_32KEY | KEY_WOW64_64KEY)});
  return ERROR_SUCCESS;
}

LSTATUS RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, LPWSTR, DWORD, REGSAM samDesired,
                        const SECURITY_ATTRIBUTES*, PHKEY phkResult, LPDWORD lpdwDisposition) {
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  bool createdAny = false;
  Path made;
  const LONG rc = EditKey(
      hKey, 0,
      [&](Key& top, const Path& path, bool& changed) -> LONG {
        // Depth excludes the root element.
        if (path.size() - 1 > win32::reg::kMaxKeyDepth) return ERROR_INVALID_PARAMETER;
        Key* key = &top;
        // Walks from the root name down, adding any missing level; changed is set only when some
        // level was new.
        for (const auto& name : path) {
          bool created = false;
          key = &key->AddSubkey(name, &created);
          createdAny = createdAny || created;
        }
        changed = createdAny;
        made = path;
        return ERROR_SUCCESS;
      },
      win32::WideView(lpSubKey));
  if (rc != ERROR_SUCCESS) return rc;
  if (lpdwDisposition) *lpdwDisposition = createdAny ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  *phkResult = NewHandle({std::move(made), samDesired & ~(KEY_WOW64_32KEY | KEY_WOW64_64KEY)});
  return ERROR_SUCCESS;
}

LSTATUS RegCloseKey(HKEY hKey) {
  OpenKey k;
  const auto v = reinterpret_cast<ULONG_PTR>(hKey);
  HandleTable& t = Handles();
  {
    std::lock_guard lock(t.mutex);
    if (t.keys.erase(v)) return ERROR_SUCCESS;
  }
  // Predefined handles are not in the table and stay open; closing one still succeeds.
  return Lookup(hKey, k) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;  // predefined keys stay open
}

LSTATUS RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData,
                         LPDWORD lpcbData) {
  return QueryValue(hKey, win32::WideView(lpValueName), false, lpType, lpData, lpcbData);
}

LSTATUS RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData,
                         LPDWORD lpcbData) {
  // A null name queries the value with the empty name.
  return QueryValue(hKey, win32::AnsiToUtf16(lpValueName ? lpValueName : ""), true, lpType, lpData, lpcbData);
}

LSTATUS RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData) {
  // A null pointer is accepted only with a size of 0, which stores an empty value.
  if (!lpData && cbData) return ERROR_INVALID_PARAMETER;
  const std::u16string_view name = win32::WideView(lpValueName);
  if (!StorableName(name)) return ERROR_INVALID_PARAMETER;
  std::vector<BYTE> data(lpData, lpData + cbData);
  return EditKey(hKey, KEY_SET_VALUE, [&](Key& top, const Path& path, bool& changed) -> LONG {
    Key* key = win32::reg::Find(top, path);
    // Reached only for a root, since EditKey has checked that deeper opened keys exist.
    if (!key) key = &top.AddSubkey(path.front(), nullptr);  // a root first written to
    const Value* old = key->FindValue(name);
    // Writing the same type and bytes again reports no change.
    changed = !old || old->type != dwType || old->data != data;
    if (changed) key->SetValue(name, dwType, std::move(data));
    return ERROR_SUCCESS;
  });
}

LSTATUS RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName) {
  const std::u16string_view name = win32::WideView(lpValueName);
  return EditKey(hKey, KEY_SET_VALUE, [&](Key& top, const Path& path, bool& changed) -> LONG {
    Key* key = win32::reg::Find(top, path);
    // A missing key and a missing value both give ERROR_FILE_NOT_FOUND.
    changed = key && key->RemoveValue(name);
    return changed ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
  });
}

namespace {

LONG DeleteKey(HKEY hKey, LPCWSTR lpSubKey, bool tree) {
  return EditKey(
      hKey, 0,
      [&](Key& top, const Path& path, bool& changed) -> LONG {
        // RegDeleteTreeW with a null subkey empties the handle's own key and keeps it, roots
        // included; every other delete refuses a root.
        const bool emptyOnly = tree && !lpSubKey;
        if (path.size() == 1 && !emptyOnly) return ERROR_ACCESS_DENIED;  // roots stay
        Key* key = win32::reg::Find(top, path);
        // A root not stored yet already counts as empty.
        if (!key) return path.size() == 1 ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
        if (emptyOnly) {  // empty the key itself, keep it
          changed = !key->subkeys.empty() || !key->values.empty();
          key->subkeys.clear();
          key->values.clear();
          return ERROR_SUCCESS;
        }
        // RegDeleteKeyW removes only keys without subkeys.
        if (!tree && !key->subkeys.empty()) return ERROR_ACCESS_DENIED;
        Path parent(path.begin(), path.end() - 1);
        // The parent exists because the key was just found below it.
        changed = win32::reg::Find(top, parent)->RemoveSubkey(path.back());
        return ERROR_SUCCESS;
      },
      win32::WideView(lpSubKey));
}

}  // namespace

LSTATUS RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey) {
  if (!lpSubKey) return ERROR_INVALID_PARAMETER;
  return DeleteKey(hKey, lpSubKey, false);
}

LSTATUS RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey) { return DeleteKey(hKey, lpSubKey, true); }

namespace {

// Copies a name into a caller's buffer of *cch characters (terminator
// included); *cch becomes the name's length.
LONG CopyName(std::u16string_view name, LPWSTR buf, LPDWORD cch) {
  if (!buf || !cch) return ERROR_INVALID_PARAMETER;
  // Example: "abc" needs *cch of at least 4; on success *cch becomes 3, and on ERROR_MORE_DATA it
  // is left as given.
  if (*cch < name.size() + 1) return ERROR_MORE_DATA;
  std::memcpy(buf, name.data(), name.size() * sizeof(WCHAR));
  buf[name.size()] = 0;
  *cch = DWORD(name.size());
  return ERROR_SUCCESS;
}

}  // namespace

LSTATUS RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD, LPWSTR lpClass,
                      LPDWORD lpcchClass, FILETIME* lpftLastWriteTime) {
  Snapshot snap;
  const Key* key = nullptr;
  if (const LONG rc = Resolve(hKey, KEY_ENUMERATE_SUB_KEYS, snap, key); rc != ERROR_SUCCESS) return rc;
  // Each call loads its own snapshot, so keys added or removed between calls can shift the
  // indexes.
  if (dwIndex >= key->subkeys.size()) return ERROR_NO_MORE_ITEMS;
  if (const LONG rc = CopyName(key->subkeys[dwIndex].name, lpName, lpcchName); rc != ERROR_SUCCESS) return rc;
  // No class or write time is stored: the class comes back empty and the time zero.
  if (lpClass && lpcchClass && *lpcchClass) *lpClass = 0;
  if (lpcchClass) *lpcchClass = 0;
  if (lpftLastWriteTime) *lpftLastWriteTime = FILETIME{0, 0};
  return ERROR_SUCCESS;
}

LSTATUS RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName, LPDWORD,
                      LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  Snapshot snap;
  const Key* key = nullptr;
  if (const LONG rc = Resolve(hKey, KEY_QUERY_VALUE, snap, key); rc != ERROR_SUCCESS) return rc;
  if (dwIndex >= key->values.size()) return ERROR_NO_MORE_ITEMS;
  const Value& v = key->values[dwIndex];
  if (const LONG rc = CopyName(v.name, lpValueName, lpcchValueName); rc != ERROR_SUCCESS) return rc;
  return CopyOut(v.type, v.data, lpType, lpData, lpcbData);
}

namespace win32 {

namespace {

LSTATUS SetValue(HKEY root, std::u16string_view path, std::u16string_view name, DWORD type,
                 const std::vector<BYTE>& data) {
  ScopedKey key;
  // Owned copies give the W calls NUL-terminated strings.
  const std::u16string p(path), n(name);
  // Creating rather than opening makes any missing keys on the path before the value is set.
  const LSTATUS rc = RegCreateKeyExW(root, p.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, key.put(), nullptr);
  if (rc != ERROR_SUCCESS) return rc;
  return RegSetValueExW(key.get(), n.c_str(), 0, type, data.data(), DWORD(data.size()));
}

std::optional<std::vector<BYTE>> GetValue(HKEY root, std::u16string_view path, std::u16string_view name,
                                          DWORD& type) {
  Snapshot snap;
  const Key* top = nullptr;
  // Reads straight from the snapshot without opening a handle; the second Lookup fetches the
  // root's path, which Resolve has already shown to exist.
  if (Resolve(root, 0, snap, top) != ERROR_SUCCESS) return std::nullopt;
  OpenKey k;
  Lookup(root, k);
  Path full;
  if (Extend(k.path, path, full) != ERROR_SUCCESS) return std::nullopt;
  const Key* key = reg::Find(*snap, full);
  const Value* v = key ? key->FindValue(name) : nullptr;
  if (!v) return std::nullopt;
  type = v->type;
  return v->data;
}

}  // namespace

LSTATUS RegSetString(HKEY root, std::u16string_view path, std::u16string_view name, std::u16string_view value,
                     DWORD type) {
  return SetValue(root, path, name, type, reg::StringData(value));
}

LSTATUS RegSetDword(HKEY root, std::u16string_view path, std::u16string_view name, DWORD value) {
  // The DWORD is stored as four little-endian bytes.
  return SetValue(root, path, name, REG_DWORD,
                  {BYTE(value), BYTE(value >> 8), BYTE(value >> 16), BYTE(value >> 24)});
}

std::optional<std::u16string> RegGetString(HKEY root, std::u16string_view path, std::u16string_view name) {
  DWORD type = 0;
  auto data = GetValue(root, path, name, type);
  if (!data || (type != REG_SZ && type != REG_EXPAND_SZ)) return std::nullopt;
  std::u16string s;
  // Decodes little-endian units and cuts at the first NUL, so "ab" stored with its terminator
  // comes back as "ab".
  for (std::size_t i = 0; i + 1 < data->size(); i += 2) s += char16_t((*data)[i] | ((*data)[i + 1] << 8));
  if (const auto nul = s.find(u'\0'); nul != std::u16string::npos) s.resize(nul);
  return s;
}

std::optional<DWORD> RegGetDword(HKEY root, std::u16string_view path, std::u16string_view name) {
  DWORD type = 0;
  auto data = GetValue(root, path, name, type);
  // Only data of exactly 4 bytes reads as a DWORD.
  if (!data || type != REG_DWORD || data->size() != 4) return std::nullopt;
  const auto& d = *data;
  return DWORD(d[0] | (d[1] << 8) | (d[2] << 16) | (DWORD(d[3]) << 24));
}

LSTATUS CheckRegistry(std::string* message) {
  Snapshot snap;
  std::string problem;
  const LONG rc = reg::Load(snap, &problem);
  // The message is filled only for a damaged store (ERROR_BADDB) and cleared otherwise.
  if (message) *message = rc == LONG(ERROR_BADDB) ? problem : std::string();
  return rc;
}

}  // namespace win32
