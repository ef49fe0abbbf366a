// PST messages: every stored property with its type, the recipient and
// attachment tables, and OpenAttach.
#include <memory>
#include <vector>

#include "mapi/mapicode.h"
#include "mapi/mapitags.h"
#include "mapi/message_copy.h"
#include "mapi/table.h"
#include "pst/pst_items.h"
#include "pst/pst_objects.h"
#include "pst/pst_props.h"

namespace pst {
namespace {

// The index's own bytes in machine order serve as an instance key, so each row of a table keeps a
// distinct key.
std::string IndexBytes(ULONG i) { return std::string(reinterpret_cast<const char*>(&i), sizeof i); }

// Builds a table over in-memory rows, with codepage used for their 8-bit strings.
ComPtr<IMAPITable> TableOf(const Store& store, std::vector<ULONG> columns,
                           std::vector<std::shared_ptr<const mapi::PropMap>> rows, UINT codepage, ULONG flags) {
  return MakePstTable(store, std::make_shared<mapi::VectorRows>(std::move(columns), std::move(rows), codepage), flags);
}

// A message opened on a shared item. Its properties are filled on load, the recipient table is
// built from the file on each request, and the attachment rows and items are read once and kept
// for later tables and attachments.
class PstMessage final : public mapi::MessageObject<> {
 public:
  PstMessage(Store store, SharedItem item, std::optional<uint32_t> nid, ComPtr<IUnknown> owner)
      : store_(std::move(store)), owner_(std::move(owner)), item_(std::move(item)), nid_(nid) {
    SetNameMap(store_->names);
  }
  ~PstMessage() override {
    // Both releases below happen while the file's lock is held.
    auto lock = store_->file->Lock();
    attachments_.clear();  // they lean on item_
    item_.reset();
  }

  HRESULT STDMETHODCALLTYPE GetRecipientTable(ULONG flags, LPMAPITABLE* table) override {
    if (!table) return MAPI_E_INVALID_PARAMETER;
    std::vector<std::shared_ptr<const mapi::PropMap>> rows;
    // Recipient rows are read anew for each table, and a damaged recipient subtable fails the
    // call.
    if (HRESULT hr = RecipientMaps(&rows); FAILED(hr)) return hr;
    *table =
        TableOf(store_, {PR_DISPLAY_NAME_W, PR_EMAIL_ADDRESS_W, PR_ADDRTYPE_W, PR_RECIPIENT_TYPE, PR_ENTRYID, PR_ROWID},
                std::move(rows), CodePage(), flags)
            .Detach();
    return S_OK;
  }

  // Into another message: properties (named ones by name), recipients and
  // attachments with their data.
  HRESULT STDMETHODCALLTYPE CopyTo(ULONG, LPCIID, LPSPropTagArray exclude, ULONG_PTR, LPMAPIPROGRESS, LPCIID iid,
                                   LPVOID dest, ULONG, LPSPropProblemArray* problems) override {
    if (!dest) return MAPI_E_INVALID_PARAMETER;
    if (iid && *iid != IID_IMessage) return MAPI_E_INTERFACE_NOT_SUPPORTED;
    auto* target = static_cast<IMessage*>(dest);
    // Plain properties go first, and the copy stops at their failure before recipients or
    // attachments are touched.
    HRESULT hr = CopyPropsByName(this, target, exclude, problems);
    if (FAILED(hr)) return hr;
    std::vector<std::shared_ptr<const mapi::PropMap>> recipients;
    // Excluding PR_MESSAGE_RECIPIENTS leaves the recipient list empty, so no recipient rows are
    // read or copied.
    if (!mapi::InTags(exclude, PR_MESSAGE_RECIPIENTS))
      if (hr = RecipientMaps(&recipients); FAILED(hr)) return hr;
    std::vector<const mapi::PropMap*> rows;
    for (const auto& r : recipients) rows.push_back(r.get());
    // Attachment numbers 0 to count-1 are gathered under the lock, and the copy itself runs after
    // the lock is released.
    std::vector<ULONG> numbers;
    {
      auto lock = store_->file->Lock();
      hr = Guard([&] {
        for (int i = 0, n = AttachmentCount(item_.get()); i < n; ++i) numbers.push_back(static_cast<ULONG>(i));
        return S_OK;
      });
      if (FAILED(hr)) return hr;
    }
    hr = mapi::CopyMessageContents(this, dest, exclude, rows, numbers);
    // Success codes other than S_OK, such as warnings from the copy, are answered as plain S_OK.
    return FAILED(hr) ? hr : S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetAttachmentTable(ULONG flags, LPMAPITABLE* table) override {
    if (!table) return MAPI_E_INVALID_PARAMETER;
    auto lock = store_->file->Lock();
    // The attachment rows are built at most once, and every later table shares the same row maps.
    if (!attachmentRows_)
      if (HRESULT hr = Guard([&] { return ReadAttachments(); }); FAILED(hr)) return hr;
    *table = TableOf(store_,
                     {PR_ATTACH_NUM, PR_ATTACH_METHOD, PR_ATTACH_LONG_FILENAME_W, PR_ATTACH_FILENAME_W,
                      PR_DISPLAY_NAME_W, PR_ATTACH_SIZE},
                     *attachmentRows_, CodePage(), flags)
                 .Detach();
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE OpenAttach(ULONG number, LPCIID iid, ULONG, LPATTACH* out) override {
    if (!out) return MAPI_E_INVALID_PARAMETER;
    *out = nullptr;
    auto lock = store_->file->Lock();
    SharedAttachment a;
    HRESULT hr = Guard([&] {
      // The count is read from the file on each call, so a number past it answers MAPI_E_NOT_FOUND
      // before any attachment is read.
      if (number >= static_cast<ULONG>(AttachmentCount(item_.get()))) return MAPI_E_NOT_FOUND;
      // An item kept by an earlier attachment table is reused. Otherwise the attachment is read
      // now and is not stored in attachments_.
      a = KeptAttachment(number);
      if (!a) {
        ItemHandle read = AttachmentAt(item_.get(), static_cast<int>(number));
        if (!read) return MAPI_E_CORRUPT_DATA;
        a = std::make_shared<AttachmentItem>(std::move(read));
      }
      store_->file->ObjectProps(*a->item);  // an attachment whose properties are damaged does not open
      return S_OK;
    });
    if (FAILED(hr)) return hr;
    ComPtr<IAttach> attach =
        OpenAttachment(store_, std::move(a), number, ComPtr<IUnknown>(static_cast<IMessage*>(this)), CodePage());
    if (iid && !(*iid == IID_IAttachment || *iid == IID_IMAPIProp || *iid == IID_IUnknown))
      return MAPI_E_INTERFACE_NOT_SUPPORTED;
    *out = attach.Detach();
    return S_OK;
  }

 protected:
  HRESULT Load() override {
    auto lock = store_->file->Lock();
    // Fill runs under the file's lock, with damage answered as MAPI_E_CORRUPT_DATA.
    return Guard([&] { return Fill(); });
  }
  HRESULT Fill() {
    RecordSet rs = store_->file->ObjectProps(*item_);
    // An item with no readable properties at all is treated as damage.
    if (rs.Empty()) return MAPI_E_CORRUPT_DATA;
    FillProps(rs, props());
    // Only a message of a folder has a node id, so an embedded message gets no entry id or record
    // key.
    if (nid_) {
      props().Set(mapi::MakeBinary(PR_ENTRYID, store_->EntryId(*nid_)));
      props().Set(mapi::MakeBinary(PR_RECORD_KEY, store_->EntryId(*nid_)));
    }
    props().Set(mapi::MakeLong(PR_OBJECT_TYPE, MAPI_MESSAGE));
    store_->AddStoreProps(props());
    // A stored PR_HASATTACH is kept as is. Otherwise either the flag bit or at least one
    // attachment row sets it: flags without the bit and two attachments give true.
    if (!props().Find(PR_HASATTACH)) {
      const SPropValue* flags = props().Find(PR_MESSAGE_FLAGS);
      bool has = (flags && PROP_TYPE(flags->ulPropTag) == PT_LONG && (flags->Value.l & MSGFLAG_HASATTACH)) ||
                 AttachmentCount(item_.get()) > 0;
      props().Set(mapi::MakeBool(PR_HASATTACH, has));
    }
    // Taken only after all properties are filled, because it is derived from them.
    codePage_ = CodePageOf(*store_->file, props());
    SetCodePage(codePage_);
    return S_OK;
  }
  HRESULT OpenObject(ULONG tag, REFIID iid, ULONG flags, LPUNKNOWN* unk) override {
    // Both tables are matched by property id alone, so any property type in the tag opens them.
    if (iid == IID_IMAPITable && PROP_ID(tag) == PROP_ID(PR_MESSAGE_RECIPIENTS))
      return GetRecipientTable(flags, reinterpret_cast<LPMAPITABLE*>(unk));
    if (iid == IID_IMAPITable && PROP_ID(tag) == PROP_ID(PR_MESSAGE_ATTACHMENTS))
      return GetAttachmentTable(flags, reinterpret_cast<LPMAPITABLE*>(unk));
    return mapi::MessageObject<>::OpenObject(tag, iid, flags, unk);
  }

 private:
  // The code page of the message's PT_STRING8 values, which its
  // recipients and attachments share.
  UINT CodePage() {
    // Zero means the properties are not filled yet, so Ready is called first. If the code page is
    // still zero, the file's own code page is used.
    if (!codePage_) Ready();
    return codePage_ ? codePage_ : store_->file->CodePage();
  }

  // The rows of the attachment table, once, from each attachment's own
  // properties (its data is not read); the items are kept for the
  // attachment objects and any later table.
  HRESULT ReadAttachments() {
    std::vector<std::shared_ptr<const mapi::PropMap>> rows;
    const int n = AttachmentCount(item_.get());
    // One slot per attachment, all null at first. A slot stays null where AttachmentAt returns
    // null, and that row then gets only its number, key and type.
    attachments_.assign(static_cast<size_t>(n), nullptr);
    for (int i = 0; i < n; ++i) {
      auto row = std::make_shared<mapi::PropMap>();
      if (ItemHandle a = AttachmentAt(item_.get(), i)) {
        // The data property is skipped, so building the table reads no attachment data.
        FillProps(a->Props(), *row, FillOptions{SIZE_MAX, false, [](uint16_t id) { return id == kPidAttachDataBin; }});
        attachments_[i] = std::make_shared<AttachmentItem>(std::move(a));
      }
      // The row's position is the attachment number that OpenAttach takes.
      row->Set(mapi::MakeLong(PR_ATTACH_NUM, i));
      row->Set(mapi::MakeBinary(PR_INSTANCE_KEY, IndexBytes(static_cast<ULONG>(i))));
      row->Set(mapi::MakeLong(PR_OBJECT_TYPE, MAPI_ATTACH));
      rows.push_back(std::move(row));
    }
    attachmentRows_ = std::move(rows);
    return S_OK;
  }

  SharedAttachment KeptAttachment(ULONG number) const {
    return number < attachments_.size() ? attachments_[number] : nullptr;
  }

  HRESULT RecipientMaps(std::vector<std::shared_ptr<const mapi::PropMap>>* rows) {
    auto lock = store_->file->Lock();
    return Guard([&] {
      Recipients recipients = RecipientRows(item_.get());
      // Row ids and instance keys count from zero in stored order.
      ULONG i = 0;
      for (const RecordSet& rs : recipients.rows) {
        auto row = std::make_shared<mapi::PropMap>();
        FillProps(rs, *row, FillOptions{SIZE_MAX, true, nullptr});
        row->Set(mapi::MakeLong(PR_ROWID, static_cast<LONG>(i)));
        row->Set(mapi::MakeBinary(PR_INSTANCE_KEY, IndexBytes(i++)));
        rows->push_back(std::move(row));
      }
      return S_OK;
    });
  }

  Store store_;
  ComPtr<IUnknown> owner_;
  SharedItem item_;
  std::optional<uint32_t> nid_;
  UINT codePage_ = 0;
  // Empty until the first attachment table, then one row per attachment, shared by every later
  // table.
  std::optional<std::vector<std::shared_ptr<const mapi::PropMap>>> attachmentRows_;
  std::vector<SharedAttachment> attachments_;  // by attachment number; null where not kept
};

}  // namespace

ComPtr<IMessage> OpenMessage(const Store& store, SharedItem item, std::optional<uint32_t> nid,
                             ComPtr<IUnknown> owner) {
  // A null item opens nothing and answers null.
  if (!item) return nullptr;
  return com::Make<PstMessage>(store, std::move(item), nid, std::move(owner));
}

}  // namespace pst
