// ADO's Stream: opened empty, loaded from a file into memory, read by CDO
// where it lies (ILoadedBytes) or through IStream by anyone else.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "cdo/ado.h"
#include "cdo_objects.h"
#include "win32/path.h"
#include "win32/text.h"

namespace cdo {
namespace {

struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

// The whole file read once into an array of its size, which is not filled
// with zeros first; bytes past that size (a file that grew) are read too.
// Null when it does not open or read, is a folder, or holds more than an
// array can.
GBytesPtr ReadFileBytes(const std::filesystem::path& file) {
  const Descriptor descriptor{::open(file.c_str(), O_RDONLY | O_CLOEXEC)};
  struct stat st {};
  if (descriptor.fd < 0 || ::fstat(descriptor.fd, &st) != 0 || S_ISDIR(st.st_mode)) return nullptr;
  std::size_t room = static_cast<std::size_t>(st.st_size) + 1;  // + 1: the end shows without a regrowth
  GBytesPtr bytes(g_byte_array_sized_new(static_cast<guint>(std::min<std::size_t>(room, G_MAXUINT))));
  for (std::size_t got = 0;;) {
    if (room > G_MAXUINT) return nullptr;
    g_byte_array_set_size(bytes.get(), static_cast<guint>(room));
    const ssize_t n = ::read(descriptor.fd, bytes->data + got, room - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return nullptr;
    if (n == 0) {
      g_byte_array_set_size(bytes.get(), static_cast<guint>(got));
      return bytes;
    }
    got += static_cast<std::size_t>(n);
    if (got == room) room *= 2;
  }
}

// The file through a file stream into a memory stream: for files larger
// than an array holds.
HRESULT CopyFileToMemory(BSTR fileName, ComPtr<IStream>& loaded) {
  ComPtr<IStream> file;
  if (FAILED(SHCreateStreamOnFileW(fileName, STGM_READ, file.ReleaseAndGetAddressOf())))
    return ADODB::adErrOpeningFile;
  if (HRESULT hr = CreateStreamOnHGlobal(nullptr, TRUE, loaded.ReleaseAndGetAddressOf()); FAILED(hr)) return hr;
  ULONGLONG read = 0, written = 0;
  if (FAILED(com::CopyStream(file.Get(), loaded.Get(), ~0ULL, &read, &written))) return ADODB::adErrOpeningFile;
  LARGE_INTEGER start{};
  loaded->Seek(start, STREAM_SEEK_SET, nullptr);
  return S_OK;
}

// Open, the content is either loaded bytes with a position or a memory
// stream; IStream calls turn loaded bytes into a memory stream first.
class Stream final : public com::DispatchObject<Stream, ADODB::_Stream, IStream, ILoadedBytes> {
 public:
  static std::span<const com::DispatchMember<Stream>> Members() { return {}; }

  HRESULT STDMETHODCALLTYPE Open(VARIANT Source, ADODB::ConnectModeEnum, ADODB::StreamOpenOptionsEnum, BSTR,
                                 BSTR) override {
    if (IsOpen()) return ADODB::adErrObjectOpen;
    const bool leftOut = Source.vt == VT_EMPTY || (Source.vt == VT_ERROR && Source.scode == DISP_E_PARAMNOTFOUND);
    if (!leftOut) return ADODB::adErrInvalidArgument;
    return CreateStreamOnHGlobal(nullptr, TRUE, content_.ReleaseAndGetAddressOf());
  }

  HRESULT STDMETHODCALLTYPE LoadFromFile(BSTR FileName) override {
    if (!IsOpen()) return ADODB::adErrObjectClosed;
    if (!FileName || !*FileName) return ADODB::adErrInvalidArgument;
    const std::filesystem::path file = win32::MapPath(win32::WideView(FileName));
    if (GBytesPtr bytes = ReadFileBytes(file)) {
      loaded_ = std::move(bytes);
      position_ = 0;
      content_.Reset();
      return S_OK;
    }
    ComPtr<IStream> loaded;
    if (HRESULT hr = CopyFileToMemory(FileName, loaded); FAILED(hr)) return hr;
    content_ = std::move(loaded);
    loaded_.reset();
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE Close() override {
    if (!IsOpen()) return ADODB::adErrObjectClosed;
    content_.Reset();
    loaded_.reset();
    return S_OK;
  }

  GByteArray* STDMETHODCALLTYPE ReadAllBytes() override {
    if (!loaded_) return nullptr;
    position_ = loaded_->len;
    return g_byte_array_ref(loaded_.get());
  }

  // IStream over the content; a closed stream has none.
  HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* read) override {
    return OnContent([&](IStream* c) { return c->Read(pv, cb, read); });
  }
  HRESULT STDMETHODCALLTYPE Write(const void* pv, ULONG cb, ULONG* written) override {
    return OnContent([&](IStream* c) { return c->Write(pv, cb, written); });
  }
  HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override {
    return OnContent([&](IStream* c) { return c->Seek(move, origin, position); });
  }
  HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER size) override {
    return OnContent([&](IStream* c) { return c->SetSize(size); });
  }
  HRESULT STDMETHODCALLTYPE CopyTo(IStream* target, ULARGE_INTEGER cb, ULARGE_INTEGER* read,
                                   ULARGE_INTEGER* written) override {
    return OnContent([&](IStream* c) { return c->CopyTo(target, cb, read, written); });
  }
  HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Revert() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
  HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
    return STG_E_INVALIDFUNCTION;
  }
  HRESULT STDMETHODCALLTYPE Stat(STATSTG* st, DWORD flag) override {
    return OnContent([&](IStream* c) { return c->Stat(st, flag); });
  }
  HRESULT STDMETHODCALLTYPE Clone(IStream** out) override {
    if (out) *out = nullptr;
    return E_NOTIMPL;
  }

 private:
  bool IsOpen() const { return content_ || loaded_; }

  // The call on the memory stream, made from the loaded bytes at their
  // position when there are some.
  template <class Call>
  HRESULT OnContent(Call call) {
    if (!IsOpen()) return ADODB::adErrObjectClosed;
    if (loaded_) {
      ComPtr<IStream> memory;
      ULONG written = 0;
      LARGE_INTEGER at{};
      at.QuadPart = static_cast<LONGLONG>(position_);
      if (HRESULT hr = CreateStreamOnHGlobal(nullptr, TRUE, memory.ReleaseAndGetAddressOf()); FAILED(hr)) return hr;
      if (HRESULT hr = memory->Write(loaded_->data, loaded_->len, &written); FAILED(hr)) return hr;
      memory->Seek(at, STREAM_SEEK_SET, nullptr);
      content_ = std::move(memory);
      loaded_.reset();
    }
    return call(content_.Get());
  }

  ComPtr<IStream> content_;  // the memory stream, or null
  GBytesPtr loaded_;         // a loaded file not yet read through IStream, or null
  std::size_t position_ = 0;
};

}  // namespace

ComPtr<IUnknown> NewStream() { return ComPtr<IUnknown>(static_cast<ADODB::_Stream*>(com::Make<Stream>().Get())); }

}  // namespace cdo
