/*
 * Holds a body as either UTF-16 or UTF-8 in one variant and gives each consumer the form it needs:
 * UTF-16 text, an LNString, little-endian UTF-16 bytes, or a case-insensitive test for an ASCII
 * marker. UTF-8 bound for the library goes through unchanged when it is well-formed up to its
 * first NUL. Otherwise it is round-tripped through UTF-16, so the result matches what the UTF-16
 * form would give. FirstOf chooses between a parsed body and a fallback text.
 */
#include "BodyText.h"

#include <bit>
#include <cstring>

#include "NotesText.h"
#include "win32/text.h"

namespace {

template <class Char>
char16_t Upper(Char c) {
  // The unit goes through the unsigned type first, so a char byte of 0x80 or more becomes 0x0080
  // to 0x00FF rather than sign-extending; only a to z are folded.
  const auto unit = static_cast<char16_t>(static_cast<std::make_unsigned_t<Char>>(c));
  return unit >= u'a' && unit <= u'z' ? static_cast<char16_t>(unit - u'a' + u'A') : unit;
}

template <class Char>
bool HoldsUpperIn(std::basic_string_view<Char> text, std::string_view marker, std::size_t anchor) {
  const auto anchorChar = static_cast<Char>(marker[anchor]);
  // The search looks for the anchor character first and then compares the whole marker around each
  // hit. For example, "CHARSET=UTF-8" with anchor 7 looks for '=' and compares the 13 units that
  // start 7 before it.
  for (std::size_t at = text.find(anchorChar); at != text.npos; at = text.find(anchorChar, at + 1)) {
    // A hit too near the start to have anchor units before it, or too near the end to fit the
    // marker, is skipped; at >= anchor is tested first, so the subtraction cannot wrap.
    if (at < anchor || text.size() - (at - anchor) < marker.size()) continue;
    const std::basic_string_view<Char> candidate = text.substr(at - anchor, marker.size());
    bool same = true;
    for (std::size_t i = 0; same && i < marker.size(); ++i) same = Upper(candidate[i]) == char16_t(marker[i]);
    if (same) return true;
  }
  return false;
}

// The UTF-8 up to its first NUL.
std::string_view UpToNul(std::string_view utf8) {
  const void* nul = std::memchr(utf8.data(), 0, utf8.size());
  // Only the bytes before the first NUL are kept, matching what the UTF-16 form gives.
  return nul ? utf8.substr(0, static_cast<const char*>(nul) - utf8.data()) : utf8;
}

}  // namespace

BodyText BodyText::FromUtf8(std::string utf8) {
  BodyText body;
  body.text_ = std::move(utf8);
  return body;
}

bool BodyText::empty() const {
  return std::visit([](const auto& text) { return text.empty(); }, text_);
}

CString BodyText::Utf16() const {
  if (const auto* utf16 = std::get_if<CString>(&text_)) return *utf16;
  return win32::Utf8ToUtf16(std::get<std::string>(text_));
}

LNString BodyText::ToLNString() const {
  if (const auto* utf16 = std::get_if<CString>(&text_)) return ::ToLNString(*utf16);
  const std::string_view text = UpToNul(std::get<std::string>(text_));
  if (win32::IsValidUtf8(text)) return LNString(std::string(text));
  return LNString(win32::Utf16ToUtf8(win32::Utf8ToUtf16(text)));
}

std::string BodyText::LittleEndianBytes() const {
  const CString units = Utf16();
  // On a little-endian host, the CString's units are already laid out as the wanted bytes.
  if constexpr (std::endian::native == std::endian::little)
    return std::string(reinterpret_cast<const char*>(units.data()), units.size() * 2);
  std::string bytes(units.size() * 2, '\0');
  for (std::size_t i = 0; i < units.size(); ++i) {
    bytes[2 * i] = static_cast<char>(units[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<char>(units[i] >> 8);
  }
  return bytes;
}

bool BodyText::HoldsUpper(std::string_view marker, std::size_t anchor) const {
  return std::visit(
      [&](const auto& text) {
        using Char = typename std::decay_t<decltype(text)>::value_type;
        return HoldsUpperIn(std::basic_string_view<Char>(text), marker, anchor);
      },
      text_);
}

BodyText FirstOf(BodyText first, const CString& second) {
  if (first.empty()) return BodyText(second);
  return first;
}
