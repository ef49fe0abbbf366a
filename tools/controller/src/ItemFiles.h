// An announced item's files made the controller's own: the exporter deletes
// or writes again its names once it is answered, so the importer is handed
// files of ours in a folder of the item's own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace controller {

// A path as an engine wrote it ("/tmp/x\MSG1.eml").
std::filesystem::path FromEngine(std::u16string path);

// The files an attachment list names: its lines come in threes, the stored
// file's name, the name shown and the folder.
std::vector<std::filesystem::path> AttachmentFiles(const std::filesystem::path& list);
std::vector<std::filesystem::path> AttachmentFiles(const std::vector<std::u16string>& lines);

// The item's files as the exporter named them; empty for a file it has not.
struct ItemPaths {
  std::u16string emlFile, itemTextFile, attachmentList, membersFile;
};

// The same item taken into the queue.
struct TakenItem {
  ItemPaths paths;           // as the importer is to be given them
  std::uintmax_t bytes = 0;  // what its files hold
  // Ours: the item's own files, then its attachments' folder if it has one.
  std::vector<std::filesystem::path> files;
  // The exporter's attachment files that were taken: it leaves them to the
  // importer, which now has ours.
  std::vector<std::filesystem::path> attachments;
  // Files taken by moving them (ours, where the exporter had it): the
  // exporter would write them again in place.
  std::vector<std::pair<std::filesystem::path, std::filesystem::path>> moved;
};

// Links (copies where a link cannot be made) the item's files into `queue`
// as "<name>-<file>", its members file moved there, and its attachments into a folder "<name>" there with
// an attachment list naming them in it (a folder only for an item that has
// attachment files: most have none, and a folder costs more than a file).
// A file the exporter named but did not write is left out, as the importer
// leaves it out. On failure what was taken is removed and the error says why.
std::optional<TakenItem> TakeItemFiles(const ItemPaths& item, const std::filesystem::path& queue,
                                       const std::string& name, std::string* error);
// The same with the attachment list's lines as the caller read them.
std::optional<TakenItem> TakeItemFiles(const ItemPaths& item, const std::vector<std::u16string>* listLines,
                                       const std::filesystem::path& queue, const std::string& name, std::string* error);

// An item taken but not queued: what was moved goes back to the exporter,
// which keeps its files of an item it is answered 0 for; the rest goes.
void GiveBack(const TakenItem& taken);

// The files of an item that did not arrive, moved into `kept` (from one
// file system to another too): a queue's under their own names again
// ("3-MSG1.eml" as "MSG1.eml", its attachments' folder as "attachments"),
// the exporter's as they are. Every file now there, or still where it was
// when it could not be moved.
std::vector<std::u16string> KeepFiles(const std::vector<std::filesystem::path>& files,
                                      const std::filesystem::path& kept, bool queued = true);

// Where the files of items that did not arrive go: a folder of the run's
// own in `parent` (on disk), made when first needed, a folder an item in it.
class KeptFolder {
 public:
  void SetParent(const std::filesystem::path& parent);
  // The next item's folder; empty when none can be made.
  std::filesystem::path NextItem();
  // Empty until an item needed it.
  std::filesystem::path Folder();

 private:
  std::mutex mutex_;
  std::filesystem::path parent_, folder_;
  std::size_t items_ = 0;
};

// Every regular file below `folder`.
std::vector<std::filesystem::path> FilesBelow(const std::filesystem::path& folder);

}  // namespace controller
