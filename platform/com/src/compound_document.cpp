#include "compound_document.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <random>

namespace com {

namespace {
std::shared_ptr<Node> EmptyRoot() {
  auto n = std::make_shared<Node>();
  n->storage = true;
  return n;
}

// A new file `prefix` + a random suffix, made with the umask in force as
// any new file is (mkstemp would make it 0600 whatever the umask). The
// descriptor, or -1.
int CreateTemporary(const std::string& prefix, std::string* path) {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[17];
    std::snprintf(suffix, sizeof suffix, "%08x%08x", random(), random());
    *path = prefix + suffix;
    const int fd = ::open(path->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

}  // namespace

HRESULT StorageErrorFromErrno(int err) {
  switch (err) {
    case ENOENT: return STG_E_FILENOTFOUND;
    case ENOTDIR: return STG_E_PATHNOTFOUND;
    case EACCES:
    case EPERM:
    case EROFS: return STG_E_ACCESSDENIED;
    case ENOSPC: return STG_E_MEDIUMFULL;
    default: return STG_E_WRITEFAULT;
  }
}

Document::Document() : root(EmptyRoot()) {}

Document::~Document() {
  if (writable && !transacted) Save();
}

HRESULT Document::Save() {
  Bytes bytes;
  HRESULT hr = SerializeTree(*root, &bytes);
  if (FAILED(hr)) return hr;
  switch (backing) {
    case Backing::Memory: break;
    case Backing::File: hr = WriteFile(bytes); break;
    case Backing::Stream: hr = WriteStream(bytes); break;
  }
  if (SUCCEEDED(hr) && transacted) committed = std::move(bytes);
  return hr;
}

HRESULT Document::Revert() {
  if (committed.empty()) {
    root = EmptyRoot();
    return S_OK;
  }
  return ParseTree(committed, &root);
}

// A temporary file beside the target, renamed over it: a reader never sees
// half a docfile and a failed write leaves the old file. A new file takes
// the umask's mode; a file written again keeps its own, as a file opened
// for writing does.
HRESULT Document::WriteFile(const Bytes& bytes) const {
  std::string tmp;
  const int fd = CreateTemporary(file.string() + ".~", &tmp);
  if (fd < 0) return StorageErrorFromErrno(errno);
  struct stat old {};
  const bool keepMode = ::lstat(file.c_str(), &old) == 0 && S_ISREG(old.st_mode);
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    done += static_cast<size_t>(n);
  }
  int err = done == bytes.size() ? 0 : errno;
  if (err == 0 && keepMode && ::fchmod(fd, old.st_mode & 07777) != 0) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && ::rename(tmp.c_str(), file.c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlink(tmp.c_str());
    return StorageErrorFromErrno(err);
  }
  return S_OK;
}

HRESULT Document::WriteStream(const Bytes& bytes) const {
  LARGE_INTEGER zero{};
  ULARGE_INTEGER empty{};
  HRESULT hr = stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  if (SUCCEEDED(hr)) hr = stream->SetSize(empty);
  for (size_t done = 0; SUCCEEDED(hr) && done < bytes.size();) {
    ULONG n = static_cast<ULONG>(std::min<size_t>(bytes.size() - done, 1u << 30));
    hr = stream->Write(bytes.data() + done, n, nullptr);
    done += n;
  }
  return SUCCEEDED(hr) ? stream->Commit(STGC_DEFAULT) : hr;
}

}  // namespace com
