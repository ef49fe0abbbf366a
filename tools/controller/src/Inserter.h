// The importer's side of the road: a thread of its own, with a requester
// window of its own for the importer's replies, hands the queued items to
// Fennick in order (CD_INSERT_ITEM) while the exporter works on, and tells
// the ledger each item's outcome: in, or named with its files kept.
#pragma once

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "Engines.h"
#include "FullDisk.h"
#include "ItemQueue.h"
#include "Ledger.h"

namespace controller {

// The documents a database holds (0 when it cannot be read).
std::size_t DocumentsIn(const std::filesystem::path& database);

class Inserter {
 public:
  Inserter(Ledger& ledger, Engines& engines, ItemQueue& queue, FullDisk& disk, KeptFolder& kept)
      : ledger_(ledger), engines_(engines), queue_(queue), disk_(disk), kept_(kept) {}
  ~Inserter() { Stop(); }
  Inserter(const Inserter&) = delete;
  Inserter& operator=(const Inserter&) = delete;

  // `database` holds `documentsAtStart` documents before the first item;
  // `run` is the run's folder (a full disk there stops the run too).
  void Start(const std::filesystem::path& database, std::size_t documentsAtStart, const std::filesystem::path& run);
  // Once the queue is closed and empty.
  void Stop();

 private:
  void Run();
  void Insert(Requester& requester, QueuedItem& item);
  void DiedAt(QueuedItem& item);
  void Failed(QueuedItem& item, const std::string& reason, std::optional<bool> inDatabase = std::nullopt,
              std::optional<bool> inFolder = std::nullopt);

  Ledger& ledger_;
  Engines& engines_;
  ItemQueue& queue_;
  FullDisk& disk_;
  KeptFolder& kept_;
  std::filesystem::path database_, run_;
  std::size_t documentsAtStart_ = 0;
  std::atomic<bool> notesError_ = false;  // the importer sent CD_NOTES_ERROR for the item at hand
  std::thread thread_;
};

}  // namespace controller
