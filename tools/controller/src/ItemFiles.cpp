#include "ItemFiles.h"

#include <stdlib.h>

#include <algorithm>
#include <fstream>

#include "ListFiles.h"
#include "win32/text.h"

namespace controller {

namespace fs = std::filesystem;

namespace {

std::u16string U16(const fs::path& path) { return win32::Utf8ToUtf16(path.string()); }

// How a file is taken: a link where the exporter deletes its name once
// answered, the file itself where it writes the same name again in place
// (a link would see the next item's data).
enum class Taking { Link, Move };

// `from` at `to` as `how` says, or a copy where the file system does
// neither; false (and why) when nothing could be made. A file that is not
// there is no error: nothing is taken. `moved` tells whether `from` is gone.
bool Take(const fs::path& from, const fs::path& to, Taking how, std::uintmax_t& bytes, bool* moved,
          std::string* error) {
  std::error_code ec;
  const auto status = fs::symlink_status(from, ec);
  if (status.type() == fs::file_type::not_found) return true;
  if (status.type() != fs::file_type::regular) {
    *error = from.string() + " is no regular file";
    return false;
  }
  if (how == Taking::Move) {
    fs::rename(from, to, ec);
    if (!ec && moved) *moved = true;
  } else {
    fs::create_hard_link(from, to, ec);
  }
  if (ec) {
    ec.clear();
    fs::copy_file(from, to, ec);
  }
  if (ec) {
    *error = "cannot take " + from.string() + ": " + ec.message();
    return false;
  }
  bytes += fs::file_size(to, ec);
  return true;
}

// The attachment list again, each entry's folder now `folder` (the importer
// joins folder and stored name as they stand, so it ends in a separator).
bool WriteAttachmentList(const fs::path& file, const std::vector<std::u16string>& lines, const fs::path& folder) {
  std::u16string text;
  const std::u16string where = U16(folder) + u"/";
  for (std::size_t i = 0; i + 2 < lines.size(); i += 3)
    text += lines[i] + u"\r\n" + lines[i + 1] + u"\r\n" + where + u"\r\n";
  std::string bytes;
  for (char16_t unit : text) bytes += {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << bytes;
  return static_cast<bool>(out.flush());
}

bool TakeAll(const ItemPaths& item, const std::vector<std::u16string>* listLines, const fs::path& queue,
             const std::string& name, TakenItem& taken, std::string* error) {
  auto own = [&](const std::u16string& path, std::u16string& to, Taking how) {
    if (path.empty()) return true;
    const fs::path from = FromEngine(path);
    const fs::path target = queue / (name + "-" + from.filename().string());
    to = U16(target);
    bool moved = false;
    if (!Take(from, target, how, taken.bytes, &moved, error)) return false;
    if (moved) taken.moved.emplace_back(target, from);
    std::error_code ec;
    if (fs::exists(target, ec)) taken.files.push_back(target);
    return true;
  };
  // The members file is the only one the exporter neither deletes nor
  // makes anew: the next list truncates it in place.
  if (!own(item.emlFile, taken.paths.emlFile, Taking::Link) ||
      !own(item.itemTextFile, taken.paths.itemTextFile, Taking::Link) ||
      !own(item.membersFile, taken.paths.membersFile, Taking::Move))
    return false;
  if (item.attachmentList.empty()) return true;
  const fs::path list = FromEngine(item.attachmentList);
  const std::optional<std::vector<std::u16string>> read =
      listLines ? std::nullopt : ReadListFile(list);  // the caller's, else read here
  const std::vector<std::u16string>* lines = listLines ? listLines : read ? &*read : nullptr;
  if (!lines || lines->size() < 3)
    return own(item.attachmentList, taken.paths.attachmentList, Taking::Link);  // names none
  const fs::path attachments = queue / name;
  std::error_code ec;
  for (std::size_t i = 0; i + 2 < lines->size(); i += 3) {
    const std::u16string& stored = (*lines)[i];
    if (stored.empty() || stored.find_first_of(u"/\\") != std::u16string::npos || stored == u"." || stored == u"..")
      continue;  // names no file of its folder: the importer says so
    const fs::path from = FromEngine((*lines)[i + 2]) / FromEngine(stored);
    if (fs::symlink_status(from, ec).type() == fs::file_type::not_found) continue;
    if (taken.files.empty() || taken.files.back() != attachments) {
      fs::create_directory(attachments, ec);
      if (ec) {
        *error = "cannot make " + attachments.string() + ": " + ec.message();
        return false;
      }
      taken.files.push_back(attachments);
    }
    const fs::path target = attachments / FromEngine(stored);
    if (fs::exists(target, ec)) continue;
    if (!Take(from, target, Taking::Link, taken.bytes, nullptr, error)) return false;
    taken.attachments.push_back(from);
  }
  const fs::path written = queue / (name + "-" + list.filename().string());
  taken.paths.attachmentList = U16(written);
  if (!WriteAttachmentList(written, *lines, attachments)) {
    *error = "cannot write " + written.string();
    return false;
  }
  const bool folder = !taken.files.empty() && taken.files.back() == attachments;
  taken.files.insert(taken.files.end() - (folder ? 1 : 0), written);
  taken.bytes += fs::file_size(written, ec);
  return true;
}

}  // namespace

fs::path FromEngine(std::u16string path) {
  std::replace(path.begin(), path.end(), u'\\', u'/');
  return fs::path(win32::Utf16ToUtf8(path));
}

std::vector<fs::path> AttachmentFiles(const std::vector<std::u16string>& lines) {
  std::vector<fs::path> files;
  for (std::size_t i = 0; i + 2 < lines.size(); i += 3)
    if (!lines[i].empty()) files.push_back(FromEngine(lines[i + 2]) / FromEngine(lines[i]));
  return files;
}

std::vector<fs::path> AttachmentFiles(const fs::path& list) {
  const auto lines = ReadListFile(list);
  return lines ? AttachmentFiles(*lines) : std::vector<fs::path>();
}

std::optional<TakenItem> TakeItemFiles(const ItemPaths& item, const fs::path& queue, const std::string& name,
                                       std::string* error) {
  return TakeItemFiles(item, nullptr, queue, name, error);
}

std::optional<TakenItem> TakeItemFiles(const ItemPaths& item, const std::vector<std::u16string>* listLines,
                                       const fs::path& queue, const std::string& name, std::string* error) {
  TakenItem taken;
  std::error_code ec;
  fs::create_directories(queue, ec);
  if (ec) {
    *error = "cannot make " + queue.string() + ": " + ec.message();
    return std::nullopt;
  }
  if (TakeAll(item, listLines, queue, name, taken, error)) return taken;
  GiveBack(taken);
  // A file taken as the failure came is not listed yet.
  fs::remove_all(queue / name, ec);
  for (const auto& entry : fs::directory_iterator(queue, ec))
    if (entry.path().filename().string().starts_with(name + "-")) fs::remove(entry.path(), ec);
  return std::nullopt;
}

namespace {

// `from` moved to `to`, across file systems too (copied, then removed).
bool Move(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::rename(from, to, ec);
  if (!ec) return true;
  if (ec != std::errc::cross_device_link) return false;
  ec.clear();
  fs::copy(from, to, fs::copy_options::recursive, ec);
  if (ec) {
    fs::remove_all(to, ec);
    return false;
  }
  fs::remove_all(from, ec);
  return true;
}

}  // namespace

std::vector<std::u16string> KeepFiles(const std::vector<fs::path>& files, const fs::path& kept, bool queued) {
  std::vector<std::u16string> named;
  std::error_code ec;
  fs::create_directories(kept, ec);
  for (const fs::path& file : files) {
    // A queue's file under its own name again ("3-MSG1.eml" as "MSG1.eml"),
    // its attachments' folder as "attachments"; the exporter's as they are.
    const std::string name = file.filename().string();
    const std::size_t dash = name.find('-');
    const fs::path to = kept / (!queued                     ? name
                                : dash == std::string::npos ? std::string("attachments")
                                                            : name.substr(dash + 1));
    const fs::path& where = !ec && Move(file, to) ? to : file;
    if (fs::is_directory(where, ec)) {
      for (const fs::path& attachment : FilesBelow(where)) named.push_back(U16(attachment));
    } else if (fs::exists(where, ec)) {
      named.push_back(U16(where));
    }
  }
  return named;
}

void KeptFolder::SetParent(const fs::path& parent) {
  std::lock_guard lock(mutex_);
  parent_ = parent;
}

fs::path KeptFolder::NextItem() {
  std::lock_guard lock(mutex_);
  if (folder_.empty()) {
    std::string pattern = (parent_ / "brackenford-kept-XXXXXX").string();
    std::error_code ec;
    fs::create_directories(parent_, ec);
    if (::mkdtemp(pattern.data())) folder_ = pattern;
  }
  return folder_.empty() ? fs::path() : folder_ / std::to_string(++items_);
}

fs::path KeptFolder::Folder() {
  std::lock_guard lock(mutex_);
  return folder_;
}

void GiveBack(const TakenItem& taken) {
  std::error_code ec;
  for (const auto& [ours, theirs] : taken.moved) fs::rename(ours, theirs, ec);
  for (const fs::path& file : taken.files) fs::remove_all(file, ec);
}

std::vector<fs::path> FilesBelow(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->is_regular_file(ec)) files.push_back(it->path());
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace controller
