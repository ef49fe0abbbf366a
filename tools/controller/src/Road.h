// The road of `brackenford migrate`, step by step: the three engines, the
// profile, the logon, the folder listings, the top folders, the database
// and its folders, the export of every folder, and the end. Its rooms: the
// engines (Engines), the exporter's side (Exporter), the queue between the
// engines (ItemQueue), the importer's side (Inserter) and the ledger the
// report is written from (Ledger).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Engines.h"
#include "Exporter.h"
#include "FolderPlan.h"
#include "FullDisk.h"
#include "Guard.h"
#include "Inserter.h"
#include "ItemQueue.h"
#include "Ledger.h"
#include "ListFiles.h"
#include "Stops.h"
#include "StoreTree.h"
#include "controller/Migration.h"
#include "controller/Requester.h"

namespace controller {

// A folder to migrate: where it is listed; its outcome is the ledger's.
struct PlannedFolder {
  std::size_t store = 0;  // 1-based store entry of a PST profile; 0 for a mailbox
  std::u16string top;     // the store's or mailbox's name, the first level of the Notes folder
  ListedFolder listed;
};

class Road {
 public:
  Road(const MigrateOptions& options, MigrationObserver& observer, MigrationReport& report);
  ~Road();
  Road(const Road&) = delete;
  Road& operator=(const Road&) = delete;

  void Run();

 private:
  // Setting out; each step throws Blocked when the road cannot go on.
  void CheckOutFolder();
  std::filesystem::path RunParent();
  void PrepareRunFolder();
  void MakeProfile();
  void LogOn();
  // The listings (RoadListings.cpp).
  void ReadStoreContents();
  void ListPstFolders();
  void PlanStore(std::size_t store, const std::vector<ListedFolder>& listed);
  std::optional<std::vector<ListedFolder>> WalkStore(std::size_t store);
  void ListMailboxFolders();
  void CheckTopFolders();
  // The database, its folders, the exports.
  void CreateDatabase();
  void CreateFolders();
  void ExportAll();
  bool Renumbered(std::size_t index);
  ExportTarget TargetOf(std::size_t index);
  // Ending.
  void CheckProfileGone();
  void Finish();

  LRESULT OnCopyData(const CopyDataReply& reply);
  void CheckStop();

  const MigrateOptions& options_;
  MigrationObserver& observer_;
  MigrationReport& report_;
  Ledger ledger_;
  StopWatch stops_;
  Guard guard_;
  Engines engines_;
  ItemQueue queue_;
  FullDisk disk_;
  KeptFolder kept_;
  Exporter exporter_;
  Inserter inserter_;
  Requester requester_;

  std::filesystem::path run_;   // the run's temporary folder: list files, input files, engine logs
  bool runInMemory_ = false;    // on a memory file system
  std::filesystem::path work_;  // Cressing's working folder: the items' files
  std::vector<std::u16string> stores_;
  std::vector<std::u16string> storeTops_;            // each store's first level of the Notes folders
  std::size_t walkedStore_ = 0;                      // the store whose walk the engine's entry list ends with
  std::vector<std::vector<ListedFolder>> listings_;  // each store's walk as first listed
  // The profile's stores as read through the MAPI library; nothing when
  // they could not be read (storesError_ says why).
  std::optional<std::vector<StoreContents>> storeContents_;
  std::string storesError_;
  std::vector<PlannedFolder> folders_;

  // What the replies of the request at hand brought.
  std::u16string profileName_;
  std::u16string folderName_;
};

}  // namespace controller
