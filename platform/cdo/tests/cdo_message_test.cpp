// Messages as mail programs write them, and broken ones, read through the
// ADO Stream and CDO Message stand-ins as the import engine reads them.
#include <fstream>

#include "cdo_test_support.h"

namespace cdo_test {
namespace {

// The sample messages sit in a "messages" directory under the path named by CDO_TESTS_DIR.
std::filesystem::path Messages() { return std::filesystem::path(CDO_TESTS_DIR) / "messages"; }

// One sample file and the Fields its read must give.
struct Expected {
  const char* file;
  // Listed in the order received, from, to, cc, bcc, subject, HTML body, text body, as in
  // MessageFields.
  Fields fields;
};

// A received of 0 stands for a message with no time to take, as with malformed.eml and
// forwarded.eml. The malformed case shows the two bodies treated differently: the HTML keeps its
// lone "\n" as its source has it, while the text gets CR LF and no line end is added after "second
// line". forwarded.eml expects both bodies empty, which fits FindBodies never looking inside
// message/rfc822.
TEST_F(CdoTest, MessagesOfMailProgramsReadAsWritten) {
  const Expected cases[] = {
      {"outlook.eml",
       {LocalDate(2025, 12, 2, 9, 15, 42),  // the topmost Received, folded over two lines
        "\"Müller, Hans\" <hans.mueller@example.de>",
        "\"Smith, John\" <john.smith@example.com>, \"Jane Doe\" <jane@example.com>",
        "\"Françoise\" <francoise@example.fr>", "", "Besprechung über das Budget",
        "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\"></head>"
        "<body><p>Grüße, Hans</p></body></html>\r\n",
        "Hallo John,\r\n\r\nanbei die Zahlen für das Budget.\r\n\r\nGrüße\r\nHans\r\n"}},
      {"thunderbird.eml",
       {LocalDate(2025, 12, 3, 6, 5, 0),  // Date, +0900
        "\"Jürgen Groß\" <juergen@example.de>", "\"undisclosed-recipients\"", "",
        "\"Ann Example\" <ann@example.com>, bob@example.com", "Unterlagen für Montag",
        "",  // the HTML is an attachment
        "Hallo zusammen, \r\nhier die Unterlagen für Montag.\r\n\r\n-- \r\nJürgen\r\n"}},
      {"webmail.eml",
       {LocalDate(2025, 12, 5, 3, 30, 0),  // Date, -0800
        "\"Zoë O'Neil\" <zoe@example.ie>", "\"Ann Example\" <ann@example.com>, \"Геннадий\" <g@example.ru>",
        "carl@example.com", "", "Café tomorrow? ☕",
        "<div dir=\"ltr\">Hi Zoë,<div>see you at the café ☕</div></div>\r\n", "Hi Zoë,\r\nsee you at the café ☕\r\n"}},
      {"windows-1252.eml",
       {LocalDate(2025, 12, 5, 11, 0, 0), "\"Accounts\" <accounts@example.com>", "you@example.com", "", "", "Invoice",
        "", "Total: €5 – café “quoted”\r\n"}},
      {"iso-2022-jp.eml",
       {LocalDate(2025, 12, 6, 1, 0, 0), "\"山田太郎\" <taro@example.jp>", "\"花子\" <hanako@example.jp>", "", "",
        "会議の件", "", "こんにちは\r\n世界\r\n"}},
      {"malformed.eml",
       {0, "\"Broken Sender\" <broken@example.com>", "someone@example.com", "", "", "malformed",
        "<p>never closed</p>\n", "first line\r\nsecond line"}},  // the HTML source as it stands
      {"forwarded.eml", {0, "forwarder@example.com", "you@example.com", "", "", "Fwd: inner", "", ""}},
  };
  // Every case runs in this one test, so SCOPED_TRACE puts the file name on each failure raised
  // inside the loop.
  for (const Expected& c : cases) {
    SCOPED_TRACE(c.file);
    ExpectFields(Read(Messages() / c.file), c.fields);
  }
}

// Input that is no message fails OpenObject with a status; the message then
// reads as empty, never as a failure.
TEST_F(CdoTest, InputThatIsNoMessageFailsToOpen) {
  // The explicit length keeps the leading NUL byte, where the const char* constructor would stop
  // at it and give an empty string.
  const std::pair<const char*, std::string> cases[] = {
      {"empty", ""},
      {"text without a header", "just some words\r\n"},
      {"binary", std::string("\0\x01\x02\xFF\xFE garbage", 12)},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    // The one scratch file is reused, and the binary ofstream truncates it for each case.
    const auto file = machine_.scratch() / "input.eml";
    // The temporary ofstream is destroyed at the end of this statement, which flushes and closes
    // the file before Read opens it.
    std::ofstream(file, std::ios::binary) << bytes;
    const ReadBack r = Read(file);
    // Loading into the stream succeeds whatever the bytes are. Only OpenObject judges them.
    EXPECT_EQ(r.load, S_OK);
    EXPECT_EQ(r.open, HRESULT_FROM_WIN32(ERROR_INVALID_DATA));
    EXPECT_EQ(r.received, 0);
    // Joining all seven texts checks that every one is empty in a single comparison.
    EXPECT_EQ(r.from + r.to + r.cc + r.bcc + r.subject + r.html + r.text, "");
  }
}

TEST_F(CdoTest, OpenObjectRefusesWhatIsNoStream) {
  ComPtr<CDO::IMessage> message = NewMessage();
  ComPtr<CDO::IDataSource> source = message.As<CDO::IDataSource>();
  ASSERT_TRUE(source);
  ComPtr<ADODB::_Stream> stream = NewStream();
  // A null source is refused before its type name is looked at.
  EXPECT_EQ(source->OpenObject(nullptr, Bstr(u"_Stream")), E_INVALIDARG);
  // A real stream named with any type other than "_Stream" is refused as an argument.
  EXPECT_EQ(source->OpenObject(stream.Get(), Bstr(u"IMessage")), E_INVALIDARG);
  // Here the name is right, but the object gives no stream interface.
  EXPECT_EQ(source->OpenObject(message.Get(), Bstr(u"_Stream")), E_NOINTERFACE);
  // A stream that was never opened holds nothing to read.
  EXPECT_EQ(source->OpenObject(stream.Get(), Bstr(u"_Stream")), ADODB::adErrObjectClosed);
}

// The UTF-8 of each text is its BSTR's, before and after a message is open.
TEST_F(CdoTest, Utf8TextsAreTheBstrTexts) {
  using Text = CDO::MessageText;
  // Pairs each MessageText selector with the IMessage getter for the same text. The member
  // pointers let the loop call every getter through ->*.
  const std::pair<Text, HRESULT (STDMETHODCALLTYPE CDO::IMessage::*)(BSTR*)> texts[] = {
      {Text::kBCC, &CDO::IMessage::get_BCC},         {Text::kCC, &CDO::IMessage::get_CC},
      {Text::kFrom, &CDO::IMessage::get_From},       {Text::kTo, &CDO::IMessage::get_To},
      {Text::kSubject, &CDO::IMessage::get_Subject}, {Text::kHTMLBody, &CDO::IMessage::get_HTMLBody},
      {Text::kTextBody, &CDO::IMessage::get_TextBody}};
  // The empty name comes first: that message is never opened, so the two forms must also agree
  // while every text is still empty.
  for (const char* file : {"", "outlook.eml", "webmail.eml", "iso-2022-jp.eml", "malformed.eml"}) {
    SCOPED_TRACE(file);
    ComPtr<CDO::IMessage> message = NewMessage();
    // Reads as non-empty.
    if (*file) {
      ComPtr<ADODB::_Stream> stream = NewStream();
      ASSERT_EQ(stream->Open(LeftOut(), ADODB::adModeUnknown, ADODB::adOpenStreamUnspecified, Bstr(u""), Bstr(u"")),
                S_OK);
      ASSERT_EQ(stream->LoadFromFile(Bstr(win32::Utf8ToUtf16((Messages() / file).string()))), S_OK);
      ASSERT_EQ(message.As<CDO::IDataSource>()->OpenObject(stream.Get(), Bstr(u"_Stream")), S_OK);
    }
    ComPtr<CDO::IMessageUtf8> utf8 = message.As<CDO::IMessageUtf8>();
    ASSERT_TRUE(utf8);
    for (const auto& [text, get] : texts) {
      BstrText bstr;
      // The getter is called through its member pointer. BstrText owns the BSTR and gives its
      // UTF-8 for the comparison.
      ASSERT_EQ((message.Get()->*get)(bstr.Out()), S_OK);
      const char* bytes = nullptr;
      ULONG length = 0;
      ASSERT_EQ(utf8->GetTextUtf8(text, &bytes, &length), S_OK);
      // The text comes back as a pointer and a length, not as a NUL-terminated string, so the
      // std::string is built from both. The selector number goes on any mismatch.
      EXPECT_EQ(std::string(bytes, length), bstr.Utf8()) << static_cast<int>(text);
    }
    const char* bytes = nullptr;
    ULONG length = 0;
    // 7 lies past the seven selectors in the table, and the call must refuse it.
    EXPECT_EQ(utf8->GetTextUtf8(static_cast<Text>(7), &bytes, &length), E_INVALIDARG);
    // A null pointer for the bytes is refused with E_POINTER, not read through.
    EXPECT_EQ(utf8->GetTextUtf8(Text::kTo, nullptr, &length), E_POINTER);
  }
}

// Opening a message reads a loaded stream to its end, as a read through
// IStream would; the stream keeps its bytes for IStream, and what is
// written to it is what a later message reads.
TEST_F(CdoTest, OpeningReadsALoadedStreamToItsEnd) {
  // 24 bytes; "second" below is 25. Writing the second message from offset 0 therefore replaces
  // every byte of the first and leaves no tail of it behind.
  const std::string first = "Subject: first\r\n\r\nbody\r\n";
  const auto file = machine_.scratch() / "first.eml";
  std::ofstream(file, std::ios::binary) << first;
  ComPtr<ADODB::_Stream> stream = NewStream();
  ASSERT_EQ(stream->Open(LeftOut(), ADODB::adModeUnknown, ADODB::adOpenStreamUnspecified, Bstr(u""), Bstr(u"")), S_OK);
  ASSERT_EQ(stream->LoadFromFile(Bstr(win32::Utf8ToUtf16(file.string()))), S_OK);
  ComPtr<CDO::IMessage> message = NewMessage();
  ASSERT_EQ(message.As<CDO::IDataSource>()->OpenObject(stream.Get(), Bstr(u"_Stream")), S_OK);
  ComPtr<IStream> bytes = stream.As<IStream>();
  char buffer[64] = {};
  // Starts at 1, so a Read that never set the count would fail the check for 0.
  ULONG got = 1;
  ASSERT_EQ(bytes->Read(buffer, sizeof buffer, &got), S_OK);
  // Nothing is left to read, so the open left the position at the stream's end.
  EXPECT_EQ(got, 0u);
  ULARGE_INTEGER at{};
  ASSERT_EQ(bytes->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, &at), S_OK);
  ASSERT_EQ(bytes->Read(buffer, sizeof buffer, &got), S_OK);
  // The 64-byte buffer holds the whole 24-byte message in one Read.
  EXPECT_EQ(std::string(buffer, got), first);

  const std::string second = "Subject: second\r\n\r\nbody\r\n";
  ASSERT_EQ(bytes->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, &at), S_OK);
  ASSERT_EQ(bytes->Write(second.data(), static_cast<ULONG>(second.size()), &got), S_OK);
  // The same stream opened again must give the bytes written through IStream, not those first
  // loaded from the file.
  ASSERT_EQ(message.As<CDO::IDataSource>()->OpenObject(stream.Get(), Bstr(u"_Stream")), S_OK);
  BstrText subject;
  ASSERT_EQ(message->get_Subject(subject.Out()), S_OK);
  EXPECT_EQ(subject.Utf8(), "second");
}

}  // namespace
}  // namespace cdo_test
