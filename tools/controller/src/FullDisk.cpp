/*
 * Judges a disk full when statvfs shows less than 256 KiB free, records the first such folder
 * under the mutex, latches full_ and tells the ledger once. Text, AfterFailure and Tell then name
 * that folder.
 */
#include "FullDisk.h"

#include <sys/statvfs.h>

namespace controller {

namespace fs = std::filesystem;

namespace {
// A disk with less room than this is full for a database.
constexpr std::uint64_t kFullDiskMargin = 256 * 1024;
}  // namespace

bool FullDisk::Check(const fs::path& folder) {
  // Full stays set: no later check reads the disk again.
  if (full_) return true;
  struct statvfs disk {};
  // An empty path, or a statvfs call that fails, counts as not full.
  if (folder.empty() || ::statvfs(folder.c_str(), &disk) != 0) return false;
  if (static_cast<std::uint64_t>(disk.f_bavail) * disk.f_frsize >= kFullDiskMargin) return false;
  {
    std::lock_guard lock(mutex_);
    // A disk already named, by another thread's check, keeps the notice to one.
    if (!disk_.empty()) return true;
    disk_ = folder;
  }
  full_ = true;
  ledger_.Notice("brackenford migrate: the disk of " + folder.string() + " is full: stopping the export");
  return true;
}

std::string FullDisk::AfterFailure(const std::vector<fs::path>& folders) {
  for (const fs::path& folder : folders)
    if (Check(folder)) return "; " + Text();
  return {};
}

std::string FullDisk::Text() {
  std::lock_guard lock(mutex_);
  return "the disk of " + disk_.string() + " is full";
}

void FullDisk::Tell(const std::vector<fs::path>& pstFiles, const fs::path& database) {
  if (!full_) return;
  std::uintmax_t size = 0;
  std::error_code ec;
  for (const fs::path& pst : pstFiles) size += fs::file_size(pst, ec);
  std::string room;
  if (size > 0)
    room = ": free at least " + std::to_string((size + (1 << 20) - 1) >> 20) +
           " MB there (the size of the PST files) and run again into a new database";
  ledger_.Problem(Text() + room);
  fs::path wal = database;
  wal += "-wal";
  // A missing working file sets ec and is passed over.
  if (fs::file_size(wal, ec) > 0 && !ec)
    ledger_.Problem(wal.string() + " holds documents of the database that the full disk kept out of it: " +
                    "keep it beside " + database.filename().string() + ", which takes them in when it is next opened");
}

}  // namespace controller
