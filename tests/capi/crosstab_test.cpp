// The cross-table loader as the public API offers it: lorvane_crosstab for C, crosstab_from_csv,
// crosstab_from_rows and crosstab_save for C++.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "capi_support.h"
#include "lorvane/array.h"
#include "lorvane/crosstab.h"
#include "lorvane/dispatch.h"
#include "lorvane/error.h"
#include "support/temp_dir.h"

namespace lorvane::capi::testing {
namespace {

constexpr char kSales[] =
    "region,product,month,amount\n"
    "North,Tea,Jan,10\n"
    "North,Tea,Jan,5.5\n"
    "North,Coffee,Feb,7.25\n"
    "South,Tea,Feb,3\n";

std::string write_sales(const lorvane::testing::TempDir& dir) {
  const std::string path = dir.file("sales.csv");
  std::ofstream(path) << kSales;
  return path;
}

double c_value(lorvane_object* report, std::vector<std::string> cv) {
  lorvane_variant arg = array_value(text_array(cv));
  CVariant result;
  EXPECT_EQ(lorvane_object_invoke_name(report, "GetValue", LORVANE_INVOKE_METHOD, &arg, 1, &result),
            LORVANE_OK)
      << last_error().description;
  lorvane_variant_clear(&arg);
  CVariant d;
  EXPECT_EQ(lorvane_variant_change_type(&d.v, &result.v, LORVANE_VT_DOUBLE), LORVANE_OK);
  return d.v.value.double_value;
}

TEST(CapiCrosstab, LoadsSubtotalsAndSavesFromOptionsByKey) {
  lorvane::testing::TempDir dir;
  const std::string input = write_sales(dir);
  const std::string output = dir.file("out.xlsx");
  const lorvane_option options[] = {
      {"x", "region, product"}, {"y", "month"},         {"value", "amount"},      {"subtotals", "both"},
      {"title", "Sales"},       {"title", "by region"}, {"sheet", "Cross-table"}, {"readable_headings", "1"},
  };
  Handle report;
  ASSERT_EQ(lorvane_crosstab(input.c_str(), options, 8, output.c_str(), &report), LORVANE_OK)
      << last_error().description;
  ASSERT_NE(report.p, nullptr);
  EXPECT_DOUBLE_EQ(c_value(report, {"North", "Tea", "Jan"}), 15.5);
  EXPECT_DOUBLE_EQ(c_value(report, {"North", "", "Jan"}), 15.5);  // the region's subtotal
  EXPECT_DOUBLE_EQ(c_value(report, {"", "", ""}), 25.75);         // the grand total
  EXPECT_GT(std::filesystem::file_size(output), 1000u);
  // Counting instead, without saving and without a report handed back.
  const lorvane_option counting[] = {{"x", "region"}, {"y", "month"}, {"count", "1"}};
  EXPECT_EQ(lorvane_crosstab(input.c_str(), counting, 3, nullptr, nullptr), LORVANE_OK);
}

TEST(CapiCrosstab, BadOptionsAndRowsAreRefusedWithTheirReason) {
  lorvane::testing::TempDir dir;
  const std::string input = write_sales(dir);
  const std::string output = dir.file("out.xlsx");
  const struct {
    lorvane_option extra;
    lorvane_status status;
    const char* words;
  } cases[] = {
      {{"colour", "red"}, LORVANE_E_INVALIDARG, "unknown option \"colour\""},
      {{"count", "maybe"}, LORVANE_E_INVALIDARG, "not 1 or 0"},
      {{"delimiter", ";;"}, LORVANE_E_INVALIDARG, "not one character"},
      {{"format", "no equals sign"}, LORVANE_E_INVALIDARG, "PATTERN=FORMAT"},
      {{"op", "multiply"}, LORVANE_E_EXCEPTION, "multiply"},
      {{"value", "price"}, LORVANE_E_EXCEPTION, "price"},
  };
  for (const auto& c : cases) {
    const lorvane_option options[] = {{"x", "region"}, {"y", "month"}, {"value", "amount"}, c.extra};
    Handle report;
    EXPECT_EQ(lorvane_crosstab(input.c_str(), options, 4, output.c_str(), &report), c.status) << c.extra.key;
    const ErrorRecord e = last_error();
    EXPECT_NE(e.description.find(c.words), std::string::npos) << e.description;
    if (c.status == LORVANE_E_EXCEPTION) {
      EXPECT_EQ(e.number, int32_t(0x80040001u));
      EXPECT_EQ(e.source, "lorvane.crosstab");
    }
    EXPECT_EQ(report.p, nullptr);
    EXPECT_FALSE(std::filesystem::exists(output)) << c.extra.key;
  }
  EXPECT_EQ(lorvane_crosstab(nullptr, nullptr, 0, nullptr, nullptr), LORVANE_E_POINTER);
  EXPECT_EQ(lorvane_crosstab(dir.file("missing.csv").c_str(), nullptr, 0, nullptr, nullptr),
            LORVANE_E_EXCEPTION);
}

TEST(CrosstabApi, RowsOfValuesAndTheSavedWorkbook) {
  lorvane::testing::TempDir dir;
  CrosstabOptions o;
  o.x = {"region"};
  o.y = {"month"};
  o.value = "amount";
  o.op = "keep";
  const std::vector<std::vector<Variant>> rows = {
      {Variant(u"North"), Variant(u"Jan"), Variant(1.5)},
      {Variant(u"North"), Variant(u"Jan"), Variant(9.0)},  // kept: the first row of the cell wins
      {Variant(u"South"), Variant(u"Feb"), Variant(int32_t{4})},
  };
  ObjectRef report = crosstab_from_rows({"region", "month", "amount"}, rows, o);
  Variant r(report.get());
  auto value = [&](const char16_t* x, const char16_t* y) {
    return call(r, u"GetValue", {byval(Variant(Array::of({Variant(x), Variant(y)}, 1)))});
  };
  EXPECT_EQ(value(u"North", u"Jan").double_value(), 1.5);
  EXPECT_EQ(value(u"South", u"Feb").long_value(), 4);
  const std::string path = dir.file("rows.xlsx");
  crosstab_save(*report, o, path);
  EXPECT_GT(std::filesystem::file_size(path), 1000u);
  // An unknown column is the loader's input error, naming it.
  o.value = "price";
  try {
    crosstab_from_rows({"region", "month", "amount"}, rows, o);
    ADD_FAILURE() << "no error for an unknown column";
  } catch (const AutomationError& e) {
    EXPECT_EQ(e.number(), kObjectErrorBase + 1);
    EXPECT_NE(utf8(e.description()).find("price"), std::string::npos);
  }
}

}  // namespace
}  // namespace lorvane::capi::testing
