#include "host/xlsx/sheet_elements.h"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace lorvane::host::xlsx {

namespace {

// CT_Worksheet's sequence.
constexpr std::array<std::string_view, 39> kOrder = {"sheetPr",
                                                     "dimension",
                                                     "sheetViews",
                                                     "sheetFormatPr",
                                                     "cols",
                                                     "sheetData",
                                                     "sheetCalcPr",
                                                     "sheetProtection",
                                                     "protectedRanges",
                                                     "scenarios",
                                                     "autoFilter",
                                                     "sortState",
                                                     "dataConsolidate",
                                                     "customSheetViews",
                                                     "mergeCells",
                                                     "phoneticPr",
                                                     "conditionalFormatting",
                                                     "dataValidations",
                                                     "hyperlinks",
                                                     "printOptions",
                                                     "pageMargins",
                                                     "pageSetup",
                                                     "headerFooter",
                                                     "rowBreaks",
                                                     "colBreaks",
                                                     "customProperties",
                                                     "cellWatches",
                                                     "ignoredErrors",
                                                     "smartTags",
                                                     "drawing",
                                                     "legacyDrawing",
                                                     "legacyDrawingHF",
                                                     "drawingHF",
                                                     "picture",
                                                     "oleObjects",
                                                     "controls",
                                                     "webPublishItems",
                                                     "tableParts",
                                                     "extLst"};

std::string_view local_of(std::string_view qname) {
  const size_t colon = qname.find(':');
  return colon == std::string_view::npos ? qname : qname.substr(colon + 1);
}

struct Child {
  int rank;
  size_t at;
};

// The children of the worksheet element (their ranks and offsets) and the offset of its end tag.
size_t scan_children(std::string_view xml, std::vector<Child>& children) {
  int depth = 0;
  size_t i = 0;
  auto skip_past = [&](std::string_view end) {
    const size_t e = xml.find(end, i);
    if (e == std::string_view::npos) throw std::runtime_error("the worksheet part is not well-formed");
    i = e + end.size();
  };
  while ((i = xml.find('<', i)) != std::string_view::npos) {
    const std::string_view rest = xml.substr(i);
    if (rest.starts_with("<?")) {
      skip_past("?>");
    } else if (rest.starts_with("<!--")) {
      skip_past("-->");
    } else if (rest.starts_with("<![CDATA[")) {
      skip_past("]]>");
    } else if (rest.starts_with("<!")) {
      skip_past(">");
    } else if (rest.starts_with("</")) {
      if (--depth == 0) return i;
      skip_past(">");
    } else {
      const size_t start = i;
      size_t n = i + 1;
      while (n < xml.size() && xml[n] != '>' && xml[n] != '/' && xml[n] != ' ' && xml[n] != '\t' &&
             xml[n] != '\r' && xml[n] != '\n')
        ++n;
      const std::string_view name = local_of(xml.substr(i + 1, n - i - 1));
      char quote = 0;
      for (; n < xml.size(); ++n) {
        if (quote) {
          if (xml[n] == quote) quote = 0;
        } else if (xml[n] == '"' || xml[n] == '\'') {
          quote = xml[n];
        } else if (xml[n] == '>') {
          break;
        }
      }
      if (n >= xml.size()) throw std::runtime_error("the worksheet part is not well-formed");
      const bool empty = xml[n - 1] == '/';
      i = n + 1;
      if (depth == 0) {
        if (name != "worksheet" || empty) throw std::runtime_error("the part has no worksheet element");
        depth = 1;
      } else {
        if (depth == 1) children.push_back({sheet_element_rank(name), start});
        if (depth == 1 && name == "sheetData" && !empty) {
          // The cells are most of the part and hold no element of interest: straight to their end.
          const std::string_view qname =
              xml.substr(start + 1, size_t(name.data() + name.size() - (xml.data() + start + 1)));
          skip_past("</" + std::string(qname) + ">");
          continue;
        }
        if (!empty) ++depth;
      }
    }
  }
  throw std::runtime_error("the part has no worksheet element");
}

}  // namespace

int sheet_element_rank(std::string_view name) {
  for (size_t i = 0; i < kOrder.size(); ++i)
    if (kOrder[i] == name) return int(i);
  return -1;
}

std::string insert_sheet_elements(std::string_view worksheet_xml, const std::vector<SheetElement>& elements) {
  std::vector<std::pair<int, const SheetElement*>> order;
  order.reserve(elements.size());
  for (const SheetElement& e : elements) {
    const int rank = sheet_element_rank(e.name);
    if (rank < 0) throw std::invalid_argument("a worksheet has no element " + e.name);
    order.emplace_back(rank, &e);
  }
  std::stable_sort(order.begin(), order.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Child> children;
  const size_t end = scan_children(worksheet_xml, children);
  size_t extra = 0;
  for (const SheetElement& e : elements) extra += e.xml.size();
  std::string out;
  out.reserve(worksheet_xml.size() + extra);
  size_t from = 0;
  for (const auto& [rank, e] : order) {
    // Before the first child ranked later; children the schema does not name (extension markup) are
    // passed over.
    size_t at = end;
    for (const Child& c : children)
      if (c.rank > rank) {
        at = c.at;
        break;
      }
    out.append(worksheet_xml.substr(from, at - from));
    out += e->xml;
    from = at;
  }
  out.append(worksheet_xml.substr(from));
  return out;
}

void append_xml_escaped(std::string& out, std::string_view text, bool attribute) {
  size_t from = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const char* rep = nullptr;
    switch (c) {
      case '&':
        rep = "&amp;";
        break;
      case '<':
        rep = "&lt;";
        break;
      case '>':
        rep = "&gt;";
        break;
      case '"':
        if (attribute) rep = "&quot;";
        break;
      case '\t':
        if (attribute) rep = "&#9;";
        break;
      case '\n':
        if (attribute) rep = "&#10;";
        break;
      case '\r':
        rep = "&#13;";
        break;
      default:
        break;
    }
    if (!rep) continue;
    out.append(text.substr(from, i - from));
    out += rep;
    from = i + 1;
  }
  out.append(text.substr(from));
}

namespace {

constexpr std::string_view kRelsHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
constexpr std::string_view kRelsEnd = "</Relationships>";

bool has_attribute_value(std::string_view xml, std::string_view attribute, std::string_view value) {
  const std::string needle = std::string(attribute) + "=\"" + std::string(value) + "\"";
  return xml.find(needle) != std::string_view::npos;
}

}  // namespace

void add_relationship(OutputPackage& package, const std::string& rels_part, const OutputRelationship& rel) {
  OutputPart* part = package.find(rels_part);
  if (!part) part = &package.put(rels_part, std::string(kRelsHead) + std::string(kRelsEnd));
  if (has_attribute_value(part->bytes, "Id", rel.id))
    throw std::invalid_argument("the relationship id " + rel.id + " is taken in " + rels_part);
  const size_t end = part->bytes.rfind(kRelsEnd);
  if (end == std::string::npos) throw std::runtime_error(rels_part + " is not a relationships part");
  std::string e = "<Relationship Id=\"";
  append_xml_escaped(e, rel.id, true);
  e += "\" Type=\"";
  append_xml_escaped(e, rel.type, true);
  e += "\" Target=\"";
  append_xml_escaped(e, rel.target, true);
  e += '"';
  if (!rel.target_mode.empty()) {
    e += " TargetMode=\"";
    append_xml_escaped(e, rel.target_mode, true);
    e += '"';
  }
  e += "/>";
  part->bytes.insert(end, e);
}

std::string free_relationship_id(const OutputPackage& package, const std::string& rels_part) {
  const OutputPart* part = package.find(rels_part);
  for (int n = 1;; ++n) {
    std::string id = "rId" + std::to_string(n);
    if (!part || !has_attribute_value(part->bytes, "Id", id)) return id;
  }
}

void add_content_type(OutputPackage& package, const std::string& part_name, const std::string& content_type) {
  OutputPart* types = package.find("[Content_Types].xml");
  if (!types) throw std::runtime_error("the package has no content types");
  if (has_attribute_value(types->bytes, "PartName", "/" + part_name)) return;
  const size_t end = types->bytes.rfind("</Types>");
  if (end == std::string::npos) throw std::runtime_error("[Content_Types].xml is not a content types part");
  std::string e = "<Override PartName=\"/";
  append_xml_escaped(e, part_name, true);
  e += "\" ContentType=\"";
  append_xml_escaped(e, content_type, true);
  e += "\"/>";
  types->bytes.insert(end, e);
}

}  // namespace lorvane::host::xlsx
