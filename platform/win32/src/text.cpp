#include "win32/text.h"

#include <cstdint>
#include <cstring>

#include "unicode.h"

namespace win32 {

using namespace unicode;

namespace {

// The length of the run of ASCII bytes at s[i], found eight bytes at a time.
std::size_t AsciiRun(std::string_view s, std::size_t i) {
  const std::size_t start = i;
  for (std::uint64_t block; i + 8 <= s.size(); i += 8) {
    std::memcpy(&block, s.data() + i, 8);
    if (block & 0x8080808080808080u) break;
  }
  while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80) ++i;
  return i - start;
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view s) {
  // No byte gives more than one unit: the text is sized once and cut to
  // what it took.
  std::u16string out(s.size(), u'\0');
  char16_t* const begin = out.data();
  char16_t* o = begin;
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t run = AsciiRun(s, i);
    for (std::size_t k = 0; k < run; ++k) o[k] = static_cast<char16_t>(s[i + k]);
    o += run;
    i += run;
    if (i == s.size()) break;
    long c = NextUtf8(s, i);
    if (c == kIllFormed) c = kReplacement;
    if (c >= 0x10000) {
      c -= 0x10000;
      *o++ = static_cast<char16_t>(0xD800 + (c >> 10));
      c = 0xDC00 + (c & 0x3FF);
    }
    *o++ = static_cast<char16_t>(c);
  }
  out.resize(static_cast<std::size_t>(o - begin));
  return out;
}

bool IsValidUtf8(std::string_view s) {
  for (std::size_t i = AsciiRun(s, 0); i < s.size(); i += AsciiRun(s, i))
    if (NextUtf8(s, i) == kIllFormed) return false;
  return true;
}

std::string Utf16ToUtf8(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    // Runs of ASCII, most of any mail text, go over a unit to a byte.
    std::size_t run = i;
    while (run < s.size() && s[run] < 0x80) ++run;
    if (run > i) {
      const std::size_t at = out.size();
      out.resize(at + (run - i));
      for (std::size_t k = i; k < run; ++k) out[at + (k - i)] = static_cast<char>(s[k]);
      i = run;
      continue;
    }
    const long c = NextUtf16(s, i);
    AppendUtf8(out, c == kIllFormed ? kReplacement : c);
  }
  return out;
}

std::size_t WideLength(const WCHAR* s) noexcept {
  if (!s) return 0;
  std::size_t n = 0;
  while (s[n]) ++n;
  return n;
}

std::u16string_view WideField(const WCHAR* s, std::size_t capacity) noexcept {
  std::size_t n = 0;
  while (n < capacity && s[n]) ++n;
  return {s, n};
}

std::string_view NarrowField(const char* s, std::size_t capacity) noexcept {
  std::size_t n = 0;
  while (n < capacity && s[n]) ++n;
  return {s, n};
}

}  // namespace win32
