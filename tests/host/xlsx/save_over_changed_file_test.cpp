// Workbook.Save over a file another program changed after Open (or after the last Save): refused naming
// the file, the file left as that program wrote it; SaveAs over it replaces it and Save works again.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "host/host_fixture.h"
#include "host/xlsx/minimal_package.h"
#include "host/xlsx/xlsx_test_files.h"

namespace lorvane::host::testing {
namespace {

// Sets the file's modification time to what it was (`st`), so that only the change under test shows.
void restore_mtime(const std::string& path, const struct stat& st) {
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

class SaveOverChangedFileTest : public HostTest {
 protected:
  Variant open(const std::string& path) {
    return call(get(app, u"Workbooks"), u"Open", {Variant(utf16(path))});
  }
  static Variant a1(const Variant& wb) {
    return get(get(wb, u"Worksheets", {1}), u"Range", {Variant(u"A1")});
  }
  TempDir tmp{kOpenTestPrefix};
};

TEST_F(SaveOverChangedFileTest, SaveRefusesAFileChangedSinceOpenOrSave) {
  struct Case {
    const char* label;
    std::function<void(const std::string&)> change;
  };
  const std::vector<Case> cases = {
      {"rewritten in place, same size, later time",
       [](const std::string& p) {
         struct stat st;
         ::stat(p.c_str(), &st);
         std::string b = slurp(p);
         {
           const int fd = ::open(p.c_str(), O_WRONLY);
           (void)!::write(fd, b.data(), b.size());
           ::close(fd);
         }
         const struct timespec times[2] = {st.st_atim, {st.st_mtim.tv_sec + 5, st.st_mtim.tv_nsec}};
         ::utimensat(AT_FDCWD, p.c_str(), times, 0);
       }},
      {"grown, time kept",
       [](const std::string& p) {
         struct stat st;
         ::stat(p.c_str(), &st);
         spit(p, slurp(p) + "x");
         restore_mtime(p, st);
       }},
      {"replaced by another file of the same size and time",
       [](const std::string& p) {
         struct stat st;
         ::stat(p.c_str(), &st);
         const std::string other = p + ".other";
         spit(other, slurp(p));
         restore_mtime(other, st);
         std::rename(other.c_str(), p.c_str());
       }},
      {"removed", [](const std::string& p) { std::remove(p.c_str()); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string path = tmp.file("book.xlsx");
    ASSERT_TRUE(write_package(path, minimal_parts()));
    Variant wb = open(path);
    put(a1(wb), u"Value", Variant(1.0));
    call(wb, u"Save");  // the host's own save re-arms the check: a second Save is no change by another
    put(a1(wb), u"Value", Variant(2.0));
    call(wb, u"Save");
    c.change(path);
    const bool exists = ::access(path.c_str(), F_OK) == 0;
    const std::string before = exists ? slurp(path) : std::string();
    put(a1(wb), u"Value", Variant(3.0));
    try {
      call(wb, u"Save");
      ADD_FAILURE() << "saved over the changed file";
    } catch (const AutomationError& e) {
      EXPECT_EQ(e.number(), 1004);
      EXPECT_NE(utf8(e.description()).find("'" + path + "'"), std::string::npos) << utf8(e.description());
    }
    EXPECT_EQ(::access(path.c_str(), F_OK) == 0, exists);
    if (exists) {
      EXPECT_EQ(slurp(path), before);
    }
    // SaveAs over the same file replaces it, and Save works after it.
    call(wb, u"SaveAs", {Variant(utf16(path))});
    put(a1(wb), u"Value", Variant(4.0));
    call(wb, u"Save");
    call(wb, u"Close", {Variant(false)});
    Variant again = open(path);
    EXPECT_EQ(get(a1(again), u"Value").double_value(), 4.0);
    call(again, u"Close", {Variant(false)});
    std::remove(path.c_str());
  }
}

// A workbook saved with SaveAs under a new name takes that file's stamp: a change to it is seen.
TEST_F(SaveOverChangedFileTest, SaveAsArmsTheCheckForTheNewFile) {
  const std::string path = tmp.file("new.xlsx");
  call(book, u"SaveAs", {Variant(utf16(path))});
  call(book, u"Save");
  spit(path, slurp(path) + "tail");
  EXPECT_AUTOMATION_ERROR(call(book, u"Save"), 1004);
}

}  // namespace
}  // namespace lorvane::host::testing
