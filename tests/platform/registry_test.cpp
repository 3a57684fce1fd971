/*
 * Exercises registry lookups that are backed by a text file, which the LORVANE_REGISTRY variable
 * names. The fixture writes a small registry into a scratch directory and points the variable at
 * it, so open_key_path finds its keys without being told a path; single tests then redirect the
 * variable or rewrite the file. A bad file shows up in two places: the snapshot has a null tree
 * and an error text, and open_key_path returns Failed. The last tests cover how the file's path is
 * chosen and how raw value bytes become text.
 */
#include "platform/registry.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "scoped_env.h"

namespace lorvane::platform {
namespace {

using testing_env::ScopedEnv;
using testing_env::ScratchDir;

// The two roots hold different Lang texts, so reading 1049 proves that the current-user key was
// opened and not the local-machine one. Software has no section of its own and exists just as the
// parent of Lorvane. The default value "@" is a dword, which tells it apart from the string Lang.
constexpr char kFile[] =
    "Windows Registry Editor Version 5.00\n"
    "[HKEY_CURRENT_USER\\Software\\Lorvane]\n"
    "\"Lang\"=\"1049\"\n"
    "@=dword:00000001\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Lorvane]\n"
    "\"Lang\"=\"1033\"\n";

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override { env_.set("LORVANE_REGISTRY", dir_.write("registry.reg", kFile)); }
  // Declared before env_ and so destroyed after it: the variable is restored before the directory
  // it points into is removed.
  ScratchDir dir_;
  ScopedEnv env_;
};

TEST_F(RegistryTest, OpensPathsPartByPartWithTheExactRootNames) {
  struct Case {
    StringView path;
    RegistryStatus status;
  };
  // Failed means the first part is no accepted root, while NotFound means the root was accepted
  // but a later part is missing. HKCR opens although kFile has no section for it, and HKU gets as
  // far as NotFound for the same reason.
  const Case cases[] = {
      {u"HKEY_CURRENT_USER\\Software\\Lorvane", RegistryStatus::Success},
      {u"HKCU\\Software\\Lorvane", RegistryStatus::Success},
      {u"HKCU\\software\\LORVANE", RegistryStatus::Success},  // key names ignore case
      {u"HKLM\\Software\\Lorvane", RegistryStatus::Success},
      {u"HKCU\\Software\\\\Lorvane", RegistryStatus::Success},  // an empty part reopens the same key
      {u"HKCU", RegistryStatus::Success},
      {u"HKCR", RegistryStatus::Success},
      {u"HKU\\Anything", RegistryStatus::NotFound},
      {u"HKCU\\Software\\Missing", RegistryStatus::NotFound},
      {u"HKCU\\Missing\\Deeper", RegistryStatus::NotFound},
      {u"hkcu\\Software\\Lorvane", RegistryStatus::Failed},  // root names are exact
      {u"HKEY_CURRENT_CONFIG\\Software", RegistryStatus::Failed},
      {u"Software\\Lorvane", RegistryStatus::Failed},
      {u"", RegistryStatus::Failed},
  };
  for (const Case& c : cases) {
    // A fresh key for each case, so is_open() cannot report a success left over from the case
    // before.
    RegistryKey key;
    EXPECT_EQ(open_key_path(c.path, key), c.status) << utf8(c.path);
    EXPECT_EQ(key.is_open(), c.status == RegistryStatus::Success) << utf8(c.path);
  }
}

TEST_F(RegistryTest, ReadsValuesOfAnOpenKey) {
  RegistryKey key;
  ASSERT_EQ(open_key_path(u"HKCU\\Software\\Lorvane", key), RegistryStatus::Success);
  RegistryValue v;
  // The file spells the value "Lang"; finding it as "lang" shows that value names ignore case too.
  ASSERT_EQ(key.query_value(u"lang", v), RegistryStatus::Success);
  EXPECT_EQ(v.type, kRegSz);
  EXPECT_EQ(registry_text(v), u"1049");
  // An empty name asks for the default value, written "@" in the file.
  ASSERT_EQ(key.query_value(u"", v), RegistryStatus::Success);
  EXPECT_EQ(v.type, kRegDword);
  EXPECT_EQ(key.query_value(u"Other", v), RegistryStatus::NotFound);
  // A key without a default value reports it as absent.
  RegistryKey software;
  ASSERT_EQ(open_key_path(u"HKCU\\Software", software), RegistryStatus::Success);
  EXPECT_EQ(software.query_value(u"", v), RegistryStatus::NotFound);
  // A key that was never opened cannot be read.
  EXPECT_EQ(RegistryKey().query_value(u"Lang", v), RegistryStatus::Failed);
}

TEST_F(RegistryTest, AMissingFileIsAnEmptyRegistry) {
  // Neither the file nor its directory exists. The root still opens, and a path below it is
  // NotFound, not Failed: absence is no error, unlike the unreadable files of the next test.
  env_.set("LORVANE_REGISTRY", (dir_.path() / "absent" / "registry.reg").string());
  RegistryKey key;
  EXPECT_EQ(open_key_path(u"HKCU", key), RegistryStatus::Success);
  EXPECT_EQ(open_key_path(u"HKCU\\Software\\Lorvane", key), RegistryStatus::NotFound);
}

TEST_F(RegistryTest, UnreadableOrMalformedFilesFailEveryOpen) {
  // One section header without its closing bracket, one text without the registry header line, and
  // one path that is no file.
  std::vector<std::string> paths = {
      dir_.write("bad.reg", "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\K\n"),
      dir_.write("plain.txt", "just some text\n"),
      dir_.path().string(),  // a directory
  };
  if (::getuid() != 0) {  // permissions do not stop root
    std::string locked = dir_.write("locked.reg", kFile);
    std::filesystem::permissions(locked, std::filesystem::perms::none);
    paths.push_back(locked);
  }
  for (const std::string& path : paths) {
    env_.set("LORVANE_REGISTRY", path);
    // A failed load still returns a snapshot, with a null tree and an error that names the path;
    // code that uses a snapshot must check tree() first.
    auto snapshot = RegistrySnapshot::load();
    EXPECT_EQ(snapshot->tree(), nullptr) << path;
    EXPECT_NE(snapshot->error().find(path), std::string::npos) << snapshot->error();
    RegistryKey key;
    EXPECT_EQ(open_key_path(u"HKCU", key), RegistryStatus::Failed) << path;
  }
}

TEST_F(RegistryTest, TheFileIsReadAgainForEveryOpen) {
  RegistryKey key;
  ASSERT_EQ(open_key_path(u"HKCU\\Software\\Lorvane", key), RegistryStatus::Success);
  // A header with no keys is a well-formed registry, hence NotFound below and not Failed.
  dir_.write("registry.reg", "REGEDIT4\n");
  RegistryKey again;
  EXPECT_EQ(open_key_path(u"HKCU\\Software\\Lorvane", again), RegistryStatus::NotFound);
  // The key opened before keeps the registry it was opened in.
  RegistryValue v;
  EXPECT_EQ(key.query_value(u"Lang", v), RegistryStatus::Success);
}

// Judged by its kind and size before anything is read: /dev/zero never ends, opening a FIFO for reading
// waits for a writer.
TEST_F(RegistryTest, WhatIsNotARegularFileOrIsTooLargeFailsUnread) {
  const std::string fifo = (dir_.path() / "pipe.reg").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string big = (dir_.path() / "big.reg").string();
  int fd = ::open(big.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  // One byte above the limit is the smallest size that must be refused. The cast comes before the
  // addition, so the sum is computed as off_t.
  ASSERT_EQ(::ftruncate(fd, off_t(kRegistryFileMaxBytes) + 1), 0);  // sparse: nothing written
  ::close(fd);
  struct Case {
    std::string path;
    const char* why;
  } cases[] = {
      {"/dev/zero", "not a regular file"},
      {fifo, "not a regular file"},
      {dir_.path().string(), "not a regular file"},
      {big, "larger than"},
  };
  for (const Case& c : cases) {
    // Adds the path to the message of any expectation that fails in this round of the loop.
    SCOPED_TRACE(c.path);
    env_.set("LORVANE_REGISTRY", c.path);
    auto snapshot = RegistrySnapshot::load();
    EXPECT_EQ(snapshot->tree(), nullptr);
    EXPECT_NE(snapshot->error().find(c.path), std::string::npos) << snapshot->error();
    EXPECT_NE(snapshot->error().find(c.why), std::string::npos) << snapshot->error();
    RegistryKey key;
    EXPECT_EQ(open_key_path(u"HKCU", key), RegistryStatus::Failed);
  }
  // A link to a regular file is read as the file.
  const std::string link = (dir_.path() / "link.reg").string();
  std::filesystem::create_symlink(dir_.path() / "registry.reg", link);
  env_.set("LORVANE_REGISTRY", link);
  RegistryKey key;
  EXPECT_EQ(open_key_path(u"HKCU\\Software\\Lorvane", key), RegistryStatus::Success);
}

TEST_F(RegistryTest, AnUnchangedFileIsReadOnce) {
  const std::string path = dir_.write("registry.reg", kFile);
  auto first = RegistrySnapshot::load_file(path);
  ASSERT_NE(first->tree(), nullptr);
  // The returned handles are compared, not the contents: an unchanged file gives back the same
  // snapshot.
  EXPECT_EQ(RegistrySnapshot::load_file(path), first);
  // The same size and a new modification time: read again.
  std::string changed = kFile;
  // "1058" is as long as "1049", so the file size cannot reveal the change and the modification
  // time has to.
  changed.replace(changed.find("1049"), 4, "1058");
  dir_.write("registry.reg", changed);
  // The access time is left alone and the modification time becomes a fixed moment in 2001. Two
  // writes in quick succession could otherwise carry the same time on a file system with coarse
  // timestamps.
  struct timespec times[2] = {{0, UTIME_OMIT}, {1'000'000'000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  auto second = RegistrySnapshot::load_file(path);
  EXPECT_NE(second, first);
  RegistryKey key;
  // This overload opens the key in the snapshot it is given, so the value read below belongs to
  // `second`.
  ASSERT_EQ(open_key_path(second, u"HKCU\\Software\\Lorvane", key), RegistryStatus::Success);
  RegistryValue v;
  ASSERT_EQ(key.query_value(u"Lang", v), RegistryStatus::Success);
  EXPECT_EQ(registry_text(v), u"1058");
  EXPECT_EQ(RegistrySnapshot::load_file(path), second);
  // A malformed file is kept as malformed until it changes.
  const std::string bad = dir_.write("bad.reg", "not a registry\n");
  auto refused = RegistrySnapshot::load_file(bad);
  EXPECT_EQ(refused->tree(), nullptr);
  EXPECT_EQ(RegistrySnapshot::load_file(bad), refused);
  // Another file, even with the same contents, is another file.
  const std::string copy = dir_.write("copy.reg", changed);
  // The copy has the very text `second` was loaded from, so a snapshot found by contents alone
  // would fail here.
  EXPECT_NE(RegistrySnapshot::load_file(copy), second);
}

TEST(RegistryFilePath, FollowsTheSettingThenTheConfigurationDirectory) {
  ScopedEnv env;
  env.set("LORVANE_REGISTRY", "/x/r.reg").set("XDG_CONFIG_HOME", "/cfg").set("HOME", "/home/u");
  EXPECT_EQ(registry_file_path(), "/x/r.reg");
  // Set but empty counts as not set, so the search goes on to XDG_CONFIG_HOME.
  env.set("LORVANE_REGISTRY", "");
  EXPECT_EQ(registry_file_path(), "/cfg/lorvane/registry.reg");
  env.unset("LORVANE_REGISTRY").unset("XDG_CONFIG_HOME");
  EXPECT_EQ(registry_file_path(), "/home/u/.config/lorvane/registry.reg");
  env.set("XDG_CONFIG_HOME", "relative/dir");  // not absolute: ignored
  EXPECT_EQ(registry_file_path(), "/home/u/.config/lorvane/registry.reg");
  env.unset("XDG_CONFIG_HOME").unset("HOME");
  EXPECT_EQ(registry_file_path(), "");
  RegistryKey key;
  EXPECT_EQ(open_key_path(u"HKCU", key), RegistryStatus::Success);  // nowhere to look: empty registry
}

TEST(RegistryText, DropsOneTrailingNul) {
  // The bytes are little-endian UTF-16 units: a, b and a zero unit, of which the zero is dropped.
  EXPECT_EQ(registry_text(RegistryValue{kRegSz, {'a', 0, 'b', 0, 0, 0}}), u"ab");
  EXPECT_EQ(registry_text(RegistryValue{kRegSz, {'a', 0, 'b', 0}}), u"ab");
  // Of two trailing zero units one stays. The expected text is built with an explicit length of 2,
  // because a plain literal would end at its first zero.
  EXPECT_EQ(registry_text(RegistryValue{kRegSz, {'a', 0, 0, 0, 0, 0}}), String(u"a\0", 2));
  EXPECT_EQ(registry_text(RegistryValue{kRegSz, {'a', 0, 'b'}}), u"a");  // a stray odd byte is no character
  EXPECT_EQ(registry_text(RegistryValue{kRegSz, {}}), u"");
}

}  // namespace
}  // namespace lorvane::platform
