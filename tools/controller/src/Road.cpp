#include "Road.h"

#include <stdlib.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

#include "Records.h"
#include "mapi/profiles.h"
#include "tallowby/TallowbyRecords.h"
#include "win32/codepage.h"
#include "win32/files.h"
#include "win32/machine.h"

namespace controller {

namespace fs = std::filesystem;

namespace {

// Cressing names its files after its working folder; the importer's record
// takes 299 units a path, and the engine's own folder buffer 259.
constexpr std::size_t kLongestWorkFolder = 200;
constexpr std::u16string_view kTagName = u"<TagName>";

std::set<fs::path> Databases(const fs::path& folder) {
  std::set<fs::path> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec))
    if (entry.path().extension() == ".nsf") names.insert(entry.path().filename());
  return names;
}

// The databases in `folder` that a process holds open: the one Fennick made
// is open until it is closed, whatever another run made beside it meanwhile.
std::set<fs::path> HeldOpen(pid_t pid, const fs::path& folder) {
  std::set<fs::path> held;
  std::error_code ec;
  const fs::path real = fs::canonical(folder, ec);
  if (ec) return held;
  for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    std::error_code linkError;
    const fs::path target = fs::read_symlink(fd.path(), linkError);
    if (!linkError && target.parent_path() == real && target.extension() == ".nsf") held.insert(target.filename());
  }
  return held;
}

// Memory with room for the queue and a large item.
constexpr std::uintmax_t kLargeItem = 256 * 1024 * 1024;
bool InMemoryWithRoom(const fs::path& folder) {
  struct statfs kind {};
  struct statvfs room {};
  if (::access(folder.c_str(), W_OK) != 0 || ::statfs(folder.c_str(), &kind) != 0 ||
      ::statvfs(folder.c_str(), &room) != 0)
    return false;
  constexpr long kTmpfs = 0x01021994, kRamfs = 0x858458f6;
  return (kind.f_type == kTmpfs || kind.f_type == kRamfs) &&
         static_cast<std::uintmax_t>(room.f_bavail) * room.f_frsize >= kQueueBytes + kLargeItem;
}

// What GetTempPathW gives: $TMPDIR, else the machine's own temporary folder.
fs::path TemporaryFolder() {
  WCHAR temp[MAX_PATH];
  const DWORD length = GetTempPathW(MAX_PATH, temp);
  if (length == 0 || length >= MAX_PATH) return {};
  return fs::path(U8(std::u16string_view(temp, length)));
}

}  // namespace

Road::Road(const MigrateOptions& options, MigrationObserver& observer, MigrationReport& report)
    : options_(options),
      observer_(observer),
      report_(report),
      ledger_(report, observer),
      stops_(ledger_),
      engines_(options, ledger_, stops_, guard_),
      queue_(kQueueItems, kQueueBytes),
      disk_(ledger_),
      exporter_(options, ledger_, engines_, queue_, disk_, stops_, kept_),
      inserter_(ledger_, engines_, queue_, disk_, kept_) {
  requester_.KeepReplies(false);
  requester_.SetAnswer([this](const CopyDataReply& reply) { return OnCopyData(reply); });
  engines_.SetOnGone([this] { queue_.Wake(); });
}

Road::~Road() { inserter_.Stop(); }

void Road::Run() {
  try {
    CheckOutFolder();
    PrepareRunFolder();
    engines_.Start(run_, work_);
    observer_.Engines(engines_.tallowby.process->Pid(), engines_.cressing.process->Pid(),
                      engines_.fennick.process->Pid());
    MakeProfile();
    LogOn();
    ReadStoreContents();
    if (options_.pstFiles.empty())
      ListMailboxFolders();
    else
      ListPstFolders();
    CheckTopFolders();
    CreateDatabase();
    report_.started = true;
    CreateFolders();
    ExportAll();
  } catch (const Blocked& blocked) {
    report_.fatal = blocked.what;
  }
  inserter_.Stop();
  engines_.Close();
  if (const std::string why = guard_.End(); !why.empty()) ledger_.Warning(why);
  disk_.Tell(options_.pstFiles, report_.database);
  CheckProfileGone();
  Finish();
}

void Road::CheckStop() {
  if (stops_.Asked()) throw Blocked{"stopped by the user"};
}

LRESULT Road::OnCopyData(const CopyDataReply& reply) {
  engines_.Touch();
  switch (static_cast<DWORD>(reply.code)) {
    case CD_PROFILE_NAME:
      profileName_ = Field(ReadReply<ProfileNameReply>(reply)->profileName);
      return 1;
    case CD_NOTES_ERROR:
      ledger_.Message("fennick", "notes error", Field(ReadReply<NotesErrorReply>(reply)->text));
      return 1;
    case CD_FOLDER_NAME:
      folderName_ = Field(ReadReply<FolderNameReply>(reply)->folderPath);
      return 1;
    default:
      return exporter_.OnReply(reply).value_or(0);
  }
}

void Road::CheckOutFolder() {
  std::error_code ec;
  const fs::path out = fs::absolute(options_.outFolder).lexically_normal();
  fs::create_directories(out, ec);
  if (ec) throw Blocked{"cannot make " + out.string() + ": " + ec.message()};
  if (::access(out.c_str(), W_OK) != 0) throw Blocked{"cannot write in " + out.string() + ": " + std::strerror(errno)};
}

// Where the run's folder goes: --work-dir; else $TMPDIR when set (the
// user said where temporary files go); else where memory backs it
// ($XDG_RUNTIME_DIR, else /dev/shm) when it has room for the queue and a
// large item (every item creates and deletes several files, which a disk's
// file system makes slow); else the machine's temporary folder.
fs::path Road::RunParent() {
  if (!options_.workFolder.empty()) return fs::absolute(options_.workFolder);
  const char* tmp = std::getenv("TMPDIR");
  if (!tmp || !*tmp)
    for (const char* memory : {static_cast<const char*>(std::getenv("XDG_RUNTIME_DIR")), "/dev/shm"})
      if (memory && *memory && InMemoryWithRoom(memory)) {
        runInMemory_ = true;
        return memory;
      }
  return TemporaryFolder();
}

void Road::PrepareRunFolder() {
  const fs::path parent = RunParent();
  if (parent.empty()) throw Blocked{"no temporary folder"};
  kept_.SetParent(options_.keptFolder.empty() ? TemporaryFolder() : options_.keptFolder);
  std::string pattern = (parent / "brackenford-XXXXXX").string();
  if (!::mkdtemp(pattern.data()))
    throw Blocked{"cannot make a folder in " + parent.string() + ": " + std::strerror(errno)};
  run_ = pattern;
  exporter_.SetRunFolder(run_, runInMemory_);
  work_ = run_ / "work";
  queue_.SetFolder(run_ / "queue");
  std::error_code ec;
  fs::create_directory(work_, ec);
  if (ec) throw Blocked{"cannot make " + work_.string() + ": " + ec.message()};
  if (U16(work_).size() > kLongestWorkFolder)
    throw Blocked{"the temporary folder's path is too long for the engines: " + run_.string()};
}

void Road::MakeProfile() {
  CheckStop();
  const Ledger::Mark mark = ledger_.Here();
  SendResult result;
  Engine& tallowby = engines_.tallowby;
  // The guard deletes what Tallowby made for this run and did not hand
  // over (it died writing the profile): no other run makes one meanwhile.
  auto begin = [&](const std::vector<std::u16string>& sources) {
    for (const std::u16string& source : sources) guard_.Source(source);
    guard_.ProfileBegins([] { return StopRequests().load() > 0; });
    if (stops_.Asked()) {
      guard_.ProfileEnds();
      throw Blocked{"stopped by the user"};
    }
  };
  if (!options_.pstFiles.empty()) {
    std::vector<std::u16string> paths;
    for (const fs::path& pst : options_.pstFiles) paths.push_back(U16(fs::absolute(pst).lexically_normal()));
    if (std::string error; !WriteInputFile(run_ / U8(kPstPathListFile), paths, &error))
      throw Blocked{"the list of PST files for Tallowby: " + error};
    const CREATE_PST_PROFILE_INFO info{win32::HandleValue(requester_.Window())};
    begin(paths);
    result =
        engines_.Call(tallowby, [&] { return requester_.SendRecord(tallowby.window, CD_CREATE_PST_PROFILE, info); });
  } else {
    // The profile is the one of who logs on; the mailbox to migrate is
    // chosen from the server's list later.
    const std::u16string& user = options_.user.empty() ? options_.mailbox : options_.user;
    if (std::string error; !WriteInputFile(run_ / U8(kExchangeMailboxFile), {user, options_.exchangeServer}, &error))
      throw Blocked{"the mailbox file for Tallowby: " + error};
    begin({options_.exchangeServer});
    result = engines_.Call(tallowby, [&] { return requester_.Send(tallowby.window, WM_CREATE_EXCHANGE_PROFILE); });
  }
  if (!profileName_.empty())
    guard_.Profile(profileName_);
  else
    guard_.ProfileEnds();
  if (result.value != 1 || profileName_.empty())
    throw Blocked{"Tallowby could not make the profile" + ledger_.TextsSince(mark)};
  report_.profile = profileName_;
}

void Road::LogOn() {
  CheckStop();
  LOGON_INFO info{};
  info.hwnd = win32::HandleValue(requester_.Window());
  info.case_Mapi = options_.pstFiles.empty() ? kCaseExchange : kCasePstFiles;
  std::strncpy(info.profile, win32::Utf16ToAnsi(profileName_).c_str(), sizeof info.profile - 1);
  const std::u16string& user = options_.user.empty() ? options_.mailbox : options_.user;
  std::strncpy(info.user, win32::Utf16ToAnsi(user).c_str(), sizeof info.user - 1);
  const Ledger::Mark mark = ledger_.Here();
  Engine& cressing = engines_.cressing;
  if (engines_.Call(cressing, [&] { return requester_.SendRecord(cressing.window, CD_LOGON, info); }).value != 1)
    throw Blocked{"Cressing could not log on" + ledger_.TextsSince(mark)};
}

void Road::CreateDatabase() {
  CheckStop();
  const Ledger::Mark mark = ledger_.Here();
  Engine& fennick = engines_.fennick;
  MailFileDirRecord mailFile;
  SetField(mailFile.folder, U16(win32::NotesFolder()));
  engines_.Call(fennick, [&] { return requester_.SendRecord(fennick.window, CD_SET_MAILFILE_DIR, mailFile); });

  std::error_code ec;
  const fs::path out = fs::absolute(options_.outFolder).lexically_normal();
  fs::create_directories(out, ec);
  if (ec) throw Blocked{"cannot make " + out.string() + ": " + ec.message()};
  std::u16string name = options_.databaseName;
  if (name.empty()) name = options_.pstFiles.empty() ? options_.mailbox : U16(options_.pstFiles[0].stem());
  CREATE_FILE_INFO info;
  if (!SetField(info.targetFolder, U16(out)) || !SetField(info.databaseName, name))
    throw Blocked{"the database's folder or name is longer than 259 characters"};
  // Fennick does not say which file it made (a taken name gets a number):
  // it is the one that was not there before, and of those (another run may
  // be making its own beside it) the one Fennick holds open.
  const std::set<fs::path> before = Databases(out);
  if (engines_.Call(fennick, [&] { return requester_.SendRecord(fennick.window, CD_CREATE_NSF, info); }).value != 1)
    throw Blocked{"Fennick could not create the database" + ledger_.TextsSince(mark)};
  report_.database = report_.databaseAsked = out / (U8(name) + ".nsf");
  std::vector<fs::path> made;
  for (const fs::path& file : Databases(out))
    if (!before.count(file)) made.push_back(file);
  if (made.size() > 1 && fennick.process) {
    const std::set<fs::path> held = HeldOpen(fennick.process->Pid(), out);
    std::erase_if(made, [&](const fs::path& file) { return !held.count(file); });
  }
  if (!made.empty()) report_.database = out / made.back();
  observer_.DatabaseMade(report_.database);
}

void Road::CreateFolders() {
  std::vector<FolderOutcome> outcomes;
  Engine& fennick = engines_.fennick;
  for (PlannedFolder& folder : folders_) {
    CheckStop();
    FolderOutcome& outcome = outcomes.emplace_back();
    outcome.source = folder.top + u"\\" + Join(folder.listed.levels, u"\\");
    outcome.entryIndex = folder.listed.entryIndex;
    outcome.listed = folder.listed.count;
    auto request = std::make_unique<CREATE_FOLDER_INFO>();
    std::memset(request.get(), 0, sizeof *request);
    // Fennick drops the path's last character.
    const bool fits = SetField(request->folderPath, outcome.source + u"\\");
    const Ledger::Mark mark = ledger_.Here();
    folderName_.clear();
    if (fits &&
        engines_.Call(fennick, [&] { return requester_.SendRecord(fennick.window, CD_CREATE_FOLDER, *request); })
                .value == 1)
      outcome.notesFolder = folderName_;
    if (fennick.gone) throw Blocked{"Fennick is gone"};
    if (outcome.notesFolder.empty()) {
      outcome.notExported = outcome.listed;
      ledger_.Problem("no Notes folder for " + U8(outcome.source) +
                      (fits ? ledger_.TextsSince(mark) : ": its path is too long"));
    }
  }
  ledger_.SetFolders(outcomes);
  observer_.Planned(outcomes);
}

void Road::ExportAll() {
  inserter_.Start(report_.database, DocumentsIn(report_.database), run_);
  for (std::size_t i = 0; i < folders_.size(); ++i) {
    const FolderOutcome outcome = ledger_.Outcome(i);
    if (outcome.notesFolder.empty()) continue;
    const bool notExported =
        stops_.Asked() || disk_.Full() || exporter_.Stopped() || engines_.cressing.gone || engines_.fennick.gone;
    if (notExported || !Renumbered(i)) {
      ledger_.Update(i, [](FolderOutcome& o) { o.notExported = o.listed; });
      if (!notExported) ledger_.Problem(U8(outcome.source) + " is no longer listed");
      continue;
    }
    const ExportTarget target = TargetOf(i);
    exporter_.Export(requester_, target);
  }
}

// The folders of another store than the one walked last are listed anew
// (a walk numbers its entries after the stores); their entries keep their
// numbers when they list as before.
bool Road::Renumbered(std::size_t index) {
  const PlannedFolder& folder = folders_[index];
  if (folder.store != 0 && folder.store != walkedStore_) {
    const auto again = WalkStore(folder.store);
    const std::vector<ListedFolder>& before = listings_[folder.store - 1];
    const bool same = again && again->size() == before.size() &&
                      std::equal(before.begin(), before.end(), again->begin(),
                                 [](const ListedFolder& a, const ListedFolder& b) { return a.levels == b.levels; });
    if (!same)
      for (std::size_t j = index; j < folders_.size() && folders_[j].store == folder.store; ++j)
        ledger_.Update(j, [](FolderOutcome& o) { o.entryIndex = 0; });
  }
  return ledger_.Outcome(index).entryIndex != 0;
}

ExportTarget Road::TargetOf(std::size_t index) {
  const PlannedFolder& folder = folders_[index];
  const FolderOutcome outcome = ledger_.Outcome(index);
  ExportTarget target{index, folder.top + std::u16string(kTagName) + Join(folder.listed.levels, kTagName),
                      outcome.entryIndex, outcome.notesFolder, nullptr};
  if (folder.store != 0 && !folder.listed.entryId.empty())
    target.rows = [this, store = stores_[folder.store - 1], id = folder.listed.entryId, source = outcome.source] {
      std::string error;
      auto rows = ReadItemRows(profileName_, store, id, &error);
      if (!rows) ledger_.Warning("the items of " + U8(source) + " could not be checked: " + error);
      return rows;
    };
  return target;
}

// Tallowby deletes its profile as it ends, the guard when Tallowby could
// not: one still there is left behind.
void Road::CheckProfileGone() {
  if (!report_.profile.empty() && mapi::profiles::Find(report_.profile))
    ledger_.Problem("the profile " + U8(report_.profile) + " is still there");
}

// The files of items that did not arrive are kept on disk, with the
// engines' logs beside them; the run's folder goes, unless a file that
// could not be moved stays named in it.
void Road::Finish() {
  ledger_.Finish();
  if (run_.empty()) return;
  std::error_code ec;
  const fs::path kept = kept_.Folder();
  if (!kept.empty()) {
    report_.keptFolder = kept;
    for (const char* log : {"tallowby.log", "cressing.log", "fennick.log", "guard.log"})
      fs::copy_file(run_ / log, kept / log, fs::copy_options::overwrite_existing, ec);
  }
  const std::u16string inRun = U16(run_) + u"/";
  const bool namedInRun = std::any_of(report_.failures.begin(), report_.failures.end(), [&](const ItemFailure& f) {
    return std::any_of(f.files.begin(), f.files.end(),
                       [&](const std::u16string& file) { return file.starts_with(inRun); });
  });
  if (namedInRun) {
    if (kept.empty()) report_.keptFolder = run_;
    ledger_.Warning("some files of items that did not arrive stay in " + run_.string());
  } else {
    fs::remove_all(run_, ec);
  }
}

MigrationReport Migrate(const MigrateOptions& options, MigrationObserver& observer) {
  MigrationReport report;
  const auto start = std::chrono::steady_clock::now();
  {
    Road road(options, observer, report);
    road.Run();
  }
  report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return report;
}

}  // namespace controller
