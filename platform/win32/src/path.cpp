#include "win32/path.h"

#include <string>

#include "win32/text.h"

namespace win32 {

std::filesystem::path MapPath(std::u16string_view windowsPath) {
  // Separators are ASCII, in UTF-8 as in UTF-16: turned and collapsed there.
  std::string out = Utf16ToUtf8(windowsPath);
  std::size_t kept = 0;
  for (char c : out) {
    if (c == '\\') c = '/';
    if (c == '/' && kept && out[kept - 1] == '/') continue;
    out[kept++] = c;
  }
  out.resize(kept);
  return std::filesystem::path(std::move(out));
}

}  // namespace win32
