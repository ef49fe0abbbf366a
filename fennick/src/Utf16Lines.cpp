#include "Utf16Lines.h"

#include <bit>
#include <cstdint>
#include <string>

#include "win32/file.h"

std::optional<CString> ReadUtf16File(const CString& path) {
  win32::File file;
  if (file.Open(path, win32::kFileRead) != ERROR_SUCCESS) return std::nullopt;
  std::uint64_t length = 0;
  file.Length(&length);  // a hint: the file is read to its end whatever it says
  // The bytes go straight into the units; one unit more than the length
  // lets the end show without a regrowth.
  CString units(static_cast<std::size_t>(length / 2) + 1, u'\0');
  std::size_t got = 0;
  for (std::size_t read = 0;; got += read) {
    if (got == units.size() * 2) units.resize(units.size() * 2);
    if (file.Read(reinterpret_cast<char*>(units.data()) + got, units.size() * 2 - got, &read) != ERROR_SUCCESS)
      return std::nullopt;
    if (read == 0) break;
  }
  units.resize(got / 2);
  if constexpr (std::endian::native == std::endian::big)
    for (char16_t& unit : units) unit = static_cast<char16_t>(unit >> 8 | unit << 8);
  return units;
}

bool LineReader::Next(CString& line) {
  if (at_ >= text_.size()) return false;
  std::size_t end = text_.find(u'\n', at_);
  if (end == CString::npos) end = text_.size();
  line.assign(text_, at_, end - at_);
  at_ = end + 1;
  return true;
}

CString LineReader::Rest() {
  CString rest;
  if (at_ >= text_.size()) return rest;
  rest.reserve(text_.size() - at_);
  for (std::size_t end; (end = text_.find(u'\n', at_)) != CString::npos; at_ = end + 1) {
    rest.append(text_, at_, end - at_);
    // A line that ended at a lone LF keeps its break as a CR, as a CR LF
    // line does, rather than running into the next one.
    if (end == at_ || text_[end - 1] != u'\r') rest += u'\r';
  }
  rest.append(text_, at_, CString::npos);
  at_ = text_.size();
  return rest;
}
