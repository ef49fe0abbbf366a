/*
 * Runs one thread that takes the queue's items in turn and sends each to Fennick as CD_INSERT_ITEM
 * through its own Requester, then names it in the ledger as inserted or failed. A Notes error that
 * Fennick sends back during the call marks the document as not whole. When the call is not
 * delivered, the database file itself is read to tell whether the item's document was saved
 * anyway. The files of a failed item are kept where the run keeps such files.
 */
#include "Inserter.h"

#include <unistd.h>

#include "Records.h"
#include "notes/nsf_reader.h"

namespace controller {

namespace fs = std::filesystem;

namespace {

// The documents of a database, and those of one of its folders.
struct DocumentCount {
  std::size_t inDatabase = 0, inFolder = 0;
};
std::optional<DocumentCount> CountDocuments(const fs::path& database, const std::u16string& folder) {
  notes::NsfReader reader;
  notes::DatabaseRecord record;
  if (reader.Open(database) != LNNOERROR || reader.Read(&record) != LNNOERROR) return std::nullopt;
  DocumentCount count{record.documents.size(), 0};
  const std::string name = U8(folder);
  // Views are skipped; when names repeat, the last folder matched gives the count.
  for (const notes::FolderRecord& f : record.folders)
    if (!f.view && f.name == name) count.inFolder = f.documents.size();
  return count;
}

}  // namespace

std::size_t DocumentsIn(const fs::path& database) {
  // An unreadable database counts as holding no documents.
  const auto counted = CountDocuments(database, {});
  return counted ? counted->inDatabase : 0;
}

void Inserter::Start(const fs::path& database, std::size_t documentsAtStart, const fs::path& run) {
  database_ = database;
  documentsAtStart_ = documentsAtStart;
  run_ = run;
  thread_ = std::thread([this] { Run(); });
}

void Inserter::Stop() {
  if (!thread_.joinable()) return;
  // The queue is closed before the join, so Run's loop over Next can end.
  queue_.Close();
  thread_.join();
}

void Inserter::Run() {
  Requester requester(win32::Utf8ToUtf16("Brackenford importer's requester " + std::to_string(::getpid())));
  requester.KeepReplies(false);
  requester.SetAnswer([this](const CopyDataReply& reply) -> LRESULT {
    // Any reply shows the watchdog that Fennick is alive; only CD_NOTES_ERROR is answered 1.
    engines_.Touch();
    if (static_cast<DWORD>(reply.code) != CD_NOTES_ERROR) return 0;
    // Reset in Insert before each call, so it tells of the item at hand alone.
    notesError_ = true;
    ledger_.Message("fennick", "notes error", Field(ReadReply<NotesErrorReply>(reply)->text));
    return 1;
  });
  while (std::optional<QueuedItem> item = queue_.Next()) {
    if (disk_.Full()) {
      // Kept and named: it would fail as the item before it did.
      Failed(*item, "not inserted: " + disk_.Text());
      ledger_.ItemDone(item->item.folder);
    } else {
      Insert(requester, *item);
    }
    // Done is called for every item taken, inserted or not.
    queue_.Done(*item);
  }
}

void Inserter::Insert(Requester& requester, QueuedItem& item) {
  const std::size_t folder = item.item.folder;
  Engine& fennick = engines_.fennick;
  if (fennick.gone) {
    Failed(item, engines_.GoneReason(fennick));
  } else if (!requester.Window()) {
    Failed(item, "the importer's requests have no window to answer");
  } else {
    ledger_.Inserting(folder, item.item.number);
    notesError_ = false;
    const Ledger::Mark mark = ledger_.Here();
    const SendResult inserted =
        engines_.Call(fennick, [&] { return requester.SendRecord(fennick.window, CD_INSERT_ITEM, *item.record); });
    // Checked only on a failure, for both the database's folder and the run folder.
    const auto full = [&] { return disk_.AfterFailure({database_.parent_path(), run_}); };
    if (!inserted.delivered) {
      DiedAt(item);
    } else if (inserted.value == 0) {
      Failed(item, "Fennick could not insert it" + ledger_.TextsSince(mark, "fennick") + full());
    } else if (notesError_) {
      Failed(item, "its document is not whole" + ledger_.TextsSince(mark, "fennick") + full());
    } else if (!item.item.exportErrors.empty()) {
      Failed(item, "its document is not whole: Cressing: " + item.item.exportErrors);
    } else {
      // What the importer left of its files (it removes the attachments it took).
      std::error_code ec;
      // Only an item that arrived whole loses its files; every failure keeps them.
      for (const fs::path& file : item.taken.files) fs::remove_all(file, ec);
      ledger_.Inserted(folder);
    }
    ledger_.DoneInserting();
  }
  // Reached on every path, failures included, so each item is marked done once.
  ledger_.ItemDone(folder);
}

// The importer died with the item in hand, maybe between saving its
// document and answering: the database tells whether it holds one more
// document than have arrived.
void Inserter::DiedAt(QueuedItem& item) {
  const std::string gone = engines_.GoneReason(engines_.fennick);
  const FolderOutcome here = ledger_.Outcome(item.item.folder);
  std::size_t inserted = 0;
  for (std::size_t f = 0; f < ledger_.FolderCount(); ++f) inserted += ledger_.Outcome(f).inserted;
  const auto counted = CountDocuments(database_, here.notesFolder);
  if (!counted) return Failed(item, gone + "; the database could not be read to see whether it holds it");
  // Example: with 100 documents at start and 7 inserted across all folders, 108 in the database
  // means held. With 3 inserted in this folder and 4 found there, it is filed.
  const bool held = counted->inDatabase > documentsAtStart_ + inserted;
  const bool filed = counted->inFolder > static_cast<std::size_t>(here.inserted);
  const std::string where = !held   ? "the database does not hold it"
                            : filed ? "the database holds its document"
                                    : "the database holds its document, outside its folder";
  // Whether it is in its folder is told only when the database holds it.
  Failed(item, gone + "; " + where, held, held ? std::optional<bool>(filed) : std::nullopt);
}

// A queued item that did not arrive: what is left of its files is kept
// and named.
void Inserter::Failed(QueuedItem& item, const std::string& reason, std::optional<bool> inDatabase,
                      std::optional<bool> inFolder) {
  ItemFailure failure{{}, item.item.number, item.item.Subject(), reason, {}, inDatabase, inFolder};
  const fs::path kept = kept_.NextItem();
  // With no kept folder to take them, the files are named where they are.
  if (kept.empty()) {
    for (const fs::path& file : item.taken.files) failure.files.push_back(U16(file));
  } else {
    failure.files = KeepFiles(item.taken.files, kept);
  }
  ledger_.Failed(item.item.folder, std::move(failure));
}

}  // namespace controller
