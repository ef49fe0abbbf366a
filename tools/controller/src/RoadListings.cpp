// The road's listings: the stores of the profile as the MAPI library reads
// them (the top of their folders, their folder trees), the exporter's
// listings of the stores' or the mailbox's folders, and the plan of the
// folders to migrate.
#include <algorithm>
#include <cstring>
#include <fstream>

#include "Records.h"
#include "Road.h"
#include "win32/codepage.h"

namespace controller {

namespace fs = std::filesystem;

namespace {

// Whether a PST file is of the 8-bit (ANSI) form: the format version in
// its header (offset 10) is 14 or 15.
bool HoldsEightBitText(const fs::path& pst) {
  std::ifstream in(pst, std::ios::binary);
  unsigned char header[12] = {};
  if (!in.read(reinterpret_cast<char*>(header), sizeof header)) return false;
  const unsigned version = header[10] | header[11] << 8;
  return std::memcmp(header, "!BDN", 4) == 0 && (version == 14 || version == 15);
}

}  // namespace

void Road::ListPstFolders() {
  CheckStop();
  const Ledger::Mark mark = ledger_.Here();
  const SendResult listed =
      engines_.Call(engines_.cressing, [&] { return requester_.Send(engines_.cressing.window, WM_LIST_STORES); });
  auto stores = ReadListFile(run_ / "DisplayName.txt");
  if (!listed.delivered || listed.value != 0 || !stores || stores->empty())
    throw Blocked{"Cressing could not list the stores of the profile" + ledger_.TextsSince(mark)};
  stores_ = std::move(*stores);
  // The profile engine names each PST store by its path: a file missing from
  // the list could not be added.
  for (const fs::path& pst : options_.pstFiles) {
    const std::u16string path = U16(fs::absolute(pst).lexically_normal());
    if (std::find(stores_.begin(), stores_.end(), path) == stores_.end())
      ledger_.Problem(pst.string() + " could not be opened (damaged, or no PST file); its items are left out");
  }
  // Each store is a top-level Notes folder, named after its file; two of
  // one name get numbers.
  std::vector<std::u16string>& tops = storeTops_;
  for (const std::u16string& name : stores_) {
    std::u16string base = FileTitle(name);
    if (base.empty()) base = u"Personal Folders";
    std::u16string top = base;
    for (int n = 2; std::find(tops.begin(), tops.end(), top) != tops.end(); ++n)
      top = base + u" (" + win32::Utf8ToUtf16(std::to_string(n)) + u")";
    tops.push_back(top);
  }
  walkedStore_ = 0;
  listings_.assign(stores_.size(), {});
  std::vector<std::string> unlisted;
  for (std::size_t store = 1; store <= stores_.size(); ++store) {
    const Ledger::Mark mark = ledger_.Here();
    auto listed = WalkStore(store);
    if (!listed) {
      unlisted.push_back("the folders of " + U8(stores_[store - 1]) + " could not be listed" +
                         ledger_.TextsSince(mark));
      continue;
    }
    listings_[store - 1] = *listed;
    PlanStore(store, *listed);
  }
  // Nothing to migrate from a profile none of whose stores could be listed.
  if (unlisted.size() == stores_.size()) {
    std::string why;
    for (const std::string& line : unlisted) why += (why.empty() ? "" : "; ") + line;
    throw Blocked{why};
  }
  for (std::string& line : unlisted) ledger_.Problem(std::move(line));
}

// The store's folders as its own tree gives them, checked against the
// exporter's listing; those that cannot be migrated are named.
void Road::PlanStore(std::size_t store, const std::vector<ListedFolder>& listed) {
  const std::u16string& top = storeTops_[store - 1];
  const StoreContents* contents = nullptr;
  if (storeContents_)
    for (const StoreContents& c : *storeContents_)
      if (c.store == stores_[store - 1]) contents = &c;
  std::optional<std::vector<StoreFolder>> tree;
  if (contents && contents->folders)
    tree = contents->folders;
  else
    ledger_.Problem("the folders of " + U8(stores_[store - 1]) + " could not be checked against the store: " +
                    (contents               ? contents->error
                     : storesError_.empty() ? "not found"
                                            : storesError_));
  FolderPlan plan = PlanFolders(listed, tree, static_cast<std::int32_t>(stores_.size()) + 1);
  if (!plan.disagreement.empty())
    ledger_.Problem("the folders of " + U8(stores_[store - 1]) + ": " + plan.disagreement);
  for (ListedFolder& folder : plan.folders) folders_.push_back({store, top, std::move(folder)});
  for (const LeftOut& left : plan.leftOut)
    report_.foldersLeftOut.push_back({top + u"\\" + Join(left.levels, u"\\"), left.why, left.items});
}

std::optional<std::vector<ListedFolder>> Road::WalkStore(std::size_t store) {
  CheckStop();
  // A walk appends to the engine's entry list: list the stores anew so that
  // this walk's folders are numbered right after them.
  if (walkedStore_ != 0 &&
      engines_.Call(engines_.cressing, [&] { return requester_.Send(engines_.cressing.window, WM_LIST_STORES); })
              .value != 0) {
    if (engines_.cressing.gone) throw Blocked{"Cressing is gone"};
    return std::nullopt;
  }
  const SendResult walked = engines_.Call(engines_.cressing, [&] {
    return requester_.Send(engines_.cressing.window, WM_LIST_STORE_FOLDERS, static_cast<LPARAM>(store));
  });
  walkedStore_ = store;
  if (engines_.cressing.gone) throw Blocked{"Cressing is gone"};
  const auto lines = ReadListFile(run_ / "FolderName.txt");
  if (walked.value != 0 || !lines) return std::nullopt;
  return ParseFolderList(*lines, static_cast<std::int32_t>(stores_.size()) + 1);
}

void Road::ListMailboxFolders() {
  CheckStop();
  // The profile's own store names the mailbox too ("Mailbox - Ann Archer").
  engines_.Call(engines_.cressing, [&] { return requester_.Send(engines_.cressing.window, WM_LIST_STORES); });
  const auto ownStores = ReadListFile(run_ / "DisplayName.txt");
  Ledger::Mark mark = ledger_.Here();
  const std::u16string server = options_.exchangeServer + u'\0';
  const SendResult listed = engines_.Call(engines_.cressing, [&] {
    return requester_.SendCopyData(engines_.cressing.window, CD_LIST_MAILBOXES, server.data(),
                                   static_cast<DWORD>(server.size() * sizeof(char16_t)));
  });
  const auto mailboxes = ReadListFile(run_ / "DisplayName.txt");
  if (listed.value != 1 || !mailboxes)
    throw Blocked{"Cressing could not list the mailboxes of " + U8(options_.exchangeServer) + ledger_.TextsSince(mark)};
  // The server lists display names; the user's own mailbox may be named by
  // its alias too, which its store's name ("Mailbox - Ann Archer") resolves.
  auto found = std::find_if(mailboxes->begin(), mailboxes->end(),
                            [&](const std::u16string& line) { return SameText(line, options_.mailbox); });
  const bool own = options_.user.empty() || SameText(options_.user, options_.mailbox);
  auto isOwn = [&](const std::u16string& line) {
    for (const std::u16string& store : ownStores.value_or(std::vector<std::u16string>{}))
      if (store.starts_with(u"Mailbox - ") && SameText(store.substr(10), line)) return true;
    return false;
  };
  if (found == mailboxes->end() && own) found = std::find_if(mailboxes->begin(), mailboxes->end(), isOwn);
  if (found == mailboxes->end()) {
    std::string listing;
    for (const auto& line : *mailboxes) listing += (listing.empty() ? "" : ", ") + U8(line);
    throw Blocked{U8(options_.exchangeServer) + " has no mailbox " + U8(options_.mailbox) + " (it lists: " + listing +
                  ")"};
  }
  auto request = std::make_unique<MAILBOX_FOLDER_INFO>();
  std::memset(request.get(), 0, sizeof *request);
  SetField(request->server, options_.exchangeServer);
  request->entryIndex = static_cast<std::int32_t>(found - mailboxes->begin()) + 1;
  mark = ledger_.Here();
  engines_.Call(engines_.cressing,
                [&] { return requester_.SendRecord(engines_.cressing.window, CD_LIST_MAILBOX_FOLDERS, *request); });
  const auto lines = ReadListFile(run_ / "MailBoxName.txt");
  if (engines_.cressing.gone || !lines || (lines->empty() && ledger_.Here().messages > mark.messages))
    throw Blocked{"Cressing could not list the folders of " + U8(*found) + ledger_.TextsSince(mark)};
  for (ListedFolder& folder : ParseFolderList(*lines, static_cast<std::int32_t>(mailboxes->size()) + 1))
    folders_.push_back({0, *found, std::move(folder)});
}

// The walks leave out the top of each store's folders: what it holds is
// named as not migrated. The profile's stores are the run's own, unless
// the mailbox is another's than the user's.
void Road::CheckTopFolders() {
  CheckStop();
  const bool own = options_.user.empty() || SameText(options_.user, options_.mailbox);
  if (options_.pstFiles.empty() && !own) return;
  if (!storeContents_) {
    ledger_.Problem("the top of the personal folders could not be read: " + storesError_);
    return;
  }
  for (const StoreContents& contents : *storeContents_) {
    if (contents.top.count == 0) continue;
    TopFolderItems top = contents.top;
    const auto listed = std::find(stores_.begin(), stores_.end(), top.store);
    if (options_.pstFiles.empty())
      top.store = folders_.empty() ? options_.mailbox : folders_[0].top;
    else
      top.store = listed != stores_.end() ? storeTops_[listed - stores_.begin()] : FileTitle(top.store);
    report_.topFolderItems.push_back(std::move(top));
  }
}

// The profile's stores read through the MAPI library: the top of each
// store's folders and its folder tree.
void Road::ReadStoreContents() {
  CheckStop();
  std::set<std::u16string> ansi;
  for (const fs::path& pst : options_.pstFiles)
    if (HoldsEightBitText(pst)) ansi.insert(U16(fs::absolute(pst).lexically_normal()));
  storeContents_ = ReadStores(profileName_, ansi, &storesError_);
  if (!storeContents_) return;
  // Folder names, and items that declare nothing, are read in the
  // machine's code page: said when the items declare another.
  const UINT machine = GetACP();
  for (const StoreContents& store : *storeContents_) {
    std::vector<std::pair<std::int32_t, UINT>> others;
    for (const auto& [page, items] : store.declaredCodePages)
      if (page != machine) others.emplace_back(items, page);
    if (others.empty()) continue;
    std::sort(others.rbegin(), others.rend());
    std::string pages;
    for (std::size_t i = 0; i < others.size(); ++i)
      pages += (i == 0 ? "" : i + 1 == others.size() ? " and " : ", ") + std::to_string(others[i].second);
    const std::string first = std::to_string(others[0].second);
    ledger_.Warning("folder names of " + fs::path(U8(store.store)).filename().string() + " were read in code page " +
                    std::to_string(machine) + "; its items declare " + pages + ": --codepage " + first +
                    " reads them in that");
  }
}

}  // namespace controller
