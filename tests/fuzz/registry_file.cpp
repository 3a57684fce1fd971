// The registry file reader on arbitrary bytes: it must accept or reject, never crash, and whatever it
// accepts must be a tree that can be walked.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/registry_file.h"

namespace {

size_t walk(const lorvane::platform::RegistryNode& node, int depth) {
  size_t n = node.values.size();
  for (const auto& [key, child] : node.subkeys) {
    // Every key has a name and is found again by it.
    if (!child || child->name.empty() || node.subkey(child->name) != child.get()) __builtin_trap();
    n += walk(*child, depth + 1);
  }
  for (const auto& [key, named] : node.values) {
    if (node.value(named.first) != &named.second) __builtin_trap();  // every value finds itself by name
  }
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  lorvane::platform::RegistryParseResult r = lorvane::platform::RegistryTree::parse(bytes);
  if (r.tree) {
    for (const char16_t* root : {u"HKEY_CLASSES_ROOT", u"HKEY_CURRENT_USER", u"HKEY_LOCAL_MACHINE",
                                 u"HKEY_USERS", u"HKEY_CURRENT_CONFIG"}) {
      const lorvane::platform::RegistryNode* node = r.tree->root(root);
      if (!node) __builtin_trap();
      walk(*node, 0);
    }
  } else if (r.error.empty()) {
    __builtin_trap();  // a rejection always says why
  }
  return 0;
}
