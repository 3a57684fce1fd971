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

}  // namespace

bool cut_sheet(std::string_view xml, size_t target, SheetChunks& out) {
  std::string_view prefix;
  const size_t open = find_start_tag(xml, "sheetData", 0, prefix);
  if (open == std::string_view::npos) return false;
  const size_t body = tag_end(xml, open);
  if (body == std::string_view::npos || xml[body - 2] == '/') return false;  // <sheetData/>
  // The last end tag: the rows are most of the part, and looking from the end does not walk them.
  const std::string close = "</" + std::string(prefix) + "sheetData>";
  const size_t end = xml.rfind(close);
  if (end == std::string_view::npos || end < body) return false;
  // A comment or processing instruction in the head could hide the tag found: such a part is read whole.
  // (In the rows, anything that could hide a row's start tag leaves a piece that is not well-formed, and the
  // part is then read whole as well.)
  const std::string_view before = xml.substr(0, open);
  const size_t decl = before.substr(0, 5) == "<?xml" ? before.find("?>") : 0;
  if (before.find("<!") != std::string_view::npos ||
      (decl != std::string_view::npos && before.find("<?", decl) != std::string_view::npos))
    return false;
  const std::string_view rows = xml.substr(body, end - body);
  out.head = xml.substr(0, body);
  out.tail = xml.substr(end);
  out.rows.clear();
  const std::string row_tag = "<" + std::string(prefix) + "row";
  size_t start = 0;
  while (start < rows.size()) {
    size_t cut = std::string_view::npos;
    for (size_t at = rows.find(row_tag, start + std::max<size_t>(target, 1)); at != std::string_view::npos;
         at = rows.find(row_tag, at + 1)) {
      const size_t after = at + row_tag.size();
      if (after < rows.size() && ends_name(rows[after])) {
        cut = at;
        break;
      }
    }
    if (cut == std::string_view::npos) cut = rows.size();
    out.rows.push_back(rows.substr(start, cut - start));
    start = cut;
  }
  return true;
}

}  // namespace lorvane::host::xlsx
