// A disk the run fills, the database's or the run folder's: the run stops
// as a first Ctrl-C stops it, names the disk, and says what the rest needs.
#pragma once

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "Ledger.h"

namespace controller {

class FullDisk {
 public:
  explicit FullDisk(Ledger& ledger) : ledger_(ledger) {}

  // Whether the disk of `folder` has run out of room; the first time it is
  // named, and the run stops.
  bool Check(const std::filesystem::path& folder);
  // After an item failed: whether one of these disks is full, as a text to
  // add to its reason.
  std::string AfterFailure(const std::vector<std::filesystem::path>& folders);
  bool Full() const { return full_; }
  // "the disk of PATH is full".
  std::string Text();
  // What a full disk left to do: room for the rest (the PST files' size),
  // and a database's working file that holds documents.
  void Tell(const std::vector<std::filesystem::path>& pstFiles, const std::filesystem::path& database);

 private:
  Ledger& ledger_;
  std::mutex mutex_;
  std::filesystem::path disk_;  // set before full_
  std::atomic<bool> full_ = false;
};

}  // namespace controller
