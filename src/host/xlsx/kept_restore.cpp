#include "host/xlsx/kept_restore.h"

#include <algorithm>
#include <map>
#include <set>

#include "host/xlsx/kept_capture.h"
#include "host/xlsx/kept_model.h"
#include "host/xlsx/sheet_elements.h"
#include "host/xlsx/xlsx_package.h"
#include "host/xlsx/xml_stream.h"

namespace lorvane::host::xlsx {

namespace {

constexpr const char* kStylesOrder[] = {"numFmts",      "fonts",   "fills",      "borders",
                                        "cellStyleXfs", "cellXfs", "cellStyles", "dxfs",
                                        "tableStyles",  "colors",  "extLst"};

constexpr const char* kBookOrder[] = {"fileVersion",    "fileSharing",
                                      "workbookPr",     "workbookProtection",
                                      "bookViews",      "sheets",
                                      "functionGroups", "externalReferences",
                                      "definedNames",   "calcPr",
                                      "oleSize",        "customWorkbookViews",
                                      "pivotCaches",    "smartTagPr",
                                      "smartTagTypes",  "webPublishing",
                                      "fileRecoveryPr", "webPublishObjects",
                                      "extLst"};

// The place of an element in its part's schema sequence; -1 for a name the sequence lacks.
using Rank = int (*)(std::string_view name);

template <size_t N>
int rank_in(const char* const (&order)[N], std::string_view name) {
  for (size_t i = 0; i < N; ++i)
    if (name == order[i]) return int(i);
  return -1;
}
int styles_rank(std::string_view name) {
  return rank_in(kStylesOrder, name);
}
int book_rank(std::string_view name) {
  return rank_in(kBookOrder, name);
}

// Ranks of a run of elements in document order; one the schema does not know takes the rank of the one
// it followed in its file, else of the one before it here, so that it stays among its neighbours.
std::vector<int> ranks(Rank rank, const std::vector<std::pair<std::string, std::string>>& names) {
  std::vector<int> out;
  int last = 0;
  for (const auto& [name, after] : names) {
    int r = rank(name);
    if (r < 0) r = rank(after);
    if (r >= 0) last = r;
    out.push_back(last);
  }
  return out;
}

bool ends_with_ci(const std::string& s, const char* tail) {
  const size_t n = std::char_traits<char>::length(tail);
  if (s.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != tail[i]) return false;
  return true;
}

bool macro_name(const std::string& target) {
  return ends_with_ci(target, ".xlsm") || ends_with_ci(target, ".xltm");
}

std::string lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

OutputPart& need(OutputPackage& pkg, const std::string& name) {
  OutputPart* p = pkg.find(name);
  if (!p) throw std::runtime_error("the written package has no " + name);
  return *p;
}

// The root start tag of `xml` with the namespace declarations (and mc:Ignorable) of `ns` it lacks.
std::string merged_root(std::string_view xml, const XmlOutline& o, const KeptNamespaces& ns,
                        const std::string& what) {
  std::string tag(xml.substr(o.root_begin, o.root_end - o.root_begin));
  std::string extra;
  bool has_ignorable = false;
  for (const auto& [name, value] : o.root_attrs)
    if (name.size() > 10 && name.compare(name.size() - 10, 10, ":Ignorable") == 0) has_ignorable = true;
  for (const auto& decl : ns.decls) {
    const std::string& name = decl.first;
    const std::string& uri = decl.second;
    auto it = std::find_if(o.root_attrs.begin(), o.root_attrs.end(),
                           [&name](const auto& a) { return a.first == name; });
    if (it == o.root_attrs.end()) {
      extra += " " + name + "=\"" + xml_escape(uri) + "\"";
    } else if (it->second != uri) {
      throw KeptRefusal("the kept elements of " + what + " use the namespace prefix '" + name +
                        "' for another namespace than the saved part");
    }
  }
  if (!ns.ignorable.empty() && !has_ignorable)
    extra += " " + ns.ignorable_attr + "=\"" + xml_escape(ns.ignorable) + "\"";
  if (extra.empty()) return tag;
  const size_t close = tag.size() - (tag.size() >= 2 && tag[tag.size() - 2] == '/' ? 2 : 1);
  tag.insert(close, extra);
  return tag;
}

// `xml` (outlined in `o`) with `root` for its root tag, `replace` for some of its top-level elements, and
// the elements `add` merged among its top-level ones by schema rank. Kept elements of a name the part
// already has are left out: the part's own say what the host holds.
std::string splice(std::string_view xml, const XmlOutline& o, const std::string& root,
                   const std::map<size_t, std::string>& replace, const std::vector<KeptElement>& add,
                   Rank order) {
  std::set<std::string> present;
  std::vector<std::pair<std::string, std::string>> own;
  for (const auto& c : o.children) {
    present.insert(c.name);
    own.emplace_back(c.name, std::string());
  }
  std::vector<std::pair<std::string, std::string>> extra_names;
  std::vector<const KeptElement*> candidates;
  for (const auto& k : add)
    if (!present.count(k.name)) {
      candidates.push_back(&k);
      extra_names.emplace_back(k.name, k.after);
    }
  const std::vector<int> own_rank = ranks(order, own), candidate_rank = ranks(order, extra_names);
  // In schema order; those of one rank as they came.
  std::vector<size_t> by_rank(candidates.size());
  for (size_t i = 0; i < by_rank.size(); ++i) by_rank[i] = i;
  std::stable_sort(by_rank.begin(), by_rank.end(),
                   [&](size_t a, size_t b) { return candidate_rank[a] < candidate_rank[b]; });
  std::vector<const KeptElement*> extra;
  std::vector<int> extra_rank;
  for (size_t i : by_rank) {
    extra.push_back(candidates[i]);
    extra_rank.push_back(candidate_rank[i]);
  }
  // Where an element goes when none of the part's own comes after it: before the root's end tag.
  const size_t close = xml.rfind("</");
  if (close == std::string_view::npos || close < o.root_end) throw std::runtime_error("no root end tag");
  std::string out;
  out.reserve(xml.size() + 1024);
  out.append(xml.substr(0, o.root_begin));
  out += root;
  size_t at = o.root_end, k = 0;
  for (size_t i = 0; i < o.children.size(); ++i) {
    const XmlSpan& c = o.children[i];
    out.append(xml.substr(at, c.begin - at));
    while (k < extra.size() && extra_rank[k] < own_rank[i]) out += extra[k++]->xml;
    auto r = replace.find(i);
    if (r != replace.end())
      out += r->second;
    else
      out.append(xml.substr(c.begin, c.end - c.begin));
    at = c.end;
  }
  out.append(xml.substr(at, close - at));
  while (k < extra.size()) out += extra[k++]->xml;
  out.append(xml.substr(close));
  return out;
}

// A relationship target written relative to the folder of `from`, pointing where it pointed from the
// folder of `was`: kept as written when the folders agree, else made absolute.
std::string moved_target(const RelEntry& r, const std::string& was, const std::string& from) {
  if (r.mode == "External" || part_dir(was) == part_dir(from)) return r.target;
  return "/" + resolve_part(part_dir(was), r.target);
}

std::string fresh_id(const std::set<std::string>& used, int& next) {
  std::string id;
  do id = "rId" + std::to_string(next++);
  while (used.count(id));
  return id;
}

class SheetIds final : public XmlHandler {
 public:
  std::vector<std::string> ids;
  void start(std::string_view name, const XmlAttrs& a) override {
    if (name == "sheet") ids.emplace_back(a.str("id"));
  }
};

std::string defined_name_xml(const KeptName& n, long position) {
  std::string e = "<definedName name=\"" + xml_escape(n.name) + "\"";
  if (position >= 0) e += " localSheetId=\"" + std::to_string(position) + "\"";
  if (n.hidden) e += " hidden=\"1\"";
  return e + ">" + xml_escape(n.text) + "</definedName>";
}

// The sheets element as the writer made it, with each sheet from the file under its sheetId there and
// each new one under a number no sheet of the file had.
bool keep_sheet_ids(std::string& sheets, const WorkbookModel& book, const KeptBook& kept) {
  long next = 1;
  for (const auto& [model, id] : kept.sheet_ids) next = std::max(next, id + 1);
  std::set<long> used;
  for (const auto& s : book.sheets)
    if (auto k = kept.sheet_ids.find(s->id); k != kept.sheet_ids.end()) used.insert(k->second);
  bool changed = false;
  size_t at = 0;
  for (const auto& s : book.sheets) {
    // The writer writes each as <sheet name="..." sheetId="N" .../>; a quote inside a name is escaped.
    const size_t tag = sheets.find("<sheet ", at);
    if (tag == std::string::npos) throw std::runtime_error("the written sheets element lists fewer sheets");
    const size_t attr = sheets.find(" sheetId=\"", tag);
    const size_t value = attr + 10, close = attr == std::string::npos ? attr : sheets.find('"', value);
    if (close == std::string::npos) throw std::runtime_error("a written sheet has no sheetId");
    long id;
    if (auto k = kept.sheet_ids.find(s->id); k != kept.sheet_ids.end()) {
      id = k->second;
    } else {
      while (used.count(next)) ++next;
      id = next++;
    }
    const std::string text = std::to_string(id);
    if (sheets.compare(value, close - value, text) != 0) {
      sheets.replace(value, close - value, text);
      changed = true;
    }
    at = sheets.find('>', value);
  }
  return changed;
}

// The sheet part `xml` with the file's sheet properties in place of the writer's, but for the fit-to-page
// setting, which is the host's.
std::string put_properties(const std::string& xml, std::string file) {
  const size_t cells = xml.find("sheetData");
  const std::string_view head = std::string_view(xml).substr(0, cells);
  const auto own = find_element(head, "sheetPr");
  if (auto fit = find_element(file, "pageSetUpPr")) file.erase(fit->first, fit->second - fit->first);
  if (own) {
    const std::string writer(head.substr(own->first, own->second - own->first));
    if (auto fit = find_element(writer, "pageSetUpPr")) {
      // The setting is the last of the properties' children.
      const std::string setting = writer.substr(fit->first, fit->second - fit->first);
      if (file.size() >= 2 && file.compare(file.size() - 2, 2, "/>") == 0) {
        const size_t name_end = file.find_first_of(" \t\r\n/>", 1);
        const std::string qname = file.substr(1, name_end - 1);
        file = file.substr(0, file.size() - 2) + ">" + setting + "</" + qname + ">";
      } else {
        file.insert(file.rfind("</"), setting);
      }
    }
    return xml.substr(0, own->first) + file + xml.substr(own->second);
  }
  // None of the writer's: the properties are the root's first child.
  const size_t from = sheet_data_end(xml);
  const XmlOutline o = outline_xml(xml, from == std::string::npos ? 0 : from);
  return xml.substr(0, o.root_end) + file + xml.substr(o.root_end);
}

// The workbook part `xml` with the workbook's code name, which a VBA project binds to.
std::string put_code_name(const std::string& xml, const std::string& code_name) {
  const auto pr = find_element(xml, "workbookPr");
  const std::string attr = " codeName=\"" + xml_escape(code_name) + "\"";
  if (!pr) {
    // The writer writes the properties; without them the name goes in an element of its own, first.
    const XmlOutline o = outline_xml(xml);
    size_t at = o.root_end;
    for (const auto& c : o.children)
      if (c.name == "fileVersion" || c.name == "fileSharing") at = c.end;
    return xml.substr(0, at) + "<workbookPr" + attr + "/>" + xml.substr(at);
  }
  const std::string tag = xml.substr(pr->first, pr->second - pr->first);
  if (tag.find("codeName=") != std::string::npos) return xml;
  const size_t name_end = tag.find_first_of(" \t\r\n/>", 1);
  return xml.substr(0, pr->first + name_end) + attr + xml.substr(pr->first + name_end);
}

// The workbook part's content type for a macro-enabled file name (.xlsm, .xltm).
void mark_macro_enabled(ContentTypes& types, const std::string& main, const std::string& target) {
  const std::string type = ends_with_ci(target, ".xltm")
                               ? "application/vnd.ms-excel.template.macroEnabled.main+xml"
                               : "application/vnd.ms-excel.sheet.macroEnabled.main+xml";
  bool set = false;
  for (auto& [part, t] : types.overrides)
    if (resolve_part("", part) == main) t = type, set = true;
  if (!set) types.overrides.emplace_back("/" + main, type);
}

}  // namespace

void check_kept_target(const WorkbookModel& book, const std::string& target) {
  if (book.kept && book.kept->has_vba && !macro_name(target))
    throw KeptRefusal(
        "it holds a VB project, which cannot be saved in a macro-free workbook; save it as a macro-enabled "
        "workbook (.xlsm)");
}

void restore_kept(OutputPackage& pkg, const WorkbookModel& book, const std::string& target) {
  check_kept_target(book, target);
  if (!book.kept) {
    // A workbook the host made, saved under a macro-enabled name, says so too.
    if (!macro_name(target)) return;
    std::string main;
    for (const auto& r : parse_rels(need(pkg, "_rels/.rels").bytes))
      if (r.kind() == "officeDocument") main = resolve_part("", r.target);
    OutputPart& ct = need(pkg, "[Content_Types].xml");
    ContentTypes types = parse_content_types(ct.bytes);
    mark_macro_enabled(types, main, target);
    ct.bytes = content_types_xml(types);
    return;
  }
  const KeptBook& kept = *book.kept;

  // The package's relationships: the writer's, then the file's others under ids of their own.
  std::vector<RelEntry> root = parse_rels(need(pkg, "_rels/.rels").bytes);
  std::string main;
  std::set<std::string> root_ids;
  for (const auto& r : root) {
    root_ids.insert(r.id);
    if (r.kind() == "officeDocument") main = resolve_part("", r.target);
    if (r.kind() == "core-properties" && !kept.core.empty())
      need(pkg, resolve_part("", r.target)).bytes = kept.core;
  }
  if (main.empty()) throw std::runtime_error("the written package names no workbook part");
  int next = 1;
  for (RelEntry r : kept.root_rels) {
    if (root_ids.count(r.id)) r.id = fresh_id(root_ids, next);
    root_ids.insert(r.id);
    root.push_back(std::move(r));
  }
  pkg.put("_rels/.rels", rels_xml(root));

  // The workbook's relationships: the kept ones keep their ids (the workbook part and its kept elements
  // name them); the writer's that collide take new ones.
  const std::string book_rels_name = rels_part_of(main);
  std::vector<RelEntry> book_rels = parse_rels(need(pkg, book_rels_name).bytes);
  std::set<std::string> used;
  for (const auto& r : kept.book_rels) used.insert(r.id);
  for (const auto& r : book_rels) used.insert(r.id);
  std::map<std::string, std::string> renamed;
  std::map<std::string, std::string> target_of;
  next = 1;
  for (auto& r : book_rels) {
    const bool taken = std::any_of(kept.book_rels.begin(), kept.book_rels.end(),
                                   [&](const RelEntry& k) { return k.id == r.id; });
    if (taken) {
      std::string id = fresh_id(used, next);
      used.insert(id);
      renamed[r.id] = id;
      r.id = id;
    }
    target_of[r.id] = resolve_part(part_dir(main), r.target);
    if (r.kind() == "theme" && !kept.theme.empty()) need(pkg, target_of[r.id]).bytes = kept.theme;
    if (r.kind() == "styles" && !kept.style_elements.empty()) {
      OutputPart& st = need(pkg, target_of[r.id]);
      const XmlOutline o = outline_xml(st.bytes);
      std::map<size_t, std::string> replace;
      std::vector<KeptElement> add;
      for (const KeptElement& k : kept.style_elements) {
        auto c = std::find_if(o.children.begin(), o.children.end(),
                              [&](const XmlSpan& x) { return x.name == k.name; });
        if (c == o.children.end())
          add.push_back(k);
        else
          replace[size_t(c - o.children.begin())] = k.xml;
      }
      st.bytes = splice(st.bytes, o, st.bytes.substr(o.root_begin, o.root_end - o.root_begin), replace, add,
                        styles_rank);
    }
  }
  for (RelEntry r : kept.book_rels) {
    r.target = moved_target(r, kept.workbook_part, main);
    book_rels.push_back(std::move(r));
  }
  pkg.put(book_rels_name, rels_xml(book_rels));

  // The workbook part: sheet ids renamed, kept names and elements in their places.
  OutputPart& wb = need(pkg, main);
  SheetIds sheet_ids;
  parse_xml(wb.bytes, sheet_ids, main);
  if (sheet_ids.ids.size() != book.sheets.size())
    throw std::runtime_error("the written workbook part does not list the workbook's sheets");
  std::vector<std::string> sheet_parts;
  for (const std::string& id : sheet_ids.ids) {
    auto r = renamed.find(id);
    auto t = target_of.find(r == renamed.end() ? id : r->second);
    if (t == target_of.end()) throw std::runtime_error("a written sheet has no part");
    sheet_parts.push_back(t->second);
  }
  std::string names_xml;
  for (const KeptName& n : kept.names) {
    long position = -1;
    if (n.sheet != 0) {
      for (size_t i = 0; i < book.sheets.size(); ++i)
        if (book.sheets[i]->id == n.sheet) position = long(i);
      if (position < 0) continue;  // its sheet was deleted: the name went with it
    }
    names_xml += defined_name_xml(n, position);
  }
  {
    const XmlOutline o = outline_xml(wb.bytes);
    std::map<size_t, std::string> replace;
    std::vector<KeptElement> add = kept.book_elements;
    bool names_placed = names_xml.empty();
    for (size_t i = 0; i < o.children.size(); ++i) {
      const XmlSpan& c = o.children[i];
      std::string text = wb.bytes.substr(c.begin, c.end - c.begin);
      bool changed = false;
      if (c.name == "sheets") changed |= keep_sheet_ids(text, book, kept);
      if (c.name == "sheets" && !renamed.empty()) {
        // The writer writes each as r:id="rIdN"; only those change.
        for (const auto& [from, to] : renamed) {
          const std::string was = "r:id=\"" + from + "\"", now = "r:id=\"" + to + "\"";
          for (size_t p = text.find(was); p != std::string::npos; p = text.find(was, p + now.size())) {
            text.replace(p, was.size(), now);
            changed = true;
          }
        }
      }
      if (c.name == "definedNames" && !names_placed) {
        const size_t end = text.rfind("</");
        if (end == std::string::npos) throw std::runtime_error("an empty definedNames element");
        text.insert(end, names_xml);
        names_placed = changed = true;
      }
      if (changed) replace[i] = std::move(text);
    }
    if (!names_placed)
      add.push_back(KeptElement{"definedNames", "<definedNames>" + names_xml + "</definedNames>", ""});
    // Only elements put in need the file's namespace declarations.
    const std::string root_tag = add.empty()
                                     ? wb.bytes.substr(o.root_begin, o.root_end - o.root_begin)
                                     : merged_root(wb.bytes, o, kept.book_namespaces, "the workbook part");
    wb.bytes = splice(wb.bytes, o, root_tag, replace, add, book_rank);
    if (!kept.code_name.empty()) wb.bytes = put_code_name(wb.bytes, kept.code_name);
  }

  // Each sheet read from the file: its kept elements, relationships and namespaces.
  std::vector<std::string> sources = rel_targets(kept.root_rels, "");
  for (const auto& t : rel_targets(kept.book_rels, kept.workbook_part)) sources.push_back(t);
  for (size_t i = 0; i < book.sheets.size(); ++i) {
    const SheetModel& s = *book.sheets[i];
    if (!s.kept) continue;
    const KeptSheet& ks = *s.kept;
    const std::string& part = sheet_parts[i];
    for (const auto& t : rel_targets(ks.rels, ks.part)) sources.push_back(t);
    const std::string shown = "sheet '" + utf8(s.name) + "'";
    OutputPart& sp = need(pkg, part);
    const size_t from = sheet_data_end(sp.bytes);
    if (from == std::string::npos) throw std::runtime_error("a written sheet part has no cell data");
    const XmlOutline o = outline_xml(sp.bytes, from);
    const std::string root_tag = merged_root(sp.bytes, o, ks.namespaces, shown);
    std::vector<KeptElement> elements = ks.elements;
    std::map<size_t, std::string> replace;
    if (!ks.printer_settings.empty()) {
      // The page setup is the host's; it names the kept printer settings as the file's did.
      const std::string attr = " r:id=\"" + xml_escape(ks.printer_settings) + "\"";
      auto own = std::find_if(o.children.begin(), o.children.end(),
                              [](const XmlSpan& c) { return c.name == "pageSetup"; });
      if (own == o.children.end()) {
        elements.push_back(KeptElement{"pageSetup", "<pageSetup" + attr + "/>", ""});
      } else {
        std::string tag = sp.bytes.substr(own->begin, own->end - own->begin);
        if (tag.find(":id=") == std::string::npos) {
          tag.insert(std::string("<pageSetup").size(), attr);
          replace[size_t(own - o.children.begin())] = tag;
        }
      }
    }
    sp.bytes = splice(sp.bytes, o, root_tag, replace, elements, sheet_element_rank);
    if (!ks.properties.empty()) sp.bytes = put_properties(sp.bytes, ks.properties);
    if (ks.rels.empty()) continue;
    const std::string rels_name = rels_part_of(part);
    std::vector<RelEntry> rels;
    if (const OutputPart* own = pkg.find(rels_name)) rels = parse_rels(own->bytes);
    for (const auto& r : rels)
      for (const auto& k : ks.rels)
        if (r.id == k.id) throw std::runtime_error("relationship " + r.id + " of " + part + " is taken");
    for (RelEntry r : ks.rels) {
      r.target = moved_target(r, ks.part, part);
      rels.push_back(std::move(r));
    }
    pkg.put(rels_name, rels_xml(rels));
  }

  // The kept parts still reachable, and those nothing ever reached; a deleted sheet's parts go.
  const std::set<std::string> reachable = reachable_parts(kept.parts, sources);
  std::vector<std::string> added;
  for (const auto& [name, bytes] : kept.parts) {
    if (!reachable.count(name) && kept.reachable_at_open.count(name)) continue;
    if (pkg.find(name))
      throw KeptRefusal("the kept part " + name + " has the name of a part the host writes");
    pkg.put(name, bytes);
    added.push_back(name);
  }

  // Content types: the writer's, with the file's for the parts kept and their extensions.
  OutputPart& ct = need(pkg, "[Content_Types].xml");
  ContentTypes types = parse_content_types(ct.bytes);
  std::set<std::string> exts, overridden;
  for (const auto& [ext, type] : types.defaults) exts.insert(lower(ext));
  for (const auto& [part, type] : types.overrides) overridden.insert(resolve_part("", part));
  std::map<std::string, std::string> file_default, file_override;
  for (const auto& [ext, type] : kept.types.defaults) file_default.emplace(lower(ext), type);
  for (const auto& [part, type] : kept.types.overrides) file_override.emplace(resolve_part("", part), type);
  for (const std::string& name : added) {
    auto o = file_override.find(name);
    if (o != file_override.end()) {
      if (overridden.insert(name).second) types.overrides.emplace_back("/" + name, o->second);
      continue;
    }
    const size_t dot = name.rfind('.'), slash = name.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) continue;
    const std::string ext = lower(name.substr(dot + 1));
    auto d = file_default.find(ext);
    if (d != file_default.end() && exts.insert(ext).second) types.defaults.emplace_back(ext, d->second);
  }
  if (macro_name(target)) mark_macro_enabled(types, main, target);
  ct.bytes = content_types_xml(types);
}

}  // namespace lorvane::host::xlsx
