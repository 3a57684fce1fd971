// Any bytes as the rows of a CSV (under a fixed header) load into the same report, or fail with the same
// message, whether the rows are numbered on worker threads in blocks or added one by one. The first byte
// picks the combining kind, the subtotals and counting; the rest is the rows.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "crosstab/crosstab_error.h"
#include "crosstab/csv_source.h"
#include "crosstab/report_loader.h"
#include "lorvane/error.h"
#include "lorvane/string.h"
#include "runtime/convert.h"

namespace {

using namespace lorvane;
using namespace lorvane::crosstab;

// Hides the CSV source so that the loader takes its row-by-row path.
class OneByOne final : public RowSource {
 public:
  explicit OneByOne(RowSource& inner) : inner_(inner) {}
  const std::vector<std::string>& columns() override { return inner_.columns(); }
  bool next(Row& row) override { return inner_.next(row); }
  std::string place() const override { return inner_.place(); }

 private:
  RowSource& inner_;
};

// Every value in axis order with its coordinates, or the error.
std::string outcome(RowSource& source, const CrosstabOptions& o) {
  try {
    Ref<report::md_report> r = load_report(source, o);
    std::string out = std::to_string(r->ValueCountX()) + "x" + std::to_string(r->ValueCountY()) + "\n";
    Variant pattern(Array::vector(VarType::Variant, 1, r->DimCountCV()));
    for (int32_t i = 0; i < r->DimCountCV(); ++i) pattern.array_mut().mutable_data()[i] = Variant(int32_t{0});
    Variant refs;
    r->Select_(pattern, report::mdr_skValueRefs, refs);
    if (!refs.is_array()) return out;
    for (size_t i = 0; i < refs.array().size(); ++i) {
      Variant ref = refs.array().linear(i), cv;
      r->ConvertRefToCV(ref, cv);
      for (size_t k = 0; k < cv.array().size(); ++k)
        out += utf8(runtime::to_text(cv.array().linear(k))) + "|";
      out += utf8(runtime::to_text(r->GetValue(cv))) + "\n";
    }
    return out;
  } catch (const AutomationError& e) {
    return "error: " + utf8(e.description());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t knobs = data[0];
  const std::string text = "a,b,c,v\n" + std::string(reinterpret_cast<const char*>(data + 1), size - 1);
  CrosstabOptions o;
  o.x = {"a", "b"};
  o.y = {"c"};
  o.value = "v";
  o.combine = Combine(knobs % 3);
  o.subtotals = Subtotals((knobs / 3) % 4);
  o.count = (knobs & 0x80) != 0;
  auto blocks = CsvSource::from_text(text, "f.csv");
  const std::string want_blocks = outcome(*blocks, o);
  auto rows = CsvSource::from_text(text, "f.csv");
  OneByOne one(*rows);
  const std::string want_rows = outcome(one, o);
  if (want_blocks != want_rows) {
    std::fprintf(stderr, "blocks:\n%s\nrow by row:\n%s\n", want_blocks.c_str(), want_rows.c_str());
    std::abort();
  }
  return 0;
}
