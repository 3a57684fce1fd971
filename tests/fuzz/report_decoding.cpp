// The report's decoders driven by a sequence of calls: coordinate maps, coordinate vectors, value
// references and patterns (selection and formats). Only automation errors come out; after every call the
// axes and values are consistent; a value set is read back by its vector and by its reference; a
// reference decodes to a vector that encodes to the same reference in its canonical four characters.
// Input: up to 48 calls, each an operation byte, a length byte and that many bytes of UTF-8, whose
// elements are separated by 0x01 (0x02 alone stands for CrdAny in a pattern).
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "lorvane/array.h"
#include "lorvane/error.h"
#include "report/md_report.h"
#include "report/structure_check.h"

using namespace lorvane;
using report::md_report;

namespace {

std::vector<String> elements(std::string_view bytes) {
  std::vector<String> out;
  size_t start = 0;
  for (;;) {
    size_t sep = bytes.find('\x01', start);
    out.push_back(
        utf16(bytes.substr(start, sep == std::string_view::npos ? std::string_view::npos : sep - start)));
    if (sep == std::string_view::npos) break;
    start = sep + 1;
  }
  return out;
}

Variant text_array(const std::vector<String>& items, bool any_marks) {
  Array a = Array::vector(VarType::Variant, 1, static_cast<int32_t>(items.size()));
  for (size_t i = 0; i < items.size(); ++i) {
    a.mutable_data()[i] = any_marks && items[i] == u"\x02" ? Variant(int32_t(0)) : Variant(items[i]);
  }
  return Variant(std::move(a));
}

void check(const md_report& r) {
  if (!report::check_axis_structure(r.data().x) || !report::check_axis_structure(r.data().y) ||
      !report::check_value_structure(r.data()))
    std::abort();
}

bool same_texts(const Variant& a, const Variant& b) {
  if (!a.is_array() || !b.is_array() || a.array().size() != b.array().size()) return false;
  for (size_t i = 0; i < a.array().size(); ++i) {
    const Variant& x = a.array().linear(i);
    const Variant& y = b.array().linear(i);
    if (!x.is_string() || !y.is_string() || x.string() != y.string()) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  Ref<md_report> r = make_object<md_report>();
  int32_t counter = 0;
  int calls = 0;
  for (size_t i = 0; i + 2 <= size && calls < 48; ++calls) {
    const uint8_t op = data[i];
    const size_t len = std::min<size_t>(data[i + 1], size - i - 2);
    const std::string_view bytes(reinterpret_cast<const char*>(data + i + 2), len);
    i += 2 + len;
    const std::vector<String> items = elements(bytes);
    try {
      switch (op % 8) {
        case 0: {
          Variant map = text_array(items, false);
          r->SetCoordMap(map, (op & 0x10) != 0, (op & 0x20) != 0);
          break;
        }
        case 1: {
          Variant cv = text_array(items, false);
          const Variant value(++counter);
          r->SetValue(cv, value);
          if (r->GetValue(cv).long_value() != counter) std::abort();
          Variant ref(r->ConvertCVToRef(cv));
          if (r->GetValue(ref).long_value() != counter) std::abort();
          Variant back;
          r->ConvertRefToCV(ref, back);
          if (!same_texts(back, cv)) std::abort();
          break;
        }
        case 2: {
          Variant ref(utf16(bytes));
          Variant cv;
          r->ConvertRefToCV(ref, cv);
          // A reference is read from its first and its last three characters; what stands between is
          // ignored, so the canonical form keeps those four.
          const String& text = ref.string();
          const size_t n = text.size();
          if (n < 3) std::abort();
          const String canonical{text[0], text[n - 3], text[n - 2], text[n - 1]};
          if (r->ConvertCVToRef(cv) != canonical) std::abort();
          r->GetValue(ref);
          break;
        }
        case 3: {
          Variant cv = text_array(items, false);
          r->DeleteValue(cv);
          break;
        }
        case 4: {
          Variant pattern = text_array(items, true);
          Variant result;
          r->Select_(pattern, (op >> 4) % 4, result, (op & 0x80) != 0);
          break;
        }
        case 5: {
          Variant pattern = text_array(std::vector<String>(items.begin(), items.end() - 1), true);
          r->SetFormat(pattern, items.back());
          break;
        }
        case 6:
          r->decode_pattern(utf16(bytes));
          break;
        default: {
          Variant cv = text_array(items, false);
          r->GetValue(cv, Variant(int32_t(-1)));
          break;
        }
      }
    } catch (const AutomationError&) {
    }
    check(*r);
  }
  return 0;
}
