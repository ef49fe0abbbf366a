// What a migration reports: the exit status, the JSON report and the
// summary table.
#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "controller/Migration.h"
#include "controller/TextWidth.h"
#include "win32/text.h"

namespace controller {

namespace {

using Json = nlohmann::ordered_json;

std::string U8(std::u16string_view text) { return win32::Utf16ToUtf8(text); }

// The counts of a folder, or of all of them, by name.
struct Count {
  // Pairs a report key with a pointer to the int32 member it reads, so one table drives both each
  // folder's fields and the totals.
  const char* name;
  std::int32_t FolderOutcome::*field;
};
// This order is the order of the keys in each folder object and in "totals", since ordered_json
// keeps insertion order.
constexpr Count kCounts[] = {
    {"listed", &FolderOutcome::listed},
    {"announced", &FolderOutcome::announced},
    {"inserted", &FolderOutcome::inserted},
    {"failed", &FolderOutcome::failed},
    {"unreadable", &FolderOutcome::unreadable},
    {"skipped", &FolderOutcome::skipped},
    {"not_exported", &FolderOutcome::notExported},
};

// The i-th flag of options.types selects the i-th name of kTypes; "ranges" is written only for
// dateFilterMode 1, and "relative_choice" only for mode 0 with a nonzero choice.
Json OptionsJson(const MigrateOptions& options) {
  static const char* const kTypes[] = {"mail", "calendar", "tasks", "contacts", "journal", "notes"};
  Json types = Json::array();
  for (std::size_t i = 0; i < options.types.size(); ++i)
    if (options.types[i]) types.push_back(kTypes[i]);
  Json j{{"types", types}, {"plain_body", options.plainBody}};
  if (options.dateFilterMode == 1) j["ranges"] = options.dateRanges;
  if (options.dateFilterMode == 0 && options.relativeDateChoice != 0) j["relative_choice"] = options.relativeDateChoice;
  return j;
}

// A run with no PST files is reported as an Exchange source with server, mailbox and user;
// otherwise the PST paths are listed as given.
Json SourceJson(const MigrateOptions& options) {
  if (options.pstFiles.empty())
    return {{"exchange",
             {{"server", U8(options.exchangeServer)}, {"mailbox", U8(options.mailbox)}, {"user", U8(options.user)}}}};
  Json files = Json::array();
  for (const auto& pst : options.pstFiles) files.push_back(pst.string());
  return {{"pst", files}};
}

Json FolderJson(const FolderOutcome& f) {
  Json j{{"source", U8(f.source)}, {"notes_folder", U8(f.notesFolder)}, {"entry_index", f.entryIndex}};
  for (const Count& c : kCounts) j[c.name] = f.*c.field;
  j["complete"] = f.complete;
  j["seconds"] = f.seconds;
  return j;
}

Json LeftOutJson(const FolderLeftOut& f) {
  Json j{{"folder", U8(f.folder)}, {"why", f.why}};
  // A negative item count is left out of the object.
  if (f.items >= 0) j["items"] = f.items;
  return j;
}

Json FailureJson(const ItemFailure& f) {
  Json files = Json::array();
  for (const auto& file : f.files) files.push_back(U8(file));
  Json j{{"folder", U8(f.folder)},
         {"item", f.itemNumber},
         {"subject", U8(f.subject)},
         {"reason", f.reason},
         {"files", files}};
  // "in_database" and "in_folder" appear only when those optionals hold a value.
  if (f.inDatabase) j["in_database"] = *f.inDatabase;
  if (f.inFolder) j["in_folder"] = *f.inFolder;
  return j;
}

// Shared by the JSON entries and by TopFolderLines, so both give the same reason.
constexpr char kTopFolderWhy[] = "the top of the personal folders is not migrated, only the folders below it";

Json TopFolderJson(const TopFolderItems& t) {
  Json subjects = Json::array();
  for (const auto& subject : t.subjects) subjects.push_back(U8(subject));
  return {{"store", U8(t.store)}, {"count", t.count}, {"subjects", subjects}, {"why", kTopFolderWhy}};
}

Json MessageJson(const EngineMessage& m) {
  Json j{{"engine", m.engine}, {"kind", m.kind}, {"text", U8(m.text)}};
  if (!m.mailbox.empty()) j["mailbox"] = U8(m.mailbox);
  // "item" is written only together with "folder"; an empty mailbox is left out.
  if (!m.folder.empty()) {
    j["folder"] = U8(m.folder);
    j["item"] = m.itemNumber;
  }
  return j;
}

}  // namespace

// Sums into 64 bits, so int32 counts over many folders do not overflow; no folders give 0.
std::int64_t MigrationReport::Total(std::int32_t FolderOutcome::*field) const {
  std::int64_t total = 0;
  for (const auto& f : folders) total += f.*field;
  return total;
}

// Status 2 only for a fatal error before the run started and without a stop; 0 needs no fatal
// error, no stop, no failures, messages, problems, top-folder items or left-out folders, and zero
// failed and not-exported totals; anything else is 1, so a stop before start gives 1, and warnings
// alone still give 0.
int MigrationReport::ExitStatus() const {
  if (!started && !interrupted && !fatal.empty()) return 2;
  const bool whole = fatal.empty() && !interrupted && failures.empty() && messages.empty() && problems.empty() &&
                     topFolderItems.empty() && foldersLeftOut.empty() && Total(&FolderOutcome::failed) == 0 &&
                     Total(&FolderOutcome::notExported) == 0;
  return whole ? 0 : 1;
}

std::string ReportJson(const MigrationReport& report, const MigrateOptions& options) {
  Json j;
  j["source"] = SourceJson(options);
  j["options"] = OptionsJson(options);
  j["database"] = report.database.string();
  j["exit_status"] = report.ExitStatus();
  j["started"] = report.started;
  j["interrupted"] = report.interrupted;
  if (!report.fatal.empty()) j["fatal"] = report.fatal;
  j["seconds"] = report.seconds;
  const std::int64_t announced = report.Total(&FolderOutcome::announced);
  // The rate divides announced items by the run's seconds; a run of zero seconds reports 0 rather
  // than dividing by zero.
  j["items_per_second"] = report.seconds > 0 ? static_cast<double>(announced) / report.seconds : 0.0;
  Json totals;
  for (const Count& c : kCounts) totals[c.name] = report.Total(c.field);
  j["totals"] = totals;
  j["folders"] = Json::array();
  for (const auto& f : report.folders) j["folders"].push_back(FolderJson(f));
  j["failures"] = Json::array();
  for (const auto& f : report.failures) j["failures"].push_back(FailureJson(f));
  j["top_folder_items"] = Json::array();
  for (const auto& t : report.topFolderItems) j["top_folder_items"].push_back(TopFolderJson(t));
  j["folders_left_out"] = Json::array();
  for (const auto& f : report.foldersLeftOut) j["folders_left_out"].push_back(LeftOutJson(f));
  j["messages"] = Json::array();
  for (const auto& m : report.messages) j["messages"].push_back(MessageJson(m));
  j["problems"] = report.problems;
  j["warnings"] = report.warnings;
  if (!report.keptFolder.empty()) j["kept_folder"] = report.keptFolder.string();
  // Indented by two spaces; invalid UTF-8 in a string is replaced instead of making dump throw; a
  // newline ends the text.
  return j.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

namespace {

// The summary's number columns: their headers, and shorter ones for a
// narrow window.
struct Column {
  const char* header;
  const char* narrow;
  std::int32_t FolderOutcome::*field;
};
// The last column is shown only when some folder has items not exported; SummaryTable drops it
// otherwise.
constexpr Column kColumns[] = {{"Announced", "Annc.", &FolderOutcome::announced},
                               {"Inserted", "Ins.", &FolderOutcome::inserted},
                               {"Failed", "Fail", &FolderOutcome::failed},
                               {"Filtered", "Filt.", &FolderOutcome::skipped},
                               {"Not exported", "Not exp.", &FolderOutcome::notExported}};

// rows[0] is the header row and sets the number of columns; the name column takes the caller's
// width, cut by TailWithin and padded on the right, and each number column is as wide as its
// widest cell, right-aligned, two spaces after the one before.
std::string Table(const std::vector<std::vector<std::string>>& rows, std::size_t nameWidth) {
  std::vector<std::size_t> widths(rows[0].size(), 0);
  widths[0] = nameWidth;
  for (const auto& cells : rows)
    for (std::size_t i = 1; i < cells.size(); ++i) widths[i] = std::max(widths[i], DisplayWidth(cells[i]));
  std::string table;
  for (const auto& cells : rows) {
    std::string line = PadRight(TailWithin(cells[0], widths[0]), widths[0]);
    for (std::size_t i = 1; i < cells.size(); ++i) line += "  " + PadLeft(cells[i], widths[i]);
    table += line + "\n";
  }
  return table;
}

// The width right of the name column: each number column's widest cell plus its two separating
// spaces, so columns of 9 and 8 give 2 + 9 + 2 + 8 = 21.
std::size_t NumbersWidth(const std::vector<std::vector<std::string>>& rows) {
  std::size_t width = 0;
  for (std::size_t i = 1; i < rows[0].size(); ++i) {
    std::size_t column = 0;
    for (const auto& cells : rows) column = std::max(column, DisplayWidth(cells[i]));
    width += 2 + column;
  }
  return width;
}

}  // namespace

std::string SummaryTable(const MigrationReport& report, std::size_t window) {
  const bool cut = report.Total(&FolderOutcome::notExported) > 0;
  const std::size_t columns = cut ? std::size(kColumns) : std::size(kColumns) - 1;
  std::vector<std::vector<std::string>> rows(1, {"Folder"});
  for (std::size_t c = 0; c < columns; ++c) rows[0].push_back(kColumns[c].header);
  // value reads one count by member pointer as a 64-bit number, so folder rows and the Total row
  // format alike.
  auto row = [&](const std::string& name, auto value) {
    std::vector<std::string> cells{name};
    for (std::size_t c = 0; c < columns; ++c) cells.push_back(std::to_string(value(kColumns[c].field)));
    rows.push_back(std::move(cells));
  };
  for (const auto& f : report.folders)
    row(Printable(U8(f.source)),
        [&](std::int32_t FolderOutcome::*field) { return static_cast<std::int64_t>(f.*field); });
  row("Total", [&](std::int32_t FolderOutcome::*field) { return report.Total(field); });

  std::size_t names = 0;
  for (const auto& cells : rows) names = std::max(names, DisplayWidth(cells[0]));
  // In a window (one column short of its edge, as the bars keep), folder
  // names give way from the front, and the headers shorten, before a row
  // wraps.
  constexpr std::size_t kShortestNames = 12;
  // A window of 0 leaves names at full width; headers shorten only when even 12-unit names would
  // not fit, and NumbersWidth is read again afterwards so the narrow headers count.
  if (window > 0 && names + NumbersWidth(rows) >= window) {
    if (kShortestNames + NumbersWidth(rows) >= window)
      for (std::size_t c = 0; c < columns; ++c) rows[0][c + 1] = kColumns[c].narrow;
    // With names 40 and numbers 30 in a window of 60, 70 is at least 60 and 42 is below it, so
    // headers stay and room is 59 - 30 = 29, cutting names to 29; the name column never goes below
    // the width of "Total".
    const std::size_t room = window - 1 > NumbersWidth(rows) ? window - 1 - NumbersWidth(rows) : 0;
    names = std::max<std::size_t>(std::min(names, room), std::string_view("Total").size());
  }
  return Table(rows, names);
}

// Each line reads "Name (3 items): why", with "item" for one and no parentheses when the count is
// negative.
std::vector<std::string> LeftOutLines(const MigrationReport& report) {
  std::vector<std::string> lines;
  for (const FolderLeftOut& f : report.foldersLeftOut) {
    std::string items;
    if (f.items >= 0) items = " (" + std::to_string(f.items) + (f.items == 1 ? " item" : " items") + ")";
    lines.push_back(Printable(U8(f.folder)) + items + ": " + f.why);
  }
  return lines;
}

// Up to five quoted subjects follow the count, then ", ..." when there are more.
std::vector<std::string> TopFolderLines(const MigrationReport& report) {
  constexpr std::size_t kShown = 5;
  std::vector<std::string> lines;
  for (const TopFolderItems& t : report.topFolderItems) {
    std::string line = U8(t.store) + ": " + std::to_string(t.count) + (t.count == 1 ? " item" : " items") +
                       " not migrated (" + kTopFolderWhy + ")";
    std::string subjects;
    for (std::size_t i = 0; i < t.subjects.size() && i < kShown; ++i)
      subjects += (i ? ", \"" : ": \"") + U8(t.subjects[i]) + "\"";
    if (t.subjects.size() > kShown) subjects += ", ...";
    lines.push_back(line + subjects);
  }
  return lines;
}

}  // namespace controller
