/*
 * Feeds registry export text to the parser and checks the resulting tree of keys and values, or
 * the error and its line. Two helpers do the common work: one builds the bytes a text value should
 * hold, the other walks from a root down to a key. The cases cover both header versions, UTF-8 and
 * UTF-16 input, the value forms, merging and deleting of keys, and malformed text. The nodes
 * belong to the tree, so each parse result is kept alive while its keys are examined.
 */
#include "platform/registry_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lorvane::platform {
namespace {

// Text values are stored as UTF-16 with the low byte first and a two byte terminator: "1" becomes
// 31 00 00 00.
std::vector<uint8_t> utf16le_z(StringView text) {
  std::vector<uint8_t> out;
  for (char16_t c : text) {
    out.push_back(uint8_t(c & 0xFF));
    out.push_back(uint8_t(c >> 8));
  }
  out.push_back(0);
  out.push_back(0);
  return out;
}

// The first element of path names the root and must be present; the others are subkeys. The walk
// stops at the first missing key and returns null.
const RegistryNode* key_at(const RegistryTree& tree, std::vector<StringView> path) {
  const RegistryNode* node = tree.root(path[0]);
  for (size_t i = 1; node && i < path.size(); ++i) node = node->subkey(path[i]);
  return node;
}

// One value for each accepted form. The value named Long runs over three lines, each but the last
// ending in a backslash, and the second section starts under another root.
constexpr char kSample[] =
    "Windows Registry Editor Version 5.00\r\n"
    "\r\n"
    "; settings of the test\r\n"
    "[HKEY_CURRENT_USER\\Software\\Lorvane]\r\n"
    "@=\"default text\"\r\n"
    "\"Quoted\"=\"say \\\"hi\\\" C:\\\\dir\"\r\n"
    "\"Number\"=dword:00000419\r\n"
    "\"Small\"=dword:7\r\n"
    "\"Bytes\"=hex:01,02,ff\r\n"
    "\"Expand\"=hex(2):25,00,48,00,25,00,00,00\r\n"
    "\"Long\"=hex(7):61,00,00,00,\\\r\n"
    "  62,00,00,00,\\\r\n"
    "  00,00\r\n"
    "\"Empty\"=hex:\r\n"
    "\"Typed\"=hex(b):01,00,00,00,00,00,00,00\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\Software\\A\\B]\r\n"
    "\"x\"=\"1\"\r\n";

TEST(RegistryFile, ReadsEveryValueFormOfVersion5) {
  RegistryParseResult r = RegistryTree::parse(kSample);
  ASSERT_TRUE(r.tree) << r.error << " at line " << r.line;
  const RegistryNode* key = key_at(*r.tree, {u"HKEY_CURRENT_USER", u"Software", u"Lorvane"});
  ASSERT_NE(key, nullptr);

  struct Case {
    StringView name;
    uint32_t type;
    std::vector<uint8_t> data;
  };
  // Numbers are stored low byte first and filled up to four bytes: 00000419 gives 19 04 00 00, and
  // the single digit 7 gives 07 00 00 00. Hex data is taken as written, so its terminators come
  // from the file.
  const Case cases[] = {
      {u"", kRegSz, utf16le_z(u"default text")},
      {u"Quoted", kRegSz, utf16le_z(u"say \"hi\" C:\\dir")},
      {u"Number", kRegDword, {0x19, 0x04, 0, 0}},
      {u"Small", kRegDword, {7, 0, 0, 0}},
      {u"Bytes", kRegBinary, {1, 2, 0xFF}},
      {u"Expand", kRegExpandSz, {0x25, 0, 0x48, 0, 0x25, 0, 0, 0}},
      {u"Long", kRegMultiSz, {0x61, 0, 0, 0, 0x62, 0, 0, 0, 0, 0}},
      {u"Empty", kRegBinary, {}},
      {u"Typed", kRegQword, {1, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    // The default value, written as @ in the file, is found under the empty name.
    const RegistryValue* v = key->value(c.name);
    ASSERT_NE(v, nullptr) << utf8(c.name);
    EXPECT_EQ(v->type, c.type) << utf8(c.name);
    EXPECT_EQ(v->data, c.data) << utf8(c.name);
  }
  // The exact count shows that the continuation lines were joined to their value and did not add
  // others.
  EXPECT_EQ(key->values.size(), std::size(cases));
  // Parents of a written key exist, and the second section landed in its own root.
  EXPECT_NE(key_at(*r.tree, {u"HKEY_LOCAL_MACHINE", u"Software", u"A"}), nullptr);
  EXPECT_NE(key_at(*r.tree, {u"HKEY_LOCAL_MACHINE", u"Software", u"A", u"B"})->value(u"x"), nullptr);
  EXPECT_EQ(key_at(*r.tree, {u"HKEY_CURRENT_USER", u"Software", u"A"}), nullptr);
}

// The second section spells the same key in other case, Cyrillic letters included, so it has to
// reopen the first key, not create a sibling.
TEST(RegistryFile, NamesCompareWithoutCaseAndSectionsMerge) {
  RegistryParseResult r = RegistryTree::parse(
      "Windows Registry Editor Version 5.00\n"
      "[HKEY_CURRENT_USER\\Software\\Ключ]\n"
      "\"Имя\"=\"1\"\n"
      "\"other\"=\"a\"\n"
      "[hkey_current_user\\SOFTWARE\\КЛЮЧ]\n"
      "\"ИМЯ\"=\"2\"\n");
  ASSERT_TRUE(r.tree) << r.error;
  const RegistryNode* key = key_at(*r.tree, {u"HKEY_CURRENT_USER", u"software", u"ключ"});
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->name, u"Ключ");  // as first written
  ASSERT_NE(key->value(u"имя"), nullptr);
  EXPECT_EQ(key->value(u"имя")->data, utf16le_z(u"2"));  // the later value replaces the earlier
  // A value given only in the first section survives the second one.
  EXPECT_NE(key->value(u"OTHER"), nullptr);
}

// Deletions act in file order on what has been read so far. Removing B takes its subkey C along,
// and removing a key that was never there is not an error.
TEST(RegistryFile, DeletionsRemoveKeysAndValues) {
  RegistryParseResult r = RegistryTree::parse(
      "Windows Registry Editor Version 5.00\n"
      "[HKEY_CURRENT_USER\\A\\B\\C]\n"
      "\"v\"=\"1\"\n"
      "[HKEY_CURRENT_USER\\A]\n"
      "\"keep\"=\"1\"\n"
      "\"drop\"=\"1\"\n"
      "\"drop\"=-\n"
      "[-HKEY_CURRENT_USER\\A\\B]\n"
      "[-HKEY_CURRENT_USER\\Not\\There]\n");
  ASSERT_TRUE(r.tree) << r.error;
  const RegistryNode* a = key_at(*r.tree, {u"HKEY_CURRENT_USER", u"A"});
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->subkey(u"B"), nullptr);
  EXPECT_NE(a->value(u"keep"), nullptr);
  EXPECT_EQ(a->value(u"drop"), nullptr);
}

TEST(RegistryFile, ReadsUtf16FilesWithByteOrderMark) {
  std::u16string text = u"Windows Registry Editor Version 5.00\r\n[HKEY_USERS\\S]\r\n\"n\"=\"Привет\"\r\n";
  // FF FE is the byte order mark for low byte first, and the loop below writes the code units in
  // that order.
  std::string bytes = "\xFF\xFE";
  for (char16_t c : text) {
    bytes += char(c & 0xFF);
    bytes += char(c >> 8);
  }
  RegistryParseResult r = RegistryTree::parse(bytes);
  ASSERT_TRUE(r.tree) << r.error;
  EXPECT_EQ(key_at(*r.tree, {u"HKEY_USERS", u"S"})->value(u"n")->data, utf16le_z(u"Привет"));

  // One byte more leaves half a code unit at the end, and the whole text is refused.
  RegistryParseResult odd = RegistryTree::parse(bytes + "x");
  EXPECT_FALSE(odd.tree);
}

// The UTF-8 byte order mark before the header is skipped. Under this header the bytes 25 48 25 00
// are one character each, so the expandable text is widened to 25 00 48 00 25 00 00 00.
TEST(RegistryFile, Regedit4TextsInHexAreSingleByteAndBecomeUtf16) {
  RegistryParseResult r = RegistryTree::parse(
      "\xEF\xBB\xBFREGEDIT4\n"
      "[HKEY_CURRENT_USER\\S]\n"
      "\"e\"=hex(2):25,48,25,00\n"
      "\"b\"=hex:25,48\n");
  ASSERT_TRUE(r.tree) << r.error;
  const RegistryNode* key = key_at(*r.tree, {u"HKEY_CURRENT_USER", u"S"});
  EXPECT_EQ(key->value(u"e")->type, kRegExpandSz);
  EXPECT_EQ(key->value(u"e")->data, utf16le_z(u"%H%"));
  EXPECT_EQ(key->value(u"b")->data, (std::vector<uint8_t>{0x25, 0x48}));  // binary stays as written
}

TEST(RegistryFile, MalformedTextIsRejectedWithItsLine) {
  struct Case {
    const char* what;
    std::string text;
    size_t line;
  };
  const std::string h = "Windows Registry Editor Version 5.00\n";
  const std::string k = "[HKEY_CURRENT_USER\\K]\n";
  const Case cases[] = {
      {"empty file", "", 1},
      {"no header", k + "\"a\"=\"1\"\n", 1},
      {"wrong version", "Windows Registry Editor Version 6.00\n", 1},
      {"value before any key", h + "\"a\"=\"1\"\n", 2},
      {"value after a deletion", h + "[-HKEY_CURRENT_USER\\K]\n\"a\"=\"1\"\n", 3},
      {"unknown root", h + "[HKEY_NOWHERE\\K]\n", 2},
      {"empty key name", h + "[HKEY_CURRENT_USER\\\\K]\n", 2},
      {"deleting a root", h + "[-HKEY_CURRENT_USER]\n", 2},
      {"unclosed key", h + "[HKEY_CURRENT_USER\\K\n", 2},
      {"unclosed text", h + k + "\"a\"=\"1\n", 3},
      {"unknown escape", h + k + "\"a\"=\"\\n\"\n", 3},
      {"missing =", h + k + "\"a\" \"1\"\n", 3},
      {"text after value", h + k + "\"a\"=\"1\" x\n", 3},
      {"dword too long", h + k + "\"a\"=dword:000000001\n", 3},
      {"dword not hex", h + k + "\"a\"=dword:0000004g\n", 3},
      {"dword empty", h + k + "\"a\"=dword:\n", 3},
      {"bad byte", h + k + "\"a\"=hex:01,zz\n", 3},
      {"byte too long", h + k + "\"a\"=hex:012\n", 3},
      {"trailing comma", h + k + "\"a\"=hex:01,\n", 3},
      {"continuation past end", h + k + "\"a\"=hex:01,\\", 3},
      {"text after continuation", h + k + "\"a\"=hex:01,\\ 02\n", 3},
      {"bad hex type", h + k + "\"a\"=hex(x):01\n", 3},
      {"unknown data form", h + k + "\"a\"=qword:1\n", 3},
      {"stray text", h + k + "junk\n", 3},
  };
  std::string deep = h + "[HKEY_CURRENT_USER";
  // Each pass appends one level, the two characters \k, so the key lies 513 levels below its root,
  // one more than is accepted.
  for (int i = 0; i < 513; ++i) deep += "\\k";
  RegistryParseResult too_deep = RegistryTree::parse(deep + "]\n");
  EXPECT_FALSE(too_deep.tree);
  EXPECT_EQ(too_deep.line, 2u);
  // The closing bracket is added only in the calls, so deep still ends in \k and cutting two
  // characters removes exactly one level.
  deep.resize(deep.size() - 2);  // 512 levels are fine
  EXPECT_TRUE(RegistryTree::parse(deep + "]\n").tree);

  for (const Case& c : cases) {
    RegistryParseResult r = RegistryTree::parse(c.text);
    EXPECT_FALSE(r.tree) << c.what;
    // A refused text has to explain itself: there is no tree, but there is a message and the line
    // it belongs to.
    EXPECT_FALSE(r.error.empty()) << c.what;
    EXPECT_EQ(r.line, c.line) << c.what << ": " << r.error;
  }
}

// Lines that are empty or hold only spaces may come before the header, and a comment may be
// indented.
TEST(RegistryFile, HeaderMayFollowBlankLinesAndShortRootNamesAreAccepted) {
  RegistryParseResult r = RegistryTree::parse("\n  \nREGEDIT4\n[HKCU\\K]\n  ; indented comment\n@=\"v\"\n");
  ASSERT_TRUE(r.tree) << r.error;
  // HKCU in the file is expanded while parsing, so the key is stored under the full root name.
  EXPECT_NE(key_at(*r.tree, {u"HKEY_CURRENT_USER", u"K"})->value(u""), nullptr);
  EXPECT_EQ(r.tree->root(u"HKCU"), nullptr);  // roots are looked up by their full names
}

}  // namespace
}  // namespace lorvane::platform
