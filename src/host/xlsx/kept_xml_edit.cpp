#include "host/xlsx/kept_xml_edit.h"

#include "host/xlsx/kept_xml.h"

namespace lorvane::host::xlsx {

namespace {

std::string_view local(std::string_view q) {
  const size_t colon = q.find(':');
  return colon == std::string_view::npos ? q : q.substr(colon + 1);
}

// The code point of a character reference's body ("#65", "#x41"); false for one that is none.
bool char_ref(std::string_view ent, unsigned long& cp) {
  const bool hex = ent.size() > 1 && (ent[1] == 'x' || ent[1] == 'X');
  const std::string_view digits = ent.substr(hex ? 2 : 1);
  if (digits.empty() || digits.size() > 8) return false;
  cp = 0;
  for (char c : digits) {
    int v = c >= '0' && c <= '9'                            ? c - '0'
            : hex && (c | 0x20) >= 'a' && (c | 0x20) <= 'f' ? (c | 0x20) - 'a' + 10
                                                            : -1;
    if (v < 0) return false;
    cp = cp * (hex ? 16 : 10) + unsigned(v);
  }
  return cp <= 0x10FFFF;
}

std::string decode(std::string_view s) {
  std::string out;
  unsigned long cp = 0;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '&') {
      out += s[i];
      continue;
    }
    const size_t semi = s.find(';', i);
    if (semi == std::string_view::npos) {
      out += s[i];
      continue;
    }
    const std::string_view ent = s.substr(i + 1, semi - i - 1);
    if (ent == "amp")
      out += '&';
    else if (ent == "lt")
      out += '<';
    else if (ent == "gt")
      out += '>';
    else if (ent == "quot")
      out += '"';
    else if (ent == "apos")
      out += '\'';
    else if (!ent.empty() && ent[0] == '#' && char_ref(ent, cp)) {
      if (cp < 0x80) {
        out += char(cp);
      } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6)), out += char(0x80 | (cp & 0x3F));
      } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12)), out += char(0x80 | ((cp >> 6) & 0x3F)),
            out += char(0x80 | (cp & 0x3F));
      } else {
        out += char(0xF0 | (cp >> 18)), out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F)), out += char(0x80 | (cp & 0x3F));
      }
    } else {
      out.append(s.substr(i, semi - i + 1));
    }
    i = semi;
  }
  return out;
}

struct Attr {
  std::string qname;
  size_t value_begin, value_end;  // within the tag
  char quote;
};

// Where the element of local name `name` whose start tag ends before `from` ends: past its matching end
// tag (elements of the same name inside it counted), or the end of the text.
size_t element_end(std::string_view xml, size_t from, std::string_view name) {
  int depth = 1;
  size_t i = from;
  while (i < xml.size()) {
    const size_t lt = xml.find('<', i);
    if (lt == std::string_view::npos) return xml.size();
    if (xml.compare(lt, 4, "<!--") == 0) {
      const size_t e = xml.find("-->", lt);
      i = e == std::string_view::npos ? xml.size() : e + 3;
      continue;
    }
    const size_t gt = xml.find('>', lt);
    if (gt == std::string_view::npos) return xml.size();
    const bool closing = lt + 1 < xml.size() && xml[lt + 1] == '/';
    size_t n = lt + (closing ? 2 : 1);
    size_t e = n;
    while (e < gt && xml[e] != ' ' && xml[e] != '/' && xml[e] != '\t' && xml[e] != '\n' && xml[e] != '\r')
      ++e;
    if (local(xml.substr(n, e - n)) == name) {
      if (closing) {
        if (--depth == 0) return gt + 1;
      } else if (xml[gt - 1] != '/') {
        ++depth;
      }
    }
    i = gt + 1;
  }
  return xml.size();
}

}  // namespace

std::string edit_xml(std::string_view xml, XmlEditor& editor, bool& changed) {
  changed = false;
  std::string out;
  out.reserve(xml.size() + 64);
  size_t i = 0;
  std::string last_start;  // the open element whose text comes next, if any
  while (i < xml.size()) {
    const size_t lt = xml.find('<', i);
    const size_t text_end = lt == std::string_view::npos ? xml.size() : lt;
    if (text_end > i) {
      std::string_view raw = xml.substr(i, text_end - i);
      std::string t;
      bool edited = false;
      if (!last_start.empty()) {
        t = decode(raw);
        edited = editor.text(last_start, t);
      }
      if (edited) {
        out += xml_escape(t);
        changed = true;
      } else {
        out.append(raw);
      }
    }
    if (lt == std::string_view::npos) break;
    i = lt;
    // Comments, character data, declarations and processing instructions are copied whole.
    auto skip_to = [&](std::string_view close) {
      size_t e = xml.find(close, i);
      e = e == std::string_view::npos ? xml.size() : e + close.size();
      out.append(xml.substr(i, e - i));
      i = e;
    };
    if (xml.compare(i, 4, "<!--") == 0) {
      skip_to("-->");
      continue;
    }
    if (xml.compare(i, 9, "<![CDATA[") == 0) {
      skip_to("]]>");
      last_start.clear();
      continue;
    }
    if (xml.compare(i, 2, "<?") == 0 || xml.compare(i, 2, "<!") == 0) {
      skip_to(">");
      continue;
    }
    // A tag: its end is the first '>' outside quotes.
    size_t j = i + 1;
    char quote = 0;
    for (; j < xml.size(); ++j) {
      if (quote) {
        if (xml[j] == quote) quote = 0;
      } else if (xml[j] == '"' || xml[j] == '\'') {
        quote = xml[j];
      } else if (xml[j] == '>') {
        break;
      }
    }
    if (j >= xml.size()) {
      out.append(xml.substr(i));
      break;
    }
    std::string_view tag = xml.substr(i, j - i + 1);
    i = j + 1;
    if (tag.size() > 1 && tag[1] == '/') {
      size_t e = 2;
      while (e < tag.size() && tag[e] != '>' && tag[e] != ' ') ++e;
      editor.end(local(tag.substr(2, e - 2)));
      out.append(tag);
      last_start.clear();
      continue;
    }
    size_t n = 1;
    while (n < tag.size() && tag[n] != ' ' && tag[n] != '>' && tag[n] != '/' && tag[n] != '\t' &&
           tag[n] != '\n' && tag[n] != '\r')
      ++n;
    const std::string name(local(tag.substr(1, n - 1)));
    const bool empty = tag.size() >= 2 && tag[tag.size() - 2] == '/';
    // Attributes: name = quoted value.
    std::vector<Attr> found;
    std::vector<std::pair<std::string, std::string>> attrs;
    size_t a = n;
    while (a < tag.size()) {
      while (a < tag.size() && (tag[a] == ' ' || tag[a] == '\t' || tag[a] == '\n' || tag[a] == '\r')) ++a;
      const size_t ns = a;
      auto blank = [&](size_t at) {
        return tag[at] == ' ' || tag[at] == '\t' || tag[at] == '\n' || tag[at] == '\r';
      };
      while (a < tag.size() && tag[a] != '=' && !blank(a) && tag[a] != '>' && tag[a] != '/') ++a;
      const std::string qn(tag.substr(ns, a - ns));
      while (a < tag.size() && blank(a)) ++a;
      if (a >= tag.size() || tag[a] != '=') break;
      ++a;
      while (a < tag.size() && blank(a)) ++a;
      if (a >= tag.size() || (tag[a] != '"' && tag[a] != '\'')) break;
      const char q = tag[a];
      const size_t vs = a + 1;
      const size_t ve = tag.find(q, vs);
      if (ve == std::string_view::npos) break;
      found.push_back(Attr{qn, vs, ve, q});
      attrs.emplace_back(std::string(local(qn)), decode(tag.substr(vs, ve - vs)));
      a = ve + 1;
    }
    if (editor.remove(name, attrs)) {
      changed = true;
      last_start.clear();
      if (!empty) i = element_end(xml, i, name);
      continue;
    }
    const std::vector<std::pair<std::string, std::string>> before = attrs;
    if (editor.start(name, attrs) && attrs.size() == before.size()) {
      std::string t;
      size_t at = 0;
      for (size_t k = 0; k < found.size(); ++k) {
        t.append(tag.substr(at, found[k].value_begin - at));
        if (attrs[k].second != before[k].second) {
          t += xml_escape(attrs[k].second);
          changed = true;
        } else {
          t.append(tag.substr(found[k].value_begin, found[k].value_end - found[k].value_begin));
        }
        at = found[k].value_end;
      }
      t.append(tag.substr(at));
      out += t;
    } else {
      out.append(tag);
    }
    if (empty) {
      editor.end(name);
      last_start.clear();
    } else {
      last_start = name;
    }
  }
  return out;
}

}  // namespace lorvane::host::xlsx
