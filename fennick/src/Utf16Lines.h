// The engine's UTF-16LE input files (no byte-order mark) and their lines.
#pragma once

#include <optional>
#include <string_view>

#include "mfc/strings.h"

// The file's UTF-16LE code units as they stand (an odd last byte is
// dropped); nothing when it cannot be read.
std::optional<CString> ReadUtf16File(const CString& path);

// Where `unit` next stands at or after `from` (npos when it does not),
// looked for four units at a time.
std::size_t FindUnit(std::u16string_view text, char16_t unit, std::size_t from);
// Where `word` next stands at or after `from` (npos when it does not).
std::size_t FindWord(std::u16string_view text, std::u16string_view word, std::size_t from);

// Lines up to each LF, which is dropped (a CR before it stays); the last
// line needs no LF.
class LineReader {
 public:
  explicit LineReader(const CString& text) : text_(text) {}
  bool Next(CString& line);
  // Every remaining line joined without separator; a line that ended at a
  // lone LF gets the CR a CR LF line keeps. Each occurrence of `label`
  // (which holds no CR) is left out, in one pass from the left, as from the
  // joined text: none can span a join, where a CR always stands.
  CString Rest(std::u16string_view label = {});

 private:
  const CString& text_;
  std::size_t at_ = 0;
};
