// Copying PST objects' properties into other objects (an .msg file's
// message), named ones mapped by name.
#include <vector>

#include "mapi/mapicode.h"
#include "mapi/mapitags.h"
#include "mapi/mapix.h"
#include "mapi/message_copy.h"
#include "pst/pst_objects.h"

namespace pst {
namespace {

// Dest's ids for the names of source's named tags (0 where a name has
// none); a failure when source cannot name them (a damaged map).
HRESULT MapNamedTags(IMAPIProp* source, IMAPIProp* dest, const std::vector<ULONG>& named, std::vector<ULONG>* mapped) {
  mapped->assign(named.size(), 0);
  if (named.empty()) return S_OK;
  auto tags = mapi::NewTagArray(named);
  LPSPropTagArray asked = tags.get();
  ULONG count = 0;
  LPMAPINAMEID* names = nullptr;
  HRESULT hr = source->GetNamesFromIDs(&asked, nullptr, 0, &count, &names);
  mapi::Buffer<LPMAPINAMEID> namesHeld(names);
  if (FAILED(hr)) return hr;
  std::vector<LPMAPINAMEID> present;
  std::vector<size_t> at;
  for (ULONG i = 0; i < count && i < named.size(); ++i)
    if (names[i]) present.push_back(names[i]), at.push_back(i);
  if (present.empty()) return S_OK;
  LPSPropTagArray ids = nullptr;
  hr = dest->GetIDsFromNames(static_cast<ULONG>(present.size()), present.data(), MAPI_CREATE, &ids);
  mapi::Buffer<SPropTagArray> idsHeld(ids);
  if (FAILED(hr) || !ids) return S_OK;
  for (ULONG i = 0; i < ids->cValues && i < present.size(); ++i)
    if (PROP_TYPE(ids->aulPropTag[i]) != PT_ERROR && PROP_ID(ids->aulPropTag[i]) != 0)
      (*mapped)[at[i]] = PROP_TAG(PROP_TYPE(named[at[i]]), PROP_ID(ids->aulPropTag[i]));
  return S_OK;
}

}  // namespace

HRESULT CopyPropsByName(IMAPIProp* source, IMAPIProp* dest, const SPropTagArray* exclude,
                        LPSPropProblemArray* problems) {
  if (problems) *problems = nullptr;
  ULONG count = 0;
  LPSPropValue all = nullptr;
  HRESULT hr = source->GetProps(nullptr, MAPI_UNICODE, &count, &all);
  mapi::Buffer<SPropValue> held(all);
  if (FAILED(hr)) return hr;
  std::vector<SPropValue> values;
  std::vector<ULONG> named;
  std::vector<size_t> namedAt;
  for (ULONG i = 0; i < count; ++i) {
    ULONG type = PROP_TYPE(all[i].ulPropTag);
    if (mapi::InTags(exclude, all[i].ulPropTag)) continue;
    // A value the file holds but could not give is not left out unsaid.
    if (type == PT_ERROR && all[i].Value.err == MAPI_E_CORRUPT_DATA) return MAPI_E_CORRUPT_DATA;
    if (type == PT_OBJECT || type == PT_ERROR) continue;
    if (PROP_ID(all[i].ulPropTag) >= 0x8000) {
      named.push_back(all[i].ulPropTag);
      namedAt.push_back(values.size());
    }
    values.push_back(all[i]);
  }
  std::vector<ULONG> mapped;
  if (HRESULT mapHr = MapNamedTags(source, dest, named, &mapped); FAILED(mapHr)) return mapHr;
  for (size_t i = namedAt.size(); i-- > 0;) {
    if (mapped[i])
      values[namedAt[i]].ulPropTag = mapped[i];
    else
      values.erase(values.begin() + static_cast<std::ptrdiff_t>(namedAt[i]));  // no name: no place in dest
  }
  if (values.empty()) return S_OK;
  return dest->SetProps(static_cast<ULONG>(values.size()), values.data(), problems);
}

}  // namespace pst
