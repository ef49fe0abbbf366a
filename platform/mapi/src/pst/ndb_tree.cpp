/*
 * Turns a node's data BID into the ordered list of its data blocks, serves byte ranges of their
 * concatenation, and searches a node's subnode tree for one NID. A DataTree reads only the
 * internal XBLOCK levels when it is built. Place then takes each data block's size from the block
 * B-tree, and Read binary-searches those starts for the block that holds an offset, reading blocks
 * through NdbFile's cache. ReadAll skips Place and checks the total afterwards. FindSubnode goes
 * down at most one SIBLOCK to an SLBLOCK, searching each block by halves.
 */
#include "pst/ndb_tree.h"

#include <algorithm>
#include <cstring>

namespace pst::ndb {
namespace {

// The btype values of internal blocks: data tree levels (XBLOCK/XXBLOCK) and subnode tree levels
// (SLBLOCK/SIBLOCK).
constexpr uint8_t kXBlock = 0x01, kSubnodeBlock = 0x02;

// The header of an internal block: btype, cLevel, cEnt; and where its
// entries begin.
struct Internal {
  uint8_t type, level;
  size_t count, entriesAt;
};

// Refuses a block too short for its header, or one whose cEnt entries of entrySize would run past
// its end; the first test ensures b.size() >= entriesAt, so the subtraction cannot wrap.
Internal InternalOf(const Bytes& b, uint64_t bid, size_t entriesAt, size_t entrySize) {
  if (b.size() < entriesAt) throw Damage("block " + Hex(bid) + ": too small for its header");
  Internal h{b[0], b[1], Get16(b.data() + 2), entriesAt};
  if (h.count * entrySize > b.size() - entriesAt) throw Damage("block " + Hex(bid) + ": entry count out of range");
  return h;
}

}  // namespace

// XBLOCK / XXBLOCK: btype 1, cLevel, cEnt, lcbTotal, rgbid.
DataTree::DataTree(NdbFile& file, uint64_t rootBid) : file_(&file) {
  // A zero bid leaves the tree with no blocks and size 0.
  if (rootBid == 0) return;
  // A root without the internal bit is the only data block. Its size comes from the block B-tree
  // without reading the block, and its start of 0 means the tree is already placed.
  if (!(rootBid & kBidInternal)) {
    leaves_.push_back(rootBid);
    starts_.push_back(0);
    auto size = file.BlockSize(rootBid);
    if (!size) throw Damage("block " + Hex(rootBid) + " is missing from the block B-tree");
    size_ = *size;
    return;
  }
  SharedBytes root = file.ReadBlock(rootBid);
  if (root->size() < 8) throw Damage("block " + Hex(rootBid) + ": too small for its header");
  // lcbTotal from the root's header; the blocks below are not summed here, Place does that.
  size_ = Get32(root->data() + 4);
  AddLevel(rootBid, (*root)[1]);
  // Readers hold the stream by this total: it cannot pass what the data
  // blocks named can hold, nor the file.
  const uint64_t room = uint64_t{leaves_.size()} * file.layout().maxBlockData;
  if (size_ > room || size_ > file.FileSize())
    throw Damage("block " + Hex(rootBid) + ": total size " + std::to_string(size_) + " out of range");
}

// An XXBLOCK names XBLOCKs (internal blocks), an XBLOCK data blocks.
void DataTree::AddLevel(uint64_t bid, int level) {
  const size_t id = file_->layout().idSize;
  SharedBytes b = file_->ReadBlock(bid);
  // Entries start at byte 8, after btype, cLevel, cEnt and lcbTotal, and each is one id wide.
  Internal h = InternalOf(*b, bid, 8, id);
  // Each block must be at the level its parent expects: the root at 1 or 2, an XXBLOCK's children
  // at 1.
  if (h.type != kXBlock || h.level != level || level < 1 || level > 2)
    throw Damage("block " + Hex(bid) + ": not a data tree block");
  for (size_t i = 0; i < h.count; ++i) {
    const uint64_t child = GetId(b->data() + h.entriesAt + i * id, file_->form());
    // Level 2 entries must be internal (XBLOCKs), and level 1 entries must not be (data blocks).
    if (((child & kBidInternal) != 0) != (level == 2))
      throw Damage("block " + Hex(bid) + ": entry " + std::to_string(i) + " names " +
                   (level == 2 ? "a data block" : "an internal block"));
    // Only level 2 recurses, passing 1, so the recursion is one call deep at most.
    if (level == 2)
      AddLevel(child, 1);
    else
      leaves_.push_back(child);
  }
}

SharedBytes DataTree::Block(size_t index) const {
  if (index >= leaves_.size()) throw Damage("data block index out of range");
  return file_->ReadBlock(leaves_[index]);
}

void DataTree::Place() {
  // Equal counts mean already placed, by the single-block path of the constructor or an earlier
  // call; an empty tree counts as placed too.
  if (starts_.size() == leaves_.size()) return;
  std::vector<uint64_t> starts;
  starts.reserve(leaves_.size());
  uint64_t at = 0;
  for (uint64_t bid : leaves_) {
    starts.push_back(at);
    auto size = file_->BlockSize(bid);
    if (!size) throw Damage("block " + Hex(bid) + " is missing from the block B-tree");
    at += *size;
  }
  // The block B-tree's sizes must add up to lcbTotal exactly. On a mismatch starts_ stays unset,
  // so every later call retries and throws again.
  if (at != size_) throw Damage("data tree of " + Hex(leaves_.empty() ? 0 : leaves_[0]) + ": sizes do not add up");
  starts_ = std::move(starts);
}

size_t DataTree::Read(uint64_t offset, uint8_t* buffer, size_t size) {
  Place();
  size_t done = 0;
  // Stops at size_, so a read running past the end returns fewer bytes, or 0.
  while (done < size && offset + done < size_) {
    const uint64_t pos = offset + done;
    // upper_bound finds the first block that starts after pos, so the one before it holds pos.
    // E.g. starts 0, 8000, 16000 with pos 9000 give 2, so block 1 at 1000 bytes in; starts_[0] is
    // 0, so the index never drops below 0.
    const size_t i = static_cast<size_t>(std::upper_bound(starts_.begin(), starts_.end(), pos) - starts_.begin()) - 1;
    SharedBytes b = Block(i);
    const uint64_t within = pos - starts_[i];
    // Catches a block shorter than the B-tree said, whose place would put within past its data.
    if (within >= b->size()) throw Damage("block " + Hex(leaves_[i]) + ": shorter than its place");
    // Copies up to the end of the block or what is still wanted, whichever is less; the next pass
    // moves on to the next block.
    const size_t n = static_cast<size_t>(std::min<uint64_t>(b->size() - within, size - done));
    std::memcpy(buffer + done, b->data() + within, n);
    done += n;
  }
  return done;
}

Bytes DataTree::ReadAll() {
  Bytes out;
  // Reads and joins every data block in order; the total is checked against lcbTotal afterwards,
  // without Place.
  out.reserve(static_cast<size_t>(size_));
  for (size_t i = 0; i < leaves_.size(); ++i) {
    SharedBytes b = Block(i);
    out.insert(out.end(), b->begin(), b->end());
  }
  if (out.size() != size_) throw Damage("data tree: sizes do not add up");
  return out;
}

// SLBLOCK (cLevel 0): SLENTRY nid, bidData, bidSub. SIBLOCK (cLevel 1):
// SIENTRY nid, bid of an SLBLOCK. Both sorted by nid. A NID field of the
// Unicode form takes 8 bytes of which only the low 4 count (writers leave
// the rest unset).
std::optional<Node> FindSubnode(NdbFile& file, uint64_t subBid, uint32_t nid) {
  const Layout& l = file.layout();
  const size_t id = l.idSize;
  uint64_t bid = subBid;
  for (int level = -1; bid != 0;) {
    SharedBytes b = file.ReadBlock(bid);
    // An SLBLOCK (cLevel 0) entry has three id-wide fields and an SIBLOCK entry two; the level
    // byte is read before InternalOf checks the header, and a block under 2 bytes gets the
    // two-field width.
    const size_t entry = b->size() >= 2 && (*b)[1] == 0 ? 3 * id : 2 * id;
    Internal h = InternalOf(*b, bid, l.subHeader, entry);
    // After an SIBLOCK the next block must be an SLBLOCK; the first block may be either.
    if (h.type != kSubnodeBlock || h.level > 1 || (level >= 0 && h.level != level))
      throw Damage("block " + Hex(bid) + ": not a subnode tree block");
    const uint8_t* at = b->data() + h.entriesAt;
    // NIDs must rise strictly, or the search below could miss an entry; each is read as 32 bits.
    for (size_t i = 1; i < h.count; ++i)
      if (Get32(at + i * entry) <= Get32(at + (i - 1) * entry))
        throw Damage("block " + Hex(bid) + ": subnodes out of order");
    // The same upper-bound search as FindLeaf: lo counts the entries whose NID is at most nid.
    size_t lo = 0, hi = h.count;
    while (lo < hi) {
      const size_t mid = (lo + hi) / 2;
      if (Get32(at + mid * entry) <= nid)
        lo = mid + 1;
      else
        hi = mid;
    }
    if (lo == 0) return std::nullopt;
    const uint8_t* e = at + (lo - 1) * entry;
    // In an SIBLOCK, the entry that covers nid names the SLBLOCK to search next.
    if (h.level == 1) {
      const uint64_t child = GetId(e + id, file.form());
      if (child == 0) throw Damage("block " + Hex(bid) + ": an entry names no block");
      bid = child;
      level = 0;
      continue;
    }
    if (Get32(e) != nid) return std::nullopt;
    // A subnode entry has no parent NID, so the last field is 0.
    return Node{nid, GetId(e + id, file.form()), GetId(e + 2 * id, file.form()), 0};
  }
  // A zero subBid means the node has no subnode tree.
  return std::nullopt;
}

}  // namespace pst::ndb
