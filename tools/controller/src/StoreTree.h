// What the road checks of the profile's stores itself, through the MAPI
// library on the run's own profile: the items stored in the top of a
// store's folders (the IPM subtree's own folder), which the folder walks do
// not reach, and each store's folder tree as the store holds it, to check
// the exporter's listing against (a name may hold the listing's own
// separators; a level may not read).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "controller/Migration.h"
#include "win32/types.h"

namespace controller {

// One folder below the top of a store, in the order the exporter's walk
// takes them (depth first, as each hierarchy table lists them), which is
// the order of the exporter's entries.
struct StoreFolder {
  std::vector<std::u16string> levels;  // display names from the top
  std::int32_t folderType = 6;         // of its container class, as the exporter types it
  std::int32_t items = -1;             // rows of its contents table; -1 when they cannot be read
  bool opens = true;
  bool subfoldersRead = true;         // its hierarchy table could be read
  std::int32_t rowsWithoutId = 0;     // hierarchy rows naming no folder: sub-folders lost
  std::string why;                    // the status of what failed
  std::vector<std::uint8_t> entryId;  // as the store gives it
};

struct StoreContents {
  std::u16string store;  // the store's display name
  TopFolderItems top;    // count 0 when its top holds nothing
  // For a store of 8-bit text: the code pages its items declare, with how
  // many items declare each.
  std::map<UINT, std::int32_t> declaredCodePages;
  // Nothing (and why, in `error`) when its folders could not be walked.
  std::optional<std::vector<StoreFolder>> folders;
  std::string error;
};

// Every store of the profile, in the order of its stores table; of those
// named in `ansiStores`, the code pages their items declare. Nothing (and
// why, in *error) when the profile's stores cannot be read.
std::optional<std::vector<StoreContents>> ReadStores(const std::u16string& profile,
                                                     const std::set<std::u16string>& ansiStores, std::string* error);

// A row of a folder's contents table: whether its message opens, and its
// subject as the row gives it.
struct ItemRow {
  bool opens = false;
  std::u16string subject;
};

// The rows of a folder's contents table, in the table's order: the rows an
// export cannot read. Nothing (and why, in *error) when the folder itself
// cannot be read.
std::optional<std::vector<ItemRow>> ReadItemRows(const std::u16string& profile, const std::u16string& store,
                                                 const std::vector<std::uint8_t>& folderId, std::string* error);

// The type of a container class: 7 appointments, 8 contacts, 9 sticky
// notes, 10 tasks, 11 journal, 6 anything else.
std::int32_t FolderTypeOf(std::u16string_view containerClass);

}  // namespace controller
