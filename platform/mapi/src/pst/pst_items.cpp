/*
 * Reads a message's recipient and attachment subtables, opens attachment items and the messages
 * embedded in them, and serves an attachment's data as a stream read on demand. Attachments and
 * embedded messages are found as subnodes in the subnode tree of the item they belong to. Each new
 * item carries its parent's depth plus one, so a chain of attachments and embedded messages is
 * refused once it passes kMaxDepth. Damage in the file is thrown as ndb::Damage, while
 * DataReader::ReadAt turns it into -1.
 */
#include "pst/pst_items.h"

namespace pst {
namespace {

constexpr uint32_t kRecipientTable = 0x692, kAttachmentTable = 0x671;
constexpr uint16_t kTypeObject = 0x000D;
// Deeper nesting of messages in attachments is taken for a loop in the file.
constexpr int kMaxDepth = 2 * 256;

// PT_OBJECT values: the subnode that holds the object, and its size.
std::optional<ndb::Node> ObjectNode(Item* attachment, const RecordSet& props) {
  // The tag is checked before the value: only a data property of object type names a subnode, and
  // binary or missing data yields no node.
  auto tag = props.TagOf(kPidAttachDataBin);
  if (!tag || TagType(*tag) != kTypeObject) return std::nullopt;
  auto ref = props.Find(kPidAttachDataBin);
  // The value's first four bytes, little-endian, give the subnode id looked up in the attachment's
  // own subnode tree, so a shorter value cannot name one.
  if (!ref || ref->bytes.size() < 4) throw ndb::Damage("attachment object reference out of range");
  auto node = ndb::FindSubnode(attachment->File(), attachment->NodeOf().subBid, Le32(ref->bytes));
  if (!node) throw ndb::Damage("attachment " + ndb::Hex(attachment->NodeOf().nid) + " lacks its object");
  return node;
}

// Copies one table row into raw properties, moving each cell's bytes into the result.
std::vector<RawProp> CellsOf(const ltp::TableContext& tc, size_t row) {
  std::vector<RawProp> out;
  for (ltp::Cell& c : tc.Row(row)) out.push_back({c.tag, std::move(c.bytes)});
  return out;
}

}  // namespace

// Each cell is stored apart: rows that together hold more than the file
// share their storage.
Recipients RecipientRows(Item* message) {
  Recipients out;
  const ltp::TableContext* tc = message->SubTable(kRecipientTable);
  if (!tc) return out;
  // A running total over all rows so far, not per row: two rows of 600 bytes in a 1000-byte file
  // throw at the second row.
  uint64_t held = 0;
  for (size_t i = 0; i < tc->RowCount(); ++i) {
    std::vector<RawProp> cells = CellsOf(*tc, i);
    for (const RawProp& c : cells) held += c.bytes.size();
    if (held > message->File().FileSize())
      throw ndb::Damage("the recipients of node " + ndb::Hex(message->NodeOf().nid) + " hold more bytes than the file");
    out.rows.push_back(RecordSet::OfCells(std::move(cells)));
  }
  return out;
}

int AttachmentCount(Item* message) {
  const ltp::TableContext* tc = message->SubTable(kAttachmentTable);
  return tc ? static_cast<int>(tc->RowCount()) : 0;
}

ItemHandle AttachmentAt(Item* message, int index) {
  const ltp::TableContext* tc = message->SubTable(kAttachmentTable);
  // A missing table or an index outside the rows answers null rather than damage, but a row whose
  // subnode is absent is damage.
  if (!tc || index < 0 || static_cast<size_t>(index) >= tc->RowCount()) return nullptr;
  const uint32_t nid = tc->RowId(static_cast<size_t>(index));
  auto node = ndb::FindSubnode(message->File(), message->NodeOf().subBid, nid);
  if (!node) throw ndb::Damage("message " + ndb::Hex(message->NodeOf().nid) + " lacks attachment " + ndb::Hex(nid));
  // Checked after the subnode lookup, so a missing subnode is reported before too deep a chain.
  if (message->Depth() + 1 > kMaxDepth) throw ndb::Damage("attachments nested too deep");
  return std::make_unique<Item>(message->File(), *node, message->Depth() + 1);
}

std::optional<uint32_t> AttachMethod(const RecordSet& attachment) {
  auto p = attachment.Find(kPidAttachMethod);
  // Empty when the method is absent or shorter than four bytes, and a comparison with
  // kAttachEmbeddedMsg then fails.
  if (!p || p->bytes.size() < 4) return std::nullopt;
  return Le32(p->bytes);
}

ItemHandle EmbeddedMessage(Item* attachment) {
  RecordSet props = attachment->Props();
  // Only an attachment with the embedded-message method has a message, and its object subnode
  // holds that message's item.
  if (AttachMethod(props) != kAttachEmbeddedMsg) return nullptr;
  auto node = ObjectNode(attachment, props);
  if (!node) return nullptr;
  if (attachment->Depth() + 1 > kMaxDepth) throw ndb::Damage("embedded messages nested too deep");
  return std::make_unique<Item>(attachment->File(), *node, attachment->Depth() + 1);
}

// An embedded message is no stream of bytes; data of any type but binary
// and object is damage.
DataReader DataReader::Of(Item* attachment) {
  DataReader r;
  RecordSet props = attachment->Props();
  auto tag = props.TagOf(kPidAttachDataBin);
  if (!tag) return r;
  // Binary data is read from the record set itself. Object data that is not an embedded message is
  // read from the data tree of its subnode. An embedded message or absent data leaves the reader
  // without a stream.
  if (TagType(*tag) == kTypeBinary) {
    r.stream_ = props.Open(kPidAttachDataBin);
  } else if (TagType(*tag) != kTypeObject) {
    throw ndb::Damage("attachment " + ndb::Hex(attachment->NodeOf().nid) + ": its data has type " +
                      ndb::Hex(TagType(*tag)));
  } else if (AttachMethod(props) != kAttachEmbeddedMsg) {
    if (auto node = ObjectNode(attachment, props)) r.stream_.emplace(ndb::DataTree(attachment->File(), node->dataBid));
  }
  return r;
}

long long DataReader::ReadAt(uint64_t offset, uint8_t* buffer, size_t size) {
  // A reader without a stream and damage met while reading both answer -1. Otherwise the result is
  // the byte count the stream read.
  if (!stream_) return -1;
  try {
    return static_cast<long long>(stream_->Read(offset, buffer, size));
  } catch (const ndb::Damage&) {
    return -1;
  }
}

}  // namespace pst
