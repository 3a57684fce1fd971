/*
 * Tests edits of registry files in the .reg text format. Each test writes a file into a directory
 * of its own process, applies a set of key trees to remove and keys to add, and compares the
 * resulting bytes. An empty string from the edit means success and other text is an error. The
 * comparisons cover line ends and encoding as well as content.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/registry.h"
#include "platform/registry_writer.h"

namespace lorvane::platform {
namespace {

namespace fs = std::filesystem;

// Reads in binary mode so that line ends and the byte order mark are compared as they are on disk.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct WriterFixture : ::testing::Test {
  // The process id in the name keeps test processes that run at the same time apart.
  fs::path dir = fs::temp_directory_path() / ("lorvane-regwriter-" + std::to_string(getpid()));
  fs::path file = dir / "r.reg";
  void SetUp() override { fs::create_directories(dir); }
  void TearDown() override { fs::remove_all(dir); }
};

// Puts the byte order mark first and a zero byte after each character, so A becomes 41 00. This
// holds for ASCII input only.
std::string utf16le(const std::string& ascii) {
  std::string out = "\xFF\xFE";
  for (char c : ascii) out += std::string{c, '\0'};
  return out;
}

TEST_F(WriterFixture, RemovesWholeTreesInAnySpellingAndKeepsTheRest) {
  // The stream is a temporary that closes at the end of the statement, so the file is complete
  // before it is edited.
  std::ofstream(file, std::ios::binary)
      << "Windows Registry Editor Version 5.00\r\n\r\n"
         "[HKCR\\Mine]\r\n@=\"old\"\r\n"
         "[hkey_classes_root\\mine\\Deep\\Deeper]\r\n\"x\"=hex:01,02,\\\r\n  03\r\n"
         "[-HKEY_CLASSES_ROOT\\Mine\\Gone]\r\n"
         "[HKEY_CLASSES_ROOT\\Mine2]\r\n@=\"kept: only a prefix of the name\"\r\n";
  RegistryEdit edit;
  // The full root name must also match the short HKCR and the lower-case spelling, and take
  // subkeys, continued hex lines and deletion entries along. Mine2 stays because whole key names
  // are compared.
  edit.remove_trees = {u"HKEY_CLASSES_ROOT\\Mine"};
  // An empty value name is the default value, written as @ in the file.
  edit.add = {{u"HKEY_CLASSES_ROOT\\Mine", {{u"", u"new \"quoted\" C:\\path"}, {u"Name", u"v"}}}};
  ASSERT_EQ(edit_registry_file(file.string(), edit), "");
  // The blank line before a removed key goes with it.
  EXPECT_EQ(read_file(file),
            "Windows Registry Editor Version 5.00\r\n"
            "[HKEY_CLASSES_ROOT\\Mine2]\r\n@=\"kept: only a prefix of the name\"\r\n"
            "\r\n[HKEY_CLASSES_ROOT\\Mine]\r\n@=\"new \\\"quoted\\\" C:\\\\path\"\r\n\"Name\"=\"v\"\r\n");
  auto snap = RegistrySnapshot::load_file(file.string());
  RegistryKey k;
  ASSERT_EQ(open_key_path(snap, u"HKCR\\Mine", k), RegistryStatus::Success);
  RegistryValue v;
  ASSERT_EQ(k.query_value(u"", v), RegistryStatus::Success);
  EXPECT_EQ(registry_text(v), u"new \"quoted\" C:\\path");
  EXPECT_EQ(open_key_path(snap, u"HKCR\\Mine\\Deep", k), RegistryStatus::NotFound);
}

TEST_F(WriterFixture, KeepsAUtf16FileUtf16) {
  std::ofstream(file, std::ios::binary)
      << utf16le("Windows Registry Editor Version 5.00\r\n\r\n[HKCU\\A]\r\n@=\"a\"\r\n");
  RegistryEdit edit;
  edit.add = {{u"HKEY_CURRENT_USER\\B", {{u"", u"b"}}}};
  ASSERT_EQ(edit_registry_file(file.string(), edit), "");
  // Comparing the whole file shows that the added key is encoded like the rest and that no second
  // byte order mark appears.
  EXPECT_EQ(read_file(file), utf16le("Windows Registry Editor Version 5.00\r\n\r\n[HKCU\\A]\r\n@=\"a\"\r\n"
                                     "\r\n[HKEY_CURRENT_USER\\B]\r\n@=\"b\"\r\n"));
}

TEST_F(WriterFixture, ReplacesTheTargetOfALink) {
  fs::path real = dir / "real.reg";
  std::ofstream(real, std::ios::binary) << "Windows Registry Editor Version 5.00\n";
  fs::create_symlink(real, file);
  RegistryEdit edit;
  edit.add = {{u"HKEY_CURRENT_USER\\B", {{u"", u"b"}}}};
  ASSERT_EQ(edit_registry_file(file.string(), edit), "");
  // The link must survive while the new key lands in the file it points to.
  EXPECT_TRUE(fs::is_symlink(file));
  EXPECT_NE(read_file(real).find("[HKEY_CURRENT_USER\\B]"), std::string::npos);
}

TEST_F(WriterFixture, RefusesAnEditThatWouldNotReadBack) {
  std::ofstream(file, std::ios::binary) << "Windows Registry Editor Version 5.00\n";
  RegistryEdit edit;
  // This root key does not exist, so the edit fails and the file keeps its old bytes.
  edit.add = {{u"HKEY_NOWHERE\\B", {{u"", u"b"}}}};
  EXPECT_NE(edit_registry_file(file.string(), edit), "");
  EXPECT_EQ(read_file(file), "Windows Registry Editor Version 5.00\n");
}

}  // namespace
}  // namespace lorvane::platform
