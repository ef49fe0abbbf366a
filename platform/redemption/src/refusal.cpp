#include "refusal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string_view>
#include <system_error>

#include "mapi/mapicode.h"
#include "mapi/provider.h"
#include "win32/text.h"

namespace redemption {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxNameInText = 200;
constexpr std::size_t kMaxReasonInText = 150;

// The reader's kinds of refusal, as mapi::CheckPstFile starts its reason
// ("kind" or "kind (what is wrong)"), and how the error says each. A file
// that is no PST at all keeps the text its callers know, without the
// reader's detail; the others pass on what is wrong.
struct Refusal {
  std::string_view kind;
  std::u16string_view before;  // the text before the quoted name
  std::u16string_view after;   // after it, up to the reader's detail
  bool withDetail;
};
constexpr Refusal kRefusals[] = {
    {"no such file", u"The personal folders file ", u" could not be found", false},
    {"not a PST file", u"The file ", u" is not a personal folders file", false},
    {"a folder, not a PST file", u"The file ", u" is a folder, not a personal folders file", false},
    {"not a regular file", u"The file ", u" is not a personal folders file (not a regular file)", false},
    {"a damaged PST file", u"The personal folders file ", u" is damaged", true},
    {"an unsupported PST file", u"The personal folders file ", u" is of an unsupported form", true},
};

std::u16string Cut(const std::string& text, std::size_t most) {
  std::u16string out = win32::Utf8ToUtf16(text);
  return out.size() > most ? out.substr(0, most) + u"..." : out;
}

std::u16string CouldNotOpen(const fs::path& file, const std::string& why) {
  return u"The personal folders file " + Quoted(file) + u" could not be opened (" + Cut(why, kMaxReasonInText) + u").";
}

// The system's text when the file does not open for reading (a file the
// user may not read, which the reader would take for a damaged one).
std::optional<std::string> OpenError(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) {
    ::close(fd);
    return std::nullopt;
  }
  return std::error_code(errno, std::generic_category()).message();
}

// The error of the reader's reason; nothing for a reason of no known kind.
std::optional<std::u16string> FromReason(const fs::path& file, const std::string& reason) {
  for (const Refusal& r : kRefusals) {
    if (reason.rfind(r.kind, 0) != 0) continue;
    const std::string_view rest = std::string_view(reason).substr(r.kind.size());
    const bool detailed = rest.size() > 3 && rest.starts_with(" (") && rest.ends_with(")");
    if (!rest.empty() && !detailed) continue;
    std::u16string text = std::u16string(r.before) + Quoted(file) + std::u16string(r.after);
    if (r.withDetail && detailed)
      text += u" (" + Cut(std::string(rest.substr(2, rest.size() - 3)), kMaxReasonInText) + u")";
    return text + u".";
  }
  return std::nullopt;
}

}  // namespace

std::u16string Quoted(const fs::path& file) {
  std::u16string name = win32::Utf8ToUtf16(file.filename().string());
  if (name.size() > kMaxNameInText) name = name.substr(0, kMaxNameInText) + u"...";
  return u"\"" + name + u"\"";
}

std::u16string WhyNotOpened(const fs::path& file, HRESULT hr) {
  if (file.empty()) return *FromReason(file, "no such file");
  if (hr == MAPI_E_CORRUPT_STORE)
    if (auto error = OpenError(file)) return CouldNotOpen(file, *error);
  std::string reason;
  if (hr == MAPI_E_NOT_FOUND || hr == MAPI_E_CORRUPT_STORE) {
    if (FAILED(mapi::CheckPstFile(win32::Utf8ToUtf16(file.string()), &reason)))
      if (auto text = FromReason(file, reason)) return *text;
  }
  if (!reason.empty()) return CouldNotOpen(file, reason);
  char code[16];
  std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
  return CouldNotOpen(file, code);
}

}  // namespace redemption
