// Progress while saving: reported on the saving thread, never past the total, complete at the end; a
// callback that stops the save leaves the file as it was.
#include "host/xlsx/save_progress.h"

#include <filesystem>
#include <thread>
#include <vector>

#include "host/host_fixture.h"
#include "host/xlsx/xlsx_test_files.h"

namespace lorvane::host::testing {
namespace {

class SaveProgressTest : public HostTest {
 protected:
  void TearDown() override {
    set_save_progress({});
    HostTest::TearDown();
  }
  TempDir tmp{kOpenTestPrefix};
};

TEST_F(SaveProgressTest, ReportsCellsOnTheSavingThreadUpToTheTotal) {
  // Enough rows for several bands, on several threads when the machine has them.
  put(range(u"A1:D60000"), u"Value", Variant(1.5));
  put(range(u"F1"), u"Value", Variant(u"text"));
  put(get(range(u"H1:H9000"), u"Interior"), u"ColorIndex", Variant(3));  // blank cells: not counted
  struct Call {
    uint64_t done, total;
    std::thread::id thread;
  };
  std::vector<Call> calls;
  set_save_progress([&](uint64_t done, uint64_t total) {
    calls.push_back({done, total, std::this_thread::get_id()});
  });
  call(book, u"SaveAs", {Variant(utf16(tmp.file("progress.xlsx")))});
  ASSERT_GE(calls.size(), 2u);
  uint64_t last = 0;
  for (const Call& c : calls) {
    EXPECT_EQ(c.thread, std::this_thread::get_id());
    EXPECT_EQ(c.total, 240001u);
    EXPECT_LE(c.done, c.total);
    EXPECT_GE(c.done, last);
    last = c.done;
  }
  EXPECT_EQ(calls.back().done, calls.back().total);
  // Another thread's saves report nothing to this callback.
  const size_t before = calls.size();
  std::thread([&] { EXPECT_FALSE(bool(save_progress())); }).join();
  EXPECT_EQ(calls.size(), before);
}

TEST_F(SaveProgressTest, ACallbackThatStopsTheSaveLeavesTheFileAsItWas) {
  struct Stop {};
  put(range(u"A1:B50000"), u"Value", Variant(2.0));
  const std::string path = tmp.file("kept.xlsx");
  spit(path, "the file as it was");
  for (uint64_t stop_at : {uint64_t(0), uint64_t(100000)}) {
    set_save_progress([&](uint64_t done, uint64_t) {
      if (done >= stop_at) throw Stop{};
    });
    EXPECT_THROW(call(book, u"SaveAs", {Variant(utf16(path))}), Stop) << stop_at;
    EXPECT_EQ(slurp(path), "the file as it was") << stop_at;
    size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(tmp.path())) files += e.is_regular_file();
    EXPECT_EQ(files, 1u) << "a temporary file is left behind";
  }
  set_save_progress({});
  call(book, u"SaveAs", {Variant(utf16(path))});
  EXPECT_NE(slurp(path), "the file as it was");
}

}  // namespace
}  // namespace lorvane::host::testing
