// Shared helpers of the cross-table tests: rows from CSV text, a report loaded from them, the values read
// back, and a scratch folder.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "crosstab/crosstab.h"
#include "crosstab/csv_source.h"
#include "lorvane/array.h"
#include "report/md_report.h"

namespace lorvane::crosstab::testing {

inline std::vector<std::vector<std::string>> read_all(RowSource& s) {
  std::vector<std::vector<std::string>> out;
  Row row;
  while (s.next(row)) {
    std::vector<std::string> fields;
    for (std::string_view f : row.text) fields.emplace_back(f);
    out.push_back(std::move(fields));
  }
  return out;
}

// A source that hides the CSV source behind it, so that rows take the loader's row-by-row path (the one
// of standard input and of value sources) instead of the parse-ahead path of a CSV file.
class OneByOne final : public RowSource {
 public:
  explicit OneByOne(RowSource& inner) : inner_(inner) {}
  const std::vector<std::string>& columns() override { return inner_.columns(); }
  bool next(Row& row) override { return inner_.next(row); }
  std::string place() const override { return inner_.place(); }
  std::string source_name() const override { return inner_.source_name(); }
  SourceProgress progress() const override { return inner_.progress(); }

 private:
  RowSource& inner_;
};

enum class LoadPath { ReadAhead, OneByOne };

inline Ref<report::md_report> load_text(const std::string& csv, const CrosstabOptions& o,
                                        const std::string& name = "t.csv",
                                        LoadPath path = LoadPath::ReadAhead) {
  auto src = CsvSource::from_text(csv, name);
  if (path == LoadPath::ReadAhead) return load_report(*src, o);
  OneByOne one(*src);
  return load_report(one, o);
}

// The value under the coordinate values (X columns, then Y columns), Empty when absent.
inline Variant value_at(report::md_report& r, const std::vector<std::u16string>& coords) {
  Variant cv(Array::vector(VarType::Variant, 1, int32_t(coords.size())));
  for (size_t i = 0; i < coords.size(); ++i) cv.array_mut().mutable_data()[i] = Variant(String(coords[i]));
  return r.GetValue(cv);
}

inline std::string error_text(const std::function<void()>& f) {
  try {
    f();
  } catch (const AutomationError& e) {
    return utf8(e.description());
  }
  return "(no error)";
}

struct ScratchDir {
  std::filesystem::path path;
  ScratchDir() {
    path = std::filesystem::temp_directory_path() /
           ("lorvane-crosstab-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~ScratchDir() { std::filesystem::remove_all(path); }
  std::string file(const std::string& name) const { return (path / name).string(); }
};

}  // namespace lorvane::crosstab::testing
