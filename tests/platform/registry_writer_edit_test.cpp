// Register and unregister edits of the registry file must give back the file they started from.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/registry_writer.h"

namespace lorvane::platform {
namespace {

namespace fs = std::filesystem;

struct RegistryEditFixture : ::testing::Test {
  fs::path dir = fs::temp_directory_path() / ("lorvane-regedit-" + std::to_string(getpid()));
  fs::path file = dir / "r.reg";
  void SetUp() override { fs::create_directories(dir); }
  void TearDown() override { fs::remove_all(dir); }
  void write(const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }
  std::string read() {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

RegistryEdit registering() {
  RegistryEdit e;
  e.remove_trees = {u"HKEY_CLASSES_ROOT\\Lorvane.Test"};
  e.add = {{u"HKEY_CLASSES_ROOT\\Lorvane.Test", {{u"", u"Test"}}},
           {u"HKEY_CLASSES_ROOT\\Lorvane.Test\\CLSID", {{u"", u"{1}"}}}};
  return e;
}

RegistryEdit unregistering() {
  RegistryEdit e;
  e.remove_trees = {u"HKEY_CLASSES_ROOT\\Lorvane.Test"};
  return e;
}

// Register followed by unregister leaves the very bytes, whatever blank lines the file ends with and
// whatever bytes its other keys hold (a name that is no valid UTF-8 among them).
TEST_F(RegistryEditFixture, UnregisterGivesBackTheOriginalBytes) {
  const std::string files[] = {
      "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\A]\r\n@=\"a\"\r\n\r\n",
      "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\A]\n\n\n",
      "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\lor\xC4"
      "ane]\r\n\"x\"=\"\xFF\"\r\n",
      "\xEF\xBB\xBFWindows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\B]\n@=\"b\"\n",
  };
  for (const std::string& original : files) {
    write(original);
    ASSERT_EQ(edit_registry_file(file.string(), registering()), "");
    EXPECT_NE(read().find("[HKEY_CLASSES_ROOT\\Lorvane.Test\\CLSID]"), std::string::npos);
    EXPECT_EQ(read().substr(0, original.size()), original);
    ASSERT_EQ(edit_registry_file(file.string(), unregistering()), "");
    EXPECT_EQ(read(), original);
  }
}

// An unregister with nothing to remove changes nothing, not even a missing line end at the end.
TEST_F(RegistryEditFixture, UnregisterWithNothingToRemoveLeavesTheFile) {
  const std::string original = "REGEDIT4\n\n[HKEY_CURRENT_USER\\A]\n@=\"a\"";
  write(original);
  ASSERT_EQ(edit_registry_file(file.string(), unregistering()), "");
  EXPECT_EQ(read(), original);
}

// A file whose last line ends in a lone CR still reads back after keys are added to it, its own bytes
// kept in front.
TEST_F(RegistryEditFixture, RegisterAfterALastLineEndingInALoneCarriageReturn) {
  for (const std::string original :
       {"Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\A]\r\n@=\"old\"\r",
        "REGEDIT4\n\n[HKEY_CURRENT_USER\\A]\n@=\"old\"\r"}) {
    write(original);
    ASSERT_EQ(edit_registry_file(file.string(), registering()), "");
    const std::string edited = read();
    EXPECT_EQ(edited.substr(0, original.size()), original);
    EXPECT_NE(edited.find("[HKEY_CLASSES_ROOT\\Lorvane.Test\\CLSID]"), std::string::npos);
    // Registering again reads the file it wrote: it would refuse one that does not read back.
    EXPECT_EQ(edit_registry_file(file.string(), registering()), "");
    ASSERT_EQ(edit_registry_file(file.string(), unregistering()), "");
    EXPECT_EQ(read().find("Lorvane.Test"), std::string::npos);
    EXPECT_NE(read().find("@=\"old\""), std::string::npos);
  }
}

}  // namespace
}  // namespace lorvane::platform
