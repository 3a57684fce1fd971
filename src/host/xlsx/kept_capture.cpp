#include "host/xlsx/kept_capture.h"

#include <algorithm>
#include <deque>

#include "host/xlsx/xml_stream.h"

#include "host/xlsx/xlsx_read_error.h"

namespace lorvane::host::xlsx {

namespace {

// Worksheet elements the host reads and writes itself; every other top-level element is kept.
bool host_writes_sheet_element(const std::string& n) {
  static const std::set<std::string> kOwn = {"sheetPr",     "dimension", "sheetViews", "sheetFormatPr",
                                             "cols",        "sheetData", "mergeCells", "sheetProtection",
                                             "pageMargins", "pageSetup"};
  return kOwn.count(n) != 0;
}

// Workbook elements kept from the file; the others the writer makes from the host's model.
bool kept_book_element(const std::string& n) {
  static const std::set<std::string> kKept = {"fileSharing",    "functionGroups",      "externalReferences",
                                              "oleSize",        "customWorkbookViews", "pivotCaches",
                                              "smartTagPr",     "smartTagTypes",       "webPublishing",
                                              "fileRecoveryPr", "webPublishObjects",   "extLst"};
  return kKept.count(n) != 0;
}

KeptNamespaces namespaces_of(const XmlOutline& o) {
  KeptNamespaces ns;
  for (const auto& [name, value] : o.root_attrs) {
    if (name == "xmlns" || name.rfind("xmlns:", 0) == 0) {
      ns.decls.emplace_back(name, value);
    } else if (name.size() > 10 && name.compare(name.size() - 10, 10, ":Ignorable") == 0) {
      ns.ignorable = value;
      ns.ignorable_attr = name;
    }
  }
  return ns;
}

// Whether the part's root is in the namespace the writer writes (not Strict Open XML's): kept elements
// of that namespace can be put among the writer's own.
bool transitional(const XmlOutline& o) {
  const size_t colon = o.root_name.find(':');
  const std::string decl = colon == std::string::npos ? "xmlns" : "xmlns:" + o.root_name.substr(0, colon);
  for (const auto& [name, value] : o.root_attrs)
    if (name == decl) return value == "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
  return false;
}

// The relationship id an element's start tag names (its r:id, whatever the prefix), or empty.
std::string relationship_of(std::string_view element) {
  const size_t gt = element.find('>');
  const std::string_view tag = element.substr(0, gt);
  for (size_t p = tag.find(":id=\""); p != std::string_view::npos; p = tag.find(":id=\"", p + 1)) {
    const size_t v = p + 5, q = tag.find('"', v);
    if (q != std::string_view::npos) return std::string(tag.substr(v, q - v));
  }
  return std::string();
}

class SheetIdReader final : public XmlHandler {
 public:
  std::map<std::string, long> by_rel;
  std::string code_name;
  void start(std::string_view name, const XmlAttrs& a) override {
    if (name == "workbookPr") code_name = a.str("codeName");
    if (name != "sheet") return;
    const long id = a.integer("sheetId", -1);
    if (id > 0) by_rel[std::string(a.str("id"))] = id;
  }
};

std::string read_rels_bytes(Package& pkg, const std::string& part) {
  const std::string rels = rels_part_of(part);
  return pkg.has(rels) ? pkg.read(rels) : std::string();
}

}  // namespace

bool writer_makes_book_rel(const std::string& kind) {
  static const std::set<std::string> kMade = {
      "worksheet",        "chartsheet", "dialogsheet", "macrosheet",    "xlMacrosheet",
      "xlIntlMacrosheet", "styles",     "theme",       "sharedStrings", "calcChain"};
  return kMade.count(kind) != 0;
}

std::vector<std::string> rel_targets(const std::vector<RelEntry>& rels, const std::string& owner) {
  std::vector<std::string> out;
  const std::string dir = owner.empty() ? std::string() : part_dir(owner);
  for (const auto& r : rels)
    if (r.mode != "External") out.push_back(resolve_part(dir, r.target));
  return out;
}

std::set<std::string> reachable_parts(const std::map<std::string, std::string>& parts,
                                      const std::vector<std::string>& sources) {
  std::set<std::string> seen;
  std::deque<std::string> todo(sources.begin(), sources.end());
  while (!todo.empty()) {
    std::string p = std::move(todo.front());
    todo.pop_front();
    if (!seen.insert(p).second) continue;
    auto rels = parts.find(rels_part_of(p));
    if (rels == parts.end()) continue;
    seen.insert(rels->first);
    try {
      for (auto& t : rel_targets(parse_rels(rels->second), p)) todo.push_back(std::move(t));
    } catch (const std::runtime_error&) {
      // A relationships part that does not read names nothing; it is kept as it was.
    }
  }
  return seen;
}

std::shared_ptr<KeptBook> capture_book(Package& pkg, const std::string& main, CaptureState& state) {
  auto book = std::make_shared<KeptBook>();
  state.modeled.insert({"[Content_Types].xml", "_rels/.rels", main, rels_part_of(main)});
  book->workbook_part = main;
  book->types = parse_content_types(pkg.read("[Content_Types].xml"));
  for (const auto& [part, type] : book->types.overrides)
    if (resolve_part("", part) == main && type.find("macroEnabled") != std::string::npos)
      book->macro_enabled = true;
  if (pkg.has("_rels/.rels")) {
    for (auto& r : parse_rels(pkg.read("_rels/.rels"))) {
      const std::string kind = r.kind();
      const std::string target = resolve_part("", r.target);
      if (r.mode != "External") state.sources.push_back(target);
      if (kind == "officeDocument") continue;
      if (kind == "extended-properties" || kind == "core-properties") {
        state.modeled.insert(target);
        if (kind == "core-properties" && pkg.has(target)) book->core = pkg.read(target);
        continue;
      }
      book->root_rels.push_back(std::move(r));
    }
  }
  const std::string rels = read_rels_bytes(pkg, main);
  if (!rels.empty()) {
    for (auto& r : parse_rels(rels)) {
      const std::string kind = r.kind();
      const std::string target = resolve_part(part_dir(main), r.target);
      if (r.mode != "External") state.sources.push_back(target);
      if (kind == "theme" && r.mode != "External" && pkg.has(target)) book->theme = pkg.read(target);
      if (kind == "styles" && r.mode != "External" && pkg.has(target)) {
        try {
          const std::string xml = pkg.read(target);
          for (const auto& c : outline_xml(xml).children)
            if (c.name == "dxfs" || c.name == "tableStyles" || c.name == "extLst")
              book->style_elements.push_back(KeptElement{c.name, xml.substr(c.begin, c.end - c.begin), ""});
        } catch (const std::runtime_error&) {
          state.lost.insert("the conditional formats' and tables' styles");
        }
      }
      if (kind == "vbaProject") book->has_vba = true;
      if (kind == "worksheet" || kind == "styles" || kind == "theme" || kind == "sharedStrings" ||
          kind == "calcChain")
        state.modeled.insert({target, rels_part_of(target)});
      if (!writer_makes_book_rel(kind)) book->book_rels.push_back(std::move(r));
    }
  }
  try {
    const std::string xml = pkg.read(main);
    SheetIdReader ids;
    parse_xml(xml, ids, main);
    book->sheet_id_of_rel = std::move(ids.by_rel);
    book->code_name = std::move(ids.code_name);
    const XmlOutline o = outline_xml(xml);
    book->book_namespaces = namespaces_of(o);
    for (const auto& c : o.children)
      if (kept_book_element(c.name))
        book->book_elements.push_back(KeptElement{c.name, xml.substr(c.begin, c.end - c.begin), ""});
    if (!book->book_elements.empty() && !transitional(o)) {
      book->book_elements.clear();
      throw std::runtime_error("another namespace");
    }
  } catch (const std::runtime_error&) {
    state.lost.insert("the pivot caches, external references and extensions of the workbook part");
  }
  return book;
}

std::shared_ptr<KeptSheet> capture_sheet(Package& pkg, const std::string& part, const std::string& shown,
                                         CaptureState& state, std::string bytes) {
  auto sheet = std::make_shared<KeptSheet>();
  sheet->part = part;
  try {
    const std::string rels = read_rels_bytes(pkg, part);
    if (!rels.empty()) sheet->rels = parse_rels(rels);
    for (auto& t : rel_targets(sheet->rels, part)) state.sources.push_back(std::move(t));
    const std::string xml = bytes.empty() ? pkg.read(part) : std::move(bytes);
    const size_t from = sheet_data_end(xml);
    const XmlOutline o = outline_xml(xml, from == std::string::npos ? 0 : from);
    // The properties come first, before the cells: only that far is looked at.
    const size_t cells = xml.find("sheetData");
    if (auto pr = find_element(std::string_view(xml).substr(0, cells), "sheetPr"))
      sheet->properties = xml.substr(pr->first, pr->second - pr->first);
    sheet->namespaces = namespaces_of(o);
    std::string previous = "sheetData";
    bool any = false;
    for (const auto& c : o.children) any = any || !host_writes_sheet_element(c.name);
    if ((any || !sheet->properties.empty()) && !transitional(o))
      throw std::runtime_error("another namespace");
    for (const auto& c : o.children) {
      if (c.name == "pageSetup")
        sheet->printer_settings = relationship_of(xml.substr(c.begin, c.end - c.begin));
      if (!host_writes_sheet_element(c.name))
        sheet->elements.push_back(KeptElement{c.name, xml.substr(c.begin, c.end - c.begin), previous});
      previous = c.name;
    }
  } catch (const std::runtime_error&) {
    state.lost.insert("the objects and sheet elements of " + shown);
    return nullptr;
  }
  if (sheet->elements.empty() && sheet->rels.empty() && sheet->properties.empty()) return nullptr;
  // Only a relationship the sheet has can be named again.
  if (!std::any_of(sheet->rels.begin(), sheet->rels.end(), [&](const RelEntry& r) {
        return r.id == sheet->printer_settings && r.kind() == "printerSettings";
      }))
    sheet->printer_settings.clear();
  return sheet;
}

void capture_parts(Package& pkg, KeptBook& book, CaptureState& state) {
  for (const std::string& name : pkg.names()) {
    if (state.modeled.count(name) || name.empty() || name.back() == '/') continue;  // folders are no parts
    try {
      book.parts.emplace(name, pkg.read(name));
    } catch (const ReadError&) {
      state.lost.insert("the part " + name);
    }
  }
  book.reachable_at_open = reachable_parts(book.parts, state.sources);
}

}  // namespace lorvane::host::xlsx
