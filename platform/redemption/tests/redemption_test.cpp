// Redemption registered in a temporary machine and called through the
// dispatch driver, as the profile engine calls it.
#include "redemption/redemption.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "com/com.h"
#include "mapi/profiles.h"
#include "mfc/afxole.h"
#include "testing/temp_machine.h"
#include "win32/text.h"

namespace {

namespace fs = std::filesystem;
namespace profiles = mapi::profiles;

// The VTS_ parameter lists are strings of type codes, and InvokeHelper takes them as a byte
// pointer.
const BYTE* Params(const char* types) { return reinterpret_cast<const BYTE*>(types); }
std::u16string U16(const fs::path& path) { return win32::Utf8ToUtf16(path.string()); }

class Redemption : public ::testing::Test {
 protected:
  // Registers the server library from the build's lib folder, starts OLE and creates the session
  // by its ProgID. It also makes a PST file with the store name "Mail" and an empty profile "P"
  // that the tests log on to.
  void SetUp() override {
    ASSERT_EQ(com::RegisterInprocServer(redemption::CLSID_RDOSession, redemption::kSessionProgId,
                                        testing_support::BuildDir() / "lib" / redemption::kLibrary),
              S_OK);
    ASSERT_TRUE(AfxOleInit());
    ASSERT_TRUE(session_.CreateDispatch(redemption::kSessionProgId));
    pst_ = testing_support::MakePst(machine_.scratch(), "mail", R"({"store": {"display_name": "Mail"}})");
    profiles::Profile profile;
    profile.name = u"P";
    ASSERT_EQ(profiles::Create(profile), S_OK);
  }

  void Logon(const char16_t* name) {
    // The profile name is the only argument the server reads; the other five are fixed
    // placeholders.
    const COleVariant profile(name), zero(LONG{0}), one(LONG{1});
    session_.InvokeHelper(4, DISPATCH_METHOD, VT_EMPTY, nullptr,
                          Params(VTS_VARIANT VTS_VARIANT VTS_VARIANT VTS_VARIANT VTS_VARIANT VTS_VARIANT), &profile,
                          &zero, &zero, &one, &zero, &zero);
  }
  BOOL LoggedOn() {
    BOOL on = FALSE;
    session_.GetProperty(2, VT_BOOL, &on);
    return on;
  }
  COleDispatchDriver Stores() {
    IDispatch* stores = nullptr;
    session_.GetProperty(6, VT_DISPATCH, &stores);
    return COleDispatchDriver(stores);
  }
  // Passes the path itself as the display name, so a test can tell which argument was stored. The
  // format argument 1 is read but changes nothing.
  static COleDispatchDriver AddPst(COleDispatchDriver& stores, const std::u16string& path) {
    const COleVariant format(LONG{1}), displayName(std::u16string_view{path});
    IDispatch* store = nullptr;
    stores.InvokeHelper(5, DISPATCH_METHOD, VT_DISPATCH, &store, Params(VTS_BSTR VTS_VARIANT VTS_VARIANT), path.c_str(),
                        &format, &displayName);
    return COleDispatchDriver(store);
  }
  // Returns the text of the automation exception that the call raises, or "(no exception)" so that
  // a missing failure shows up in the comparison.
  static std::u16string MessageOf(const std::function<void()>& call) {
    try {
      call();
    } catch (const COleDispatchException& e) {
      return e.Message();
    }
    return u"(no exception)";
  }
  // Assumes profile "P", created in SetUp, still exists.
  std::vector<profiles::Service> Services() { return profiles::Find(u"P")->services; }

  testing_support::TempMachine machine_;
  COleDispatchDriver session_;
  fs::path pst_;
};

// The session starts logged off, so reading Stores fails. A profile that does not exist leaves it
// logged off, and a second logon is refused.
TEST_F(Redemption, LogsOnToAProfileOfTheMachineOnceAndOff) {
  EXPECT_FALSE(LoggedOn());
  EXPECT_EQ(MessageOf([&] { Stores(); }),
            u"Could not open the stores.\r\nError: The session is not logged on.\r\nComponent: Redemption");
  EXPECT_EQ(MessageOf([&] { Logon(u"Nobody"); }),
            u"Could not log on.\r\nError: The profile \"Nobody\" was not found.\r\nComponent: MAPI");
  EXPECT_FALSE(LoggedOn());
  // Lower-case "p" still finds profile "P", so profile names are matched regardless of case.
  Logon(u"p");
  EXPECT_TRUE(LoggedOn());
  EXPECT_EQ(MessageOf([&] { Logon(u"P"); }),
            u"Could not log on.\r\nError: The session is already logged on.\r\nComponent: Redemption");
  // Logoff; after it LoggedOn reads FALSE again.
  session_.InvokeHelper(18, DISPATCH_METHOD, VT_EMPTY, nullptr, Params(VTS_NONE));
  EXPECT_FALSE(LoggedOn());
  const COleVariant window(LONG{0x1234});
  // Setting ParentWindow must not raise, even while logged off.
  session_.SetProperty(0x6002002B, VT_VARIANT, &window);
}

TEST_F(Redemption, AddsAPstFileByItsAbsolutePathWithTheDisplayNameGiven) {
  Logon(u"P");
  COleDispatchDriver stores = Stores();
  // A path relative to the current folder; the profile must record it as absolute.
  const std::u16string relative = U16(fs::relative(pst_));
  COleDispatchDriver store = AddPst(stores, relative);
  ASSERT_TRUE(store.m_lpDispatch);
  // Close on the returned store.
  store.InvokeHelper(6, DISPATCH_METHOD, VT_EMPTY, nullptr, Params(VTS_NONE));
  const auto services = Services();
  ASSERT_EQ(services.size(), 1u);
  EXPECT_EQ(services[0].kind, profiles::ServiceKind::kPst);
  EXPECT_EQ(services[0].path, U16(pst_));
  // The display name is the argument exactly as it was given, not made absolute.
  EXPECT_EQ(services[0].displayName, relative);
  // The absolute path is the same file as the relative one added above, so it counts as a
  // duplicate and the profile still has one service.
  EXPECT_EQ(MessageOf([&] { AddPst(stores, U16(pst_)); }),
            u"Could not add the store.\r\nError: The personal folders file \"mail.pst\" is already in the "
            u"profile.\r\nComponent: Personal Folders");
  EXPECT_EQ(Services().size(), 1u);
}

// A copy of the test's PST file: its first `size` bytes (all of them when
// larger), with `patch` written over it from `at`.
fs::path CopyOf(const fs::path& pst, const fs::path& copy, std::uintmax_t size, std::size_t at = 0,
                const std::string& patch = "") {
  std::ifstream in(pst, std::ios::binary);
  std::string bytes(std::istreambuf_iterator<char>(in), {});
  // If size is larger than the file, the whole file is kept; a size of 0 leaves an empty file.
  bytes.resize(std::min<std::uintmax_t>(size, bytes.size()));
  bytes.replace(at, patch.size(), patch);
  std::ofstream(copy, std::ios::binary) << bytes;
  return copy;
}

// Each file names its own cause: the reader's reason for a file it refuses,
// the text callers know for one that is no PST at all.
TEST_F(Redemption, FilesThatCannotBeAddedAreRefusedWithTheirCauseAndTheMarkersEarlyInTheMessage) {
  Logon(u"P");
  COleDispatchDriver stores = Stores();
  const fs::path scratch = machine_.scratch();
  // An empty copy, then 2000 bytes of 'x' with no PST header: both get the "not a personal folders
  // file" text without the reader's detail.
  const fs::path empty = CopyOf(pst_, scratch / "empty.pst", 0);
  const fs::path foreign = scratch / "foreign.pst";
  std::ofstream(foreign) << std::string(2000, 'x');
  const auto whole = fs::file_size(pst_);
  // 5000 bytes is shorter than the size the header gives, so the reader's damage detail quotes
  // both numbers.
  const fs::path cut = CopyOf(pst_, scratch / "cut.pst", 5000);
  const fs::path header = CopyOf(pst_, scratch / "header.pst", whole, 20, "\x5A\x5A");  // inside the header's CRC
  const fs::path ost4k = CopyOf(pst_, scratch / "new.ost", whole, 8, std::string("SO\x24\0", 4));  // OST, wVer 36
  const fs::path folder = scratch / "folder.pst";
  fs::create_directory(folder);
  // 250 characters is more than the 200 the error quotes, so the expected name is cut to 200
  // followed by "...".
  const std::string longName(250, 'n');
  const struct {
    std::u16string path;
    std::u16string error;
  } cases[] = {
      {U16(scratch / "gone.pst"), u"The personal folders file \"gone.pst\" could not be found."},
      {u"", u"The personal folders file \"\" could not be found."},
      {U16(empty), u"The file \"empty.pst\" is not a personal folders file."},
      {U16(foreign), u"The file \"foreign.pst\" is not a personal folders file."},
      {U16(cut), u"The personal folders file \"cut.pst\" is damaged (the file is truncated: its header gives " +
                     U16(std::to_string(whole)) + u" bytes, the file has 5000)."},
      {U16(header), u"The personal folders file \"header.pst\" is damaged (the file header is damaged: CRC mismatch)."},
      {U16(ost4k),
       u"The personal folders file \"new.ost\" is of an unsupported form (the 4K-page form of OST files "
       u"(format version 36) is not supported)."},
      {U16(folder), u"The file \"folder.pst\" is a folder, not a personal folders file."},
      {U16(scratch / longName),
       u"The personal folders file \"" + win32::Utf8ToUtf16(longName.substr(0, 200)) + u"...\" could not be found."},
  };
  for (const auto& c : cases) {
    // The empty path is treated as a file that is not there, so its quoted name is "".
    const std::u16string message = MessageOf([&] { AddPst(stores, c.path); });
    EXPECT_EQ(message, u"Could not add the store.\r\nError: " + c.error + u"\r\nComponent: Personal Folders");
    // 13 is the length of "\r\nComponent: ", so a marker found before 498 ends within the first
    // 511 characters.
    EXPECT_LT(message.find(u"\r\nComponent: "), 511u - 13u);
  }
  // None of the refused files may have been added to the profile.
  EXPECT_TRUE(Services().empty());
}

}  // namespace
