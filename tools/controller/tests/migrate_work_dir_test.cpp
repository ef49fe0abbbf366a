// Where a run's files go: its working folder (the exporter's files and the
// queue) on a memory file system when there is one with room and no
// $TMPDIR names another place, or where --work-dir says; the files of items
// that did not arrive always on disk, next to the report.
#include <gtest/gtest.h>

#include "migrate_process.h"
#include "migrate_support.h"

namespace migrate_test {
namespace {

class MigrateWorkDir : public MigrateTest {
 protected:
  // Whether the run, caught once its Inbox is done, has its engines working
  // in a folder below `where`.
  static bool EnginesWorkIn(Controller& controller, const fs::path& where) {
    if (!controller.WaitForError("long\\Inbox:")) return false;
    return !ProcessesOf(where / "brackenford-").empty();
  }
};

TEST_F(MigrateWorkDir, TheRunWorksInMemoryOrWhereItIsTold) {
  const fs::path pst = Pst("long", LongMailbox(300));
  // A memory file system of the run's own as $XDG_RUNTIME_DIR, no $TMPDIR.
  if (std::system("unshare -rm true >/dev/null 2>&1") != 0) GTEST_SKIP() << "no mount namespace (unshare -rm)";
  const fs::path runtime = machine_.scratch() / "runtime";
  fs::create_directories(runtime);
  const std::string program = (testing_support::BuildDir() / "bin" / "brackenford").string();
  Controller inMemory({"-rm", "sh", "-c",
                       "mount -t tmpfs -o size=512m tmpfs '" + runtime.string() + "' && exec env -u TMPDIR XDG_RUNTIME_DIR='" +
                           runtime.string() + "' '" + program + "' migrate --pst '" + pst.string() + "' --out '" +
                           (out_ / "memory").string() + "'"},
                      machine_.scratch(), "/usr/bin/unshare");
  EXPECT_TRUE(EnginesWorkIn(inMemory, runtime)) << inMemory.Err();
  const int status = inMemory.Wait();
  ASSERT_TRUE(WIFEXITED(status)) << inMemory.Err();
  EXPECT_EQ(WEXITSTATUS(status), 0) << inMemory.Err();
  EXPECT_EQ(Documents(Dump(out_ / "memory" / "long.nsf"), "long\\Archive").size(), 300u);

  // --work-dir wins over $TMPDIR, and the folder it names is made.
  const fs::path work = machine_.scratch() / "work" / "here";
  Controller told({"migrate", "--pst", pst.string(), "--out", (out_ / "told").string(), "--work-dir", work.string()},
                  machine_.scratch());
  EXPECT_TRUE(EnginesWorkIn(told, work)) << told.Err();
  ASSERT_TRUE(WIFEXITED(told.Wait())) << told.Err();
  EXPECT_TRUE(fs::is_empty(work)) << "the run's folder goes at the end";
  EXPECT_EQ(LeftInTemp(), std::vector<std::string>{});
}

// An item that did not arrive keeps its files on disk next to the report,
// with the engines' logs; nothing stays in the run's working folder.
TEST_F(MigrateWorkDir, WhatDidNotArriveIsKeptNextToTheReport) {
  const std::string data(8000, 'Q');
  std::string hex;
  for (std::size_t i = 0; i < data.size(); ++i) hex += "51";
  const fs::path pst = Pst("damaged", R"({"folders": [{"name": "Inbox", "messages": [
      {"props": {"PR_SUBJECT_W": "with attachment"}},
      {"props": {"PR_SUBJECT_W": "damaged"},
       "attachments": [{"method": 1, "long_filename": "a.bin", "data": "hex:)" + hex + R"("}]}]}]})");
  {
    std::fstream file(pst, std::ios::in | std::ios::out | std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), {});
    const std::size_t at = bytes.find(data.substr(0, 4000));
    ASSERT_NE(at, std::string::npos);
    file.seekp(static_cast<std::streamoff>(at + 100));
    file.put('\x01');
  }
  const fs::path reports = machine_.scratch() / "reports";
  const cli_test::Run run = Run("migrate --pst " + pst.string() + " --out " + out_.string() + " --report " +
                                (reports / "damaged.json").string());
  EXPECT_EQ(run.status, 1) << run.err;
  const Json r = ReadJson(reports / "damaged.json");
  const std::string kept = r["kept_folder"];
  EXPECT_EQ(fs::path(kept).parent_path(), reports) << kept;
  EXPECT_TRUE(fs::path(kept).filename().string().starts_with("brackenford-kept-")) << kept;
  EXPECT_TRUE(fs::exists(fs::path(kept) / "cressing.log"));
  ASSERT_EQ(r["failures"].size(), 1u) << r.dump(2);
  ASSERT_FALSE(r["failures"][0]["files"].empty());
  for (const Json& file : r["failures"][0]["files"]) {
    EXPECT_TRUE(file.get<std::string>().starts_with(kept)) << file;
    EXPECT_TRUE(fs::exists(file.get<std::string>())) << file;
  }
  EXPECT_EQ(LeftInTemp(), std::vector<std::string>{}) << "the run's folder is gone";
}

}  // namespace
}  // namespace migrate_test
