// The fixed records the road exchanges with the engines, and the text of
// their fields: helpers every room of the road shares.
#pragma once

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "controller/Requester.h"
#include "win32/text.h"

namespace controller {

inline std::string U8(std::u16string_view text) { return win32::Utf16ToUtf8(text); }
inline std::u16string U16(const std::filesystem::path& path) { return win32::Utf8ToUtf16(path.string()); }

// Copies text into a fixed field with its terminator; false when it does not fit.
template <std::size_t N>
bool SetField(WCHAR (&field)[N], std::u16string_view text) {
  std::memset(field, 0, sizeof field);
  if (text.size() >= N) return false;
  std::copy(text.begin(), text.end(), field);
  return true;
}
template <std::size_t N>
std::u16string Field(const WCHAR (&field)[N]) {
  return std::u16string(win32::WideField(field, N));
}

// A received record, zero-padded when it came short.
template <class Record>
std::unique_ptr<Record> ReadReply(const CopyDataReply& reply) {
  auto record = std::make_unique<Record>();
  std::memset(record.get(), 0, sizeof(Record));
  std::memcpy(record.get(), reply.bytes.data(), std::min(reply.bytes.size(), sizeof(Record)));
  return record;
}

inline std::u16string Join(const std::vector<std::u16string>& levels, std::u16string_view separator) {
  std::u16string joined;
  for (const auto& level : levels) joined += (joined.empty() ? u"" : std::u16string(separator)) + level;
  return joined;
}

inline bool SameText(std::u16string_view a, std::u16string_view b) {
  auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char16_t x, char16_t y) { return lower(x) == lower(y); });
}

// A store named by its file's path goes by the file's name without extension.
inline std::u16string FileTitle(const std::u16string& name) {
  const std::size_t slash = name.find_last_of(u"/\\");
  if (slash == std::u16string::npos) return name;
  std::u16string file = name.substr(slash + 1);
  if (const std::size_t dot = file.rfind(u'.'); dot != std::u16string::npos && dot > 0) file.resize(dot);
  return file;
}

}  // namespace controller
