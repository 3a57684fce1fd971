// The registry file writer on an arbitrary .reg text, edited the way a server registers and unregisters
// its classes: a register (remove the trees, then add keys under them) must leave every key outside the
// trees as it was and put exactly the added keys inside them; an unregister afterwards must leave the
// tree the original minus the trees, and, when the original had nothing in them, its very bytes.
// The one difference allowed: a file whose last line has no line end gets one, the line end its other
// lines use, because the first added key must start a line of its own and nothing marks that end as added.
// Input: one byte choosing which of four trees the edit names (spelled in differing cases and root
// abbreviations), then the file's bytes.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry_file.h"
#include "platform/registry_writer.h"

using namespace lorvane;
using namespace lorvane::platform;

namespace {

struct Tree {
  const char16_t* spelled;  // as the edit names it
  const char16_t* full;     // the same key with the root's full name
  const char* marker;       // a part of the name that no other key in the corpus has
};
constexpr Tree kTrees[] = {
    {u"HKEY_CLASSES_ROOT\\Lorvane.Fuzz", u"HKEY_CLASSES_ROOT\\Lorvane.Fuzz", "lorvane.fuzz"},
    {u"HKCR\\CLSID\\{0F0F-Fuzz}", u"HKEY_CLASSES_ROOT\\CLSID\\{0F0F-Fuzz}", "{0f0f-fuzz}"},
    {u"hkey_current_user\\Software\\Lorvane Fuzz", u"HKEY_CURRENT_USER\\Software\\Lorvane Fuzz",
     "lorvane fuzz"},
    {u"HKLM\\SOFTWARE\\Lorvane-Fuzz\\Deep", u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Lorvane-Fuzz\\Deep",
     "lorvane-fuzz"},
};
constexpr const char16_t* kRoots[] = {u"HKEY_CLASSES_ROOT", u"HKEY_CURRENT_USER", u"HKEY_LOCAL_MACHINE",
                                      u"HKEY_USERS", u"HKEY_CURRENT_CONFIG"};

// Every key of a tree by its folded path, with its values by folded name.
using Flat = std::map<String, std::map<String, RegistryValue>>;

void flatten(const RegistryNode& node, const String& path, Flat& out) {
  auto& values = out[path];
  for (const auto& [name, v] : node.values) values[name] = v.second;
  for (const auto& [name, child] : node.subkeys) flatten(*child, path + u"\\" + name, out);
}

Flat flat(const RegistryTree& tree) {
  Flat out;
  for (const char16_t* root : kRoots) flatten(*tree.root(root), registry_name_key(root), out);
  return out;
}

bool within(const String& key, const String& tree) {
  return key == tree ||
         (key.size() > tree.size() && key.compare(0, tree.size(), tree) == 0 && key[tree.size()] == u'\\');
}

bool within_any(const String& key, const std::vector<String>& trees) {
  for (const String& t : trees)
    if (within(key, t)) return true;
  return false;
}

// An ancestor of a tree the edit adds (it comes into being with the tree, without values).
bool ancestor_of_any(const String& key, const std::vector<String>& trees) {
  for (const String& t : trees)
    if (t.size() > key.size() && within(t, key)) return true;
  return false;
}

RegistryValue text_value(StringView text) {
  RegistryValue v;
  v.type = kRegSz;
  for (char16_t c : text) {
    v.data.push_back(uint8_t(c & 0xFF));
    v.data.push_back(uint8_t(c >> 8));
  }
  v.data.push_back(0);
  v.data.push_back(0);
  return v;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  if (!out) std::abort();
}

const std::string& scratch_path() {
  static std::string path = [] {
    char dir[] = "/tmp/lorvane-fuzz-reg-XXXXXX";
    if (!::mkdtemp(dir)) std::abort();
    static std::string kept = dir;
    std::atexit([] {
      ::unlink((kept + "/r.reg").c_str());
      ::rmdir(kept.c_str());
    });
    return std::string(dir) + "/r.reg";
  }();
  return path;
}

bool mentions(std::string_view bytes, const char* marker) {
  std::string lower(bytes);
  for (char& c : lower) c = char(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return lower.find(marker) != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 8192) return 0;
  const unsigned choice = data[0] % 16 ? data[0] % 16 : 1;
  const std::string original(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string& path = scratch_path();
  write_file(path, original);

  RegistryEdit unregister, register_;
  std::vector<String> trees;
  bool untouched = true;  // the original names none of the trees anywhere
  for (unsigned i = 0; i < 4; ++i) {
    if (!(choice & (1u << i))) continue;
    const Tree& t = kTrees[i];
    unregister.remove_trees.push_back(t.spelled);
    trees.push_back(registry_name_key(t.full));
    register_.add.push_back({t.spelled, {{u"", u"Fuzz class"}}});
    register_.add.push_back({String(t.spelled) + u"\\Sub", {{u"", u"C:\\p \"q\""}, {u"Threading", u"Both"}}});
    untouched = untouched && !mentions(original, t.marker);
  }
  register_.remove_trees = unregister.remove_trees;

  RegistryParseResult before = RegistryTree::parse(original);
  const std::string registered = edit_registry_file(path, register_);
  if (!before.tree) {
    // A file the reader refuses is refused, and left as it was.
    if (registered.empty() || read_file(path) != original) __builtin_trap();
    return 0;
  }
  if (!registered.empty()) __builtin_trap();  // a readable file takes the edit

  const Flat old_keys = flat(*before.tree);
  RegistryParseResult after = RegistryTree::parse(read_file(path));
  if (!after.tree) __builtin_trap();
  const Flat new_keys = flat(*after.tree);
  // Outside the trees: every old key with the same values, and no new key but the trees' ancestors.
  for (const auto& [key, values] : old_keys) {
    if (within_any(key, trees)) continue;
    auto it = new_keys.find(key);
    if (it == new_keys.end() || it->second != values) __builtin_trap();
  }
  for (const auto& [key, values] : new_keys) {
    if (within_any(key, trees)) continue;
    if (!old_keys.count(key) && !(ancestor_of_any(key, trees) && values.empty())) __builtin_trap();
  }
  // Inside them: exactly what was added.
  for (size_t i = 0; i < trees.size(); ++i) {
    auto top = new_keys.find(trees[i]);
    auto sub = new_keys.find(trees[i] + u"\\sub");
    if (top == new_keys.end() || sub == new_keys.end()) __builtin_trap();
    if (top->second != std::map<String, RegistryValue>{{u"", text_value(u"Fuzz class")}}) __builtin_trap();
    if (sub->second != std::map<String, RegistryValue>{{u"", text_value(u"C:\\p \"q\"")},
                                                       {u"threading", text_value(u"Both")}})
      __builtin_trap();
  }
  for (const auto& [key, values] : new_keys) {
    if (!within_any(key, trees)) continue;
    bool added = false;
    for (const String& t : trees) added = added || key == t || key == t + u"\\sub";
    if (!added) __builtin_trap();
  }

  if (!edit_registry_file(path, unregister).empty()) __builtin_trap();
  const std::string restored = read_file(path);
  RegistryParseResult back = RegistryTree::parse(restored);
  if (!back.tree) __builtin_trap();
  Flat expected;
  for (const auto& [key, values] : old_keys)
    if (!within_any(key, trees)) expected[key] = values;
  if (flat(*back.tree) != expected) __builtin_trap();
  if (untouched) {
    std::string ended = original;
    const bool utf16_file = ended.size() >= 2 && uint8_t(ended[0]) == 0xFF && uint8_t(ended[1]) == 0xFE;
    // A last line without its line end gets one (a lone CR at the end becomes CRLF).
    if (!utf16_file && !ended.empty() && ended.back() != '\n')
      ended += ended.back() == '\r' ? "\n" : ended.find("\r\n") != std::string::npos ? "\r\n" : "\n";
    if (utf16_file && ended.size() >= 4 && !(ended[ended.size() - 2] == '\n' && ended.back() == '\0'))
      ended += ended[ended.size() - 2] == '\r' && ended.back() == '\0'       ? std::string("\n\0", 2)
               : ended.find(std::string("\r\0\n\0", 4)) != std::string::npos ? std::string("\r\0\n\0", 4)
                                                                             : std::string("\n\0", 2);
    if (restored != ended) __builtin_trap();  // unregister gives the file back as it was
  }
  return 0;
}
