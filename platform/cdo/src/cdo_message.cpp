// CDO's Message: OpenObject reads the whole stream, parses it into the
// object's own values, and every property read serves one of them.
#include <string>

#include "cdo/cdo.h"
#include "cdo_objects.h"
#include "com/stream.h"
#include "message_parser.h"
#include "win32/text.h"
#include "win32/time.h"

namespace cdo {
namespace {

// OLE dates count days, so a Unix time of t seconds is 25569 + t / 86400; for example, 86400
// seconds gives 25570.0.
constexpr double kUnixEpochOleDate = 25569.0;  // 1970-01-01 as an OLE date

// Turns the stored UTF-8 into UTF-16 and allocates a BSTR of that exact length, so a NUL inside
// the text is kept. The caller owns the BSTR. E_OUTOFMEMORY when allocation fails.
HRESULT ReturnText(const std::string& utf8, BSTR* out) {
  if (!out) return E_POINTER;
  const std::u16string text = win32::Utf8ToUtf16(utf8);
  *out = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()), static_cast<UINT>(text.size()));
  return *out ? S_OK : E_OUTOFMEMORY;
}

// Seeks to the start first, so a stream already read to its end is still read whole. Appends 64
// KiB reads to `out`, without clearing it, until a read returns no bytes.
HRESULT ReadAll(IStream* stream, std::string& out) {
  LARGE_INTEGER start{};
  if (HRESULT hr = stream->Seek(start, STREAM_SEEK_SET, nullptr); FAILED(hr)) return hr;
  char buffer[65536];
  for (ULONG got = 0;;) {
    if (HRESULT hr = stream->Read(buffer, sizeof buffer, &got); FAILED(hr)) return hr;
    if (got == 0) return S_OK;
    out.append(buffer, got);
  }
}

class Message final : public com::DispatchObject<Message, CDO::IMessage, CDO::IDataSource, CDO::IMessageUtf8> {
 public:
  static std::span<const com::DispatchMember<Message>> Members() { return {}; }

  // `fields_` is replaced only after a successful parse, so a failed open leaves the previous
  // message readable.
  HRESULT STDMETHODCALLTYPE OpenObject(IUnknown* Source, BSTR InterfaceName) override {
    if (!Source || !InterfaceName || win32::WideView(InterfaceName) != u"_Stream") return E_INVALIDARG;
    std::optional<MessageFields> parsed;
    if (HRESULT hr = ParseSource(Source, parsed); FAILED(hr)) return hr;
    if (!parsed) return HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
    fields_ = std::move(*parsed);
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE get_ReceivedTime(DATE* out) override {
    if (!out) return E_POINTER;
    *out = 0;
    if (fields_.received) {
      // The offset is taken at the received instant itself. For example, received 0 with an offset
      // of +3600 gives 25569 + 1/24.
      const std::int64_t local = *fields_.received + win32::UtcOffsetSecondsAt(*fields_.received);
      *out = kUnixEpochOleDate + static_cast<double>(local) / 86400.0;
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_BCC(BSTR* out) override { return ReturnText(fields_.bcc, out); }
  HRESULT STDMETHODCALLTYPE get_CC(BSTR* out) override { return ReturnText(fields_.cc, out); }
  HRESULT STDMETHODCALLTYPE get_From(BSTR* out) override { return ReturnText(fields_.from, out); }
  HRESULT STDMETHODCALLTYPE get_To(BSTR* out) override { return ReturnText(fields_.to, out); }
  HRESULT STDMETHODCALLTYPE get_Subject(BSTR* out) override { return ReturnText(fields_.subject, out); }
  HRESULT STDMETHODCALLTYPE get_HTMLBody(BSTR* out) override { return ReturnText(fields_.html, out); }
  HRESULT STDMETHODCALLTYPE get_TextBody(BSTR* out) override { return ReturnText(fields_.text, out); }

  HRESULT STDMETHODCALLTYPE GetTextUtf8(CDO::MessageText text, const char** utf8, ULONG* length) override {
    if (!utf8 || !length) return E_POINTER;
    // The order of this table must follow the MessageText values, which index it directly.
    static constexpr std::string MessageFields::*kTexts[] = {&MessageFields::bcc,     &MessageFields::cc,
                                                              &MessageFields::from,    &MessageFields::to,
                                                              &MessageFields::subject, &MessageFields::html,
                                                              &MessageFields::text};
    // A negative value becomes a huge index here and fails the bounds check.
    const auto index = static_cast<std::size_t>(text);
    if (index >= std::size(kTexts)) return E_INVALIDARG;
    // The pointer refers to a string inside `fields_`, so it stays valid only until the next
    // successful OpenObject or release.
    const std::string& value = fields_.*kTexts[index];
    *utf8 = value.c_str();
    *length = static_cast<ULONG>(value.size());
    return S_OK;
  }

 private:
  // The source's bytes parsed: where they lie when it is this server's
  // Stream holding a loaded file, else as read through its IStream.
  static HRESULT ParseSource(IUnknown* source, std::optional<MessageFields>& parsed) {
    ComPtr<IStream> stream;
    // IStream is required first, so a source offering only ILoadedBytes is still refused with
    // E_NOINTERFACE.
    if (FAILED(source->QueryInterface(IID_IStream, stream.ReleaseAndGetAddressOfVoid()))) return E_NOINTERFACE;
    ComPtr<ILoadedBytes> loaded;
    if (SUCCEEDED(source->QueryInterface(ILoadedBytes::kIid, loaded.ReleaseAndGetAddressOfVoid()))) {
      // GBytesPtr takes the new reference ReadAllBytes returns and drops it after parsing. A null
      // result falls through to reading through IStream.
      if (const GBytesPtr bytes{loaded->ReadAllBytes()}) {
        parsed = ParseMessage(bytes.get());
        return S_OK;
      }
    }
    std::string bytes;
    if (HRESULT hr = ReadAll(stream.Get(), bytes); FAILED(hr)) return hr;
    parsed = ParseMessage(bytes);
    return S_OK;
  }

  // Default values, empty texts and no received time, give the "" and 0 seen before any open.
  MessageFields fields_;
};

}  // namespace

ComPtr<IUnknown> NewMessage() { return ComPtr<IUnknown>(static_cast<CDO::IMessage*>(com::Make<Message>().Get())); }

}  // namespace cdo
