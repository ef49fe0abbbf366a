/*
 * Opens the file read-only, parses its header, and answers lookups in the node and block B-trees
 * by walking pages down from a root with a binary search in each page, then reads blocks by their
 * BID. Each page and block that is read is checked against its trailer (type, id, signature, CRC)
 * before it enters one of two byte-bounded caches, pages keyed by offset and blocks by BidKey, so
 * a later hit skips the checks. FindNode and FindBlock both go through FindLeaf, which calls
 * ReadPage once per level; ReadBlock first asks FindBlock where a block lies and how long it is.
 * Open must succeed before any lookup, since layout() and form() come from the parsed header.
 */
#include "pst/ndb_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "mapi/format_crc.h"
#include "pst/ndb_crypt.h"

namespace pst::ndb {
namespace {

// Page types as they appear twice in each page trailer; ReadPage compares both copies with the
// type its caller expects.
constexpr uint8_t kPageBbt = 0x80, kPageNbt = 0x81;
// Blocks take whole multiples of this many bytes in the file, trailer included; ReadBlock rounds
// each span up to it.
constexpr size_t kBlockAlign = 64;
// FindLeaf gives up after this many pages, and ReadPage refuses any page that gives a level at or
// above it.
constexpr int kMaxLevels = 16;  // deeper B-trees are taken for loops

// A BTPAGE's counts, after its entries.
struct PageCounts {
  size_t entries, entrySize, level;
};

// Reads cEnt, cbEnt and cLevel from the bytes just after the entry area (at l.btEntries), skipping
// c[1]. Each is one byte, so entries and entrySize are at most 255.
PageCounts CountsOf(const Bytes& page, const Layout& l) {
  const uint8_t* c = page.data() + l.btEntries;
  return {c[0], c[2], c[3]};
}

std::string PageName(uint8_t type) { return type == kPageNbt ? "node B-tree page" : "block B-tree page"; }

// Lookups search a page by halves: its keys must rise, or an entry the
// page holds would read as absent.
bool KeysRise(const Bytes& page, const PageCounts& c, uint8_t type, Form form) {
  // An NBT key is the entry's first 32 bits; a BBT key is a whole id in the form's id size.
  auto keyAt = [&](size_t i) {
    const uint8_t* e = page.data() + i * c.entrySize;
    return type == kPageNbt ? uint64_t{Get32(e)} : GetId(e, form);
  };
  // Keys must rise strictly, so a repeated key fails too; a page with fewer than two entries
  // passes.
  for (size_t i = 1; i < c.entries; ++i)
    if (keyAt(i) <= keyAt(i - 1)) return false;
  return true;
}

}  // namespace

// The descriptor belongs to f from here on, so if fstat, pread or ParseHeader throws, the
// destructor closes it.
std::unique_ptr<NdbFile> NdbFile::Open(const std::string& path) {
  std::unique_ptr<NdbFile> f(new NdbFile());
  f->fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (f->fd_ < 0) throw Damage("cannot open the file: " + std::string(std::strerror(errno)));
  struct stat st {};
  if (::fstat(f->fd_, &st) != 0) throw Damage("cannot read the file: " + std::string(std::strerror(errno)));
  f->size_ = static_cast<uint64_t>(st.st_size);
  // A file shorter than kHeaderSize gives a short count here, not an error, and ParseHeader
  // refuses it by that count; the size comes first so that ParseHeader can check ibFileEof against
  // it.
  uint8_t head[kHeaderSize] = {};
  const auto got = ::pread(f->fd_, head, sizeof head, 0);
  if (got < 0) throw Damage("cannot read the file: " + std::string(std::strerror(errno)));
  f->header_ = ParseHeader(head, static_cast<size_t>(got), f->size_);
  return f;
}

NdbFile::~NdbFile() {
  if (fd_ >= 0) ::close(fd_);
}

// Testing offset first keeps size_ - offset from wrapping, and comparing size with the room left
// keeps offset + size from overflowing. pread may return fewer bytes than asked, so the loop goes
// on from where it stopped; a return of 0 fails instead of looping forever.
void NdbFile::ReadAt(uint64_t offset, uint8_t* buffer, size_t size, const char* what) {
  if (offset > size_ || size > size_ - offset)
    throw Damage(std::string(what) + " at " + Hex(offset) + " lies beyond the end of the file");
  size_t done = 0;
  while (done < size) {
    const auto n = ::pread(fd_, buffer + done, size - done, static_cast<off_t>(offset + done));
    if (n <= 0) throw Damage(std::string("cannot read ") + what + " at " + Hex(offset));
    done += static_cast<size_t>(n);
  }
}

// Each read throws Damage on a bad root; pages that pass stay cached for the lookups that follow.
void NdbFile::CheckRoots() {
  ReadPage(header_.nbt, kPageNbt);
  ReadPage(header_.bbt, kPageBbt);
}

// PAGETRAILER: ptype, ptypeRepeat, wSig, then dwCRC and bid (Unicode) or
// bid and dwCRC (ANSI).
SharedBytes NdbFile::ReadPage(const BRef& ref, uint8_t pageType) {
  // The cache key is the page's offset alone; a page enters the cache only after every check below
  // has passed, so a hit needs no recheck.
  if (auto hit = pages_.Find(ref.ib)) return hit;
  auto page = std::make_shared<Bytes>(kPageSize);
  ReadAt(ref.ib, page->data(), kPageSize, PageName(pageType).c_str());
  const Layout& l = layout();
  // t is where the trailer starts; the CRC covers only the bytes before it.
  const size_t t = kPageSize - l.pageTrailer;
  const uint8_t* p = page->data() + t;
  const bool unicode = form() == Form::kUnicode;
  const uint32_t crc = unicode ? Get32(p + 4) : Get32(p + 8);
  const uint64_t bid = unicode ? Get64(p + 8) : Get32(p + 4);
  // Named only when it fails: pages are checked far more often than not.
  auto where = [&] { return PageName(pageType) + " " + Hex(ref.bid) + " at " + Hex(ref.ib); };
  if (p[0] != pageType || p[1] != pageType) throw Damage(where() + ": wrong page type");
  if (BidKey(bid) != BidKey(ref.bid)) throw Damage(where() + ": wrong page id");
  // The signature is computed from the page's offset and the bid stored in its trailer, not the
  // bid in the BREF.
  if (Get16(p + 2) != ComputeSig(ref.ib, bid)) throw Damage(where() + ": wrong signature");
  if (mapi::FormatCrc(page->data(), t) != crc) throw Damage(where() + ": CRC mismatch");
  const PageCounts c = CountsOf(*page, l);
  // Entries must fit in the btEntries bytes before the counts. A zero entry size is refused
  // because KeysRise and FindLeaf step through entries by it, and the level cap matches FindLeaf's
  // depth limit.
  if (c.entrySize == 0 || c.entries * c.entrySize > l.btEntries || c.level >= kMaxLevels)
    throw Damage(where() + ": entry counts out of range");
  // Entries narrower than one id hold no whole key, so their order is not checked here.
  if (c.entrySize >= l.idSize && !KeysRise(*page, c, pageType, form())) throw Damage(where() + ": keys out of order");
  pages_.Put(ref.ib, page);
  return page;
}

// Node B-tree keys are NIDs: of their 8 bytes in the Unicode form only the
// low 4 count.
SharedBytes NdbFile::FindLeaf(const BRef& root, uint8_t pageType, uint64_t key, size_t leafEntry, size_t* at) {
  // Key width depends on the tree, as in KeysRise.
  auto keyAt = [&](const uint8_t* e) { return pageType == kPageNbt ? Get32(e) : GetId(e, form()); };
  const Layout& l = layout();
  BRef ref = root;
  // SIZE_MAX marks the root, whose level is not known in advance; every later page must sit
  // exactly one level below its parent.
  size_t expectLevel = SIZE_MAX;
  for (int depth = 0; depth < kMaxLevels; ++depth) {
    SharedBytes page = ReadPage(ref, pageType);
    const PageCounts c = CountsOf(*page, l);
    auto where = [&] { return PageName(pageType) + " " + Hex(ref.bid); };
    if (expectLevel != SIZE_MAX && c.level != expectLevel) throw Damage(where() + ": wrong level");
    // Index entries need l.btEntry bytes and leaf entries the caller's leafEntry, so that the
    // field reads below stay inside each entry.
    if (c.entrySize < (c.level ? l.btEntry : leafEntry)) throw Damage(where() + ": wrong entry size");
    // The last entry whose key is not above the one sought.
    size_t lo = 0, hi = c.entries;
    // Upper-bound search: lo ends as the count of entries whose key is at most the one sought.
    // E.g. keys 10, 20, 30: key 25 gives lo 2, so entry 1 (key 20) covers it; key 5 gives lo 0.
    while (lo < hi) {
      const size_t mid = (lo + hi) / 2;
      if (keyAt(page->data() + mid * c.entrySize) <= key)
        lo = mid + 1;
      else
        hi = mid;
    }
    // A key below the page's first key lies in no subtree.
    if (lo == 0) return nullptr;
    const uint8_t* e = page->data() + (lo - 1) * c.entrySize;
    if (c.level == 0) {
      // At a leaf only an exact match counts; *at gets the entry's byte offset within the page.
      if (keyAt(e) != key) return nullptr;
      *at = (lo - 1) * c.entrySize;
      return page;
    }
    // An index entry is the key, then the child page's BREF (bid, then ib), each one id wide.
    ref = {GetId(e + l.idSize, form()), GetId(e + 2 * l.idSize, form())};
    expectLevel = c.level - 1;
  }
  // Reached only when the pages led further down kMaxLevels times.
  throw Damage(PageName(pageType) + ": too many levels");
}

// NBTENTRY: nid, bidData, bidSub, nidParent.
std::optional<Node> NdbFile::FindNode(uint32_t nid) {
  size_t at = 0;
  // The leaf entry must be at least nbtEntry bytes, which covers the nid, the two ids and
  // nidParent read below.
  SharedBytes page = FindLeaf(header_.nbt, kPageNbt, nid, layout().nbtEntry, &at);
  if (!page) return std::nullopt;
  const uint8_t* e = page->data() + at;
  const size_t id = layout().idSize;
  return Node{nid, GetId(e + id, form()), GetId(e + 2 * id, form()), Get32(e + 3 * id)};
}

// BBTENTRY: BREF (bid, ib), cb, cRef.
std::optional<NdbFile::BlockRef> NdbFile::FindBlock(uint64_t bid) {
  size_t at = 0;
  // The BidKey of the bid is tried first, and the bid as given only when that finds nothing.
  SharedBytes page = FindLeaf(header_.bbt, kPageBbt, BidKey(bid), layout().bbtEntry, &at);
  if (!page) {
    // Some writers keep the reserved bit in the key.
    page = FindLeaf(header_.bbt, kPageBbt, bid, layout().bbtEntry, &at);
    if (!page) return std::nullopt;
  }
  const uint8_t* e = page->data() + at;
  const size_t id = layout().idSize;
  // Only the BREF's ib and the cb after it are kept; the bid in the entry is the key that already
  // matched.
  return BlockRef{GetId(e + id, form()), Get16(e + 2 * id)};
}

std::optional<size_t> NdbFile::BlockSize(uint64_t bid) {
  auto ref = FindBlock(bid);
  if (!ref) return std::nullopt;
  return ref->cb;
}

// BLOCKTRAILER, at the end of the block's 64-byte-aligned span: cb, wSig,
// then dwCRC and bid (Unicode) or bid and dwCRC (ANSI).
SharedBytes NdbFile::ReadBlock(uint64_t bid) {
  // The block cache is keyed by BidKey, so a bid with or without the bits BidKey drops finds the
  // same entry.
  if (auto hit = blocks_.Find(BidKey(bid))) return hit;
  auto ref = FindBlock(bid);
  if (!ref) throw Damage("block " + Hex(bid) + " is missing from the block B-tree");
  const Layout& l = layout();
  auto where = [&] { return "block " + Hex(bid) + " at " + Hex(ref->ib); };
  if (ref->cb > l.maxBlockData) throw Damage(where() + ": size out of range");
  // Data plus trailer, rounded up to a multiple of 64: with a 16-byte trailer, cb 100 gives 116
  // and a 128-byte read, with the trailer in its last 16 bytes.
  const size_t span = (ref->cb + l.blockTrailer + kBlockAlign - 1) / kBlockAlign * kBlockAlign;
  Bytes raw(span);
  ReadAt(ref->ib, raw.data(), span, "a block");
  const uint8_t* t = raw.data() + span - l.blockTrailer;
  const bool unicode = form() == Form::kUnicode;
  const uint32_t crc = unicode ? Get32(t + 4) : Get32(t + 8);
  const uint64_t stored = unicode ? Get64(t + 8) : Get32(t + 4);
  // The trailer's cb must match the block B-tree's. The CRC covers only those cb data bytes, not
  // the padding.
  if (Get16(t) != ref->cb) throw Damage(where() + ": wrong size");
  if (BidKey(stored) != BidKey(bid)) throw Damage(where() + ": wrong block id");
  if (Get16(t + 2) != ComputeSig(ref->ib, stored)) throw Damage(where() + ": wrong signature");
  if (mapi::FormatCrc(raw.data(), ref->cb) != crc) throw Damage(where() + ": CRC mismatch");
  // Padding and trailer are cut off before decoding and caching.
  raw.resize(ref->cb);
  // Only external blocks are decoded, by the header's method; internal blocks (data tree and
  // subnode tree levels) are kept as stored.
  if (!(bid & kBidInternal)) DecodeBlock(header_.crypt, bid, raw.data(), raw.size());
  auto block = std::make_shared<const Bytes>(std::move(raw));
  blocks_.Put(BidKey(bid), block);
  return block;
}

}  // namespace pst::ndb
