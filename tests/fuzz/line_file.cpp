// Any bytes either load as a line whose items can all be read, or raise an automation error. An input
// starting with "K" is taken as a whole file; any other is an item count byte followed by a line body,
// framed here with a valid checksum so the mutations reach the item reader instead of the checksum.
#include <cstddef>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "companion/korvo_hash.h"
#include "companion/korvo_kvt.h"
#include "companion/korvo_line.h"
#include "companion/korvo_rlist.h"
#include "companion/korvo_value.h"
#include "companion/line_codec.h"
#include "lorvane/array.h"
#include "lorvane/error.h"

namespace {

using namespace lorvane;
using namespace lorvane::companion;

// A line may hold cycles (a hash holding itself), which reference counting never frees; the harness
// breaks them after each input so the leak checker reports only real leaks.
void collect(const Variant& v, std::unordered_set<Object*>& seen, std::vector<ObjectRef>& found) {
  if (v.is_array()) {
    const Array& a = v.array();
    for (size_t i = 0, n = a.allocated() ? a.size() : 0; i < n; ++i) collect(a.linear(i), seen, found);
    return;
  }
  Object* o = v.is_object() ? v.object() : nullptr;
  if (!o || !seen.insert(o).second) return;
  found.emplace_back(o);
  if (auto* h = dynamic_cast<KorvoHash*>(o)) {
    h->for_each([&](StringView, const Variant& item) { collect(item, seen, found); });
  } else if (auto* k = dynamic_cast<Korvo*>(o)) {
    if (k->kisSc()) collect(k->sc_get(), seen, found);
    for (const Variant& e : k->list()) collect(e, seen, found);
    for (const auto& item : k->items()) collect(item.second, seen, found);
  } else if (auto* t = dynamic_cast<KorvoKvt*>(o)) {
    t->for_each([&](const Variant&, const Variant& value) { collect(value, seen, found); });
  } else if (auto* r = dynamic_cast<KorvoRangeList*>(o)) {
    for (const Variant& e : r->items()) collect(e, seen, found);
  }
}

void break_cycles(const std::vector<Variant>& items) {
  std::unordered_set<Object*> seen;
  std::vector<ObjectRef> found;
  for (const Variant& v : items) collect(v, seen, found);
  for (const ObjectRef& o : found) {
    if (auto* h = dynamic_cast<KorvoHash*>(o.get())) h->hash_clear();
    if (auto* k = dynamic_cast<Korvo*>(o.get())) k->clear();
    if (auto* t = dynamic_cast<KorvoKvt*>(o.get())) t->kvt_clear();
    if (auto* r = dynamic_cast<KorvoRangeList*>(o.get())) r->rl_clear();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KorvoLine line;
  try {
    if (size > 0 && data[0] == 'K') {
      line.from_bytes(data, size);
    } else if (size > 0) {
      std::vector<uint8_t> file = frame_line(std::vector<uint8_t>(data + 1, data + size), data[0]);
      line.from_bytes(file.data(), file.size());
    } else {
      return 0;
    }
  } catch (const AutomationError&) {
    return 0;
  }
  std::vector<Variant> items;
  try {
    while (!line.line_eof()) items.push_back(line.ikline_get());
    // What was read writes back out and loads again.
    KorvoLine again;
    for (const Variant& v : items) again.ikline_put(v);
    std::vector<uint8_t> bytes = again.bytes();
    KorvoLine copy;
    copy.from_bytes(bytes.data(), bytes.size());
  } catch (const AutomationError&) {
  }
  break_cycles(items);
  return 0;
}
