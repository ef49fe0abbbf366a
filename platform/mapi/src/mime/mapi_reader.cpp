#include "mime/mapi_reader.h"

#include <strings.h>

#include <algorithm>
#include <initializer_list>
#include <map>
#include <vector>

#include "com/storage.h"
#include "mapi/holders.h"
#include "mapi/props.h"
#include "mime/charsets.h"
#include "mime/rtf_decompress.h"
#include "mime/rtf_text.h"
#include "win32/codepage.h"
#include "win32/text.h"

namespace mime {
namespace {

// Not in the shared tag list.
constexpr ULONG PR_SENDER_SMTP_ADDRESS_W = PROP_TAG(PT_UNICODE, 0x5D01);
constexpr ULONG PR_SENT_REPRESENTING_SMTP_ADDRESS_W = PROP_TAG(PT_UNICODE, 0x5D02);
constexpr ULONG ATT_MHTML_REF = 4;
// Flags a store may set in PR_RECIPIENT_TYPE beside the type.
constexpr LONG MAPI_SUBMITTED = static_cast<LONG>(0x80000000u);
constexpr LONG MAPI_P1 = 0x10000000;

// The message properties read, in this order.
enum MessageProp {
  kSubject,
  kRepName,
  kRepSmtp,
  kRepEmail,
  kRepType,
  kSenderName,
  kSenderSmtp,
  kSenderEmail,
  kSenderType,
  kSubmit,
  kDelivery,
  kCreation,
  kMessageId,
  kInReplyTo,
  kReferences,
  kImportance,
  kPriority,
  kHeaders,
  kBody,
  kHtml,
  kCpid,
  kRtf,
  kMessagePropCount
};
constexpr ULONG kMessageTags[kMessagePropCount] = {PR_SUBJECT_W,
                                                   PR_SENT_REPRESENTING_NAME_W,
                                                   PR_SENT_REPRESENTING_SMTP_ADDRESS_W,
                                                   PR_SENT_REPRESENTING_EMAIL_ADDRESS_W,
                                                   PR_SENT_REPRESENTING_ADDRTYPE_W,
                                                   PR_SENDER_NAME_W,
                                                   PR_SENDER_SMTP_ADDRESS_W,
                                                   PR_SENDER_EMAIL_ADDRESS_W,
                                                   PR_SENDER_ADDRTYPE_W,
                                                   PR_CLIENT_SUBMIT_TIME,
                                                   PR_MESSAGE_DELIVERY_TIME,
                                                   PR_CREATION_TIME,
                                                   PR_INTERNET_MESSAGE_ID_W,
                                                   PR_IN_REPLY_TO_ID_W,
                                                   PR_INTERNET_REFERENCES_W,
                                                   PR_IMPORTANCE,
                                                   PR_PRIORITY,
                                                   PR_TRANSPORT_MESSAGE_HEADERS_W,
                                                   PR_BODY_W,
                                                   PR_HTML,
                                                   PR_INTERNET_CPID,
                                                   PR_RTF_COMPRESSED};

enum RecipientProp { kRType, kRName, kRSmtp, kREmail, kRAddrType, kRecipientPropCount };
constexpr ULONG kRecipientTags[kRecipientPropCount] = {PR_RECIPIENT_TYPE, PR_DISPLAY_NAME_W, PR_SMTP_ADDRESS_W,
                                                       PR_EMAIL_ADDRESS_W, PR_ADDRTYPE_W};

enum AttachProp { kMethod, kLongName, kShortName, kDisplayName, kMimeTag, kContentId, kFlags, kAttachPropCount };
constexpr ULONG kAttachTags[kAttachPropCount] = {PR_ATTACH_METHOD,  PR_ATTACH_LONG_FILENAME_W, PR_ATTACH_FILENAME_W,
                                                 PR_DISPLAY_NAME_W, PR_ATTACH_MIME_TAG_W,      PR_ATTACH_CONTENT_ID_W,
                                                 PR_ATTACH_FLAGS};

// A value the store holds but could not give (damage) fails the
// conversion: the MIME file would lack it without a word. Absent values and
// those too large for GetProps that are read as streams are no damage; a
// value too large that has no stream read would be lost.
bool Unreadable(const SPropValue& v, bool streamed) {
  return PROP_TYPE(v.ulPropTag) == PT_ERROR && v.Value.err != MAPI_E_NOT_FOUND &&
         !(streamed && v.Value.err == MAPI_E_NOT_ENOUGH_MEMORY);
}

// A fetched set of values, indexed like the tag array it was asked with.
class Values {
 public:
  // `streamed`: the values the caller reads through their streams when too
  // large for GetProps; another text too large is read here, so that no
  // value is lost for its size.
  HRESULT Fetch(IMAPIProp* obj, const SPropTagArray* tags, std::initializer_list<size_t> streamed = {});
  HRESULT Take(SPropValue* row, ULONG count) {
    row_ = row, count_ = count;
    return Check({});
  }
  const SPropValue* Get(size_t i, ULONG type) const {
    const SPropValue* base = values_ ? values_.get() : row_;
    if (i >= count_ || PROP_TYPE(base[i].ulPropTag) != type) return nullptr;
    return &base[i];
  }
  std::string Text(size_t i) const {
    if (auto found = large_.find(i); found != large_.end()) return found->second;
    const SPropValue* v = Get(i, PT_UNICODE);
    return v && v->Value.lpszW ? win32::Utf16ToUtf8(v->Value.lpszW) : std::string();
  }
  std::optional<LONG> Long(size_t i) const {
    const SPropValue* v = Get(i, PT_LONG);
    return v ? std::optional<LONG>(v->Value.l) : std::nullopt;
  }
  std::optional<std::int64_t> Time(size_t i) const {
    const SPropValue* v = Get(i, PT_SYSTIME);
    if (!v) return std::nullopt;
    ULONGLONG ticks = (static_cast<ULONGLONG>(v->Value.ft.dwHighDateTime) << 32) | v->Value.ft.dwLowDateTime;
    return (static_cast<std::int64_t>(ticks) - 116444736000000000LL) / 10000000LL;
  }
  // A value too large for GetProps comes back as MAPI_E_NOT_ENOUGH_MEMORY.
  bool TooLarge(size_t i) const {
    const SPropValue* v = Get(i, PT_ERROR);
    return v && v->Value.err == MAPI_E_NOT_ENOUGH_MEMORY;
  }

 private:
  HRESULT Check(const std::vector<size_t>& streamed) const {
    const SPropValue* base = values_ ? values_.get() : row_;
    for (ULONG i = 0; i < count_; ++i)
      if (Unreadable(base[i], std::find(streamed.begin(), streamed.end(), i) != streamed.end()))
        return base[i].Value.err;
    return S_OK;
  }
  mapi::Buffer<SPropValue> values_;
  SPropValue* row_ = nullptr;
  ULONG count_ = 0;
  std::map<size_t, std::string> large_;  // texts read through their streams, UTF-8
};

// Stat's size is where reading starts, not what is held at once: a store
// may give any size.
constexpr ULONGLONG kMaxPresized = 64u << 20;

// The bytes of a stream from where it stands to its end; the status of a
// read that fails part way.
HRESULT ReadAll(IStream* stream, std::string* out) {
  STATSTG st{};
  if (SUCCEEDED(stream->Stat(&st, STATFLAG_NONAME)))
    out->reserve(static_cast<size_t>(std::min(st.cbSize.QuadPart, kMaxPresized)));
  char buf[65536];
  for (;;) {
    ULONG got = 0;
    if (HRESULT read = stream->Read(buf, sizeof buf, &got); FAILED(read)) return read;
    if (got == 0) return S_OK;
    out->append(buf, got);
  }
}

// The whole stream of a property. A property the object lacks reads as
// nothing; one that cannot be opened or read fails.
HRESULT ReadStream(IMAPIProp* obj, ULONG tag, std::string* out, const IID& iid = IID_IStream) {
  out->clear();
  ComPtr<IUnknown> unk;
  HRESULT hr = obj->OpenProperty(tag, &iid, 0, 0, unk.ReleaseAndGetAddressOf());
  if (hr == MAPI_E_NOT_FOUND) return S_OK;
  if (FAILED(hr)) return hr;
  ComPtr<IStream> stream = unk.As<IStream>();
  if (!stream) return E_NOINTERFACE;
  return ReadAll(stream.Get(), out);
}

HRESULT Values::Fetch(IMAPIProp* obj, const SPropTagArray* tags, std::initializer_list<size_t> streamed) {
  ULONG count = 0;
  HRESULT hr = obj->GetProps(const_cast<SPropTagArray*>(tags), MAPI_UNICODE, &count, mapi::Out(values_));
  count_ = values_ ? count : 0;
  if (FAILED(hr)) return hr;
  std::vector<size_t> read(streamed);
  for (size_t i = 0; i < count_ && i < tags->cValues; ++i) {
    if (!TooLarge(i) || PROP_TYPE(tags->aulPropTag[i]) != PT_UNICODE ||
        std::find(streamed.begin(), streamed.end(), i) != streamed.end())
      continue;
    std::string bytes;
    if (FAILED(hr = ReadStream(obj, tags->aulPropTag[i], &bytes))) return hr;
    large_[i] = win32::Utf16ToUtf8(std::u16string(reinterpret_cast<const char16_t*>(bytes.data()), bytes.size() / 2));
    read.push_back(i);
  }
  return Check(read);
}

// An OLE object's compound file: its stream, or, where the object is kept
// only as a storage, that storage written out as one.
HRESULT ReadOleObject(IAttach* att, std::string* out) {
  const HRESULT asStream = ReadStream(att, PR_ATTACH_DATA_OBJ, out, IID_IStreamDocfile);
  if (asStream != MAPI_E_NO_SUPPORT && asStream != MAPI_E_INTERFACE_NOT_SUPPORTED && asStream != E_NOINTERFACE)
    return asStream;
  ComPtr<IStorage> storage;
  HRESULT hr = att->OpenProperty(PR_ATTACH_DATA_OBJ, &IID_IStorage, 0, 0,
                                 reinterpret_cast<LPUNKNOWN*>(storage.ReleaseAndGetAddressOf()));
  if (FAILED(hr) || !storage) return FAILED(hr) ? hr : asStream;
  ComPtr<IStream> bytes;
  if (FAILED(hr = com::CreateDocfileStream(storage.Get(), bytes.ReleaseAndGetAddressOf()))) return hr;
  LARGE_INTEGER start{};
  if (FAILED(hr = bytes->Seek(start, STREAM_SEEK_SET, nullptr))) return hr;
  out->clear();
  return ReadAll(bytes.Get(), out);
}

// A text value, from GetProps or, when too large for it, its stream.
HRESULT TextOrStream(IMAPIProp* obj, const Values& v, size_t i, ULONG tag, std::optional<std::string>* out) {
  out->reset();
  if (v.Get(i, PT_UNICODE)) *out = v.Text(i);
  if (!v.TooLarge(i)) return S_OK;
  std::string bytes;
  if (HRESULT hr = ReadStream(obj, tag, &bytes); FAILED(hr)) return hr;
  *out = win32::Utf16ToUtf8(std::u16string(reinterpret_cast<const char16_t*>(bytes.data()), bytes.size() / 2));
  return S_OK;
}

HRESULT BinaryOrStream(IMAPIProp* obj, const Values& v, size_t i, ULONG tag, std::optional<std::string>* out) {
  out->reset();
  if (const SPropValue* value = v.Get(i, PT_BINARY)) *out = std::string(mapi::PropBytes(*value));
  if (!v.TooLarge(i)) return S_OK;
  out->emplace();
  return ReadStream(obj, tag, &**out);
}

// The charset that labels the HTML bytes: the message's code page, else the
// one the document names, else UTF-8 when the bytes are UTF-8, else
// Windows-1252. Text in UTF-16 goes out as UTF-8.
void SetHtmlBody(std::string bytes, std::optional<LONG> cpid, Message& out) {
  std::string charset;
  if (cpid)
    if (auto name = CharsetOfCodePage(static_cast<unsigned>(*cpid))) charset = *name;
  if (charset.empty())
    if (std::string named = HtmlMetaCharset(bytes); !named.empty() && ToUtf8(bytes, named)) charset = named;
  if (charset.starts_with("utf-16")) {
    std::optional<std::string> utf8 = ToUtf8(bytes, charset);
    bytes = utf8 ? std::move(*utf8) : std::string();
    charset = "utf-8";
  }
  if ((charset.empty() || charset == "utf-8") && !IsValidUtf8(bytes)) charset = "windows-1252";
  if (charset.empty()) charset = "utf-8";
  out.htmlBody = WithHtmlMetaCharset(std::move(bytes), charset);
  out.htmlCharset = std::move(charset);
}

// The bodies: PR_BODY and PR_HTML, and what the RTF body adds where they are
// missing (the HTML it encapsulates, or its text). An RTF body that does
// not decompress is damage.
HRESULT ReadBodies(IMAPIProp* obj, const Values& v, Message& out) {
  if (HRESULT hr = TextOrStream(obj, v, kBody, PR_BODY_W, &out.textBody); FAILED(hr)) return hr;
  std::optional<std::string> html;
  if (HRESULT hr = BinaryOrStream(obj, v, kHtml, PR_HTML, &html); FAILED(hr)) return hr;
  if (html) SetHtmlBody(std::move(*html), v.Long(kCpid), out);
  if (out.htmlBody) return S_OK;
  std::optional<std::string> compressed;
  if (HRESULT hr = BinaryOrStream(obj, v, kRtf, PR_RTF_COMPRESSED, &compressed); FAILED(hr)) return hr;
  if (!compressed) return S_OK;
  std::optional<std::string> rtf = DecompressRtf(*compressed);
  if (!rtf) return MAPI_E_CORRUPT_DATA;
  RtfBody body = RtfToBody(*rtf);
  if (body.isHtml)
    SetHtmlBody(std::move(body.utf8), 65001, out);
  else if (!out.textBody)
    out.textBody = std::move(body.utf8);
  return S_OK;
}

// An SMTP address: the SMTP property, else the e-mail address of an SMTP
// entry. Other address types (EX) are no internet address.
std::string Smtp(const Values& v, size_t smtp, size_t email, size_t type) {
  std::string s = v.Text(smtp);
  if (s.find('@') != std::string::npos) return s;
  std::string t = v.Text(type);
  return (strcasecmp(t.c_str(), "SMTP") == 0 || t.empty()) && v.Text(email).find('@') != std::string::npos
             ? v.Text(email)
             : std::string();
}

// From: the represented sender with the best address the message holds for
// it, else the sender's; Sender when the sender is someone else.
void ReadOriginator(const Values& v, Message& out) {
  const Address rep{v.Text(kRepName), Smtp(v, kRepSmtp, kRepEmail, kRepType)};
  const Address sender{v.Text(kSenderName), Smtp(v, kSenderSmtp, kSenderEmail, kSenderType)};
  const bool sameAddress = strcasecmp(rep.address.c_str(), sender.address.c_str()) == 0;
  if (!rep.address.empty()) {
    out.from = {rep.name.empty() && sameAddress ? sender.name : rep.name, rep.address};
    if (!sender.address.empty() && !sameAddress) out.sender = sender;
  } else {
    // A represented name without an address of its own names the sender.
    out.from = {rep.name.empty() ? sender.name : rep.name, sender.address};
  }
}

// Header fields of the transport headers, unfolded (the white space that
// began each continuation line stays).
std::vector<HeaderField> HeaderLines(const std::string& text) {
  std::vector<HeaderField> out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    std::string line = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    pos = end == std::string::npos ? text.size() : end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) break;
    if (line[0] == ' ' || line[0] == '\t') {
      // A continuation of nothing but blanks adds nothing.
      if (!out.empty() && line.find_first_not_of(" \t") != std::string::npos) out.back().second += line;
    } else if (size_t colon = line.find(':'); colon != std::string::npos && colon > 0) {
      size_t start = line.find_first_not_of(" \t", colon + 1);
      std::string name = line.substr(0, colon);
      while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
      out.emplace_back(std::move(name), start == std::string::npos ? "" : line.substr(start));
    }
  }
  return out;
}

bool IsTraceField(const std::string& name) {
  return strcasecmp(name.c_str(), "received") == 0 || strcasecmp(name.c_str(), "return-path") == 0;
}

// Transport headers the writer produces itself from the properties.
bool WrittenByUs(const std::string& name) {
  static const char* const kOwn[] = {"from",
                                     "to",
                                     "cc",
                                     "bcc",
                                     "subject",
                                     "date",
                                     "message-id",
                                     "in-reply-to",
                                     "references",
                                     "importance",
                                     "x-priority",
                                     "priority",
                                     "mime-version",
                                     "content-type",
                                     "content-transfer-encoding",
                                     "content-disposition",
                                     "content-id",
                                     "sender"};
  for (const char* own : kOwn)
    if (strcasecmp(own, name.c_str()) == 0) return true;
  return false;
}

HRESULT ReadHeaders(IMessage* msg, const Values& v, Message& out) {
  out.subject = v.Text(kSubject);
  out.date = v.Time(kSubmit) ? v.Time(kSubmit) : v.Time(kDelivery) ? v.Time(kDelivery) : v.Time(kCreation);
  out.received = v.Time(kDelivery);
  out.messageId = v.Text(kMessageId);
  out.inReplyTo = v.Text(kInReplyTo);
  out.references = v.Text(kReferences);
  if (auto imp = v.Long(kImportance); imp && *imp >= 0 && *imp <= 2) out.importance = static_cast<Importance>(*imp);
  if (auto pri = v.Long(kPriority); pri && *pri >= -1 && *pri <= 1) out.priority = static_cast<Priority>(*pri + 1);
  std::optional<std::string> headers;
  if (HRESULT hr = TextOrStream(msg, v, kHeaders, PR_TRANSPORT_MESSAGE_HEADERS_W, &headers); FAILED(hr)) return hr;
  for (auto& field : HeaderLines(headers.value_or(""))) {
    if (IsTraceField(field.first))
      out.traceHeaders.push_back(std::move(field));
    else if (!WrittenByUs(field.first))
      out.extraHeaders.push_back(std::move(field));
  }
  return S_OK;
}

HRESULT ReadRecipients(IMessage* msg, Message& out) {
  ComPtr<IMAPITable> table;
  HRESULT hr = msg->GetRecipientTable(MAPI_UNICODE, table.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  mapi::Buffer<SPropTagArray> tags = mapi::NewTagArray(kRecipientTags);
  mapi::RowSet rows;
  hr = HrQueryAllRows(table.Get(), tags.get(), nullptr, nullptr, 0, mapi::Out(rows));
  if (FAILED(hr)) return hr;
  for (ULONG r = 0; rows && r < rows->cRows; ++r) {
    Values v;
    if (HRESULT bad = v.Take(rows->aRow[r].lpProps, rows->aRow[r].cValues); FAILED(bad)) return bad;
    const LONG type = v.Long(kRType).value_or(MAPI_TO);
    if (type & MAPI_P1) continue;  // a copy kept for resending
    Address a{v.Text(kRName), Smtp(v, kRSmtp, kREmail, kRAddrType)};
    switch (type & ~MAPI_SUBMITTED) {
      case MAPI_CC:
        out.cc.push_back(std::move(a));
        break;
      case MAPI_BCC:
        out.bcc.push_back(std::move(a));
        break;
      default:
        out.to.push_back(std::move(a));
        break;
    }
  }
  return S_OK;
}

HRESULT ReadAttachment(IAttach* att, Attachment& out, int depth) {
  mapi::Buffer<SPropTagArray> tags = mapi::NewTagArray(kAttachTags);
  Values v;
  HRESULT hr = v.Fetch(att, tags.get());
  if (FAILED(hr)) return hr;
  for (size_t name : {kLongName, kShortName, kDisplayName})
    if (out.fileName.empty()) out.fileName = v.Text(name);
  out.contentType = v.Text(kMimeTag);
  out.contentId = v.Text(kContentId);
  out.isInline = !out.contentId.empty() || (v.Long(kFlags).value_or(0) & ATT_MHTML_REF);
  LONG method = v.Long(kMethod).value_or(ATTACH_BY_VALUE);
  if (method == static_cast<LONG>(ATTACH_EMBEDDED_MSG)) {
    if (depth + 1 >= kMaxNesting) return MAPI_E_CORRUPT_DATA;  // a message that holds itself
    ComPtr<IUnknown> unk;
    hr = att->OpenProperty(PR_ATTACH_DATA_OBJ, &IID_IMessage, 0, 0, unk.ReleaseAndGetAddressOf());
    if (FAILED(hr)) return hr;
    out.embedded = std::make_shared<Message>();
    return ReadMapiMessage(unk.As<IMessage>().Get(), *out.embedded, depth + 1);
  }
  if (method == static_cast<LONG>(ATTACH_BY_VALUE)) return ReadStream(att, PR_ATTACH_DATA_BIN, &out.data);
  if (method == static_cast<LONG>(ATTACH_OLE)) return ReadOleObject(att, &out.data);
  return S_FALSE;  // a reference to a file elsewhere carries no bytes
}

HRESULT ReadAttachments(IMessage* msg, Message& out, int depth) {
  ComPtr<IMAPITable> table;
  HRESULT hr = msg->GetAttachmentTable(MAPI_UNICODE, table.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  const ULONG numTag[] = {PR_ATTACH_NUM};
  mapi::Buffer<SPropTagArray> tags = mapi::NewTagArray(numTag);
  mapi::RowSet rows;
  hr = HrQueryAllRows(table.Get(), tags.get(), nullptr, nullptr, 0, mapi::Out(rows));
  if (FAILED(hr)) return hr;
  for (ULONG r = 0; rows && r < rows->cRows; ++r) {
    const SPropValue& num = rows->aRow[r].lpProps[0];
    if (num.ulPropTag != PR_ATTACH_NUM)  // an attachment that cannot be named
      return PROP_TYPE(num.ulPropTag) == PT_ERROR && num.Value.err != MAPI_E_NOT_FOUND ? num.Value.err
                                                                                       : MAPI_E_CORRUPT_DATA;
    ComPtr<IAttach> att;
    hr = msg->OpenAttach(static_cast<ULONG>(num.Value.l), nullptr, MAPI_BEST_ACCESS, att.ReleaseAndGetAddressOf());
    if (FAILED(hr)) return hr;
    Attachment a;
    hr = ReadAttachment(att.Get(), a, depth);
    if (FAILED(hr)) return hr;
    if (hr == S_OK) out.attachments.push_back(std::move(a));
  }
  return S_OK;
}

}  // namespace

HRESULT ReadMapiMessage(IMessage* message, Message& out, int depth) {
  if (!message) return E_INVALIDARG;
  mapi::Buffer<SPropTagArray> tags = mapi::NewTagArray(kMessageTags);
  if (!tags) return E_OUTOFMEMORY;
  Values v;
  HRESULT hr = v.Fetch(message, tags.get(), {kHeaders, kBody, kHtml, kRtf});
  if (FAILED(hr)) return hr;
  ReadOriginator(v, out);
  if (FAILED(hr = ReadHeaders(message, v, out))) return hr;
  if (FAILED(hr = ReadBodies(message, v, out))) return hr;
  if (FAILED(hr = ReadRecipients(message, out))) return hr;
  return ReadAttachments(message, out, depth);
}

}  // namespace mime
