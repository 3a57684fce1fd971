/*
 * Tests the library's entry points: registration in a registry file, the table of class ids, and
 * class objects with the count that keeps the library loaded. The library is linked into the test
 * program, so the functions are called directly. The registration tests share a fixture that
 * points LORVANE_REGISTRY at a separate file for each test, and they read keys back through the
 * platform's registry layer. The count belongs to the whole process: several tests expect
 * DllCanUnloadNow to say yes, so a test that leaves an object, factory or lock behind can make
 * another one fail.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "capi_support.h"
#include "lorvane/class_ids.h"
#include "lorvane/dispatch.h"
#include "platform/registry.h"
#include "server/class_ids.h"
#include "server/class_registry.h"

namespace lorvane::capi::testing {
namespace {

namespace fs = std::filesystem;

// Read in binary so that files can be compared byte for byte; a file that can't be opened gives an
// empty string.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const fs::path& p, const std::string& bytes) {
  // The stream is a temporary, so the file is written out and closed by the end of this statement.
  std::ofstream(p, std::ios::binary) << bytes;
}

// A registry file of its own for each test, named by LORVANE_REGISTRY while the test runs.
struct RegistryFixture : ::testing::Test {
  fs::path dir, file;
  std::string saved;
  void SetUp() override {
    // The process id and the test name keep runs side by side apart; clearing the directory
    // removes leftovers from a run that had the same id.
    dir = fs::temp_directory_path() / ("lorvane-capi-" + std::to_string(getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    // The "sub" directory is not created here, so registering without a file also has to create
    // the directory.
    file = dir / "sub" / "registry.reg";
    if (const char* old = std::getenv("LORVANE_REGISTRY")) saved = old;
    setenv("LORVANE_REGISTRY", file.c_str(), 1);
  }
  void TearDown() override {
    setenv("LORVANE_REGISTRY", saved.c_str(), 1);
    fs::remove_all(dir);
  }
  // Gives a marker text instead of failing when the key or value is absent, so a test can expect
  // absence as well as content. Without a name it reads the key's default value.
  String value(StringView key, StringView name = u"") {
    platform::RegistryKey k;
    if (platform::open_key_path(key, k) != platform::RegistryStatus::Success) return u"<no key>";
    platform::RegistryValue v;
    if (k.query_value(name, v) != platform::RegistryStatus::Success) return u"<no value>";
    return platform::registry_text(v);
  }
};

// Holds a comment line and another program's class besides the user's settings, so the byte
// comparison at the end of the test also covers text that is neither key nor value.
constexpr char kOtherKeys[] =
    "Windows Registry Editor Version 5.00\n"
    "\n"
    "; the user's own settings\n"
    "[HKEY_CURRENT_USER\\Software\\lorvane]\n"
    "\"LangID\"=dword:00000419\n"
    "\n"
    "[HKEY_CLASSES_ROOT\\CLSID\\{00000000-1111-2222-3333-444444444444}]\n"
    "@=\"someone else\"\n";

TEST_F(RegistryFixture, RegistersEveryClassAndKeepsOtherKeys) {
  // write_file doesn't create directories.
  fs::create_directories(file.parent_path());
  write_file(file, kOtherKeys);
  ASSERT_EQ(DllRegisterServer(), LORVANE_OK) << last_error().description;

  EXPECT_EQ(value(u"HKEY_CLASSES_ROOT\\lorvane_1_1.md_report\\CLSID"), utf16(LORVANE_CLSID_MD_REPORT));
  EXPECT_EQ(value(u"HKEY_CLASSES_ROOT\\lorvane_1_1.md_report.1\\CLSID"), utf16(LORVANE_CLSID_MD_REPORT));
  EXPECT_EQ(value(u"HKEY_CLASSES_ROOT\\lorvane_1_1.md_report\\CurVer"), u"lorvane_1_1.md_report.1");
  String clsid = u"HKEY_CLASSES_ROOT\\CLSID\\" + utf16(LORVANE_CLSID_MD_REPORT);
  EXPECT_EQ(value(clsid), u"md_report");
  EXPECT_EQ(value(clsid + u"\\InprocServer32", u"ThreadingModel"), u"Apartment");
  // This test program carries the library, so it is the registered file.
  EXPECT_EQ(value(clsid + u"\\InprocServer32"), utf16(fs::canonical("/proc/self/exe").string()));
  EXPECT_EQ(value(clsid + u"\\ProgID"), u"lorvane_1_1.md_report.1");
  EXPECT_EQ(value(clsid + u"\\VersionIndependentProgID"), u"lorvane_1_1.md_report");
  // Uses the short root name HKCR, which must lead to the same keys as HKEY_CLASSES_ROOT above.
  for (const server::ClassId& c : server::class_ids())
    EXPECT_EQ(value(u"HKCR\\" + c.prog_id + u"\\CLSID"), c.class_id) << utf8(c.prog_id);

  // The other keys are still there.
  platform::RegistryKey k;
  ASSERT_EQ(platform::open_key_path(u"HKEY_CURRENT_USER\\Software\\lorvane", k),
            platform::RegistryStatus::Success);
  EXPECT_EQ(value(u"HKEY_CLASSES_ROOT\\CLSID\\{00000000-1111-2222-3333-444444444444}"), u"someone else");

  // Registering again changes nothing; unregistering gives back the file as it was.
  std::string once = read_file(file);
  ASSERT_EQ(DllRegisterServer(), LORVANE_OK);
  EXPECT_EQ(read_file(file), once);
  ASSERT_EQ(DllUnregisterServer(), LORVANE_OK) << last_error().description;
  EXPECT_EQ(read_file(file), kOtherKeys);
}

TEST_F(RegistryFixture, CreatesAMissingFileAndRefusesAnUnreadableOne) {
  ASSERT_EQ(DllRegisterServer(), LORVANE_OK) << last_error().description;
  EXPECT_EQ(value(u"HKCR\\lorvane_1_1.conf_lorvane\\CLSID"), utf16(LORVANE_CLSID_CONF_LORVANE));
  ASSERT_EQ(DllUnregisterServer(), LORVANE_OK);
  // The marker shows that the key itself is gone, not just its value.
  EXPECT_EQ(value(u"HKCR\\lorvane_1_1.conf_lorvane\\CLSID"), u"<no key>");

  // HKEY_NOWHERE is not a root key, so the file can't be read as a registry. Both entry points
  // must then fail and leave its bytes alone.
  const std::string broken = "Windows Registry Editor Version 5.00\n[HKEY_NOWHERE\\x]\n";
  write_file(file, broken);
  EXPECT_EQ(DllRegisterServer(), LORVANE_E_FAIL);
  EXPECT_NE(last_error().description.find("left unchanged"), std::string::npos);
  EXPECT_EQ(read_file(file), broken);
  EXPECT_EQ(DllUnregisterServer(), LORVANE_E_FAIL);
  EXPECT_EQ(read_file(file), broken);
  // No temporary file is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);
}

TEST(CapiServer, EveryServedClassHasAClassIdAndNoIdIsShared) {
  std::set<String> ids, progs;
  for (const server::ClassId& c : server::class_ids()) {
    // Folding the case first makes ids that differ only in case count as duplicates; insert
    // reports false for the second one.
    EXPECT_TRUE(ids.insert(DispatchBinder::fold(c.class_id)).second) << utf8(c.class_id);
    progs.insert(DispatchBinder::fold(c.prog_id));
    lorvane_guid g;
    EXPECT_EQ(lorvane_guid_parse(utf8(c.class_id).c_str(), &g), LORVANE_OK);
  }
  for (const server::ClassEntry& e : server::class_table())
    EXPECT_TRUE(progs.count(DispatchBinder::fold(e.prog_id))) << utf8(e.prog_id) << " has no class id";
  // The loop above shows that the served classes all have ids. Equal sizes add the other
  // direction, that no id names an unserved class, as long as the table lists each class once.
  EXPECT_EQ(progs.size(), server::class_table().size());
}

TEST(CapiServer, ClassObjectsCreateInstancesAndHoldTheLibrary) {
  // The checks below depend on starting with nothing held.
  ASSERT_EQ(DllCanUnloadNow(), LORVANE_OK);
  lorvane_guid clsid;
  ASSERT_EQ(lorvane_guid_parse(LORVANE_CLSID_MD_REPORT, &clsid), LORVANE_OK);
  void* raw = nullptr;
  ASSERT_EQ(DllGetClassObject(&clsid, nullptr, &raw), LORVANE_OK);
  auto* factory = static_cast<lorvane_class_factory*>(raw);
  EXPECT_EQ(DllCanUnloadNow(), LORVANE_S_FALSE);  // the factory itself

  lorvane_object* report = nullptr;
  ASSERT_EQ(lorvane_factory_create_instance(factory, &report), LORVANE_OK);
  lorvane_string name = nullptr;
  ASSERT_EQ(lorvane_object_type_name(report, &name), LORVANE_OK);
  EXPECT_EQ(text(name), "md_report");
  lorvane_string_free(name);
  ASSERT_EQ(lorvane_factory_lock_server(factory, 1), LORVANE_OK);
  // The report outlives the factory that made it, and the lock doesn't go away with the factory
  // either.
  lorvane_factory_release(factory);
  EXPECT_EQ(DllCanUnloadNow(), LORVANE_S_FALSE);  // the object and the lock
  lorvane_object_release(report);
  EXPECT_EQ(DllCanUnloadNow(), LORVANE_S_FALSE);  // the lock
  // A new factory can undo the lock taken through the first one, because the lock is kept for the
  // library and not for a single factory.
  ASSERT_EQ(DllGetClassObject(&clsid, nullptr, &raw), LORVANE_OK);
  factory = static_cast<lorvane_class_factory*>(raw);
  ASSERT_EQ(lorvane_factory_lock_server(factory, 0), LORVANE_OK);
  // One lock allows one unlock; a further one is refused and must not upset the count checked at
  // the end.
  EXPECT_EQ(lorvane_factory_lock_server(factory, 0), LORVANE_E_UNEXPECTED);
  lorvane_factory_release(factory);
  EXPECT_EQ(DllCanUnloadNow(), LORVANE_OK);
}

TEST(CapiServer, GlobalClassFactoriesGiveTheThreadsInstance) {
  lorvane_guid clsid;
  ASSERT_EQ(lorvane_guid_parse(LORVANE_CLSID_EMM_UTILS, &clsid), LORVANE_OK);
  void* raw = nullptr;
  ASSERT_EQ(DllGetClassObject(&clsid, nullptr, &raw), LORVANE_OK);
  Handle a, b;
  ASSERT_EQ(lorvane_factory_create_instance(static_cast<lorvane_class_factory*>(raw), &a), LORVANE_OK);
  ASSERT_EQ(lorvane_global_object("emm_utils", &b), LORVANE_OK);
  // Both routes must give the same object, not just two of the same class. Each handle releases
  // its own reference at the end of the scope.
  EXPECT_EQ(a.p, b.p);
  lorvane_factory_release(static_cast<lorvane_class_factory*>(raw));
}

TEST(CapiServer, UnknownClassIdsAndInterfacesAreRefused) {
  lorvane_guid unknown;
  ASSERT_EQ(lorvane_guid_parse("{00000000-1111-2222-3333-444444444444}", &unknown), LORVANE_OK);
  // Starts as a non-null value so that the check below proves the failed call set it to null.
  void* raw = reinterpret_cast<void*>(1);
  EXPECT_EQ(DllGetClassObject(&unknown, nullptr, &raw), LORVANE_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(raw, nullptr);
  lorvane_guid report;
  ASSERT_EQ(lorvane_guid_parse(LORVANE_CLSID_MD_REPORT, &report), LORVANE_OK);
  // The class is known this time, so it is the interface id alone that is refused.
  EXPECT_EQ(DllGetClassObject(&report, &unknown, &raw), LORVANE_E_NOINTERFACE);
  // Refused requests must not leave anything counted.
  EXPECT_EQ(DllCanUnloadNow(), LORVANE_OK);
  // In turn: empty, a last group of 11 digits instead of 12, a plus sign in place of a hyphen, and
  // a Z where a hex digit belongs.
  for (const char* bad : {"", "{9EEB838E-ADD8-4BCB-BB41-D1BD9B959DB}", "9EEB838E+ADD8-4BCB-BB41-D1BD9B959DB2",
                          "{9EEB838E-ADD8-4BCB-BB41-D1BD9B959DBZ}"})
    EXPECT_EQ(lorvane_guid_parse(bad, &report), LORVANE_E_INVALIDARG) << bad;
  // Braces may be left out and lower case is accepted. The first group lands in data1, and the
  // last two digits, b2, in data4[7].
  ASSERT_EQ(lorvane_guid_parse("9eeb838e-add8-4bcb-bb41-d1bd9b959db2", &report), LORVANE_OK);
  EXPECT_EQ(report.data1, 0x9EEB838Eu);
  EXPECT_EQ(report.data4[7], 0xB2);
}

}  // namespace
}  // namespace lorvane::capi::testing
