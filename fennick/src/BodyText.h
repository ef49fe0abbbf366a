// A body on its way from the MIME file into a document: the UTF-8 that CDO
// keeps it in, handed to the library without a detour through UTF-16, or
// the item text's UTF-16 in its place. Either form writes what its UTF-16
// form would.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "mfc/strings.h"
#include "notes/lnvalues.h"

class BodyText {
 public:
  BodyText() = default;
  explicit BodyText(CString utf16) : text_(std::move(utf16)) {}
  static BodyText FromUtf8(std::string utf8);

  bool empty() const;
  // The UTF-16 form (ill-formed UTF-8 as U+FFFD), for builders that edit it.
  CString Utf16() const;
  // What ToLNString gives for the UTF-16 form: the text up to its first NUL.
  LNString ToLNString() const;
  // The UTF-16 form's units as little-endian bytes.
  std::string LittleEndianBytes() const;
  // Whether the text with a-z upper-cased holds `marker`, which is ASCII
  // without lower-case letters and has a character other than a letter at
  // `anchor` (where the search looks first).
  bool HoldsUpper(std::string_view marker, std::size_t anchor) const;

 private:
  std::variant<CString, std::string> text_;
};

// The first when it is not empty, else the second.
BodyText FirstOf(BodyText first, const CString& second);
