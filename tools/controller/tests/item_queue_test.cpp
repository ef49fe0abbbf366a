// The queue between the engines: an item taken in gets the importer's
// record over the queue's files; it holds its bound of items (always one);
// an item the importer is gone for goes back to the exporter; items come
// out in order and the queue ends when closed.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "ItemQueue.h"
#include "Records.h"
#include "testing/temp_machine.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using controller::ExportedItem;
using controller::ItemQueue;
using controller::QueuedItem;

class Queue : public ::testing::Test {
 protected:
  void SetUp() override {
    work_ = machine_.scratch() / "work";
    fs::create_directories(work_);
  }
  // An item the exporter wrote: a MIME file of `bytes` bytes, an item text
  // and a members file.
  ExportedItem Written(int n, std::size_t bytes = 10) {
    const fs::path folder = work_ / std::to_string(n);
    fs::create_directories(folder);
    std::ofstream(folder / "MSG1.eml") << std::string(bytes, 'm');
    std::ofstream(folder / "Mail.txt") << "text";
    std::ofstream(folder / "DistListInfo.txt") << "ann@example.com\r\n";
    ExportedItem item;
    item.number = n;
    item.eml = controller::U16(folder / "MSG1.eml");
    item.itemText = controller::U16(folder / "Mail.txt");
    item.members = controller::U16(folder / "DistListInfo.txt");
    return item;
  }
  testing_support::TempMachine machine_;
  fs::path work_;
};

TEST_F(Queue, AnItemTakenInIsRecordedOverTheQueuesFiles) {
  ItemQueue queue(8, 1 << 20);
  queue.SetFolder(machine_.scratch() / "queue");
  std::string error;
  std::optional<QueuedItem> queued = queue.Take(Written(1), u"pst\\Inbox", true, &error);
  ASSERT_TRUE(queued) << error;
  const fs::path in = machine_.scratch() / "queue";
  EXPECT_EQ(controller::Field(queued->record->folderPath), u"pst\\Inbox\\");
  EXPECT_EQ(controller::Field(queued->record->emlFile), controller::U16(in / "1-MSG1.eml"));
  EXPECT_EQ(controller::Field(queued->record->membersFile), controller::U16(in / "1-DistListInfo.txt"));
  EXPECT_EQ(queued->record->plainBody, 1);
  EXPECT_EQ(queued->item.itemText, controller::U16(in / "1-Mail.txt")) << "the item's files are the queue's";
  EXPECT_FALSE(fs::exists(work_ / "1" / "DistListInfo.txt")) << "the members file is moved";

  // Paths longer than the importer's record takes: nothing stays taken.
  const fs::path deep = machine_.scratch() / std::string(200, 'q') / std::string(100, 'q');
  fs::create_directories(deep);
  queue.SetFolder(deep);
  EXPECT_FALSE(queue.Take(Written(2), u"pst\\Inbox", false, &error));
  EXPECT_EQ(error, "its files' paths are longer than Fennick takes");
  EXPECT_TRUE(fs::exists(work_ / "2" / "DistListInfo.txt")) << "what was moved is back";
  EXPECT_TRUE(fs::is_empty(deep));
}

TEST_F(Queue, HoldsItsBoundAndHandsItemsOutInOrder) {
  ItemQueue queue(2, 1 << 20);
  queue.SetFolder(machine_.scratch() / "queue");
  const auto gone = [] { return false; };
  std::string error;
  for (int n = 1; n <= 2; ++n) {
    auto item = queue.Take(Written(n), u"f", false, &error);
    ASSERT_TRUE(item && queue.Put(*item, gone)) << error;
  }
  // The third waits for room until the first is done.
  std::atomic<bool> third = false;
  std::thread exporter([&] {
    auto item = queue.Take(Written(3), u"f", false, &error);
    third = item && queue.Put(*item, gone);
  });
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(third) << "full at two";
  std::optional<QueuedItem> first = queue.Next();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->item.number, 1);
  queue.Done(*first);
  exporter.join();
  EXPECT_TRUE(third);
  for (int n = 2; n <= 3; ++n) {
    std::optional<QueuedItem> next = queue.Next();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->item.number, n);
    queue.Done(*next);
  }
  queue.Drain();
  queue.Close();
  EXPECT_FALSE(queue.Next()) << "closed and empty";
}

TEST_F(Queue, AnItemTheImporterIsGoneForGoesBack) {
  ItemQueue queue(1, 1 << 20);
  queue.SetFolder(machine_.scratch() / "queue");
  std::string error;
  auto item = queue.Take(Written(1), u"f", false, &error);
  ASSERT_TRUE(item) << error;
  EXPECT_FALSE(queue.Put(*item, [] { return true; }));
  EXPECT_TRUE(fs::exists(work_ / "1" / "DistListInfo.txt"));
  EXPECT_TRUE(fs::exists(work_ / "1" / "MSG1.eml"));
  EXPECT_TRUE(fs::is_empty(machine_.scratch() / "queue"));
}

}  // namespace
