// The queue between the exporter and the importer: an announced item's
// files taken in (ItemFiles), its record for the importer, and the bounds
// that keep the exporter at most a few items ahead. The exporter's thread
// puts items in and waits for room; the importer's takes them out in order.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ExportedItem.h"
#include "ItemFiles.h"
#include "fennick/FennickRecords.h"

namespace controller {

// The queue of a run holds this many items, or this many bytes of their
// files (but always one item).
constexpr std::size_t kQueueItems = 8;
constexpr std::uintmax_t kQueueBytes = 32 * 1024 * 1024;

// An announced item whose files are the controller's own, waiting for the
// importer; its record names its Notes folder and the files in the queue.
struct QueuedItem {
  ExportedItem item;  // its paths now the queue's
  TakenItem taken;    // its files in the queue (its attachments' folder last) and what they hold
  std::unique_ptr<MIME_FILE_INFO> record;
};

class ItemQueue {
 public:
  // The queue holds at most `items` items or `bytes` bytes of their files
  // (but always one item), in `folder`.
  ItemQueue(std::size_t items, std::uintmax_t bytes) : maxItems_(items), maxBytes_(bytes) {}
  ItemQueue(const ItemQueue&) = delete;
  ItemQueue& operator=(const ItemQueue&) = delete;

  void SetFolder(const std::filesystem::path& folder) { folder_ = folder; }

  // Takes the item's files into the queue and makes its record for the
  // importer (its Notes folder, the queued paths); nothing, and why (the
  // reason the item did not arrive), when they cannot be taken or their
  // paths are longer than the record takes (what was taken then goes back).
  std::optional<QueuedItem> Take(ExportedItem item, const std::u16string& notesFolder, bool plainBody,
                                 std::string* error);
  // Waits for room, as long as `gone` says the importer is there to make
  // it. Queued, the exporter's names of its attachment files go (the
  // importer has ours); false when the importer is gone, and what was taken
  // goes back.
  bool Put(QueuedItem& item, const std::function<bool()>& gone);
  // The next item, in order; nothing once the queue is closed and empty.
  std::optional<QueuedItem> Next();
  // The item Next gave is in or named: its room is free again.
  void Done(const QueuedItem& item);
  // Waits until every item put in is done.
  void Drain();
  // No more items come: Next ends once the queue is empty.
  void Close();
  // From now on at most `bytes` bytes of files (always one item): the
  // queue's folder runs short of room.
  void LimitBytes(std::uintmax_t bytes);
  // Something that waiters look at changed (an engine is gone).
  void Wake() { changed_.notify_all(); }

 private:
  const std::size_t maxItems_;
  std::uintmax_t maxBytes_;
  std::filesystem::path folder_;
  std::size_t taken_ = 0;  // names each item's files in the queue
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<QueuedItem> queue_;
  std::size_t pendingItems_ = 0;  // queued or being inserted
  std::uintmax_t pendingBytes_ = 0;
  bool closed_ = false;
};

}  // namespace controller
