#include "host/xlsx/sheet_chunks.h"

#include <algorithm>
#include <string>

namespace lorvane::host::xlsx {

namespace {

bool ends_name(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '>' || c == '/';
}

// The first start tag `<prefix:name` (or `<name`, any prefix) at or after `from`, whole names only.
size_t find_start_tag(std::string_view xml, std::string_view name, size_t from, std::string_view& prefix) {
  for (size_t at = xml.find(name, from); at != std::string_view::npos; at = xml.find(name, at + 1)) {
    const size_t after = at + name.size();
    if (after >= xml.size() || !ends_name(xml[after])) continue;
    size_t lt = at;
    while (lt > 0 && xml[lt - 1] != '<' && xml[lt - 1] != '>' && xml[lt - 1] != '/' && xml[lt - 1] != ' ')
      --lt;
    if (lt == 0 || xml[lt - 1] != '<') continue;
    if (lt != at && xml[at - 1] != ':') continue;
    prefix = xml.substr(lt, at - lt);  // "" or "x:"
    return lt - 1;
  }
  return std::string_view::npos;
}

// The end of the start tag beginning at `lt` (after its '>'), quotes minded.
size_t tag_end(std::string_view xml, size_t lt) {
  char quote = 0;
  for (size_t i = lt; i < xml.size(); ++i) {
    const char c = xml[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return i + 1;
    }
  }
  return std::string_view::npos;
}

// Whether the XML declaration names an encoding other than UTF-8 (pieces are read without it).
bool foreign_encoding(std::string_view head) {
  if (head.substr(0, 5) != "<?xml") return false;
  const std::string_view decl = head.substr(0, head.find("?>"));
  const size_t at = decl.find("encoding");
  if (at == std::string_view::npos) return false;
  std::string value;
  for (size_t i = decl.find_first_of("\"'", at); i != std::string_view::npos && i + 1 < decl.size(); ++i) {
    const char c = decl[i + 1];
    if (c == '"' || c == '\'') break;
    value.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c));
  }
  return value != "utf-8" && value != "utf8";
}

}  // namespace

RowsStart find_rows_start(std::string_view xml, size_t& body, std::string& prefix) {
  std::string_view p;
  const size_t open = find_start_tag(xml, "sheetData", 0, p);
  if (open == std::string_view::npos) return RowsStart::NotYet;
  body = tag_end(xml, open);
  if (body == std::string_view::npos) return RowsStart::NotYet;
  if (xml[body - 2] == '/') return RowsStart::Never;  // <sheetData/>
  // A comment or processing instruction in the head could hide the tag found: such a part is read whole.
  // (In the rows, anything that could hide a row's start tag leaves a piece that is not well-formed, and
  // the part is then read whole as well.)
  const std::string_view before = xml.substr(0, open);
  const size_t decl = before.substr(0, 5) == "<?xml" ? before.find("?>") : 0;
  if (before.find("<!") != std::string_view::npos ||
      (decl != std::string_view::npos && before.find("<?", decl) != std::string_view::npos))
    return RowsStart::Never;
  if (foreign_encoding(before)) return RowsStart::Never;
  prefix.assign(p);
  return RowsStart::Found;
}

size_t next_row_start(std::string_view xml, size_t from, std::string_view prefix) {
  const std::string row_tag = "<" + std::string(prefix) + "row";
  for (size_t at = xml.find(row_tag, from); at != std::string_view::npos; at = xml.find(row_tag, at + 1)) {
    const size_t after = at + row_tag.size();
    if (after >= xml.size()) return std::string_view::npos;
    if (ends_name(xml[after])) return at;
  }
  return std::string_view::npos;
}

size_t find_rows_end(std::string_view xml, std::string_view prefix) {
  // The last end tag: the rows are most of the part, and looking from the end does not walk them.
  return xml.rfind("</" + std::string(prefix) + "sheetData>");
}

bool cut_sheet(std::string_view xml, size_t target, SheetChunks& out) {
  size_t body = 0;
  std::string prefix;
  if (find_rows_start(xml, body, prefix) != RowsStart::Found) return false;
  const size_t end = find_rows_end(xml, prefix);
  if (end == std::string_view::npos || end < body) return false;
  const std::string_view rows = xml.substr(body, end - body);
  out.head = xml.substr(0, body);
  out.tail = xml.substr(end);
  out.rows.clear();
  size_t start = 0;
  while (start < rows.size()) {
    size_t cut = next_row_start(rows, start + std::max<size_t>(target, 1), prefix);
    if (cut == std::string_view::npos) cut = rows.size();
    out.rows.push_back(rows.substr(start, cut - start));
    start = cut;
  }
  return true;
}

}  // namespace lorvane::host::xlsx
