#include "win32/text.h"

#include <algorithm>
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

// The length of the run of units below 0x80 at s[i], found four at a time.
std::size_t AsciiRun16(std::u16string_view s, std::size_t i) {
  const std::size_t start = i;
  for (std::uint64_t block; i + 4 <= s.size(); i += 4) {
    std::memcpy(&block, s.data() + i, 8);
    if (block & 0xFF80FF80FF80FF80u) break;
  }
  while (i < s.size() && s[i] < 0x80) ++i;
  return i - start;
}

// The code point's UTF-8 at `out`; its length.
std::size_t EncodeUtf8(long c, char* out) {
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  const int extra = c < 0x800 ? 1 : c < 0x10000 ? 2 : 3;
  static constexpr unsigned char kLeadMark[4] = {0, 0xC0, 0xE0, 0xF0};
  out[0] = static_cast<char>(kLeadMark[extra] | (c >> (6 * extra)));
  for (int k = 1; k <= extra; ++k) out[k] = static_cast<char>(0x80 | ((c >> (6 * (extra - k))) & 0x3F));
  return static_cast<std::size_t>(extra) + 1;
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
  // ASCII, most of any mail text, takes a byte a unit: the text is sized for
  // that, and grows only where a unit takes more.
  std::string out(s.size(), '\0');
  std::size_t o = 0;
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t run = AsciiRun16(s, i);
    for (std::size_t k = 0; k < run; ++k) out[o + k] = static_cast<char>(s[i + k]);
    o += run;
    i += run;
    if (i == s.size()) break;
    const long c = NextUtf16(s, i);
    // Room for this character's four bytes at most and a byte for each unit left.
    if (out.size() < o + 4 + (s.size() - i)) out.resize(std::max(out.size() * 2, o + 4 + (s.size() - i)));
    o += EncodeUtf8(c == kIllFormed ? kReplacement : c, out.data() + o);
  }
  out.resize(o);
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
