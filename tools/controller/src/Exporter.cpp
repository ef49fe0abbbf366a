#include "Exporter.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <cstring>

#include "Records.h"

namespace controller {

namespace fs = std::filesystem;

void Exporter::Export(Requester& requester, const ExportTarget& target) {
  ledger_.FolderStarted(target.folder);
  auto request = std::make_unique<EXPORT_FOLDER_INFO>();
  std::memset(request.get(), 0, sizeof *request);
  // Contacts take the folder path as their address book's name.
  SetField(request->folderPath, target.path);
  request->entryIndex = target.entryIndex;
  request->target = 0;
  request->dateFilterMode = options_.dateFilterMode;
  request->relativeDateChoice = options_.relativeDateChoice;
  const std::size_t ranges = std::min(options_.dateRanges.size(), kMaxDateRanges);
  for (std::size_t i = 0; i < ranges; ++i)
    std::strncpy(request->dateRanges[i], options_.dateRanges[i].c_str(), kDateRangeSize - 1);
  request->dateRangeCount = static_cast<std::int32_t>(ranges);
  std::copy(options_.types.begin(), options_.types.end(), request->typeEnabled);

  // Every row that opens is announced where no filter leaves one out.
  const bool everyRow = std::all_of(options_.types.begin(), options_.types.end(), [](std::uint8_t on) { return on; }) &&
                        options_.dateFilterMode == 0 && options_.relativeDateChoice == 0;
  target_ = &target;
  itemTotal_ = -1;
  exportDone_ = false;
  ledger_.BeginExport(target.folder, everyRow, target.rows);
  const auto start = std::chrono::steady_clock::now();
  const Ledger::Mark mark = ledger_.Here();
  const SendResult result = engines_.Call(
      engines_.cressing, [&] { return requester.SendRecord(engines_.cressing.window, CD_EXPORT_FOLDER, *request); });
  ledger_.EndExport();
  target_ = nullptr;
  // The next folder's export waits for this one's items to be in (or
  // named): its outcome is whole when it is told.
  queue_.Drain();
  const std::string texts = ledger_.TextsSince(mark, "cressing");
  std::string problem;
  ledger_.Update(target.folder, [&](FolderOutcome& outcome) {
    outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (itemTotal_ >= 0) outcome.listed = itemTotal_;
    const std::int32_t rest = std::max(outcome.listed - outcome.announced - outcome.unreadable, 0);
    if (result.delivered && result.value == 1 && exportDone_) {
      outcome.complete = true;
      outcome.skipped = rest;
    } else {
      outcome.notExported = rest;
      if (result.delivered && result.value != 1)
        problem = "the export of " + U8(outcome.source) + " could not start" + texts;
    }
  });
  if (!problem.empty()) ledger_.Problem(problem);
  ledger_.FolderEnded(target.folder);
}

std::optional<LRESULT> Exporter::OnReply(const CopyDataReply& reply) {
  switch (static_cast<DWORD>(reply.code)) {
    case CD_ERROR_TEXT: {
      const auto text = ReadReply<ERROR_TEXT_INFO>(reply);
      ledger_.Message("cressing", "error text", Field(text->message), Field(text->mailbox));
      if (target_) ledger_.ErrorText(Field(text->message));
      return 1;
    }
    case CD_ITEM_INFO:
      return OnItem(ReadItem(*ReadReply<ITEM_INFO>(reply), target_ ? target_->folder : 0));
    case CD_EXPORT_DONE:
      ledger_.ExportDone();
      exportDone_ = true;
      return 1;
    default:
      return std::nullopt;
  }
}

LRESULT Exporter::OnItem(ExportedItem item) {
  if (!target_) return 0;
  if (stopped_) {
    // Announced after the stop: not exported, like the rest of the folder.
    std::error_code ec;
    for (const fs::path& path : item.Files()) fs::remove(path, ec);
    return 0;
  }
  item.exportErrors = ledger_.Announced(item.folder, item.number);
  if (item.total >= 0) itemTotal_ = item.total;
  const std::vector<fs::path> exporters = item.Files();  // its files as the exporter named them
  const LRESULT answer = Queue(item);
  // Asked to stop (or the disk is full): the item at hand is queued (or
  // named), and the export ends with it. Answered 0, the exporter exports
  // nothing more of the folder and leaves its names of the item's files,
  // which the queue has taken.
  if (stops_.Asked() || disk_.Full()) {
    stopped_ = true;
    std::error_code ec;
    if (answer != 0)
      for (const fs::path& path : exporters) fs::remove(path, ec);
    return 0;
  }
  return answer;
}

// Takes the item's files into the queue for the importer: 1, and the
// exporter deletes its own names of them; 0 when it cannot be queued (it is
// named as failed with the exporter's files, which stay), and the
// exporter's export ends there.
LRESULT Exporter::Queue(ExportedItem& item) {
  if (engines_.fennick.gone) {
    queue_.Drain();
    Failed(item, engines_.GoneReason(engines_.fennick));
    return 0;
  }
  if (disk_.Full()) {
    Failed(item, "not queued: " + disk_.Text());
    return 0;
  }
  // Announced without its MIME file or item text, it cannot arrive whole.
  for (const auto& [file, what] : {std::pair{&item.eml, "MIME file"}, {&item.itemText, "item text file"}})
    if (std::error_code ec; file->empty() || !fs::exists(FromEngine(*file), ec))
      item.exportErrors += std::string(item.exportErrors.empty() ? "" : "; ") + "its " + what + " was not written";
  std::string error;
  std::optional<QueuedItem> queued = queue_.Take(item, target_->notesFolder, options_.plainBody, &error);
  if (!queued) {
    Failed(item, error + disk_.AfterFailure({run_}));
    return 0;
  }
  KeepRoom(queued->taken.bytes);
  engines_.Enter("the queue");  // the exporter waits on us meanwhile: its silence is ours
  const bool put = queue_.Put(*queued, [&] { return engines_.fennick.gone.load(); });
  engines_.Leave();
  if (!put) {
    queue_.Drain();  // the queued ones are named first: the report keeps the items' order
    Failed(item, engines_.GoneReason(engines_.fennick));
    return 0;
  }
  return 1;
}

// On a memory file system the queue holds what leaves room for the largest
// item seen so far: once that room runs short, one item at a time.
void Exporter::KeepRoom(std::uintmax_t itemBytes) {
  largest_ = std::max(largest_, itemBytes);
  struct statvfs disk {};
  if (!memory_ || ::statvfs(run_.c_str(), &disk) != 0) return;
  const std::uintmax_t room = static_cast<std::uintmax_t>(disk.f_bavail) * disk.f_frsize;
  if (room < kQueueBytes + largest_) queue_.LimitBytes(0);
}

// An item that was not queued: the exporter is answered 0 and leaves its
// files, which go where the run keeps such files, on disk.
void Exporter::Failed(ExportedItem& item, const std::string& reason) {
  ItemFailure failure{{}, item.number, item.Subject(), reason, {}, {}, {}};
  std::vector<fs::path> files;
  std::error_code ec;
  for (const fs::path& path : item.Files())
    if (fs::exists(path, ec)) files.push_back(path);
  const fs::path kept = files.empty() ? fs::path() : kept_.NextItem();
  if (kept.empty()) {
    for (const fs::path& file : files) failure.files.push_back(U16(file));
  } else {
    failure.files = KeepFiles(files, kept, false);
  }
  ledger_.Failed(item.folder, std::move(failure));
  ledger_.ItemDone(item.folder);
}

}  // namespace controller
