// PST attachments: their properties, PR_ATTACH_DATA_BIN as a stream, and
// PR_ATTACH_DATA_OBJ as the embedded message or the OLE object's docfile
// (a stream of its bytes, or an IStorage over them).
#include <algorithm>

#include "com/storage.h"
#include "mapi/mapicode.h"
#include "mapi/message_copy.h"
#include "mapi/mapitags.h"
#include "pst/pst_items.h"
#include "pst/pst_objects.h"
#include "pst/pst_props.h"

namespace pst {
namespace {

// Attachment data larger than this is read through OpenProperty only.
constexpr size_t kMaxDataInProps = 1024 * 1024;

// A read-only IStream over an attachment's data through a DataReader. Each Read takes the store
// file's lock, and owner_ holds a reference to the object that opened the stream for as long as
// the stream lives.
class DataStream final : public com::ComObject<IStream> {
 public:
  DataStream(Store store, DataReader reader, ComPtr<IUnknown> owner)
      : store_(std::move(store)), owner_(std::move(owner)), reader_(std::move(reader)) {}
  // The reader is released under the file lock, as Read uses it under that lock.
  ~DataStream() override {
    auto lock = store_->file->Lock();
    reader_ = DataReader();
  }

  // Reads from the current position and moves it forward by the count read; what happens at or
  // past the end is up to ReadAt, and any count it returns, 0 included, is reported as success. A
  // null buffer is allowed only with cb 0.
  HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* read) override {
    if (!pv && cb) return STG_E_INVALIDPOINTER;
    auto lock = store_->file->Lock();
    long long n = reader_.ReadAt(pos_, static_cast<uint8_t*>(pv), cb);
    if (n < 0) return STG_E_READFAULT;
    pos_ += static_cast<uint64_t>(n);
    if (read) *read = static_cast<ULONG>(n);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Write(const void*, ULONG, ULONG*) override { return STG_E_ACCESSDENIED; }
  HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override {
    // Unknown origins map to -1 and are refused. Nothing bounds the target by the data size, so a
    // seek past the end succeeds.
    long long base = origin == STREAM_SEEK_SET   ? 0
                     : origin == STREAM_SEEK_CUR ? static_cast<long long>(pos_)
                     : origin == STREAM_SEEK_END ? static_cast<long long>(reader_.Size())
                                                 : -1;
    if (base < 0) return STG_E_INVALIDFUNCTION;
    // A negative result, e.g. STREAM_SEEK_CUR with -10 at position 4, is refused and leaves pos_
    // unchanged.
    long long to = base + move.QuadPart;
    if (to < 0) return STG_E_INVALIDFUNCTION;
    pos_ = static_cast<uint64_t>(to);
    if (newPosition) newPosition->QuadPart = pos_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER) override { return STG_E_ACCESSDENIED; }
  // Copies in 64 KiB chunks through Read. It stops when cb is used up, when Read returns no bytes
  // (the end of the data) or on a failure; either total reports what was done up to that point,
  // even after a failure.
  HRESULT STDMETHODCALLTYPE CopyTo(IStream* target, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                                   ULARGE_INTEGER* pcbWritten) override {
    if (!target) return STG_E_INVALIDPOINTER;
    uint64_t left = cb.QuadPart, readTotal = 0, writtenTotal = 0;
    std::vector<uint8_t> buf(64 * 1024);
    HRESULT hr = S_OK;
    while (left > 0) {
      ULONG got = 0, put = 0;
      // The chunk is capped by the buffer size, so the cast to ULONG cannot truncate.
      hr = Read(buf.data(), static_cast<ULONG>(std::min<uint64_t>(left, buf.size())), &got);
      if (FAILED(hr) || got == 0) break;
      readTotal += got;
      hr = target->Write(buf.data(), got, &put);
      writtenTotal += put;
      if (FAILED(hr)) break;
      left -= got;
    }
    if (pcbRead) pcbRead->QuadPart = readTotal;
    if (pcbWritten) pcbWritten->QuadPart = writtenTotal;
    return FAILED(hr) ? hr : S_OK;
  }
  // Commit and Revert have nothing to do on a read-only stream and report success.
  HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Revert() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
    return STG_E_INVALIDFUNCTION;
  }
  HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
    return STG_E_INVALIDFUNCTION;
  }
  // Only the type, size and read mode are set; the name and times stay zeroed.
  HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD) override {
    if (!stat) return STG_E_INVALIDPOINTER;
    *stat = STATSTG{};
    stat->type = STGTY_STREAM;
    stat->cbSize.QuadPart = reader_.Size();
    stat->grfMode = STGM_READ;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Clone(IStream** out) override {
    if (out) *out = nullptr;
    return E_NOTIMPL;
  }

 private:
  Store store_;
  ComPtr<IUnknown> owner_;
  DataReader reader_;
  // May point past the end of the data after a Seek.
  uint64_t pos_ = 0;
};

// A PST-backed attachment. Load fills its properties without PR_ATTACH_DATA_BIN, and WithData adds
// that one once, later, for the calls that may need it. The shared attachment holds the item and,
// once opened, its embedded message.
class PstAttach final : public mapi::AttachObject<> {
 public:
  PstAttach(Store store, SharedAttachment attachment, ULONG number, ComPtr<IUnknown> owner, UINT codePage)
      : store_(std::move(store)), owner_(std::move(owner)), attachment_(std::move(attachment)), number_(number) {
    SetNameMap(store_->names);
    SetCodePage(codePage);
  }
  // Dropping this reference can release the attachment's items, so it happens under the file lock.
  ~PstAttach() override {
    auto lock = store_->file->Lock();
    attachment_.reset();
  }

  // Into another attachment: properties (named ones by name) and the data
  // that GetProps does not carry (embedded messages, OLE storages, large data).
  HRESULT STDMETHODCALLTYPE CopyTo(ULONG, LPCIID, LPSPropTagArray exclude, ULONG_PTR, LPMAPIPROGRESS, LPCIID iid,
                                   LPVOID dest, ULONG, LPSPropProblemArray* problems) override {
    if (!dest) return MAPI_E_INVALID_PARAMETER;
    if (iid && *iid != IID_IAttachment) return MAPI_E_INTERFACE_NOT_SUPPORTED;
    // WithData first, so the data held among the properties is in place before CopyPropsByName
    // copies them.
    if (HRESULT hr = WithData(); FAILED(hr)) return hr;
    auto* target = static_cast<IAttach*>(dest);
    HRESULT hr = CopyPropsByName(this, target, exclude, problems);
    // An exclude list naming PR_ATTACH_DATA_BIN leaves out everything CopyData would add, embedded
    // messages and storages included.
    if (SUCCEEDED(hr) && !mapi::InTags(exclude, PR_ATTACH_DATA_BIN)) hr = CopyData(target);
    return FAILED(hr) ? hr : S_OK;
  }

  // A tag list that names no data leaves the data (up to a megabyte, and
  // read through OpenProperty by those who want it) where it is; every
  // other call sees it among the properties.
  HRESULT STDMETHODCALLTYPE GetProps(LPSPropTagArray tags, ULONG flags, ULONG* count,
                                     LPSPropValue* values) override {
    // A null tag list asks for every property, so the data is loaded then, as well as when the
    // list names it.
    if (!tags || mapi::InTags(tags, PR_ATTACH_DATA_BIN))
      if (HRESULT hr = WithData(); FAILED(hr)) return hr;
    return mapi::AttachObject<>::GetProps(tags, flags, count, values);
  }
  // Listing, copying, setting and deleting all act on the full property set, so each loads the
  // data first.
  HRESULT STDMETHODCALLTYPE GetPropList(ULONG flags, LPSPropTagArray* tags) override {
    if (HRESULT hr = WithData(); FAILED(hr)) return hr;
    return mapi::AttachObject<>::GetPropList(flags, tags);
  }
  HRESULT STDMETHODCALLTYPE CopyProps(LPSPropTagArray include, ULONG_PTR ui, LPMAPIPROGRESS progress, LPCIID iid,
                                      LPVOID dest, ULONG flags, LPSPropProblemArray* problems) override {
    if (HRESULT hr = WithData(); FAILED(hr)) return hr;
    return mapi::AttachObject<>::CopyProps(include, ui, progress, iid, dest, flags, problems);
  }
  HRESULT STDMETHODCALLTYPE SetProps(ULONG count, LPSPropValue values, LPSPropProblemArray* problems) override {
    if (HRESULT hr = WithData(); FAILED(hr)) return hr;
    return mapi::AttachObject<>::SetProps(count, values, problems);
  }
  HRESULT STDMETHODCALLTYPE DeleteProps(LPSPropTagArray tags, LPSPropProblemArray* problems) override {
    if (HRESULT hr = WithData(); FAILED(hr)) return hr;
    return mapi::AttachObject<>::DeleteProps(tags, problems);
  }

 protected:
  // Fills every property but the data, which the filter holds back; data above kMaxDataInProps is
  // read through OpenProperty only. PR_ATTACH_NUM, PR_OBJECT_TYPE and the store's properties are
  // added after.
  HRESULT Load() override {
    auto lock = store_->file->Lock();
    return Guard([&] {
      FillProps(store_->file->ObjectProps(*Item()), props(),
                FillOptions{kMaxDataInProps, false, [](uint16_t id) { return id == kPidAttachDataBin; }});
      props().Set(mapi::MakeLong(PR_ATTACH_NUM, static_cast<LONG>(number_)));
      props().Set(mapi::MakeLong(PR_OBJECT_TYPE, MAPI_ATTACH));
      store_->AddStoreProps(props());
      return S_OK;
    });
  }

  // Only the data property is handled here, under the file lock; other tags go to the base object.
  HRESULT OpenObject(ULONG tag, REFIID iid, ULONG flags, LPUNKNOWN* unk) override {
    if (PROP_ID(tag) != kPidAttachDataBin) return mapi::AttachObject<>::OpenObject(tag, iid, flags, unk);
    auto lock = store_->file->Lock();
    return Guard([&] { return OpenData(iid, unk); });
  }

 private:
  // IID_IMessage opens the embedded message, IStream, IStreamDocfile and IUnknown get the raw data
  // stream, and IID_IStorage reads that stream as a docfile.
  HRESULT OpenData(REFIID iid, LPUNKNOWN* unk) {
    ComPtr<IUnknown> self(static_cast<IAttach*>(this));
    if (iid == IID_IMessage) {
      // The embedded message is found once and kept on the shared attachment, so later opens reuse
      // it.
      if (!attachment_->embedded) attachment_->embedded = EmbeddedMessage(Item());
      if (!attachment_->embedded) return MAPI_E_NOT_FOUND;
      store_->file->ObjectProps(*attachment_->embedded);  // a damaged embedded message does not open
      // Shares the item kept beside the attachment's, and keeps both.
      SharedItem inner(attachment_, attachment_->embedded.get());
      *unk = OpenMessage(store_, std::move(inner), std::nullopt, self).Detach();
      return S_OK;
    }
    // IID_IUnknown is answered with the stream, not a storage.
    bool asStorage = iid == IID_IStorage;
    if (!(asStorage || iid == IID_IStream || iid == IID_IStreamDocfile || iid == IID_IUnknown))
      return MAPI_E_INTERFACE_NOT_SUPPORTED;
    ComPtr<IStream> stream = OpenDataStream(store_, Item(), self);
    if (!stream) return MAPI_E_NOT_FOUND;
    if (!asStorage) {
      *unk = stream.Detach();
      return S_OK;
    }
    ComPtr<IStorage> storage;
    // The storage reads through the stream, which holds self as its owner and so keeps this
    // attachment alive.
    HRESULT hr = com::OpenStorageOnStream(stream.Get(), STGM_READ, storage.ReleaseAndGetAddressOf());
    if (hr == STG_E_READFAULT) return MAPI_E_CORRUPT_DATA;  // the data cannot be read
    // Binary data that is no docfile holds no object; an object that is
    // none is damaged.
    if (FAILED(hr))
      return TagType(Item()->Props().TagOf(kPidAttachDataBin).value_or(0)) == kTypeBinary ? MAPI_E_NOT_FOUND : hr;
    *unk = storage.Detach();
    return S_OK;
  }

  pst::Item* Item() const { return attachment_->item.get(); }

  // The properties with the data among them, as Load leaves it out.
  HRESULT WithData() {
    // Nothing is added unless Ready succeeds, and dataLoaded_ keeps the fill to a single time.
    if (HRESULT hr = Ready(); FAILED(hr)) return hr;
    if (dataLoaded_) return S_OK;
    auto lock = store_->file->Lock();
    return Guard([&] {
      // The filter holds back everything but the data, the one property Load left out.
      FillProps(Item()->Props(), props(),
                FillOptions{kMaxDataInProps, false, [](uint16_t id) { return id != kPidAttachDataBin; }});
      // Set only when the fill completes, so a failed fill is tried again on the next call.
      dataLoaded_ = true;
      return S_OK;
    });
  }
  // Opens one of this attachment's properties read-only as interface T, replacing whatever out
  // held before.
  template <class T>
  HRESULT Open(ULONG tag, const IID& iid, ComPtr<T>* out) {
    return OpenProperty(tag, &iid, 0, 0, reinterpret_cast<LPUNKNOWN*>(out->ReleaseAndGetAddressOf()));
  }
  // Creates the property on the target, writable, with MAPI_CREATE | MAPI_MODIFY.
  template <class T>
  static HRESULT Create(IAttach* target, ULONG tag, const IID& iid, ComPtr<T>* out) {
    return target->OpenProperty(tag, &iid, STGM_READWRITE, MAPI_CREATE | MAPI_MODIFY,
                                reinterpret_cast<LPUNKNOWN*>(out->ReleaseAndGetAddressOf()));
  }

  // Data the attachment lacks is left out; data it has but that cannot be
  // read fails the copy.
  HRESULT CopyData(IAttach* target) {
    if (HRESULT hr = WithData(); FAILED(hr)) return hr;
    const SPropValue* data = props().Find(PR_ATTACH_DATA_BIN);
    if (!data) return S_OK;
    // A PT_OBJECT value is copied through PR_ATTACH_DATA_OBJ, tried first as an embedded message
    // and then as an OLE storage.
    if (PROP_TYPE(data->ulPropTag) == PT_OBJECT) {
      ComPtr<IMessage> inner, copy;
      HRESULT hr = Open(PR_ATTACH_DATA_OBJ, IID_IMessage, &inner);
      if (SUCCEEDED(hr)) {
        hr = Create(target, PR_ATTACH_DATA_OBJ, IID_IMessage, &copy);
        // Copies the whole message into the new one, then saves it so it stays in the target.
        if (SUCCEEDED(hr)) hr = inner->CopyTo(0, nullptr, nullptr, 0, nullptr, &IID_IMessage, copy.Get(), 0, nullptr);
        if (SUCCEEDED(hr)) hr = copy->SaveChanges(KEEP_OPEN_READWRITE);
        return hr;
      }
      if (hr != MAPI_E_NOT_FOUND) return hr;  // no message, or a damaged one
      ComPtr<IStorage> storage, copyStorage;
      hr = Open(PR_ATTACH_DATA_OBJ, IID_IStorage, &storage);
      // Neither a message nor a docfile, so there is nothing to copy.
      if (hr == MAPI_E_NOT_FOUND) return S_OK;
      if (SUCCEEDED(hr)) hr = Create(target, PR_ATTACH_DATA_OBJ, IID_IStorage, &copyStorage);
      if (SUCCEEDED(hr)) hr = storage->CopyTo(0, nullptr, nullptr, copyStorage.Get());
      if (SUCCEEDED(hr)) hr = copyStorage->Commit(STGC_DEFAULT);
      return hr;
    }
    if (PROP_TYPE(data->ulPropTag) != PT_ERROR) return S_OK;  // copied with the properties
    // Any other error value is why the data could not be read, and it fails the copy;
    // MAPI_E_NOT_ENOUGH_MEMORY marks data too large for the properties, which is streamed below.
    if (data->Value.err != MAPI_E_NOT_ENOUGH_MEMORY) return data->Value.err;
    ComPtr<IStream> from, to;
    HRESULT hr = Open(PR_ATTACH_DATA_BIN, IID_IStream, &from);
    if (hr == MAPI_E_NOT_FOUND) return S_OK;
    if (SUCCEEDED(hr)) hr = Create(target, PR_ATTACH_DATA_BIN, IID_IStream, &to);
    ULARGE_INTEGER all{};
    // UINT64_MAX copies up to the end of the data, since the stream's CopyTo stops once Read
    // returns nothing.
    all.QuadPart = UINT64_MAX;
    if (SUCCEEDED(hr)) hr = from->CopyTo(to.Get(), all, nullptr, nullptr);
    // The written stream becomes part of the target only once it is committed.
    if (SUCCEEDED(hr)) hr = to->Commit(STGC_DEFAULT);
    return hr;
  }

  Store store_;
  ComPtr<IUnknown> owner_;
  SharedAttachment attachment_;
  // The attachment's number, reported as PR_ATTACH_NUM.
  ULONG number_;
  // Whether WithData has added the data to props().
  bool dataLoaded_ = false;
};

}  // namespace

ComPtr<IAttach> OpenAttachment(const Store& store, SharedAttachment attachment, ULONG number,
                               ComPtr<IUnknown> owner, UINT codePage) {
  // A null attachment gives a null object, not an error.
  if (!attachment) return nullptr;
  return com::Make<PstAttach>(store, std::move(attachment), number, std::move(owner), codePage);
}

ComPtr<IStream> OpenDataStream(const Store& store, Item* attachment, ComPtr<IUnknown> owner) {
  DataReader reader = DataReader::Of(attachment);
  // Null when the item holds no data a DataReader can read; OpenData turns that into
  // MAPI_E_NOT_FOUND.
  if (!reader.Valid()) return nullptr;
  return com::Make<DataStream>(store, std::move(reader), std::move(owner));
}

}  // namespace pst
