/*
 * Loads an item's MIME file into an ADO Stream, hands that stream to CDO's Message through its
 * IDataSource, and copies the received time, the address and subject texts and both bodies into a
 * MimeValues. ReadMimeFields initialises COM for one reading and calls LoadMimeMessage. Any failed
 * step ends the reading with whatever was already filled. Texts and bodies are read through row
 * tables of member pointers, each on its own.
 */
#include "MimeFields.h"

#include <optional>
#include <string_view>

#include "cdo/ado.h"
#include "com/com.h"
#include "com/variant.h"
#include "win32/text.h"

namespace {

// In-process server, in-process handler or local server.
constexpr DWORD kClassContext = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER;

template <class Interface>
ComPtr<Interface> Create(REFCLSID clsid) {
  ComPtr<Interface> object;
  // A failed creation comes back as a null pointer, so callers test the pointer rather than an
  // HRESULT.
  if (FAILED(CoCreateInstance(clsid, nullptr, kClassContext, IidOf<Interface>(), object.ReleaseAndGetAddressOfVoid())))
    return nullptr;
  return object;
}

// The texts of the message: each as UTF-8, kept so for the bodies.
struct TextRow {
  CDO::MessageText text;
  CString MimeValues::*value;
};
// Each row pairs a CDO text with the member it fills; a row whose read fails leaves that member's
// starting value.
constexpr TextRow kTexts[] = {
    {CDO::MessageText::kBCC, &MimeValues::bcc},         {CDO::MessageText::kCC, &MimeValues::cc},
    {CDO::MessageText::kFrom, &MimeValues::from},       {CDO::MessageText::kTo, &MimeValues::to},
    {CDO::MessageText::kSubject, &MimeValues::subject},
};
struct BodyRow {
  CDO::MessageText text;
  BodyText MimeValues::*value;
};
constexpr BodyRow kBodies[] = {
    {CDO::MessageText::kHTMLBody, &MimeValues::htmlBody},
    {CDO::MessageText::kTextBody, &MimeValues::textBody},
};

// A text of the message as UTF-8; none when it cannot be read.
std::optional<std::string_view> Utf8Text(CDO::IMessageUtf8* message, CDO::MessageText text) {
  const char* bytes = nullptr;
  ULONG length = 0;
  if (FAILED(message->GetTextUtf8(text, &bytes, &length))) return std::nullopt;
  // The view points into CDO's buffer; ReadTexts converts it or copies it into a std::string
  // straight away.
  return std::string_view(bytes, length);
}

void ReadTexts(CDO::IMessageUtf8* message, MimeValues& values) {
  for (const TextRow& row : kTexts)
    if (const auto text = Utf8Text(message, row.text)) values.*row.value = win32::Utf8ToUtf16(*text);
  for (const BodyRow& row : kBodies)
    if (const auto text = Utf8Text(message, row.text)) values.*row.value = BodyText::FromUtf8(std::string(*text));
}

}  // namespace

ComPtr<CDO::IMessage> LoadMimeMessage(const CString& emlPath) {
  ComPtr<ADODB::_Stream> stream = Create<ADODB::_Stream>(ADODB::CLSID_Stream);
  if (!stream) return nullptr;
  // With no source, an empty user name and an empty password, Open gives an empty stream for
  // LoadFromFile to fill.
  const com::Bstr none(u"");
  if (FAILED(stream->Open(com::MissingArgument(), ADODB::adModeUnknown, ADODB::adOpenStreamUnspecified, none.Get(),
                          none.Get())))
    return nullptr;
  if (FAILED(stream->LoadFromFile(com::Bstr(emlPath).Get()))) return nullptr;

  ComPtr<CDO::IMessage> message = Create<CDO::IMessage>(CDO::CLSID_Message);
  if (!message) return nullptr;
  ComPtr<CDO::IDataSource> source = message.As<CDO::IDataSource>();
  // The "_Stream" type tells the data source that the object handed over is an ADO stream to parse
  // as a message.
  if (!source || FAILED(source->OpenObject(stream.Get(), com::Bstr(u"_Stream").Get()))) return nullptr;
  return message;
}

void ReadMimeFields(const CString& emlPath, MimeValues& values) {
  // `message` lives inside the try block, so it is released before this scope ends COM.
  const com::InitializeScope com;  // for the length of one reading
  try {
    const ComPtr<CDO::IMessage> message = LoadMimeMessage(emlPath);
    if (!message) return;
    DATE received = 0;
    // When the call fails, `received` keeps its starting 0.
    if (SUCCEEDED(message->get_ReceivedTime(&received))) values.received = received;
    if (const ComPtr<CDO::IMessageUtf8> texts = message.As<CDO::IMessageUtf8>()) ReadTexts(texts.Get(), values);
  } catch (...) {
    // Whatever was read stays; the builder goes on with the item text's values.
  }
}
