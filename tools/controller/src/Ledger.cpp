#include "Ledger.h"

#include "Records.h"

namespace controller {

void Ledger::SetFolders(std::vector<FolderOutcome> outcomes) {
  std::lock_guard lock(mutex_);
  outcomes_ = std::move(outcomes);
}

std::size_t Ledger::FolderCount() {
  std::lock_guard lock(mutex_);
  return outcomes_.size();
}

FolderOutcome Ledger::Outcome(std::size_t folder) {
  std::lock_guard lock(mutex_);
  return outcomes_[folder];
}

void Ledger::Update(std::size_t folder, const std::function<void(FolderOutcome&)>& change) {
  std::lock_guard lock(mutex_);
  change(outcomes_[folder]);
}

Ledger::Mark Ledger::Here() {
  std::lock_guard lock(mutex_);
  return {report_.messages.size(), report_.problems.size()};
}

// What the engines said since the mark, and what became of them (one that
// died or was stopped says nothing itself).
std::string Ledger::TextsSince(const Mark& mark, const char* engine) {
  std::lock_guard lock(mutex_);
  std::string texts;
  for (std::size_t i = mark.messages; i < report_.messages.size(); ++i)
    if (!engine || report_.messages[i].engine == engine)
      texts += (texts.empty() ? ": " : "; ") + U8(report_.messages[i].text);
  for (std::size_t i = mark.problems; i < report_.problems.size(); ++i)
    texts += (texts.empty() ? ": " : "; ") + report_.problems[i];
  return texts.empty() ? " (no reason given)" : texts;
}

void Ledger::Problem(std::string problem) {
  std::lock_guard lock(mutex_);
  report_.problems.push_back(std::move(problem));
}

void Ledger::Warning(std::string warning) {
  std::lock_guard lock(mutex_);
  report_.warnings.push_back(std::move(warning));
}

void Ledger::Message(const char* engine, const char* kind, std::u16string text, std::u16string mailbox) {
  if (text.empty() && mailbox.empty()) return;  // a check that found nothing wrong
  EngineMessage message{engine, kind, std::move(text), std::move(mailbox), {}, 0};
  std::lock_guard lock(mutex_);
  if (std::string_view(engine) == "cressing" && exporting_) {
    message.folder = outcomes_[*exporting_].source;
    message.itemNumber = lastAnnounced_ + 1;
  } else if (std::string_view(engine) == "fennick" && inserting_) {
    message.folder = outcomes_[inserting_->first].source;
    message.itemNumber = inserting_->second;
  }
  report_.messages.push_back(std::move(message));
}

void Ledger::BeginExport(std::size_t folder, bool everyRowAnnounced, ReadRows rows) {
  std::lock_guard lock(mutex_);
  exporting_ = folder;
  lastAnnounced_ = 0;
  unreadTexts_ = 0;
  itemTexts_.clear();
  itemTextCount_ = 0;
  everyRowAnnounced_ = everyRowAnnounced;
  readRows_ = std::move(rows);
  rowsRead_ = false;
  rows_.reset();
  rowsDone_ = 0;
}

// Each text the exporter sends in an export concerns the row it is at: a
// message it could not open (never announced; the export goes on), or a
// step of the item it announces next, which then is not whole. Where every
// row that opens is announced (no filter), the store tells which rows do
// not open, whatever the text's wording (a fixed explanation names no
// step); otherwise a text naming the failed open is taken for one.
void Ledger::ErrorText(const std::u16string& text) {
  std::unique_lock lock(mutex_);
  if (!exporting_) return;
  if (!std::exchange(rowsRead_, true) && everyRowAnnounced_ && readRows_) {
    lock.unlock();  // the store's reading may take a while
    auto rows = readRows_();
    lock.lock();
    rows_ = std::move(rows);
  }
  if (rows_ && rowsDone_ < rows_->size() && !(*rows_)[rowsDone_].opens) {
    // Named by what its row says of it, as no announcement names it.
    FolderOutcome& outcome = outcomes_[*exporting_];
    ++outcome.unreadable;
    ++outcome.failed;
    report_.failures.push_back(
        {outcome.source,
         0,
         (*rows_)[rowsDone_].subject,
         "Cressing could not open it (item " + std::to_string(rowsDone_ + 1) + " of the folder): " + U8(text),
         {},
         {},
         {}});
    ++rowsDone_;
    return;
  }
  if (!rows_ && text.find(u"Fail to get pMsg from OpenEntry") != std::u16string::npos) {
    ++unreadTexts_;
    return;
  }
  itemTexts_ += (itemTexts_.empty() ? "" : "; ") + U8(text);
  ++itemTextCount_;
}

std::string Ledger::Announced(std::size_t folder, std::int32_t number) {
  std::lock_guard lock(mutex_);
  CountUnreadable();
  ++outcomes_[folder].announced;
  ++rowsDone_;
  lastAnnounced_ = number;
  itemTextCount_ = 0;
  return std::exchange(itemTexts_, {});
}

void Ledger::ExportDone() {
  std::lock_guard lock(mutex_);
  // Texts on an item that was never announced: one it could not read.
  unreadTexts_ += std::exchange(itemTextCount_, 0);
  itemTexts_.clear();
  CountUnreadable();
}

void Ledger::EndExport() {
  std::lock_guard lock(mutex_);
  exporting_.reset();
  readRows_ = nullptr;
}

// Texts in the middle of an export that then goes on, tied to no
// announced item, are items the exporter could not open: not announced,
// and not skipped either.
void Ledger::CountUnreadable() {
  if (!exporting_) return;
  FolderOutcome& outcome = outcomes_[*exporting_];
  const std::int32_t unread = std::exchange(unreadTexts_, 0);
  outcome.unreadable += unread;
  outcome.failed += unread;
}

void Ledger::Inserting(std::size_t folder, std::int32_t number) {
  std::lock_guard lock(mutex_);
  inserting_ = {folder, number};
}

void Ledger::DoneInserting() {
  std::lock_guard lock(mutex_);
  inserting_.reset();
}

void Ledger::Inserted(std::size_t folder) {
  std::lock_guard lock(mutex_);
  ++outcomes_[folder].inserted;
}

void Ledger::Failed(std::size_t folder, ItemFailure failure) {
  std::lock_guard lock(mutex_);
  ++outcomes_[folder].failed;
  failure.folder = outcomes_[folder].source;
  report_.failures.push_back(std::move(failure));
}

std::size_t Ledger::FailureCount() {
  std::lock_guard lock(mutex_);
  return report_.failures.size();
}

void Ledger::Notice(const std::string& line) {
  std::lock_guard lock(mutex_);
  observer_.Notice(line);
}

void Ledger::ItemDone(std::size_t folder) {
  std::lock_guard lock(mutex_);
  observer_.ItemDone(folder, outcomes_[folder]);
}

void Ledger::FolderStarted(std::size_t folder) {
  std::lock_guard lock(mutex_);
  observer_.FolderStarted(folder, outcomes_[folder]);
}

void Ledger::FolderEnded(std::size_t folder) {
  std::lock_guard lock(mutex_);
  observer_.FolderEnded(folder, outcomes_[folder]);
}

void Ledger::Interrupted() {
  std::lock_guard lock(mutex_);
  if (!std::exchange(report_.interrupted, true))
    observer_.Notice("brackenford migrate: stopping after the item at hand (again: at once)");
}

void Ledger::Finish() {
  std::lock_guard lock(mutex_);
  report_.folders = outcomes_;
}

}  // namespace controller
