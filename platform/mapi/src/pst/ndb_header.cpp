/*
 * Parses the fixed header at the start of the file into a Header. It picks the client by
 * wMagicClient and the form by wVer, then reads the other fields from offsets that differ between
 * the ANSI and Unicode forms. Checks run in a set order: magic, version, length, partial CRC, full
 * CRC where the form has one, sentinel, encoding, and finally that the file is as long as
 * ibFileEof says. Hex formats ids for Damage messages across the reader.
 */
#include "pst/ndb_header.h"

#include <cstdio>
#include <optional>

#include "mapi/format_crc.h"

namespace pst::ndb {

// Upper-case hex with a 0x prefix; 24 bytes hold the longest 64-bit value (2 + 16 digits +
// terminator).
std::string Hex(uint64_t v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "0x%llX", static_cast<unsigned long long>(v));
  return buf;
}

namespace {

constexpr uint32_t kMagic = 0x4E444221;        // "!BDN"
// wMagicClient of each client the reader reads; any form of either.
constexpr struct {
  uint16_t magic;
  Client client;
} kClients[] = {{0x4D53, Client::kPst},   // "SM"
                {0x4F53, Client::kOst}};  // "SO"
constexpr uint8_t kSentinel = 0x80;
constexpr uint16_t kVersionUnicode4k = 36;     // the 4K-page OST form
// Both CRCs start at byte 8, just past the stored partial CRC, so neither covers itself; the full
// one ends at byte 523, just before dwCRCFull at 524.
constexpr size_t kPartialCrcFrom = 8, kPartialCrcBytes = 471, kFullCrcBytes = 516;

// Where the fields after dwReserved2 sit in each form.
struct Places {
  size_t size;      // bytes of the header
  size_t fileEof;   // ROOT.ibFileEof
  size_t nbt;       // ROOT.BREFNBT
  size_t bbt;       // ROOT.BREFBBT
  size_t sentinel;  // bSentinel; bCryptMethod follows
  size_t fullCrc;   // dwCRCFull, 0 where the form has none
};
constexpr Places kUnicodePlaces{564, 184, 216, 232, 512, 524};
constexpr Places kAnsiPlaces{512, 168, 184, 192, 460, 0};

[[noreturn]] void Fail(const std::string& what) { throw Damage("the file header is damaged: " + what); }

// Linear search over the known clients; any other magic gives none.
std::optional<Client> ClientOf(uint16_t magic) {
  for (const auto& c : kClients)
    if (c.magic == magic) return c.client;
  return std::nullopt;
}

// Versions 14 and 15 read as ANSI and 23 as Unicode; every other version throws, and 36 gets its
// own message.
Form FormOf(uint16_t version) {
  if (version == 14 || version == 15) return Form::kAnsi;
  if (version == 23) return Form::kUnicode;
  if (version == kVersionUnicode4k)
    throw Damage("the 4K-page form of OST files (format version 36) is not supported");
  throw Damage("unknown file format version " + std::to_string(version));
}

}  // namespace

Header ParseHeader(const uint8_t* b, size_t size, uint64_t fileSize) {
  // Fewer than 24 bytes or a wrong dwMagic counts as no signature, the same as an unknown client.
  const std::optional<Client> client = size < 24 || Get32(b) != kMagic ? std::nullopt : ClientOf(Get16(b + 8));
  if (!client) throw Damage("no PST file signature");
  Header h;
  h.client = *client;
  h.version = Get16(b + 10);
  h.form = FormOf(h.version);
  const Places& at = h.form == Form::kUnicode ? kUnicodePlaces : kAnsiPlaces;
  // Checked only once the form is known, because the ANSI header is shorter.
  if (size < at.size) throw Damage("the file is truncated: it ends inside its header");
  if (mapi::FormatCrc(b + kPartialCrcFrom, kPartialCrcBytes) != Get32(b + 4)) Fail("CRC mismatch");
  if (at.fullCrc && mapi::FormatCrc(b + kPartialCrcFrom, kFullCrcBytes) != Get32(b + at.fullCrc))
    Fail("CRC mismatch");
  if (b[at.sentinel] != kSentinel) Fail("no sentinel");
  const uint8_t crypt = b[at.sentinel + 1];
  // Values above kCyclic have no Crypt enumerator, so they are refused before the cast.
  if (crypt > static_cast<uint8_t>(Crypt::kCyclic)) Fail("unknown block encoding " + std::to_string(crypt));
  h.crypt = static_cast<Crypt>(crypt);
  h.fileEof = GetId(b + at.fileEof, h.form);
  const size_t id = LayoutOf(h.form).idSize;
  h.nbt = {GetId(b + at.nbt, h.form), GetId(b + at.nbt + id, h.form)};
  h.bbt = {GetId(b + at.bbt, h.form), GetId(b + at.bbt + id, h.form)};
  // ibFileEof may be smaller than the file but not larger.
  if (fileSize < h.fileEof)
    throw Damage("the file is truncated: its header gives " + std::to_string(h.fileEof) + " bytes, the file has " +
                 std::to_string(fileSize));
  return h;
}

}  // namespace pst::ndb
