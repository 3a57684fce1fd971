/*
 * Reads a workbook through its automation objects into plain structs and prints them as text. The
 * defined names are kept twice, as a list and as a lookup by lower-cased bare name. Names whose
 * formula counts columns from an origin are then grouped by that origin, each group becomes a
 * table, and the lookup supplies its range. A table is therefore found through its column names,
 * not through its own name.
 */
#include "crosstab/workbook_info.h"

#include <algorithm>
#include <map>

#include "lorvane/dispatch.h"
#include "lorvane/error.h"
#include "runtime/convert.h"

namespace lorvane::crosstab {

namespace {

std::string text(const Variant& v) {
  return utf8(v.is_string() ? v.string() : runtime::to_text(v));
}

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

// "=column('S'!$B$2)-column(tbl)+1" -> ("tbl", column of $B$2 as written); false for another formula.
bool column_formula(const std::string& formula, std::string& origin, std::string& cell) {
  // Matching uses the lowered copy while the results are cut from the original. The offsets agree
  // because lower changes ASCII letters in place and keeps the length.
  const std::string f = lower(formula);
  const std::string head = "=column(";
  if (f.rfind(head, 0) != 0) return false;
  const size_t close = f.find(")-column(", head.size());
  if (close == std::string::npos) return false;
  // 9 is the length of ")-column(". In "=column(S!$B$2)-column(tbl)+1" close is 14 and start is
  // 23, and the 29 characters less the 3 of the tail leave "tbl".
  const size_t start = close + 9;
  const std::string tail = ")+1";
  if (f.size() < start + tail.size() || f.compare(f.size() - tail.size(), tail.size(), tail) != 0)
    return false;
  cell = formula.substr(head.size(), close - head.size());
  origin = formula.substr(start, f.size() - tail.size() - start);
  return !origin.empty();
}

// The column letters of the last reference in `cell` ("'S'!$B$2" -> "B"), for ordering.
std::pair<size_t, std::string> column_key(const std::string& cell) {
  // Starts after the sheet part, whose letters would otherwise be taken for column letters.
  const size_t bang = cell.rfind('!');
  std::string letters;
  for (size_t i = bang == std::string::npos ? 0 : bang + 1; i < cell.size(); ++i) {
    const char c = cell[i];
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
      letters += char(c & ~0x20);
    else if (c >= '0' && c <= '9')
      break;
  }
  // The length comes first so that "Z" (1) sorts before "AA" (2); comparing letters alone would
  // reverse them.
  return {letters.size(), letters};
}

}  // namespace

WorkbookInfo describe_workbook(const Variant& book) {
  WorkbookInfo info;
  Variant sheets = get(book, u"Worksheets");
  const int32_t count = runtime::to_long(get(sheets, u"Count"));
  for (int32_t i = 1; i <= count; ++i) {
    Variant s = get(sheets, u"Item", {byval(Variant(i))});
    SheetInfo si;
    si.name = text(get(s, u"Name"));
    Variant used = get(s, u"UsedRange");
    const std::string address = text(get(used, u"Address"));
    // An empty sheet's used range is its first cell, empty.
    const bool empty = address == "$A$1" && get(used, u"Value").is_empty();
    si.used_range = empty ? "" : address;
    info.sheets.push_back(std::move(si));
  }
  Variant names = get(book, u"Names");
  const int32_t n = runtime::to_long(get(names, u"Count"));
  std::map<std::string, std::string> refers;  // lower-cased bare name -> formula
  for (int32_t i = 1; i <= n; ++i) {
    Variant nm = call(names, u"Item", {byval(Variant(i))});
    NameInfo ni{text(get(nm, u"Name")), text(get(nm, u"RefersTo"))};
    const size_t bang = ni.name.rfind('!');
    // The sheet part is dropped from the key, so "Sheet1!tbl" is found as "tbl"; of several names
    // with one bare form, the last one listed is kept.
    refers[lower(bang == std::string::npos ? ni.name : ni.name.substr(bang + 1))] = ni.refers_to;
    // The move comes last because the lookup entry above still reads ni.
    info.names.push_back(std::move(ni));
  }
  std::map<std::string, std::vector<std::pair<std::pair<size_t, std::string>, std::string>>> by_origin;
  for (const NameInfo& ni : info.names) {
    std::string origin, cell;
    if (!column_formula(ni.refers_to, origin, cell)) continue;
    const size_t bang = ni.name.rfind('!');
    by_origin[origin].push_back(
        {column_key(cell), bang == std::string::npos ? ni.name : ni.name.substr(bang + 1)});
  }
  for (auto& [origin, cols] : by_origin) {
    // Orders by column key, then by name when two names point at the same column.
    std::sort(cols.begin(), cols.end());
    TableInfo t;
    t.name = origin;
    const size_t bang = origin.rfind('!');
    auto it = refers.find(lower(bang == std::string::npos ? origin : origin.substr(bang + 1)));
    // Without a match the range stays empty, which the text form prints as "(no name of its own)".
    if (it != refers.end()) t.range = it->second;
    for (auto& c : cols) t.columns.push_back(c.second);
    info.tables.push_back(std::move(t));
  }
  return info;
}

std::string format_workbook_info(const std::string& file, const WorkbookInfo& info) {
  std::string out = file + "\n";
  out += "sheets:\n";
  for (const SheetInfo& s : info.sheets)
    out += "  " + s.name + "  " + (s.used_range.empty() ? "(empty)" : s.used_range) + "\n";
  out += "names:" + std::string(info.names.empty() ? " none" : "") + "\n";
  for (const NameInfo& n : info.names) out += "  " + n.name + "  " + n.refers_to + "\n";
  out += "tables:" + std::string(info.tables.empty() ? " none" : "") + "\n";
  for (const TableInfo& t : info.tables) {
    out += "  " + t.name + "  " + (t.range.empty() ? "(no name of its own)" : t.range) + "\n    columns:";
    for (const std::string& c : t.columns) out += " " + c;
    out += "\n";
  }
  return out;
}

}  // namespace lorvane::crosstab
