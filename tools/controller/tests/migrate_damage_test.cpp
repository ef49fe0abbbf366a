// Damage in a PST file, through the whole road: every item that damage
// touches arrives whole or is named (not arrived, or not whole), a folder
// that cannot be read is named, and the run ends with 0 only when every
// document equals what the undamaged file gives. Each case damages one
// structure of a copy of a sound file (a byte changed under a check, or a
// value rewritten with its check made anew) and is held against the sound
// file's documents.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>

#include "migrate_support.h"
#include "pst/pst_items.h"
#include "pst_rewrite.h"

namespace migrate_test {
namespace {

using namespace pst_test;

std::string Hex(std::size_t bytes) {
  std::mt19937 random(11);
  std::string hex;
  for (std::size_t i = 0; i < bytes; ++i) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02x", static_cast<unsigned>(random() & 0xFF));
    hex += pair;
  }
  return hex;
}

// Mail (one with an attachment large enough for a data tree, one with
// categories, a named property), a sub-folder, a contact, a list and an
// appointment (named properties each).
std::string Sound() {
  return R"j({"folders": [
  {"name": "Inbox", "messages": [
    {"props": {"PR_SUBJECT_W": "Plain", "PR_BODY_W": "plain text"}},
    {"props": {"PR_SUBJECT_W": "Big attachment", "PR_BODY_W": "see the file"},
     "attachments": [{"long_filename": "big.bin", "data": "hex:)j" +
         Hex(20000) + R"j("}]},
    {"props": {"PR_SUBJECT_W": "Tagged", "PR_BODY_W": "with a category"},
     "named": [{"set": "PS_PUBLIC_STRINGS", "name": "Keywords", "type": "PT_MV_UNICODE", "value": ["Red"]}]},
    {"props": {"PR_SUBJECT_W": "After", "PR_BODY_W": "last of the inbox"}}],
   "folders": [{"name": "Sub", "messages": [{"props": {"PR_SUBJECT_W": "In sub"}}]}]},
  {"name": "Contacts", "class": "IPF.Contact", "messages": [
    {"id": "ann", "class": "IPM.Contact", "props": {"PR_SUBJECT_W": "Ann Archer", "PR_DISPLAY_NAME_W": "Ann Archer",
      "PR_GIVEN_NAME_W": "Ann", "PR_SURNAME_W": "Archer"},
     "named": [{"set": "PSETID_Address", "lid": 32899, "type": "PT_UNICODE", "value": "ann@example.com"},
               {"set": "PSETID_Address", "lid": 32900, "type": "PT_UNICODE", "value": "Ann (ann@example.com)"}]},
    {"class": "IPM.DistList", "props": {"PR_SUBJECT_W": "Team", "PR_DISPLAY_NAME_W": "Team"},
     "named": [{"set": "PSETID_Address", "lid": 32852, "type": "PT_MV_BINARY",
                "value": ["contact:ann", "oneoff:Kenji Sato|SMTP|kenji@example.jp"]}]}]},
  {"name": "Calendar", "class": "IPF.Appointment", "messages": [
    {"class": "IPM.Appointment", "props": {"PR_SUBJECT_W": "Meeting"},
     "named": [{"set": "PSETID_Appointment", "lid": 33293, "type": "PT_SYSTIME", "value": "2024-03-05T17:00:00Z"},
               {"set": "PSETID_Appointment", "lid": 33294, "type": "PT_SYSTIME", "value": "2024-03-05T18:30:00Z"}]}]}]})j";
}

// Where the damage goes, found in the sound file.
struct Places {
  uint64_t nameMap = 0, bigXblock = 0, inboxHierarchy = 0, topHierarchy = 0, inboxContents = 0, sub = 0;
  uint64_t bigXblockBid = 0, inboxBid = 0;
  std::size_t idSize = 0;
};

Places Find(const fs::path& file) {
  auto pst = pst::PstFile::Open(file.string());
  EXPECT_TRUE(pst);
  Places p;
  if (!pst) return p;
  auto lock = pst->Lock();
  pst::ndb::NdbFile& db = pst->Database();
  const uint32_t top = FolderNamed(*pst, pst->RootFolderId(), "Top of Personal Folders");
  const uint32_t inbox = FolderNamed(*pst, top, "Inbox");
  p.nameMap = Middle(db, db.FindNode(0x61)->dataBid);
  p.topHierarchy = Middle(db, db.FindNode((top & ~0x1Fu) | 0x0D)->dataBid);
  p.inboxHierarchy = Middle(db, db.FindNode((inbox & ~0x1Fu) | 0x0D)->dataBid);
  p.inboxContents = Middle(db, db.FindNode((inbox & ~0x1Fu) | 0x0E)->dataBid);
  p.inboxBid = db.FindNode(inbox)->dataBid;
  p.sub = Middle(db, db.FindNode(FolderNamed(*pst, inbox, "Sub"))->dataBid);
  pst::ItemHandle big = pst->MessageAt(inbox, 1);
  pst::ItemHandle attachment = pst::AttachmentAt(big.get(), 0);
  p.bigXblockBid = ValueTree(db, attachment->NodeOf(), pst::kPidAttachDataBin);
  EXPECT_TRUE(p.bigXblockBid & pst::ndb::kBidInternal) << "the attachment's data is a tree";
  p.bigXblock = Middle(db, p.bigXblockBid);
  p.idSize = db.layout().idSize;
  return p;
}

// A document as it reads, without the ids that differ from run to run.
Json Content(Json document) {
  document.erase("id");
  for (Json& a : document["attachments"]) a.erase("id");
  return document;
}

// Each Notes folder's documents.
std::map<std::string, std::vector<Json>> ByFolder(const Json& dump) {
  std::map<std::string, std::vector<Json>> folders;
  for (const Json& f : dump["folders"])
    for (const Json& id : f["documents"])
      for (const Json& d : dump["documents"])
        if (d["id"] == id) folders[f["name"]].push_back(Content(d));
  return folders;
}

class MigrateDamage : public MigrateTest {
 protected:
  struct Outcome {
    int status = -1;
    Json report, dump;
    std::string err;
  };
  Outcome Migrate(const fs::path& pst, const std::string& name) {
    const fs::path out = machine_.scratch() / ("out-" + name), report = machine_.scratch() / (name + ".json");
    const cli_test::Run run = Run("migrate --quiet --pst " + pst.string() + " --out " + out.string() + " --name " +
                                  name + " --report " + report.string());
    Outcome o{run.status, ReadJson(report), Json(), run.err};
    if (fs::exists(out / (name + ".nsf"))) o.dump = Dump(out / (name + ".nsf"));
    return o;
  }

  // The rule, folder by folder, against the sound file's documents.
  static void ExpectOwned(const Json& sound, const Outcome& damaged, const std::string& what) {
    ASSERT_TRUE(damaged.report.is_object()) << what << ": no report\n" << damaged.err;
    const auto before = ByFolder(sound);
    const auto after = ByFolder(damaged.dump);
    // Named itself, or as below a folder named with the folders below it
    // (a name that cannot be read ends the path as "Parent\\").
    auto named = [&](const std::string& folder) {
      for (const Json& left : damaged.report.value("folders_left_out", Json::array())) {
        const std::string f = left["folder"];
        const std::string why = left["why"];
        const bool below = f.ends_with("\\") ? folder.starts_with(f) : folder.starts_with(f + "\\");
        if ((folder == f && why.starts_with("not migrated")) ||
            (below && why.find("not migrated") != std::string::npos))
          return true;
      }
      return false;
    };
    for (const auto& [folder, documents] : before) {
      std::vector<Json> rest = after.count(folder) ? after.at(folder) : std::vector<Json>{};
      std::size_t missing = 0;
      for (const Json& d : documents) {
        const auto same = std::find(rest.begin(), rest.end(), d);
        if (same == rest.end())
          ++missing;
        else
          rest.erase(same);
      }
      if (missing == 0 && rest.empty()) continue;
      EXPECT_NE(damaged.status, 0) << what << ": " << folder << " differs, yet the status is 0";
      if (named(folder)) continue;
      Json outcome;
      for (const Json& f : damaged.report["folders"])
        if (f["source"] == folder) outcome = f;
      ASSERT_TRUE(outcome.is_object()) << what << ": " << folder << " is neither migrated nor named\n"
                                       << damaged.report.dump(2);
      const int failed = outcome["failed"], notExported = outcome["not_exported"];
      EXPECT_LE(rest.size(), static_cast<std::size_t>(failed)) << what << ": " << folder << ": altered, unnamed";
      EXPECT_LE(missing, static_cast<std::size_t>(failed + notExported)) << what << ": " << folder << ": lost, unnamed";
    }
    if (damaged.status == 0) {
      EXPECT_EQ(before, after) << what;
    }
  }
};

TEST_F(MigrateDamage, AnItemTouchedByDamageArrivesWholeOrIsNamed) {
  const fs::path sound = Pst("sound", Sound());
  const Places at = Find(sound);
  const Outcome clean = Migrate(sound, "sound");
  ASSERT_EQ(clean.status, 0) << clean.err;

  using Damage = std::function<void(const fs::path&)>;
  const auto flip = [](uint64_t offset) { return [offset](const fs::path& f) { FlipByte(f, offset); }; };
  const auto rewrite = [](uint64_t bid, std::function<void(std::vector<uint8_t>&)> edit) {
    return [bid, edit](const fs::path& f) { RewriteBlock(f, bid, edit); };
  };
  const struct {
    const char* what;
    Damage damage;
    int status;        // what the run ends with
    std::string said;  // on standard error
  } cases[] = {
      {"the name-to-id map", flip(at.nameMap), 1, "Tagged"},
      {"the attachment's XBLOCK", flip(at.bigXblock), 1, "Big attachment"},
      {"an XBLOCK whose total size lies", rewrite(at.bigXblockBid, [](auto& b) { Put(b, 4, 0xFFFFFFF0u, 4); }), 1,
       "Big attachment"},
      {"an XBLOCK entry that names an internal block",
       rewrite(at.bigXblockBid, [](auto& b) { b.at(8) |= pst::ndb::kBidInternal; }), 1, "Big attachment"},
      {"the Inbox's hierarchy table", flip(at.inboxHierarchy), 1, "sound\\Inbox: its sub-folders are not migrated"},
      {"the Inbox's contents table", flip(at.inboxContents), 1, "sound\\Inbox"},
      {"the Sub folder's own data", flip(at.sub), 1, "sound\\Inbox\\: not migrated: its name cannot be read"},
      {"the Inbox's count of 2^31",
       rewrite(at.inboxBid,
               [](auto& b) {
                 const uint8_t record[] = {0x02, 0x36, 0x03, 0x00};  // PR_CONTENT_COUNT, PT_LONG
                 auto found = std::search(b.begin(), b.end(), std::begin(record), std::end(record));
                 ASSERT_NE(found, b.end());
                 Put(b, static_cast<std::size_t>(found - b.begin()) + 4, 0x80000000u, 4);
               }),
       0, ""},
      {"the hierarchy table of the top of the folders", flip(at.topHierarchy), 2, "could not be listed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Named as the sound file, so that its Notes folders are named alike.
    const fs::path damaged = machine_.scratch() / "damaged" / "sound.pst";
    fs::create_directories(damaged.parent_path());
    fs::copy_file(sound, damaged, fs::copy_options::overwrite_existing);
    c.damage(damaged);
    const Outcome o = Migrate(damaged, "damaged");
    EXPECT_EQ(o.status, c.status) << o.err;
    EXPECT_NE(o.err.find(c.said), std::string::npos) << o.err;
    if (o.status != 2) ExpectOwned(clean.dump, o, c.what);
    EXPECT_EQ(Profiles(), std::vector<std::string>{});
    fs::remove_all(machine_.scratch() / "out-damaged");
  }
}

}  // namespace
}  // namespace migrate_test
