#include "Utf16Lines.h"

#include <bit>
#include <cstdint>
#include <cstring>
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

std::size_t FindUnit(std::u16string_view text, char16_t unit, std::size_t from) {
  constexpr std::uint64_t kLow = 0x0001000100010001u, kHigh = 0x8000800080008000u;
  const std::uint64_t pattern = kLow * unit;
  std::size_t at = from;
  for (std::uint64_t block; at + 4 <= text.size(); at += 4) {
    std::memcpy(&block, text.data() + at, 8);
    const std::uint64_t x = block ^ pattern;  // a lane of zero where the unit stands
    if ((x - kLow) & ~x & kHigh) break;
  }
  for (; at < text.size(); ++at)
    if (text[at] == unit) return at;
  return std::u16string_view::npos;
}

std::size_t FindWord(std::u16string_view text, std::u16string_view word, std::size_t from) {
  if (word.empty()) return from <= text.size() ? from : std::u16string_view::npos;
  for (std::size_t at = FindUnit(text, word[0], from); at != std::u16string_view::npos;
       at = FindUnit(text, word[0], at + 1))
    if (text.substr(at, word.size()) == word) return at;
  return std::u16string_view::npos;
}

bool LineReader::Next(CString& line) {
  if (at_ >= text_.size()) return false;
  std::size_t end = FindUnit(text_, u'\n', at_);
  if (end == CString::npos) end = text_.size();
  line.assign(text_, at_, end - at_);
  at_ = end + 1;
  return true;
}

namespace {

// The line with every occurrence of `label` left out, from the left.
void AppendWithout(CString& out, std::u16string_view line, std::u16string_view label) {
  std::size_t at = 0;
  if (!label.empty())
    for (std::size_t hit; (hit = FindWord(line, label, at)) != CString::npos; at = hit + label.size())
      out.append(line, at, hit - at);
  out.append(line, at, CString::npos);
}

}  // namespace

CString LineReader::Rest(std::u16string_view label) {
  CString rest;
  if (at_ >= text_.size()) return rest;
  rest.reserve(text_.size() - at_);
  const std::u16string_view text(text_);
  for (std::size_t end; (end = FindUnit(text, u'\n', at_)) != CString::npos; at_ = end + 1) {
    AppendWithout(rest, text.substr(at_, end - at_), label);
    // A line that ended at a lone LF keeps its break as a CR, as a CR LF
    // line does, rather than running into the next one.
    if (end == at_ || text[end - 1] != u'\r') rest += u'\r';
  }
  AppendWithout(rest, text.substr(at_), label);
  at_ = text_.size();
  return rest;
}
