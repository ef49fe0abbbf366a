/*
 * Finds "<ITEM>…</ITEM>" entries by plain substring search and strips their markers; it also trims
 * a category list's count. ItemEntries sizes its result by the closing markers and walks the
 * opening ones. Slots left once the opening markers run out stay empty.
 */
#include "TaggedEntries.h"

#include <algorithm>

#include "ItemTextRecord.h"

namespace {

constexpr char16_t kOpen[] = u"<ITEM>";
constexpr char16_t kClose[] = u"</ITEM>";

}  // namespace

std::int32_t CountItemEntries(const CString& text) {
  std::int32_t count = 0;
  // The search resumes one character past each hit, so "a</ITEM>b</ITEM>" counts 2.
  for (std::size_t at = text.find(kClose); at != CString::npos; at = text.find(kClose, at + 1)) ++count;
  return count;
}

CString StripItemMarkers(const CString& text) {
  return StripLabel(StripLabel(text.substr(0, text.find(kClose)), kOpen), kClose);
}

CString GetItemEntry(const CString& text, std::int32_t index) {
  if (index < 0) return {};
  std::size_t at = text.find(kOpen);
  for (std::int32_t i = 0; i < index && at != CString::npos; ++i) at = text.find(kOpen, at + 1);
  if (at == CString::npos) return {};
  // The closing marker is searched from this entry's opening marker. Without one, the entry runs
  // to the end of the text.
  const std::size_t close = text.find(kClose, at);
  return StripItemMarkers(text.substr(at, close == CString::npos ? CString::npos : close - at));
}

std::vector<CString> ItemEntries(const CString& text) {
  std::vector<CString> entries(static_cast<std::size_t>(CountItemEntries(text)));
  std::size_t at = text.find(kOpen);
  for (auto entry = entries.begin(); entry != entries.end() && at != CString::npos; ++entry) {
    const std::size_t close = text.find(kClose, at);
    *entry = StripItemMarkers(text.substr(at, close == CString::npos ? CString::npos : close - at));
    at = text.find(kOpen, at + 1);
  }
  return entries;
}

void SplitItemEntry(const CString& entry, CString& label, CString& value) { SplitKeyValue(entry, label, value); }

CString WithoutCategoryCount(const CString& categories) {
  return categories.size() < 2 ? CString() : categories.substr(2);
}

CString CategoriesWithCommas(const CString& categories) {
  CString text = WithoutCategoryCount(categories);
  // "2: Red; Blue" loses "2:" and becomes " Red, Blue", keeping its leading space.
  std::replace(text.begin(), text.end(), u';', u',');
  return text;
}
