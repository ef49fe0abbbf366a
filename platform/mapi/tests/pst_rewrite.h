// Rewriting structures of a PST file so that they still pass their checks
// (the block's or page's CRC made anew) while their values lie: damage no
// CRC can see. The files the tests write are not encoded, so a block's
// stored bytes are its data.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "mapi/format_crc.h"
#include "mapi/mapitags.h"
#include "pst/ltp_pc.h"
#include "pst/ndb_file.h"
#include "pst/ndb_tree.h"
#include "pst/pst_file.h"
#include "pst/pst_props.h"

namespace pst_test {

inline std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& file) {
  std::vector<uint8_t> d(std::filesystem::file_size(file));
  std::ifstream(file, std::ios::binary).read(reinterpret_cast<char*>(d.data()), static_cast<std::streamsize>(d.size()));
  return d;
}

inline void WriteFileBytes(const std::filesystem::path& file, const std::vector<uint8_t>& d) {
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(d.data()), static_cast<std::streamsize>(d.size()));
}

// BLOCKTRAILER, at the end of the block's 64-byte-aligned span: cb, wSig,
// then dwCRC and bid (Unicode) or bid and dwCRC (ANSI); the CRC covers the
// block's cb bytes of data.
inline void StampBlockCrc(std::vector<uint8_t>& d, uint64_t ib, size_t cb, pst::ndb::Form form) {
  const pst::ndb::Layout& l = pst::ndb::LayoutOf(form);
  const uint64_t trailer = ib + (cb + l.blockTrailer + 63) / 64 * 64 - l.blockTrailer;
  const uint32_t crc = mapi::FormatCrc(d.data() + ib, cb);
  std::memcpy(d.data() + trailer + (form == pst::ndb::Form::kUnicode ? 4 : 8), &crc, 4);
}

// Hands block `bid`'s data to `edit` (which keeps its size) and writes it
// back with its CRC.
inline void RewriteBlock(const std::filesystem::path& file, uint64_t bid,
                         const std::function<void(std::vector<uint8_t>&)>& edit) {
  pst::ndb::Form form;
  pst::ndb::NdbFile::BlockRef ref{};
  {
    auto db = pst::ndb::NdbFile::Open(file.string());
    auto found = db->FindBlock(bid);
    ASSERT_TRUE(found) << bid;
    ref = *found;
    form = db->form();
  }
  std::vector<uint8_t> d = ReadFileBytes(file);
  std::vector<uint8_t> data(d.begin() + static_cast<std::ptrdiff_t>(ref.ib),
                            d.begin() + static_cast<std::ptrdiff_t>(ref.ib + ref.cb));
  edit(data);
  ASSERT_EQ(data.size(), ref.cb);
  std::copy(data.begin(), data.end(), d.begin() + static_cast<std::ptrdiff_t>(ref.ib));
  StampBlockCrc(d, ref.ib, ref.cb, form);
  WriteFileBytes(file, d);
}

// Renames node `nid` to `to` in its node B-tree leaf page (which keeps its
// keys in order only if `to` falls between the neighbours) and makes the
// page's CRC anew. PAGETRAILER: ptype, ptypeRepeat, wSig, then dwCRC and
// bid (Unicode) or bid and dwCRC (ANSI); the CRC covers what precedes it.
inline void RenameNode(const std::filesystem::path& file, uint32_t nid, uint32_t to) {
  using namespace pst::ndb;
  std::unique_ptr<NdbFile> db = NdbFile::Open(file.string());
  const Layout& l = db->layout();
  const Form form = db->form();
  std::vector<uint8_t> d = ReadFileBytes(file);
  bool renamed = false;
  std::function<void(uint64_t)> walk = [&](uint64_t ib) {
    uint8_t* page = d.data() + ib;
    const uint8_t* counts = page + l.btEntries;
    for (size_t i = 0; i < counts[0]; ++i) {
      uint8_t* e = page + i * counts[2];
      if (counts[3] > 0) {
        walk(GetId(e + 2 * l.idSize, form));
      } else if (Get32(e) == nid) {
        std::memcpy(e, &to, 4);
        const uint32_t crc = mapi::FormatCrc(page, kPageSize - l.pageTrailer);
        std::memcpy(page + kPageSize - l.pageTrailer + (form == Form::kUnicode ? 4 : 8), &crc, 4);
        renamed = true;
      }
    }
  };
  walk(db->header().nbt.ib);
  ASSERT_TRUE(renamed) << nid;
  WriteFileBytes(file, d);
}

// Gives the file the client signature "S" + `client` (wMagicClient: 'M' a
// PST, 'O' an OST) and makes the header's CRCs anew (the full one only in
// the Unicode form, which has it).
inline void Resign(const std::filesystem::path& file, char client) {
  std::vector<uint8_t> d = ReadFileBytes(file);
  d.at(9) = static_cast<uint8_t>(client);
  const uint32_t partial = mapi::FormatCrc(d.data() + 8, 471);
  std::memcpy(d.data() + 4, &partial, 4);
  if (pst::ndb::Get16(d.data() + 10) == 23) {
    const uint32_t full = mapi::FormatCrc(d.data() + 8, 516);
    std::memcpy(d.data() + 524, &full, 4);
  }
  WriteFileBytes(file, d);
}

// Where damage goes: the middle of a block, a folder by name, the data
// tree of a value held in a subnode.
inline uint64_t Middle(pst::ndb::NdbFile& db, uint64_t bid) {
  auto ref = db.FindBlock(bid);
  EXPECT_TRUE(ref) << bid;
  return ref ? ref->ib + ref->cb / 2 : 0;
}

inline uint32_t FolderNamed(pst::PstFile& pst, uint32_t parent, const std::string& name) {
  for (uint32_t f : pst.SubFolders(parent)) {
    auto p = pst.Folder(f)->Props().Find(PROP_ID(PR_DISPLAY_NAME_W));
    std::string s;  // ASCII names, stored wide or not
    const bool wide = p && pst::TagType(p->tag) == PT_UNICODE;
    for (size_t i = 0; p && i < p->bytes.size(); i += wide ? 2 : 1) s += static_cast<char>(p->bytes[i]);
    if (s == name) return f;
  }
  ADD_FAILURE() << name;
  return 0;
}

inline uint64_t ValueTree(pst::ndb::NdbFile& db, const pst::ndb::Node& node, uint16_t id) {
  pst::ltp::PropertyContext pc(db, node);
  const pst::ltp::PcProp* p = pc.Find(id);
  EXPECT_TRUE(p) << id;
  auto sub = p ? pst::ndb::FindSubnode(db, node.subBid, p->value) : std::nullopt;
  EXPECT_TRUE(sub) << id;
  return sub ? sub->dataBid : 0;
}

// Little-endian `value` of `bytes` bytes at `at`.
inline void Put(std::vector<uint8_t>& b, size_t at, uint64_t value, size_t bytes) {
  for (size_t i = 0; i < bytes; ++i) b.at(at + i) = static_cast<uint8_t>(value >> (8 * i));
}

// One byte of the file changed: a check that covers it fails.
inline void FlipByte(const std::filesystem::path& file, uint64_t at) {
  std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
  f.seekg(static_cast<std::streamoff>(at));
  char c = 0;
  f.get(c);
  f.seekp(static_cast<std::streamoff>(at));
  f.put(static_cast<char>(c ^ 0x10));
}

}  // namespace pst_test
