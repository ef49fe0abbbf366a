// The property bag: PropMap, NameMap and the IMAPIProp calls over them.
#include "mapi/prop_bag.h"

#include <algorithm>
#include <cstring>
#include <tuple>

#include "com/stream.h"
#include "win32/text.h"

namespace mapi {

// Orders names by the raw bytes of the GUID first, then by kind, numeric id and string, which
// gives NameMap a total order to key on.
bool operator<(const PropName& a, const PropName& b) {
  const int g = std::memcmp(&a.guid, &b.guid, sizeof(GUID));
  if (g != 0) return g < 0;
  return std::tie(a.kind, a.id, a.name) < std::tie(b.kind, b.id, b.name);
}
// Two names are equal only when neither sorts before the other, so all four fields must match.
bool operator==(const PropName& a, const PropName& b) { return !(a < b) && !(b < a); }

// Returns the id bound to the name, or 0 when it has none and none may be made. A new id is the
// next one not in use and not lost, so a lost id is never handed out again. For example, with
// next_ at 0x8001, 0x8001 bound and 0x8002 lost, the name gets 0x8003 and next_ becomes 0x8004.
ULONG NameMap::IdOf(const PropName& name, bool create) {
  PropName key = name;
  // Only the field that the kind uses takes part in the key, so a stray string on an MNID_ID name,
  // or a stray id on a string name, still finds the same entry.
  if (key.kind == MNID_ID) key.name.clear(); else key.id = 0;
  if (auto it = ids_.find(key); it != ids_.end()) return it->second;
  if (!create || next_ > 0xFFFE) return 0;
  while (names_.count(next_) || Lost(next_)) ++next_;
  // Checked again because skipping used and lost ids may run past 0xFFFE.
  if (next_ > 0xFFFE) return 0;
  Bind(next_, key);
  return next_++;
}

// Rebinding an id first drops its old name from ids_, so that ids_ and names_ keep pointing at
// each other.
void NameMap::Bind(ULONG id, const PropName& name) {
  if (auto old = names_.find(id); old != names_.end()) ids_.erase(old->second);
  ids_[name] = id;
  names_[id] = name;
}

// The reverse entry is erased only if it still points at this id, so a name since bound elsewhere
// keeps its binding.
void NameMap::MarkLost(ULONG id) {
  if (auto old = names_.find(id); old != names_.end()) {
    if (auto named = ids_.find(old->second); named != ids_.end() && named->second == id) ids_.erase(named);
    names_.erase(old);
  }
  lost_.insert(id);
}

// Only sets the flag; the entries in names_ and ids_ stay as they are.
void NameMap::MarkAllLost() { allLost_ = true; }

// Gives nullptr for an id with no name, and so also for one that MarkLost has removed.
const PropName* NameMap::NameOf(ULONG id) const {
  auto it = names_.find(id);
  return it == names_.end() ? nullptr : &it->second;
}

void PropMap::Set(const SPropValue& v) { Set(DupProp(v)); }
// Values are keyed by property id alone, so setting a tag of another type replaces the value held
// under the same id.
void PropMap::Set(Prop v) {
  const ULONG id = PROP_ID(v->ulPropTag);
  props_[id] = std::move(v);
}
// The match is on id only, so the value found may have a type other than the tag's.
const SPropValue* PropMap::Find(ULONG tag) const {
  auto it = props_.find(PROP_ID(tag));
  return it == props_.end() ? nullptr : it->second.get();
}
bool PropMap::Erase(ULONG tag) { return props_.erase(PROP_ID(tag)) > 0; }

namespace {

template <class T>
SCODE Alloc(size_t bytes, T** out) {
  // A request for zero bytes asks for one, so an empty array still gets a buffer of its own.
  return MAPIAllocateBuffer(static_cast<ULONG>(bytes ? bytes : 1), reinterpret_cast<void**>(out));
}

// Gives nullptr when allocation fails; the entries are left unset for the caller to fill.
LPSPropTagArray AllocTagArray(ULONG n) {
  LPSPropTagArray tags = nullptr;
  if (FAILED(Alloc(CbNewSPropTagArray(n), &tags))) return nullptr;
  tags->cValues = n;
  return tags;
}

// Every piece is allocated with MAPIAllocateMore on parent, so freeing parent frees them all,
// including the pieces already made when a later step fails.
SCODE CopyName(const PropName& n, void* parent, MAPINAMEID** out) {
  if (SCODE sc = MAPIAllocateMore(sizeof(MAPINAMEID), parent, reinterpret_cast<void**>(out)); FAILED(sc)) return sc;
  MAPINAMEID* id = *out;
  if (SCODE sc = MAPIAllocateMore(sizeof(GUID), parent, reinterpret_cast<void**>(&id->lpguid)); FAILED(sc))
    return sc;
  *id->lpguid = n.guid;
  id->ulKind = n.kind;
  if (n.kind == MNID_ID) {
    id->Kind.lID = n.id;
    return S_OK;
  }
  // The byte count includes the terminator, which the copy below takes along.
  const size_t bytes = (n.name.size() + 1) * sizeof(WCHAR);
  if (SCODE sc = MAPIAllocateMore(static_cast<ULONG>(bytes), parent, reinterpret_cast<void**>(&id->Kind.lpwstrName));
      FAILED(sc))
    return sc;
  std::memcpy(id->Kind.lpwstrName, n.name.c_str(), bytes);
  return S_OK;
}

}  // namespace

// With tags, each asked tag is answered in order, with nullptr for one not stored. Without tags,
// every stored value except objects is listed through ListedTag. All answers share one buffer that
// AnswerProp may allocate more from. A failed answer frees the whole buffer and leaves count and
// values untouched.
HRESULT GetPropsFrom(const PropMap& props, const SPropTagArray* tags, ULONG flags, UINT codepage, ULONG* count,
                     LPSPropValue* values) {
  std::vector<ULONG> asked;
  std::vector<const SPropValue*> stored;
  if (tags) {
    for (ULONG i = 0; i < tags->cValues; ++i) {
      asked.push_back(tags->aulPropTag[i]);
      stored.push_back(props.Find(tags->aulPropTag[i]));
    }
  } else {
    props.ForEach([&](const SPropValue& v) {
      if (PROP_TYPE(v.ulPropTag) == PT_OBJECT) return;
      asked.push_back(ListedTag(v.ulPropTag, flags));
      stored.push_back(&v);
    });
  }
  LPSPropValue out = nullptr;
  if (SCODE sc = Alloc(sizeof(SPropValue) * asked.size(), &out); FAILED(sc)) return sc;
  HRESULT result = S_OK;
  for (size_t i = 0; i < asked.size(); ++i) {
    SCODE sc = AnswerProp(stored[i], asked[i], flags, codepage, out, &out[i]);
    if (FAILED(sc)) {
      MAPIFreeBuffer(out);
      return sc;
    }
    // A warning such as a partly answered value is kept and returned, and a later warning replaces
    // an earlier one.
    if (sc != S_OK) result = sc;
  }
  *count = static_cast<ULONG>(asked.size());
  *values = out;
  return result;
}

namespace prop_calls {

// Marks values that CopyPropsTo must drop after a failed name mapping.
constexpr ULONG kNoTag = PROP_TAG(PT_NULL, PROP_ID_NULL);

// Unlike GetPropsFrom without tags, this list also takes in PT_OBJECT properties.
HRESULT GetPropList(const PropMap& props, ULONG flags, LPSPropTagArray* tags) {
  if (!tags) return MAPI_E_INVALID_PARAMETER;
  *tags = AllocTagArray(static_cast<ULONG>(props.size()));
  if (!*tags) return MAPI_E_NOT_ENOUGH_MEMORY;
  ULONG n = 0;
  props.ForEach([&](const SPropValue& v) { (*tags)->aulPropTag[n++] = ListedTag(v.ulPropTag, flags); });
  (*tags)->cValues = n;
  return S_OK;
}

// The stream holds a copy of the value, so writing to it changes nothing in props.
HRESULT OpenValueStream(const PropMap& props, ULONG tag, UINT codepage, REFIID iid, ULONG, LPUNKNOWN* unk) {
  if (iid != IID_IStream && iid != IID_ISequentialStream) return MAPI_E_INTERFACE_NOT_SUPPORTED;
  const SPropValue* stored = props.Find(tag);
  const ULONG type = PROP_TYPE(tag);
  if (!stored || (type != PT_BINARY && type != PT_UNICODE && type != PT_STRING8)) return MAPI_E_NOT_FOUND;
  Buffer<SPropValue> value;
  {
    void* p = nullptr;
    if (FAILED(MAPIAllocateBuffer(sizeof(SPropValue), &p))) return MAPI_E_NOT_ENOUGH_MEMORY;
    value.reset(static_cast<SPropValue*>(p));
  }
  // Any result other than S_OK, warnings included, is reported as not found.
  if (AnswerProp(stored, tag, 0, codepage, value.get(), value.get()) != S_OK) return MAPI_E_NOT_FOUND;
  ComPtr<IStream> stream;
  if (HRESULT hr = CreateStreamOnHGlobal(nullptr, TRUE, stream.ReleaseAndGetAddressOf()); FAILED(hr)) return hr;
  const void* data = value->Value.bin.lpb;
  size_t size = value->Value.bin.cb;
  // Strings are written without their terminator; a Unicode "abc" gives six bytes.
  if (type == PT_UNICODE) {
    data = value->Value.lpszW;
    size = win32::WideLength(value->Value.lpszW) * sizeof(WCHAR);
  } else if (type == PT_STRING8) {
    data = value->Value.lpszA;
    size = std::strlen(value->Value.lpszA);
  }
  if (HRESULT hr = stream->Write(data, static_cast<ULONG>(size), nullptr); FAILED(hr)) return hr;
  LARGE_INTEGER zero{};
  // Rewinds so that a reader starts at the first byte; the result of Seek is not checked.
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  *unk = stream.Detach();
  return S_OK;
}

// Error, object and unspecified values are skipped without a word in problems; past the argument
// check the result is always S_OK.
HRESULT SetProps(PropMap& props, ULONG count, const SPropValue* values, LPSPropProblemArray* problems) {
  if (problems) *problems = nullptr;
  if (count && !values) return MAPI_E_INVALID_PARAMETER;
  for (ULONG i = 0; i < count; ++i) {
    const ULONG type = PROP_TYPE(values[i].ulPropTag);
    if (type == PT_ERROR || type == PT_OBJECT || type == PT_UNSPECIFIED) continue;
    props.Set(values[i]);
  }
  return S_OK;
}

HRESULT DeleteProps(PropMap& props, const SPropTagArray* tags, LPSPropProblemArray* problems) {
  if (problems) *problems = nullptr;
  if (!tags) return MAPI_E_INVALID_PARAMETER;
  // Erasing goes by id, so a tag removes the stored value of that id whatever its type, and a tag
  // not stored is ignored.
  for (ULONG i = 0; i < tags->cValues; ++i) props.Erase(tags->aulPropTag[i]);
  return S_OK;
}

// Named values (ids from 0x8000) must take dest's ids for the same names, so they are collected
// with their names and mapped through dest->GetIDsFromNames with MAPI_CREATE. A named value
// without a known name is skipped, but a lost name fails the copy before dest is touched.
HRESULT CopyPropsTo(const PropMap& props, NameMap* names, const SPropTagArray* exclude,
                    const SPropTagArray* include, IMAPIProp* dest, LPSPropProblemArray* problems) {
  if (problems) *problems = nullptr;
  std::vector<SPropValue> values;
  std::vector<MAPINAMEID> named;
  std::vector<std::u16string> strings;
  std::vector<size_t> at;  // index in values of each named one
  std::vector<GUID> guids;
  bool lost = false;
  props.ForEach([&](const SPropValue& v) {
    const ULONG type = PROP_TYPE(v.ulPropTag);
    if (type == PT_OBJECT || type == PT_ERROR) return;
    if (InTags(exclude, v.ulPropTag)) return;
    if (include && !InTags(include, v.ulPropTag)) return;
    if (PROP_ID(v.ulPropTag) >= 0x8000) {
      lost = lost || (names && names->Lost(PROP_ID(v.ulPropTag)));
      const PropName* n = names ? names->NameOf(PROP_ID(v.ulPropTag)) : nullptr;
      if (!n) return;
      guids.push_back(n->guid);
      strings.push_back(n->name);
      MAPINAMEID id{nullptr, n->kind, {}};
      id.Kind.lID = n->id;
      named.push_back(id);
      at.push_back(values.size());
    }
    // The pushed copy is shallow and shares its data pointers with the values held in props.
    values.push_back(v);
  });
  if (lost) return MAPI_E_CORRUPT_DATA;  // a value whose name is lost has no place in dest
  if (!named.empty()) {
    std::vector<LPMAPINAMEID> asked;
    // Pointers into guids and strings are taken only now, after the vectors have stopped growing
    // and can no longer move their elements.
    for (size_t i = 0; i < named.size(); ++i) {
      named[i].lpguid = &guids[i];
      if (named[i].ulKind == MNID_STRING) named[i].Kind.lpwstrName = strings[i].data();
      asked.push_back(&named[i]);
    }
    LPSPropTagArray raw = nullptr;
    HRESULT hr = dest->GetIDsFromNames(static_cast<ULONG>(asked.size()), asked.data(), MAPI_CREATE, &raw);
    Buffer<SPropTagArray> ids(raw);
    for (size_t i = 0; i < at.size(); ++i) {
      // Ids come back in the order asked; a name dest could not map, or a failed call, drops that
      // value rather than failing the copy.
      const bool ok = SUCCEEDED(hr) && ids && i < ids->cValues && PROP_TYPE(ids->aulPropTag[i]) != PT_ERROR;
      SPropValue& v = values[at[i]];
      // The type stays the source's; only the id is dest's.
      v.ulPropTag = ok ? PROP_TAG(PROP_TYPE(v.ulPropTag), PROP_ID(ids->aulPropTag[i])) : kNoTag;
    }
    values.erase(std::remove_if(values.begin(), values.end(),
                                [](const SPropValue& v) { return v.ulPropTag == kNoTag; }),
                 values.end());
  }
  // With nothing left, dest is not called and problems stays null.
  if (values.empty()) return S_OK;
  return dest->SetProps(static_cast<ULONG>(values.size()), values.data(), problems);
}

// When *tags is null, an array of every stored named tag is built and handed back through *tags.
// Each answer slot is null for an id without a name or whose GUID differs from guid, and the
// result is then MAPI_W_ERRORS_RETURNED.
HRESULT GetNamesFromIDs(const PropMap& props, NameMap* names, LPSPropTagArray* tags, const GUID* guid, ULONG,
                        ULONG* count, LPMAPINAMEID** out) {
  if (!tags || !count || !out) return MAPI_E_INVALID_PARAMETER;
  *count = 0;
  *out = nullptr;
  if (names && names->AnyLost()) {
    // The names asked for, or some of them, are gone: no answer is whole.
    if (!*tags) return MAPI_E_CORRUPT_DATA;
    for (ULONG i = 0; i < (*tags)->cValues; ++i)
      if (names->Lost(PROP_ID((*tags)->aulPropTag[i]))) return MAPI_E_CORRUPT_DATA;
  }
  if (!*tags) {  // every named property of the object
    std::vector<ULONG> ids;
    props.ForEach([&](const SPropValue& v) {
      if (PROP_ID(v.ulPropTag) >= 0x8000) ids.push_back(v.ulPropTag);
    });
    LPSPropTagArray all = AllocTagArray(static_cast<ULONG>(ids.size()));
    if (!all) return MAPI_E_NOT_ENOUGH_MEMORY;
    for (size_t i = 0; i < ids.size(); ++i) all->aulPropTag[i] = ids[i];
    *tags = all;
  }
  const SPropTagArray* asked = *tags;
  LPMAPINAMEID* result = nullptr;
  // All names are allocated on result, so one MAPIFreeBuffer frees the answer.
  if (SCODE sc = Alloc(sizeof(LPMAPINAMEID) * asked->cValues, &result); FAILED(sc)) return sc;
  HRESULT status = S_OK;
  for (ULONG i = 0; i < asked->cValues; ++i) {
    result[i] = nullptr;
    const PropName* n = names ? names->NameOf(PROP_ID(asked->aulPropTag[i])) : nullptr;
    if (n && guid && std::memcmp(&n->guid, guid, sizeof(GUID)) != 0) n = nullptr;
    if (!n) {
      status = MAPI_W_ERRORS_RETURNED;
      continue;
    }
    if (SCODE sc = CopyName(*n, result, &result[i]); FAILED(sc)) {
      MAPIFreeBuffer(result);
      return sc;
    }
  }
  *count = asked->cValues;
  *out = result;
  return status;
}

// Lookups first run without creating, so that a name missing only because of damage is reported as
// corrupt rather than given a new id. Names with no GUID, or with no map, get a PT_ERROR tag.
HRESULT GetIDsFromNames(NameMap* names, ULONG count, LPMAPINAMEID* in, ULONG flags, LPSPropTagArray* tags) {
  if (!tags || (count && !in)) return MAPI_E_INVALID_PARAMETER;
  *tags = nullptr;
  // Zero names is refused, so the call never answers with every name.
  if (count == 0) return MAPI_E_NO_SUPPORT;
  LPSPropTagArray out = AllocTagArray(count);
  if (!out) return MAPI_E_NOT_ENOUGH_MEMORY;
  HRESULT status = S_OK;
  for (ULONG i = 0; i < count; ++i) {
    ULONG id = 0;
    if (names && in[i] && in[i]->lpguid) {
      PropName n;
      n.guid = *in[i]->lpguid;
      n.kind = in[i]->ulKind;
      if (n.kind == MNID_ID) n.id = in[i]->Kind.lID;
      else n.name = std::u16string(win32::WideView(in[i]->Kind.lpwstrName));
      id = names->IdOf(n, false);
      // A name the map lacks may be one whose entry the damage took.
      if (!id && names->AnyLost()) {
        MAPIFreeBuffer(out);
        return MAPI_E_CORRUPT_DATA;
      }
      if (!id) id = names->IdOf(n, (flags & MAPI_CREATE) != 0);
    }
    // Found or created ids come back as PT_UNSPECIFIED tags for the caller to give a type.
    out->aulPropTag[i] = id ? PROP_TAG(PT_UNSPECIFIED, id) : PROP_TAG(PT_ERROR, PROP_ID_NULL);
    if (!id) status = MAPI_W_ERRORS_RETURNED;
  }
  *tags = out;
  return status;
}

}  // namespace prop_calls
}  // namespace mapi
