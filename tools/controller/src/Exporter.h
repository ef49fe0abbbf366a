// The exporter's side of the road: the export of one folder (CD_EXPORT_FOLDER
// with the run's filters), each item it announces read once and taken into
// the queue before it is answered, and its texts handed to the ledger to be
// tied to their items.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Engines.h"
#include "ExportedItem.h"
#include "FullDisk.h"
#include "ItemQueue.h"
#include "Ledger.h"
#include "Stops.h"

namespace controller {

// A folder of the export: where the exporter lists it, and where it goes.
struct ExportTarget {
  std::size_t folder = 0;       // in the ledger
  std::u16string path;          // levels joined by "<TagName>", the store's name first
  std::int32_t entryIndex = 0;  // in the exporter's entry list
  std::u16string notesFolder;   // as the importer named it
  Ledger::ReadRows rows;        // which rows of its contents table open
};

class Exporter {
 public:
  Exporter(const MigrateOptions& options, Ledger& ledger, Engines& engines, ItemQueue& queue, FullDisk& disk,
           StopWatch& stops, KeptFolder& kept)
      : options_(options), ledger_(ledger), engines_(engines), queue_(queue), disk_(disk), stops_(stops), kept_(kept) {}

  // Exports one folder through `requester` (whose window takes the
  // exporter's replies, handed to OnReply); the folder's outcome is whole
  // once the queue has taken its last item in or named it.
  void Export(Requester& requester, const ExportTarget& target);
  // The run's folder, which holds the exporter's files and the queue;
  // `memory`: a memory file system, whose room the queue keeps to.
  void SetRunFolder(const std::filesystem::path& run, bool memory) {
    run_ = run;
    memory_ = memory;
  }
  // A reply of the exporter's during an export (CD_ITEM_INFO,
  // CD_ERROR_TEXT, CD_EXPORT_DONE); nothing for another.
  std::optional<LRESULT> OnReply(const CopyDataReply& reply);
  // Whether the export was stopped (asked to, or the disk full).
  bool Stopped() const { return stopped_; }

 private:
  LRESULT OnItem(ExportedItem item);
  LRESULT Queue(ExportedItem& item);
  void KeepRoom(std::uintmax_t itemBytes);
  void Failed(ExportedItem& item, const std::string& reason);

  const MigrateOptions& options_;
  Ledger& ledger_;
  Engines& engines_;
  ItemQueue& queue_;
  FullDisk& disk_;
  StopWatch& stops_;
  KeptFolder& kept_;
  // The export at hand.
  const ExportTarget* target_ = nullptr;
  std::filesystem::path run_;
  bool memory_ = false;
  std::uintmax_t largest_ = 0;  // the largest item's files so far
  std::int32_t itemTotal_ = -1;
  bool exportDone_ = false;
  bool stopped_ = false;
};

}  // namespace controller
