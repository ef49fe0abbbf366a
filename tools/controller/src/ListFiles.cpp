/*
 * Reads and writes the files exchanged with the engines. List files are decoded from UTF-16LE
 * bytes and split on CR LF, and input files are encoded the same way with LF endings and written
 * through a single descriptor. Folder-walk lines are split on the tag separator and parsed level
 * by level into ListedFolder records. Message boxes are scanned out of an engine's log from a byte
 * offset that the caller keeps between calls, and that offset moves only past whole boxes.
 */
#include "ListFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace controller {

namespace {

constexpr std::u16string_view kTagName = u"<TagName>";
constexpr std::u16string_view kTypePart = u"<//FolderType//> ";

// Pairs bytes low byte first; an odd last byte is dropped because the size is halved down.
std::u16string FromUtf16Le(const std::string& bytes) {
  std::u16string text(bytes.size() / 2, u'\0');
  for (std::size_t i = 0; i < text.size(); ++i)
    text[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                    static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
  return text;
}

// Always returns at least one part: empty text gives one empty part, and a trailing separator
// gives a trailing empty part, so "a\r\nb\r\n" splits into "a", "b", "".
std::vector<std::u16string> Split(std::u16string_view text, std::u16string_view separator) {
  std::vector<std::u16string> parts;
  for (std::size_t at = 0;;) {
    const std::size_t end = text.find(separator, at);
    parts.emplace_back(text.substr(at, end == std::u16string_view::npos ? std::u16string_view::npos : end - at));
    if (end == std::u16string_view::npos) return parts;
    at = end + separator.size();
  }
}

// One level of a folder line: "Name (5)", then the type part when the
// folder has a container class.
struct Level {
  std::u16string name;
  std::int32_t count = 0;
  // Count stays 0 and type -1 when the level carries neither.
  std::int32_t type = -1;
};

// At most nine digits, so Number below reaches at most 999999999 and never overflows a 32-bit
// count.
bool AllDigits(std::u16string_view text) {
  if (text.empty() || text.size() > 9) return false;
  for (char16_t c : text)
    if (c < u'0' || c > u'9') return false;
  return true;
}

std::int32_t Number(std::u16string_view digits) {
  std::int32_t n = 0;
  for (char16_t c : digits) n = n * 10 + (c - u'0');
  return n;
}

// The type part is taken off the end first, then the count, each only when its digits are valid,
// otherwise it stays in the name; "Inbox (5)<//FolderType//> 6" gives name "Inbox", count 5, type
// 6, while "Notes (x)" stays whole as the name.
Level ParseLevel(std::u16string_view text) {
  Level level;
  if (const std::size_t type = text.rfind(kTypePart); type != std::u16string_view::npos) {
    const std::u16string_view digits = text.substr(type + kTypePart.size());
    if (AllDigits(digits)) {
      level.type = Number(digits);
      text = text.substr(0, type);
    }
  }
  const std::size_t open = text.rfind(u" (");
  if (open != std::u16string_view::npos && text.ends_with(u')')) {
    // For "Inbox (5)" the open is at 5 and the size 9, so the digits are the single unit at 7.
    std::u16string_view digits = text.substr(open + 2, text.size() - open - 3);
    // A stored count of 2^31 or more is written as a negative number: it
    // tells nothing, but it is no part of the name.
    const bool negative = digits.starts_with(u'-');
    if (negative) digits.remove_prefix(1);
    // A minus with up to nine digits, or with exactly ten, passes; either way the count becomes 0.
    if (AllDigits(digits) || (negative && digits.size() == 10 && AllDigits(digits.substr(1)))) {
      level.count = negative ? 0 : Number(digits);
      text = text.substr(0, open);
    }
  }
  level.name = std::u16string(text);
  return level;
}

}  // namespace

// An empty file splits into one empty line, which the pop below removes, so it yields an empty
// list rather than nothing.
std::optional<std::vector<std::u16string>> ReadListFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::u16string> lines = Split(FromUtf16Le(bytes), u"\r\n");
  // Split never returns an empty vector, so back() always has an element.
  if (lines.back().empty()) lines.pop_back();  // after the last line's CR LF
  return lines;
}

bool WriteInputFile(const std::filesystem::path& file, const std::vector<std::u16string>& lines, std::string* error) {
  std::string bytes;
  for (const std::u16string& line : lines)
    for (char16_t unit : line + u"\n") bytes += {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
  // O_NOFOLLOW makes the open fail when the last component is a symbolic link, O_TRUNC drops any
  // earlier content, and the new file is readable and writable by its owner only.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  bool written = fd >= 0;
  // A partial write continues from where it stopped and an interrupted one is retried; a write of
  // zero bytes or any other error ends the loop as a failure.
  for (std::size_t done = 0; written && done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    written = n > 0;
    if (written) done += static_cast<std::size_t>(n);
  }
  // A failing close also counts as not written; the descriptor is closed exactly once on every
  // path that opened it.
  if (written && ::close(fd) != 0)
    written = false;
  else if (!written && fd >= 0)
    ::close(fd);
  // When errno is zero, the message for EIO is used instead.
  if (!written) *error = "cannot write " + file.string() + ": " + std::strerror(errno ? errno : EIO);
  return written;
}

// entryIndex counts every folder added, including levels inferred from a sub-folder's line, so
// numbers follow add order starting at firstIndex.
std::vector<ListedFolder> ParseFolderList(const std::vector<std::u16string>& lines, std::int32_t firstIndex) {
  std::vector<ListedFolder> folders;
  std::vector<std::u16string> chain;           // the raw levels of the folder last met, top first
  const std::u16string* repeatable = nullptr;  // a typed folder's line, which its leaf walk writes again
  auto add = [&](const std::vector<std::u16string>& raw, std::size_t depth) {
    ListedFolder folder;
    folder.entryIndex = firstIndex + static_cast<std::int32_t>(folders.size());
    // levels holds the parsed name of each level down to this one; count and type come only from
    // the folder's own level.
    for (std::size_t i = 0; i <= depth; ++i) folder.levels.push_back(ParseLevel(raw[i]).name);
    const Level own = ParseLevel(raw[depth]);
    folder.count = own.count;
    folder.folderType = own.type;
    folders.push_back(std::move(folder));
  };
  for (const std::u16string& line : lines) {
    // Only the line directly after a typed line is compared, so a third identical line would be
    // added again.
    if (repeatable && line == *repeatable) {
      repeatable = nullptr;
      continue;
    }
    const std::vector<std::u16string> raw = Split(line, kTagName);
    // The levels above this folder are folders met before it; a level not met
    // yet is a folder without a class that has sub-folders, so no line.
    std::size_t known = 0;
    while (known + 1 < raw.size() && known < chain.size() && chain[known] == raw[known]) ++known;
    chain.resize(known);
    for (std::size_t depth = known; depth < raw.size(); ++depth) {
      add(raw, depth);
      chain.push_back(raw[depth]);
    }
    // Points into lines, which stays unchanged during the loop.
    repeatable = ParseLevel(raw.back()).type >= 0 ? &line : nullptr;
  }
  return folders;
}

std::vector<ShownBox> ReadMessageBoxes(const std::filesystem::path& log, std::uintmax_t* offset) {
  std::vector<ShownBox> boxes;
  std::ifstream in(log, std::ios::binary);
  // When the log cannot be opened, the offset stays where it was.
  if (!in) return boxes;
  in.seekg(static_cast<std::streamoff>(*offset));
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  constexpr std::string_view kStart = "message box\ncaption: ";
  std::size_t consumed = 0;
  // A box counts only once its caption, text and style lines and the closing blank line are all
  // present; the first incomplete one stops the scan, and since the offset moves only past
  // finished boxes its bytes are read again on the next call.
  for (std::size_t at = text.find(kStart); at != std::string::npos; at = text.find(kStart, at)) {
    const std::size_t caption = at + kStart.size();
    const std::size_t body = text.find("\ntext: ", caption);
    const std::size_t style = body == std::string::npos ? body : text.find("\nstyle: ", body);
    const std::size_t end = style == std::string::npos ? style : text.find("\n\n", style);
    if (end == std::string::npos) break;  // not whole yet
    // Seven is the length of "\ntext: "; the style line's value is not kept.
    boxes.push_back({text.substr(caption, body - caption), text.substr(body + 7, style - body - 7)});
    at = consumed = end + 2;
  }
  *offset += consumed;
  return boxes;
}

}  // namespace controller
