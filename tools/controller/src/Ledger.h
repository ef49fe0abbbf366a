// The ledger of a run: each folder's counts, the items that did not arrive,
// the engines' texts, the run's problems and warnings, which the report is
// written from, and the tying of each of the exporter's texts to the item it
// concerns. Both of the road's threads write to it; it tells the observer
// as it goes, one call at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "StoreTree.h"
#include "controller/Migration.h"

namespace controller {

class Ledger {
 public:
  Ledger(MigrationReport& report, MigrationObserver& observer) : report_(report), observer_(observer) {}
  Ledger(const Ledger&) = delete;
  Ledger& operator=(const Ledger&) = delete;

  // The folders to migrate, in order; each one's outcome from then on.
  void SetFolders(std::vector<FolderOutcome> outcomes);
  std::size_t FolderCount();
  FolderOutcome Outcome(std::size_t folder);
  void Update(std::size_t folder, const std::function<void(FolderOutcome&)>& change);

  // Where the texts and problems stood, and what was said since: by one
  // engine only when `engine` names it.
  struct Mark {
    std::size_t messages = 0, problems = 0;
  };
  Mark Here();
  std::string TextsSince(const Mark& mark, const char* engine = nullptr);
  void Problem(std::string problem);
  void Warning(std::string warning);
  // A text an engine sent or showed, with the folder and item it concerns:
  // the exporter's the item it prepares, the importer's the one it inserts.
  void Message(const char* engine, const char* kind, std::u16string text, std::u16string mailbox = {});

  // The export of a folder. `rows` reads which rows of its contents table
  // open, asked at the folder's first text when every row that opens is
  // announced.
  using ReadRows = std::function<std::optional<std::vector<ItemRow>>()>;
  void BeginExport(std::size_t folder, bool everyRowAnnounced, ReadRows rows);
  // A text of the exporter's: an item it could not open, or a step of the
  // item it announces next.
  void ErrorText(const std::u16string& text);
  // An announcement: the texts on its steps (empty when it is whole).
  std::string Announced(std::size_t folder, std::int32_t number);
  void ExportDone();
  void EndExport();

  void Inserting(std::size_t folder, std::int32_t number);
  void DoneInserting();

  void Inserted(std::size_t folder);
  void Failed(std::size_t folder, ItemFailure failure);
  std::size_t FailureCount();

  // The observer, told under the ledger's lock.
  void Notice(const std::string& line);
  void ItemDone(std::size_t folder);
  void FolderStarted(std::size_t folder);
  void FolderEnded(std::size_t folder);
  // The first request to stop marks the run as interrupted and says so.
  void Interrupted();

  // The folders' outcomes into the report.
  void Finish();

 private:
  void CountUnreadable();  // with the lock held
  std::mutex mutex_;
  MigrationReport& report_;
  MigrationObserver& observer_;
  std::vector<FolderOutcome> outcomes_;
  // The export at hand and the tying of its texts.
  std::optional<std::size_t> exporting_;
  std::int32_t lastAnnounced_ = 0;
  std::int32_t unreadTexts_ = 0;  // texts naming a failed open: unreadable items once the export goes on
  std::string itemTexts_;         // texts on steps of the item it announces next
  std::int32_t itemTextCount_ = 0;
  bool everyRowAnnounced_ = false;
  ReadRows readRows_;
  bool rowsRead_ = false;
  std::optional<std::vector<ItemRow>> rows_;
  std::size_t rowsDone_ = 0;
  std::optional<std::pair<std::size_t, std::int32_t>> inserting_;
};

}  // namespace controller
