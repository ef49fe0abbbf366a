/*
 * Builds a PST or OST file from folders and messages added through PstWriter, then lays out the
 * node and block B-trees and the header in one final pass. Impl keeps every folder in a map keyed
 * by NID, along with its properties, children and contents-table rows. Messages, by contrast, go
 * to the block store as soon as they are added, and only their NBT entries and row cells are kept.
 * Finish must come last: it writes each folder's property and table contexts, the store and
 * name-to-ID map nodes and the empty table templates, sorts the NBT entries by NID and writes the
 * header at offset 0 after everything else. WritePst drives the writer from a parsed Store, adding
 * store-level messages to the IPM subtree before it walks the folder tree.
 */
#include "pstgen/writer.h"

#include <algorithm>
#include <map>
#include <stdexcept>

#include "btree_pages.h"
#include "crc.h"
#include "header.h"
#include "ltp.h"
#include "mapi/mapitags.h"
#include "message_node.h"
#include "name_to_id_map.h"
#include "output_file.h"
#include "property_context.h"
#include "table_columns.h"
#include "table_context.h"
#include "property_helpers.h"
#include "pstgen/values.h"

namespace pstgen {
namespace {

// NID types and the fixed nodes of every store.
constexpr std::uint32_t kNidTypeInternal = 0x01;
constexpr std::uint32_t kNidTypeNormalFolder = 0x02;
constexpr std::uint32_t kNidTypeSearchFolder = 0x03;
constexpr std::uint32_t kNidTypeNormalMessage = 0x04;
constexpr std::uint32_t kNidTypeAssocMessage = 0x08;
constexpr std::uint32_t kNidTypeHierarchyTable = 0x0D;
constexpr std::uint32_t kNidTypeContentsTable = 0x0E;
constexpr std::uint32_t kNidTypeAssocContentsTable = 0x0F;
constexpr std::uint64_t kNidMessageStore = 0x21;
constexpr std::uint64_t kNidNameToIdMap = 0x61;
constexpr std::uint32_t kNidRootFolder = 0x122;
constexpr std::uint64_t kNidHierarchyTemplate = 0x60D;
constexpr std::uint64_t kNidContentsTemplate = 0x60E;
constexpr std::uint64_t kNidAssocContentsTemplate = 0x60F;
constexpr std::uint64_t kNidSearchContentsTemplate = 0x610;
constexpr std::uint64_t kNidAttachmentTemplate = 0x671;
constexpr std::uint64_t kNidRecipientTemplate = 0x692;
constexpr std::uint32_t kFirstFolderIndex = 0x401;   // IPM subtree 0x8022, as Outlook numbers them
constexpr std::uint32_t kFirstMessageIndex = 0x10000;
constexpr std::int32_t kValidFolderMask = 0x01 | 0x08 | 0x80;  // IPM subtree, wastebasket, finder

// Folder NIDs are cut to 32 bits; with the numbering noted above, index 0x401 gives 0x8022.
std::uint32_t FolderNid(std::uint32_t index) { return std::uint32_t(MakeNid(index, kNidTypeNormalFolder)); }

// Keeps a folder NID's upper bits and replaces its low five type bits with a table type, so a
// folder's tables share its index: 0x8022 & ~0x1F is 0x8020, and with the hierarchy type 0x0D the
// table is 0x802D.
std::uint32_t TableNid(std::uint32_t folder, std::uint32_t type) { return (folder & ~0x1Fu) | type; }

// Puts the contact entry IDs in for the "contact:" references of binary
// values, single or multi-valued; `written` holds the entry IDs of the
// messages with an "id" written so far.
void ResolveContactReferences(std::vector<Property>& props, const std::map<std::string, Bytes>& written) {
  // Returns true only when the value was a contact reference and has been replaced; any other
  // binary value is left as it is. A reference to an id not yet in `written` throws, so a message
  // can only point at one added before it.
  auto resolve = [&](Bytes& value) {
    const std::optional<std::string> id = ContactReferenceId(value);
    if (!id) return false;
    const auto it = written.find(*id);
    if (it == written.end()) throw std::invalid_argument("\"contact:" + *id + "\" names no message written before it");
    value = ContactEntryId(it->second);
    return true;
  };
  for (Property& p : props) {
    if (PROP_TYPE(p.tag) == PT_BINARY) {
      resolve(p.value);
    } else if (PROP_TYPE(p.tag) == PT_MV_BINARY) {
      std::vector<Bytes> items = SplitMultiValued(p.value);
      bool changed = false;
      for (Bytes& item : items) changed |= resolve(item);
      // Rejoins the items only when one of them changed, so multi-valued binaries without
      // references keep their original bytes.
      if (changed) p.value = JoinMultiValued(PT_BINARY, items);
    }
  }
}

}  // namespace

// Holds all writer state. Members are initialised in declaration order, so file comes before
// store, and store and names both come before messageCtx, which is built from them.
struct PstWriter::Impl {
  // One folder until Finish writes it: `contents` gathers one row per added message, and `unread`
  // counts the messages whose read bit was clear.
  struct FolderState {
    std::uint32_t parent;
    std::u16string name;
    std::u16string containerClass;
    std::vector<Property> props;
    std::vector<std::uint32_t> children;
    std::vector<TableRow> contents;
    std::int32_t unread = 0;
  };

  Impl(const std::filesystem::path& path, FileFormat format, FileKind kind)
      : file(path, format), store(file), kind(kind) {
    // The root folder is its own parent, which NewFolder uses to keep it out of every child list.
    root = NewFolder(kNidRootFolder, kNidRootFolder, u"", u"");
    if (kind == FileKind::kOst)
      MakeOfflineTree();
    else
      MakePersonalTree();
  }

  // The folders of a new PST, which its store names.
  void MakePersonalTree() {
    // Takes indexes 0x401, 0x402 and 0x403 from the counter, so user folders start at 0x404;
    // Deleted Items hangs under the IPM subtree, while the search root sits beside it under the
    // root.
    ipm = NewFolder(FolderNid(nextFolderIndex++), root, u"Top of Personal Folders", u"");
    search = NewFolder(FolderNid(nextFolderIndex++), root, u"Search Root", u"");
    deleted = NewFolder(FolderNid(nextFolderIndex++), ipm, u"Deleted Items", u"IPF.Note");
  }

  // The folders Outlook's offline store makes in a new OST, whose store
  // names none of them: the public folders' root and the mailbox root, each
  // with its IPM subtree, at the fixed nodes it gives them (index 0x100
  // more than the counter of their fixed long-term ids).
  void MakeOfflineTree() {
    // These fixed indexes lie below kFirstFolderIndex and leave the counter at 0x401, so they
    // never collide with user folders.
    const std::uint32_t publicRoot = NewFolder(FolderNid(0x100), root, u"Root - Public", u"");
    NewFolder(FolderNid(0x101), publicRoot, u"IPM_SUBTREE", u"");
    const std::uint32_t mailbox = NewFolder(FolderNid(0x105), root, u"Root - Mailbox", u"");
    search = NewFolder(FolderNid(0x107), mailbox, u"Finder", u"");
    ipm = NewFolder(FolderNid(0x10A), mailbox, u"IPM_SUBTREE", u"");
    deleted = NewFolder(FolderNid(0x10B), ipm, u"Deleted Items", u"IPF.Note");
  }

  std::uint32_t NewFolder(std::uint32_t nid, std::uint32_t parent, const std::u16string& name,
                          const std::u16string& cls) {
    // A reused NID replaces the earlier folder state outright.
    folders[nid] = FolderState{parent, name, cls, {}, {}, {}, 0};
    // at() throws if the parent is not yet known; AddFolder checks the parent first, so callers
    // see the clearer invalid_argument instead.
    if (nid != parent) folders.at(parent).children.push_back(nid);
    return nid;
  }

  FolderState& Folder(std::uint32_t nid) {
    auto it = folders.find(nid);
    if (it == folders.end()) throw std::invalid_argument("unknown folder");
    return it->second;
  }

  // The store's record key, from which every entry ID is made.
  Bytes StoreUid() const {
    Bytes name = Utf16Value(storeName);
    Bytes uid;
    // Sixteen bytes: four CRCs of the same UTF-16 name, each with a different seed. The result
    // depends only on storeName, so entry IDs taken before a later SetStore carry the old name's
    // key.
    for (std::uint32_t i = 0; i < 4; ++i) Append<std::uint32_t>(uid, ComputeCrc(name.data(), name.size(), i * 0x9E3779B9u));
    return uid;
  }

  Bytes EntryId(std::uint32_t nid) const {
    // 24 bytes in all: four zero flag bytes, the 16-byte store key, then the 32-bit NID.
    Bytes id(4, 0);  // rgbFlags
    AppendBytes(id, StoreUid());
    Append<std::uint32_t>(id, nid);
    return id;
  }

  void AddNode(std::uint64_t nid, NodeData d, std::uint32_t parent) { nbt.push_back({nid, d.bidData, d.bidSub, parent}); }

  void AddPc(std::uint64_t nid, const std::vector<Property>& props, std::uint32_t parent) {
    Subnodes subs;
    // The context may spill data into subnodes; those are written after it, and their block goes
    // into the NBT entry beside the main one.
    std::uint64_t bid = WritePropertyContext(store, props, subs);
    AddNode(nid, {bid, subs.Write(store)}, parent);
  }

  void AddTc(std::uint64_t nid, const std::vector<ULONG>& columns, const std::vector<TableRow>& rows) {
    Subnodes subs;
    std::uint64_t bid = WriteTableContext(store, columns, rows, subs);
    AddNode(nid, {bid, subs.Write(store)}, 0);  // tables have no parent
  }

  std::vector<Property> FolderProps(std::uint32_t nid) {
    FolderState& f = Folder(nid);
    // Works on a copy, so the counts set below never enter the folder's stored properties. The
    // counts come from the rows and children gathered so far, so this is only right once every
    // message has been added.
    std::vector<Property> props = f.props;
    SetDefault(props, PR_DISPLAY_NAME_W, Utf16Value(f.name));
    SetOrReplace(props, PR_CONTENT_COUNT, LongValue(std::int32_t(f.contents.size())));
    SetOrReplace(props, PR_CONTENT_UNREAD, LongValue(f.unread));
    SetOrReplace(props, PR_SUBFOLDERS, BoolValue(!f.children.empty()));
    if (!f.containerClass.empty()) SetDefault(props, PR_CONTAINER_CLASS_W, Utf16Value(f.containerClass));
    return props;
  }

  void WriteFolders() {
    // Visits folders in ascending NID order. Each folder becomes a property context plus
    // hierarchy, contents and empty associated-contents tables, all sharing its index through
    // TableNid.
    for (auto& [nid, f] : folders) {
      std::vector<Property> props = FolderProps(nid);
      AddPc(nid, props, f.parent);
      std::vector<TableRow> children;
      // Each child's row repeats its full folder properties, counts included, so the child's
      // contents must still be present at this point.
      for (std::uint32_t c : f.children) children.push_back({c, FolderProps(c)});
      AddTc(TableNid(nid, kNidTypeHierarchyTable), kHierarchyColumns, children);
      AddTc(TableNid(nid, kNidTypeContentsTable), kContentsColumns, f.contents);
      AddTc(TableNid(nid, kNidTypeAssocContentsTable), kContentsColumns, {});
      // Releases the rows once the contents table is written. FolderProps counts these rows, so
      // this relies on each parent's hierarchy rows being built before its children are visited.
      f.contents.clear();
      f.contents.shrink_to_fit();
    }
  }

  void WriteStoreAndMaps() {
    std::vector<Property> props = storeProps;
    SetDefault(props, PR_DISPLAY_NAME_W, Utf16Value(storeName));
    SetDefault(props, PR_RECORD_KEY, StoreUid());
    // Only a PST's store names its special folders; an OST's store is written without these entry
    // IDs or the mask.
    if (kind == FileKind::kPst) {
      SetDefault(props, PR_IPM_SUBTREE_ENTRYID, EntryId(ipm));
      SetDefault(props, PR_IPM_WASTEBASKET_ENTRYID, EntryId(deleted));
      SetDefault(props, PR_FINDER_ENTRYID, EntryId(search));
      SetDefault(props, PR_VALID_FOLDER_MASK, LongValue(kValidFolderMask));
    }
    AddPc(kNidMessageStore, props, 0);
    // Runs after all messages, so the map holds every named property they registered.
    AddPc(kNidNameToIdMap, names.Properties(), 0);
    // Empty templates from which Outlook copies the tables of new objects.
    AddTc(kNidHierarchyTemplate, kHierarchyColumns, {});
    AddTc(kNidContentsTemplate, kContentsColumns, {});
    AddTc(kNidAssocContentsTemplate, kContentsColumns, {});
    AddTc(kNidSearchContentsTemplate, kContentsColumns, {});
    AddTc(kNidAttachmentTemplate, kAttachmentColumns, {});
    AddTc(kNidRecipientTemplate, kRecipientColumns, {});
  }

  void Finish() {
    WriteFolders();
    WriteStoreAndMaps();
    // Nodes are added folder by folder and message by message, so they arrive out of order and
    // must be sorted by NID before the NBT pages are built.
    std::sort(nbt.begin(), nbt.end(), [](auto& a, auto& b) { return a.nid < b.nid; });
    HeaderInfo h;
    h.kind = kind;
    h.nbt = WriteNbt(store, nbt);
    std::vector<BbtEntry> bbt = store.entries();  // already in BID order
    h.bbt = WriteBbt(store, bbt);
    // The allocation maps are written after both trees, once every block has its place, and their
    // totals feed the header, which is written last.
    OutputFile::MapSummary maps = file.WriteMaps();
    h.bidNextB = h.bidNextP = store.nextBid();
    // The number of nodes written.
    h.unique = std::uint32_t(nbt.size());
    // Every NID type starts at 0x400; then folders and their three table types share the next free
    // folder index, and normal messages continue from the message counter.
    h.nextNid.fill(0x400);
    h.nextNid[kNidTypeNormalFolder] = h.nextNid[kNidTypeHierarchyTable] = h.nextNid[kNidTypeContentsTable] =
        h.nextNid[kNidTypeAssocContentsTable] = nextFolderIndex;
    h.nextNid[kNidTypeSearchFolder] = 0x4000;
    h.nextNid[kNidTypeNormalMessage] = messageCtx.nextMessageIndex;
    h.nextNid[kNidTypeAssocMessage] = 0x8000;
    h.nextNid[kNidTypeInternal] = 0x400;
    h.fileEof = maps.fileEof;
    h.lastAMap = maps.lastAMap;
    h.amapFree = maps.amapFree;
    std::copy(std::begin(maps.initialFMap), std::end(maps.initialFMap), h.initialFMap.begin());
    file.Write(0, MakeHeader(h, file.layout()));
  }

  OutputFile file;
  BlockStore store;
  FileKind kind;
  NameToIdMap names;
  // Message NIDs start at index 0x10000. This member uses store and names, so it must stay
  // declared after them.
  MessageContext messageCtx{store, names, kFirstMessageIndex};
  std::vector<NbtEntry> nbt;
  std::map<std::uint32_t, FolderState> folders;
  std::uint32_t nextFolderIndex = kFirstFolderIndex;
  std::uint32_t root = 0, ipm = 0, search = 0, deleted = 0;
  std::u16string storeName = u"Personal Folders";
  std::vector<Property> storeProps;
  // A duplicated id keeps the later message's entry ID.
  std::map<std::string, Bytes> messageIds;  // entry IDs of the messages with an "id"
  bool finished = false;
};

PstWriter::PstWriter(const std::filesystem::path& path, FileFormat format, FileKind kind)
    : impl_(std::make_unique<Impl>(path, format, kind)) {}
PstWriter::~PstWriter() = default;

void PstWriter::SetStore(const std::u16string& displayName, const std::vector<Property>& props) {
  impl_->storeName = displayName;
  impl_->storeProps = props;
}

PstWriter::FolderId PstWriter::IpmSubtree() const { return impl_->ipm; }
PstWriter::FolderId PstWriter::DeletedItems() const { return impl_->deleted; }
PstWriter::FolderId PstWriter::SearchRoot() const { return impl_->search; }

PstWriter::FolderId PstWriter::AddFolder(FolderId parent, const std::u16string& name, const std::u16string& cls,
                                         const std::vector<Property>& props) {
  impl_->Folder(parent);
  // Indexes from 1 << 26 (67108864) upward are refused before any state changes.
  if (impl_->nextFolderIndex >= (1u << 26)) throw std::runtime_error("too many folders");
  std::uint32_t nid = impl_->NewFolder(FolderNid(impl_->nextFolderIndex++), parent, name, cls);
  // Props are set after NewFolder, which always starts them empty.
  impl_->Folder(nid).props = props;
  return nid;
}

void PstWriter::AddFolderProps(FolderId folder, const std::vector<Property>& props) {
  // Appends without removing earlier entries that have the same tag.
  auto& f = impl_->Folder(folder).props;
  f.insert(f.end(), props.begin(), props.end());
}

void PstWriter::AddMessage(FolderId folder, const Message& m) {
  if (impl_->finished) throw std::logic_error("writer already finished");
  Impl::FolderState& f = impl_->Folder(folder);
  // The NID is taken before the props are built, and the message's own id enters messageIds only
  // after its node is written, so a message cannot name itself as a contact.
  std::uint32_t nid = impl_->messageCtx.NewMessageNid(kNidTypeNormalMessage);
  std::vector<Property> props = MessageProps(m, impl_->names);
  ResolveContactReferences(props, impl_->messageIds);
  impl_->AddNode(nid, WriteMessageNode(impl_->messageCtx, m, props), folder);
  if (!m.id.empty()) impl_->messageIds[m.id] = impl_->EntryId(nid);
  // The contents table keeps only its columns of the message.
  TableRow row{nid, {}};
  for (const Property& p : props)
    if (std::find(kContentsColumns.begin(), kContentsColumns.end(), p.tag) != kContentsColumns.end())
      row.cells.push_back(p);
  // A message without PR_MESSAGE_FLAGS, or with bit 0x01 clear, counts as unread in its folder.
  if (!(FindLong(props, PR_MESSAGE_FLAGS).value_or(0) & 0x01)) ++f.unread;
  f.contents.push_back(std::move(row));
}

void PstWriter::Finish() {
  // A second call throws rather than writing the file twice; AddMessage also refuses work after
  // this point.
  if (impl_->finished) throw std::logic_error("writer already finished");
  impl_->finished = true;
  impl_->Finish();
}

namespace {

void AddFolderTree(PstWriter& w, PstWriter::FolderId parent, const Folder& f, bool topLevel) {
  PstWriter::FolderId id;
  // Only a top-level folder named Deleted Items merges into the built-in one, taking its props and
  // messages; deeper folders with that name become new folders.
  if (topLevel && f.name == u"Deleted Items") {
    id = w.DeletedItems();
    w.AddFolderProps(id, f.props);
  } else {
    id = w.AddFolder(parent, f.name, f.containerClass, f.props);
  }
  // Messages go in before subfolders, and the recursion follows the description's nesting, which
  // the description parser caps at 256 levels.
  for (const Message& m : f.messages) w.AddMessage(id, m);
  for (const Folder& sub : f.folders) AddFolderTree(w, id, sub, false);
}

}  // namespace

void WritePst(const Store& store, const std::filesystem::path& path) {
  PstWriter w(path, store.format, store.kind);
  // SetStore comes before any message, so the entry IDs recorded for contact references use the
  // final store key.
  w.SetStore(store.displayName, store.props);
  // Store-level messages are added before any folder's messages, so messages in folders can refer
  // back to them.
  for (const Message& m : store.messages) w.AddMessage(w.IpmSubtree(), m);
  for (const Folder& f : store.folders) AddFolderTree(w, w.IpmSubtree(), f, true);
  w.Finish();
}

}  // namespace pstgen
