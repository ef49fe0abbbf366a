/*
 * Takes an exported item's files into the queue folder and builds the importer's record (Take),
 * then waits for room before appending it (Put). The importer's thread takes items out in order
 * (Next) and frees their room (Done). pendingItems_ and pendingBytes_ count an item from Put until
 * Done, not just while it sits in the deque, so an item being inserted still holds its room. Close
 * makes Next end once the queue is empty.
 */
#include "ItemQueue.h"

#include <algorithm>

#include "ItemFiles.h"
#include "Records.h"

namespace controller {

namespace fs = std::filesystem;

std::optional<QueuedItem> ItemQueue::Take(ExportedItem item, const std::u16string& notesFolder, bool plainBody,
                                          std::string* error) {
  // ++taken_ gives each item a fresh name prefix: the third item's files become "3-MSG1.eml" and
  // so on, and a number is not reused even when taking fails.
  const auto taken =
      TakeItemFiles({item.eml, item.itemText, item.attachmentList, item.members},
                    item.listLines ? &*item.listLines : nullptr, folder_, std::to_string(++taken_), error);
  if (!taken) {
    *error = "its files could not be taken: " + *error;
    return std::nullopt;
  }
  QueuedItem queued;
  queued.record = std::make_unique<MIME_FILE_INFO>();
  std::memset(queued.record.get(), 0, sizeof *queued.record);
  // The && chain stops at the first field that does not fit.
  const bool fits = SetField(queued.record->folderPath, notesFolder + u"\\") &&
                    SetField(queued.record->emlFile, taken->paths.emlFile) &&
                    SetField(queued.record->itemTextFile, taken->paths.itemTextFile) &&
                    SetField(queued.record->attachmentList, taken->paths.attachmentList) &&
                    SetField(queued.record->membersFile, taken->paths.membersFile);
  queued.record->plainBody = plainBody ? 1 : 0;
  if (!fits) {
    // The moved members file goes back to the exporter and our links are removed.
    GiveBack(*taken);
    *error = "its files' paths are longer than Fennick takes";
    return std::nullopt;
  }
  // From here on the item's files are the queue's.
  item.eml = taken->paths.emlFile;
  item.itemText = taken->paths.itemTextFile;
  item.attachmentList = taken->paths.attachmentList;
  item.members = taken->paths.membersFile;
  item.listLines.reset();
  queued.item = std::move(item);
  queued.taken = std::move(*taken);
  return queued;
}

bool ItemQueue::Put(QueuedItem& item, const std::function<bool()>& gone) {
  std::unique_lock lock(mutex_);
  const std::uintmax_t bytes = item.taken.bytes;
  changed_.wait(lock, [&] {
    // pendingItems_ == 0 lets a lone item in even past the byte bound: a 40 MB item still enters
    // an empty 32 MB queue.
    return gone() || pendingItems_ == 0 || (pendingItems_ < maxItems_ && pendingBytes_ + bytes <= maxBytes_);
  });
  if (gone()) {
    // The files are given back with the mutex released.
    lock.unlock();
    GiveBack(item.taken);
    return false;
  }
  ++pendingItems_;
  pendingBytes_ += bytes;
  std::error_code ec;
  // The exporter's attachment names go only once the item is queued, so a GiveBack before that
  // point leaves them in place.
  for (const fs::path& attachment : item.taken.attachments) fs::remove(attachment, ec);
  queue_.push_back(std::move(item));
  lock.unlock();
  changed_.notify_all();
  return true;
}

std::optional<QueuedItem> ItemQueue::Next() {
  std::unique_lock lock(mutex_);
  // After Close, items already queued are still handed out before nothing is returned.
  changed_.wait(lock, [&] { return !queue_.empty() || closed_; });
  if (queue_.empty()) return std::nullopt;
  QueuedItem item = std::move(queue_.front());
  queue_.pop_front();
  return item;
}

void ItemQueue::Done(const QueuedItem& item) {
  {
    std::lock_guard lock(mutex_);
    // This is what Drain waits on, so it also waits for an insert still in progress.
    --pendingItems_;
    pendingBytes_ -= item.taken.bytes;
  }
  changed_.notify_all();
}

void ItemQueue::Drain() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return pendingItems_ == 0; });
}

void ItemQueue::LimitBytes(std::uintmax_t bytes) {
  std::lock_guard lock(mutex_);
  // The byte limit only ever shrinks: a larger value later has no effect.
  maxBytes_ = std::min(maxBytes_, bytes);
}

void ItemQueue::Close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  changed_.notify_all();
}

}  // namespace controller
