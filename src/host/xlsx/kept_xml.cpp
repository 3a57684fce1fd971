#include "host/xlsx/kept_xml.h"

#include <expat.h>

#include <stdexcept>

#include "host/xlsx/sheet_elements.h"
#include "host/xlsx/xml_stream.h"

namespace lorvane::host::xlsx {

namespace {

[[noreturn]] void malformed(const std::string& why) {
  throw std::runtime_error("malformed XML: " + why);
}

// The start tag of the root element: after the declaration, comments and processing instructions.
std::pair<size_t, size_t> root_tag(std::string_view xml) {
  size_t i = 0;
  while (true) {
    i = xml.find('<', i);
    if (i == std::string_view::npos || i + 1 >= xml.size()) malformed("no root element");
    if (xml[i + 1] == '?') {
      i = xml.find("?>", i);
      if (i == std::string_view::npos) malformed("unterminated declaration");
      continue;
    }
    if (xml.compare(i, 4, "<!--") == 0) {
      i = xml.find("-->", i);
      if (i == std::string_view::npos) malformed("unterminated comment");
      continue;
    }
    if (xml[i + 1] == '!') malformed("a document type declaration");
    break;
  }
  char quote = 0;
  for (size_t j = i + 1; j < xml.size(); ++j) {
    const char c = xml[j];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return {i, j + 1};
    }
  }
  malformed("unterminated root tag");
}

struct OutlineScan {
  XML_Parser parser = nullptr;
  XmlOutline* out = nullptr;
  int depth = 0;
  size_t open_begin = 0, open_tag_end = 0;
  bool refused = false;
};

void XMLCALL on_start(void* data, const XML_Char* name, const XML_Char** attrs) {
  auto& s = *static_cast<OutlineScan*>(data);
  if (s.depth == 0) {
    for (const XML_Char** a = attrs; a && a[0]; a += 2) s.out->root_attrs.emplace_back(a[0], a[1]);
  } else if (s.depth == 1) {
    s.open_begin = size_t(XML_GetCurrentByteIndex(s.parser));
    s.open_tag_end = s.open_begin + size_t(XML_GetCurrentByteCount(s.parser));
    s.out->children.push_back(XmlSpan{std::string(local_name(name)), s.open_begin, 0});
  }
  ++s.depth;
}

void XMLCALL on_end(void* data, const XML_Char*) {
  auto& s = *static_cast<OutlineScan*>(data);
  --s.depth;
  if (s.depth != 1) return;
  // An empty-element tag reports no bytes of its own at its end: it ends where its start tag does.
  const int count = XML_GetCurrentByteCount(s.parser);
  s.out->children.back().end =
      count > 0 ? size_t(XML_GetCurrentByteIndex(s.parser)) + size_t(count) : s.open_tag_end;
}

void XMLCALL on_doctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
  auto& s = *static_cast<OutlineScan*>(data);
  s.refused = true;
  XML_StopParser(s.parser, XML_FALSE);
}

void XMLCALL on_entity(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                       const XML_Char*, const XML_Char*, const XML_Char*) {
  auto& s = *static_cast<OutlineScan*>(data);
  s.refused = true;
  XML_StopParser(s.parser, XML_FALSE);
}

// Runs expat over `doc` with the handlers above.
void scan(std::string_view doc, XmlOutline& out) {
  OutlineScan s;
  s.out = &out;
  s.parser = XML_ParserCreate("UTF-8");
  if (!s.parser) throw std::bad_alloc();
  XML_SetUserData(s.parser, &s);
  XML_SetElementHandler(s.parser, on_start, on_end);
  XML_SetStartDoctypeDeclHandler(s.parser, on_doctype);
  XML_SetEntityDeclHandler(s.parser, on_entity);
  const XML_Status st = XML_Parse(s.parser, doc.data(), int(doc.size()), XML_TRUE);
  std::string why = st == XML_STATUS_OK ? "" : XML_ErrorString(XML_GetErrorCode(s.parser));
  XML_ParserFree(s.parser);
  if (s.refused) malformed("a document type declaration");
  if (st != XML_STATUS_OK) malformed(why);
}

}  // namespace

XmlOutline outline_xml(std::string_view xml, size_t from) {
  if (xml.size() > size_t(INT32_MAX)) malformed("part too large");
  XmlOutline out;
  auto [b, e] = root_tag(xml);
  out.root_begin = b;
  out.root_end = e;
  size_t n = b + 1;
  while (n < e && xml[n] != ' ' && xml[n] != '\t' && xml[n] != '\r' && xml[n] != '\n' && xml[n] != '>' &&
         xml[n] != '/')
    ++n;
  out.root_name.assign(xml.substr(b + 1, n - b - 1));
  if (from <= e) {
    scan(xml.substr(b), out);
    for (auto& c : out.children) c.begin += b, c.end += b;
    return out;
  }
  // The root tag, then the rest from `from`: the elements before it are not parsed.
  std::string doc;
  doc.reserve(e - b + xml.size() - from);
  doc.append(xml.substr(b, e - b));
  doc.append(xml.substr(from));
  scan(doc, out);
  const size_t shift = from - (e - b);
  for (auto& c : out.children) c.begin += shift, c.end += shift;
  return out;
}

size_t sheet_data_end(std::string_view xml) {
  const size_t p = xml.rfind("sheetData");
  if (p == std::string_view::npos) return p;
  const size_t lt = xml.rfind('<', p);
  const size_t gt = xml.find('>', p);
  if (lt == std::string_view::npos || gt == std::string_view::npos) return std::string_view::npos;
  const std::string_view lead = xml.substr(lt + 1, p - lt - 1);  // "/", "/x:", "" or "x:"
  const bool closing = !lead.empty() && lead[0] == '/';
  const std::string_view prefix = closing ? lead.substr(1) : lead;
  if (!prefix.empty() && prefix.back() != ':') return std::string_view::npos;
  if (!closing && xml[gt - 1] != '/') return std::string_view::npos;  // an open tag with no close
  return gt + 1;
}

std::optional<std::pair<size_t, size_t>> find_element(std::string_view xml, std::string_view name) {
  auto boundary = [&](size_t at) {
    return at < xml.size() && (xml[at] == ' ' || xml[at] == '/' || xml[at] == '>' || xml[at] == '\t' ||
                               xml[at] == '\n' || xml[at] == '\r');
  };
  for (size_t p = xml.find(name); p != std::string_view::npos; p = xml.find(name, p + 1)) {
    if (!boundary(p + name.size())) continue;
    size_t lt = p;
    while (lt > 0 && xml[lt - 1] != '<' && xml[lt - 1] != '/' && xml[lt - 1] != ' ' && xml[lt - 1] != '>')
      --lt;
    if (lt == 0 || xml[lt - 1] != '<') continue;  // no start tag ("</x:name" or text)
    const std::string_view prefix = xml.substr(lt, p - lt);
    if (!prefix.empty() && prefix.back() != ':') continue;
    const size_t begin = lt - 1;
    size_t gt = begin;
    char quote = 0;
    for (; gt < xml.size(); ++gt) {
      if (quote) {
        if (xml[gt] == quote) quote = 0;
      } else if (xml[gt] == '"' || xml[gt] == '\'') {
        quote = xml[gt];
      } else if (xml[gt] == '>') {
        break;
      }
    }
    if (gt >= xml.size()) return std::nullopt;
    if (xml[gt - 1] == '/') return std::make_pair(begin, gt + 1);
    const std::string close = "</" + std::string(prefix) + std::string(name) + ">";
    const size_t end = xml.find(close, gt);
    if (end == std::string_view::npos) return std::nullopt;
    return std::make_pair(begin, end + close.size());
  }
  return std::nullopt;
}

std::string xml_escape(std::string_view v) {
  std::string out;
  out.reserve(v.size());
  append_xml_escaped(out, v, true);
  return out;
}

std::string RelEntry::kind() const {
  const size_t slash = type.rfind('/');
  return slash == std::string::npos ? type : type.substr(slash + 1);
}

namespace {

class ListHandler final : public XmlHandler {
 public:
  std::vector<RelEntry>* rels = nullptr;
  ContentTypes* types = nullptr;
  void start(std::string_view name, const XmlAttrs& a) override {
    if (rels && name == "Relationship") {
      rels->push_back(RelEntry{std::string(a.str("Id")), std::string(a.str("Type")),
                               std::string(a.str("Target")), std::string(a.str("TargetMode"))});
    } else if (types && name == "Default") {
      types->defaults.emplace_back(a.str("Extension"), a.str("ContentType"));
    } else if (types && name == "Override") {
      types->overrides.emplace_back(a.str("PartName"), a.str("ContentType"));
    }
  }
};

}  // namespace

std::vector<RelEntry> parse_rels(std::string_view xml) {
  std::vector<RelEntry> out;
  ListHandler h;
  h.rels = &out;
  parse_xml(xml, h, "relationships");
  return out;
}

std::string rels_xml(const std::vector<RelEntry>& rels) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Relationships "
      "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  for (const auto& r : rels) {
    out += "<Relationship Id=\"" + xml_escape(r.id) + "\" Type=\"" + xml_escape(r.type) + "\" Target=\"" +
           xml_escape(r.target) + "\"";
    if (!r.mode.empty()) out += " TargetMode=\"" + xml_escape(r.mode) + "\"";
    out += "/>";
  }
  return out + "</Relationships>";
}

ContentTypes parse_content_types(std::string_view xml) {
  ContentTypes out;
  ListHandler h;
  h.types = &out;
  parse_xml(xml, h, "[Content_Types].xml");
  return out;
}

std::string content_types_xml(const ContentTypes& t) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Types "
      "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">";
  for (const auto& [ext, type] : t.defaults)
    out += "<Default Extension=\"" + xml_escape(ext) + "\" ContentType=\"" + xml_escape(type) + "\"/>";
  for (const auto& [part, type] : t.overrides)
    out += "<Override PartName=\"" + xml_escape(part) + "\" ContentType=\"" + xml_escape(type) + "\"/>";
  return out + "</Types>";
}

std::string rels_part_of(std::string_view part) {
  const size_t slash = part.rfind('/');
  const std::string_view dir =
      slash == std::string_view::npos ? std::string_view() : part.substr(0, slash + 1);
  const std::string_view file = part.substr(dir.size());
  return std::string(dir) + "_rels/" + std::string(file) + ".rels";
}

}  // namespace lorvane::host::xlsx
