// The main job on the bundled sample: a sales table loaded into a multidimensional report, written back as
// a plain table into a new workbook under a title, formatted, rendered as a cross-table on a second sheet,
// and saved as an .xlsx file.
//
// Everything goes through the late-bound automation surface, as a macro would drive the library.
//
//   example_demo [sales.csv] [output.xlsx]

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "lorvane/array.h"
#include "lorvane/dispatch.h"
#include "lorvane/error.h"
#include "lorvane/factory.h"

using namespace lorvane;

namespace {

struct SaleRow {
  String region, product, month;
  double amount = 0;
};

std::vector<SaleRow> read_sales(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot open " + path);
  std::vector<SaleRow> rows;
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    std::stringstream fields(line);
    std::string region, product, month, amount;
    std::getline(fields, region, ',');
    std::getline(fields, product, ',');
    std::getline(fields, month, ',');
    std::getline(fields, amount, ',');
    rows.push_back(SaleRow{utf16(region), utf16(product), utf16(month), std::stod(amount)});
  }
  return rows;
}

Variant strings(std::initializer_list<StringView> items) {
  Array a(VarType::String, {ArrayBound{1, static_cast<int32_t>(items.size())}});
  int32_t i = 1;
  for (StringView s : items) a.put({i++}, Variant(String(s)));
  return Variant(std::move(a));
}

Variant object(const ObjectRef& o) {
  return Variant(o.get());
}

}  // namespace

int main(int argc, char** argv) {
  std::string input = argc > 1 ? argv[1] : "examples/sales.csv";
  std::string output =
      argc > 2 ? argv[2] : (std::filesystem::temp_directory_path() / "lorvane-demo.xlsx").string();
  try {
    std::vector<SaleRow> sales = read_sales(input);

    // The report: region and product on the X axis (region outermost), month on Y, so that the value
    // references, which come X-major, list the table region by region.
    Variant report = object(create_object(u"lorvane_1_1.md_report"));
    Variant cmap = strings({u"x2", u"x1", u"y1"});
    call(report, u"SetCoordMap", {cmap});
    Variant names = strings({u"Region", u"Product", u"Month"});
    call(report, u"SetCoordNames", {names});
    Variant heading(String(u"Sales by region, product and month"));
    call(report, u"SetHeading", {heading});
    for (const SaleRow& s : sales) {
      Variant cv = strings({s.region, s.product, s.month});
      Variant value(s.amount);
      // Kind 2 adds to what is stored, so repeated rows of the sample sum up.
      call(report, u"SetValue", {cv, value, Variant::missing(), Variant(true), Variant(int32_t{2})});
    }

    // Every stored value, in axis order, back as coordinate vectors.
    Variant pattern = Array::of({Variant(int32_t{0}), Variant(int32_t{0}), Variant(int32_t{0})}, 1);
    Variant refs;
    call(report, u"Select_", {pattern, Variant(int32_t{0}), refs});
    int32_t count = refs.is_array() ? static_cast<int32_t>(refs.array().size()) : 0;

    Array block = Array::matrix(VarType::Variant, 1, count + 1, 1, 4);
    block.put({1, 1}, Variant(u"Region"));
    block.put({1, 2}, Variant(u"Product"));
    block.put({1, 3}, Variant(u"Month"));
    block.put({1, 4}, Variant(u"Amount"));
    for (int32_t i = 1; i <= count; ++i) {
      Variant ref = refs.array()(refs.array().lbound() + i - 1);
      Variant cv;
      call(report, u"ConvertRefToCV", {ref, cv});
      Variant value = call(report, u"GetValue", {cv});
      const Array& c = cv.array();
      for (int32_t k = 0; k < 3; ++k) block.put({i + 1, k + 1}, c(c.lbound() + k));
      block.put({i + 1, 4}, value);
    }

    // A new workbook: the title above the table, both made by create_range.
    Variant app = object(host_application());
    Variant book = call(get(app, u"Workbooks"), u"Add");
    Variant sheet = get(book, u"Worksheets", {Variant(int32_t{1})});
    Variant rm = object(create_object(u"lorvane_1_1.rm_utils"));

    Variant anchor = get(sheet, u"Range", {Variant(u"A1")});
    Variant title;
    call(rm, u"create_range",
         {title, Variant(u"A1:D1"), anchor, Variant(int32_t{4}), Variant(u"Title"), Variant(true),
          Variant(false), Variant(int32_t{0}), Variant(int32_t{0}), Variant(int32_t{0}), Variant(true),
          Variant(u""), Variant(u"Arial"), Variant(u"s12 b a00")});
    Variant heading_lines = get(report, u"Heading");
    Variant title_text = heading_lines.array()(1);
    call(rm, u"write_range", {Variant(false), title_text, title, Variant(true), Variant(false)});
    // The title's 12-point font needs a taller row than the sheet's standard one; AutoFit passes over
    // merged cells, as the application's does, so the height is set.
    put(get(title, u"EntireRow"), u"RowHeight", Variant(16.5));

    Variant table;
    String address = u"A1:D" + utf16(std::to_string(count + 1));
    call(rm, u"create_range",
         {table, Variant(address), title, Variant(int32_t{4}), Variant(u"Sales"), Variant(true),
          Variant(false), Variant(int32_t{0}), Variant(int32_t{2}), Variant(int32_t{0}), Variant(true),
          Variant(u""), Variant(u"Arial"), Variant(u"s10 aV0")});
    Variant values(std::move(block));
    call(rm, u"write_range", {Variant(false), values, table, Variant(true), Variant(false)});

    Variant header = call(table, u"Resize", {Variant(int32_t{1})});
    call(rm, u"set_text_formatting", {header, Variant(u"b a10 w")});
    call(rm, u"set_outline", {table, Variant(int32_t{1})});
    Variant amounts = call(call(table, u"Offset", {Variant(int32_t{1}), Variant(int32_t{3})}), u"Resize",
                           {Variant(count), Variant(int32_t{1})});
    put(amounts, u"NumberFormat", Variant(u"#,##0.00"));
    call(get(table, u"Columns"), u"AutoFit");

    // The same report as a cross-table on a sheet of its own.
    Variant cross = call(get(book, u"Worksheets"), u"Add");
    put(cross, u"Name", Variant(u"Cross-table"));
    Variant format(String(u"number_format=\"#,##0.00\""));
    call(report, u"SetFormat", {pattern, format});
    call(report, u"Visualize", {cross});

    call(book, u"SaveAs", {Variant(utf16(output))});
    std::cout << "rows read: " << sales.size() << ", values in the report: " << count << "\n";
    std::cout << "workbook saved: " << output << "\n";
    return 0;
  } catch (const AutomationError& e) {
    std::cerr << "automation error " << e.number() << " (" << utf8(e.source())
              << "): " << utf8(e.description()) << "\n";
  } catch (const std::exception& e) {
    std::cerr << "error: " << e.what() << "\n";
  }
  return 1;
}
