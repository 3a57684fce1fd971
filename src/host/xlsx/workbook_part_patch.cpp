#include "host/xlsx/workbook_part_patch.h"

#include <expat.h>
#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <stdexcept>

#include "host/xlsx/sheet_elements.h"
#include "host/xlsx/xml_stream.h"

namespace lorvane::host::xlsx {

namespace {

std::string attribute_text(std::string_view v) {
  std::string out;
  append_xml_escaped(out, v, true);
  return out;
}

// Writes either the legacy hash or the full set of hash attributes, never both, and no password
// attributes at all when the verifier is not present.
std::string protection_element(const WorkbookPatch& p) {
  std::string e = "<workbookProtection";
  const PasswordVerifier& v = p.verifier;
  if (v.present && v.legacy) {
    char hex[8];
    // A 16-bit value takes four digits plus the terminating zero, which fits the buffer; 0x1A is
    // written as "001A".
    std::snprintf(hex, sizeof hex, "%04X", unsigned(v.legacy_hash));
    e += std::string(" workbookPassword=\"") + hex + "\"";
  } else if (v.present) {
    e += " workbookAlgorithmName=\"" + attribute_text(v.algorithm) + "\" workbookHashValue=\"" +
         attribute_text(v.hash) + "\" workbookSaltValue=\"" + attribute_text(v.salt) +
         "\" workbookSpinCount=\"" + std::to_string(v.spin_count) + "\"";
  }
  if (p.lock_structure) e += " lockStructure=\"1\"";
  if (p.lock_windows) e += " lockWindows=\"1\"";
  return e + "/>";
}

std::string data_text(std::string_view v) {
  std::string out;
  out.reserve(v.size());
  append_xml_escaped(out, v);
  return out;
}

std::string lower_ascii(std::string_view v) {
  std::string out(v);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

// The order of the definedNames element: by name without "_xlnm." and without regard to (ASCII) case,
// then by the name of the sheet a local name belongs to (workbook names first).
std::string sort_key(std::string_view name, int32_t local, const std::vector<std::string>& sheet_names) {
  if (name.substr(0, 6) == "_xlnm.") name.remove_prefix(6);
  std::string key = lower_ascii(name);
  key += '\0';
  if (local >= 0 && size_t(local) < sheet_names.size()) key += lower_ascii(sheet_names[size_t(local)]);
  return key;
}

struct WrittenName {
  std::string key;
  size_t at;  // where its element starts
};

struct Scan {
  XML_Parser parser = nullptr;
  const WorkbookPatch* patch = nullptr;
  const std::string* xml = nullptr;
  std::map<size_t, std::string> inserts;  // byte offset -> text put there
  std::map<size_t, size_t> erased;        // byte offset -> bytes its text replaces
  long protection_at = -1;                // where the protection element goes
  bool had_protection = false;
  size_t sheet_at = 0;                   // the position of the next sheet element
  bool failed = false;                   // a very hidden sheet the writer did not write hidden
  std::vector<std::string> sheet_names;  // by position
  long sheets_end = -1;                  // just after the sheets element
  long names_end = -1;                   // where the definedNames element's end tag starts
  long empty_names_at = -1;              // an empty definedNames element: where it starts
  size_t empty_names_size = 0;
  std::vector<WrittenName> written;  // the definedName elements already there, in order
};

void XMLCALL on_end(void* data, const XML_Char* qname) {
  Scan& s = *static_cast<Scan*>(data);
  std::string_view name = local_name(qname);
  const long at = static_cast<long>(XML_GetCurrentByteIndex(s.parser));
  const int count = XML_GetCurrentByteCount(s.parser);
  if (at < 0 || count == 0) return;  // the end of an empty element
  if (name == "sheets") s.sheets_end = at + count;
  if (name == "definedNames") s.names_end = at;
}

void XMLCALL on_start(void* data, const XML_Char* qname, const XML_Char** raw) {
  Scan& s = *static_cast<Scan*>(data);
  std::string_view name = local_name(qname);
  const long at = static_cast<long>(XML_GetCurrentByteIndex(s.parser));
  const int count = XML_GetCurrentByteCount(s.parser);
  if (name == "workbookProtection") s.had_protection = true;
  // An empty element ("<sheets/>") ends where its tag does.
  const bool empty_tag = at >= 0 && count >= 2 && (*s.xml)[size_t(at + count - 2)] == '/';
  if (name == "sheets" && empty_tag) s.sheets_end = at + count;
  if (name == "definedNames" && empty_tag) {
    s.empty_names_at = at;
    s.empty_names_size = size_t(count);
  }
  if ((name == "bookViews" || name == "sheets") && s.protection_at < 0) s.protection_at = at;
  if (name == "sheet" && at >= 0 && count >= 2) {
    const size_t pos = s.sheet_at++;
    s.sheet_names.emplace_back(XmlAttrs(raw).str("name"));
    bool very = false;
    for (size_t v : s.patch->very_hidden_sheets) very = very || v == pos;
    if (!very) return;
    // The writer wrote it hidden: that state becomes very hidden.
    const std::string_view tag = std::string_view(*s.xml).substr(size_t(at), size_t(count));
    const size_t state = tag.find(" state=\"hidden\"");
    if (state == std::string_view::npos) {
      s.failed = true;
      XML_StopParser(s.parser, XML_FALSE);
      return;
    }
    const size_t value = size_t(at) + state + 8;
    s.erased[value] = 6;
    s.inserts[value] += "veryHidden";
    return;
  }
  if (name != "definedName" || at < 0 || count < 2) return;
  XmlAttrs a(raw);
  const std::string_view n = a.str("name");
  const int32_t local = local_sheet_position(a.get("localSheetId"));
  if (!s.patch->names.empty())
    s.written.push_back(WrittenName{sort_key(n, local, s.sheet_names), size_t(at)});
  if (a.has("hidden")) return;
  for (const HiddenName& h : s.patch->hidden_names) {
    // The library writes the built-in names (Print_Area) with their "_xlnm." prefix.
    const bool same =
        h.name == n || (n.size() == h.name.size() + 6 && n.substr(0, 6) == "_xlnm." && n.substr(6) == h.name);
    if (!same || h.local_sheet != local) continue;
    // The tag ends in ">" (or "/>" when empty): the attribute goes just before.
    size_t end = size_t(at) + size_t(count) - 1;
    s.inserts[end] += " hidden=\"1\"";
    break;
  }
}

}  // namespace

std::string patch_workbook_xml(const std::string& xml, const WorkbookPatch& patch) {
  Scan s;
  s.patch = &patch;
  s.xml = &xml;
  s.parser = XML_ParserCreate(nullptr);
  if (!s.parser) throw std::runtime_error("out of memory");
  XML_SetUserData(s.parser, &s);
  XML_SetStartElementHandler(s.parser, on_start);
  XML_SetEndElementHandler(s.parser, on_end);
  const bool ok = XML_Parse(s.parser, xml.data(), static_cast<int>(xml.size()), 1) == XML_STATUS_OK;
  XML_ParserFree(s.parser);
  if (s.failed) throw std::runtime_error("a very hidden sheet is not hidden");
  if (!ok) throw std::runtime_error("the workbook part is not well-formed");
  // An empty element's tag ends in "/>": move its insert before the slash.
  std::map<size_t, std::string> inserts;
  for (auto& [at, text] : s.inserts)
    inserts[!s.erased.count(at) && at > 0 && xml[at - 1] == '/' ? at - 1 : at] += text;
  if (!patch.names.empty()) {
    std::vector<std::pair<std::string, const DefinedName*>> own;
    own.reserve(patch.names.size());
    for (const DefinedName& d : patch.names)
      own.emplace_back(sort_key(d.name, d.local_sheet, s.sheet_names), &d);
    std::stable_sort(own.begin(), own.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    auto element = [](const DefinedName& d) {
      std::string e = "<definedName name=\"" + attribute_text(d.name) + "\"";
      if (d.local_sheet >= 0) e += " localSheetId=\"" + std::to_string(d.local_sheet) + "\"";
      if (d.hidden) e += " hidden=\"1\"";
      return e + ">" + data_text(d.formula) + "</definedName>";
    };
    if (s.names_end >= 0) {
      // Merged with the names the library wrote (print titles): each goes before the first that sorts
      // after it.
      size_t next = 0;
      for (const auto& [key, d] : own) {
        while (next < s.written.size() && !(key < s.written[next].key)) ++next;
        inserts[next < s.written.size() ? s.written[next].at : size_t(s.names_end)] += element(*d);
      }
    } else {
      std::string all = "<definedNames>";
      for (const auto& [key, d] : own) all += element(*d);
      all += "</definedNames>";
      if (s.empty_names_at >= 0) {
        s.erased[size_t(s.empty_names_at)] = s.empty_names_size;
        inserts[size_t(s.empty_names_at)] += all;
      } else {
        if (s.sheets_end < 0) throw std::runtime_error("no place for the defined names");
        inserts[size_t(s.sheets_end)] += all;
      }
    }
  }
  if (patch.lock_structure || patch.lock_windows) {
    if (s.had_protection || s.protection_at < 0) throw std::runtime_error("no place for the protection");
    inserts[size_t(s.protection_at)] = protection_element(patch) + inserts[size_t(s.protection_at)];
  }
  std::string out;
  out.reserve(xml.size() + 256);
  size_t from = 0;
  for (auto& [at, text] : inserts) {
    out.append(xml, from, at - from);
    out += text;
    auto e = s.erased.find(at);
    from = at + (e == s.erased.end() ? 0 : e->second);
  }
  out.append(xml, from, std::string::npos);
  return out;
}

void patch_workbook_file(const std::string& file, const WorkbookPatch& patch) {
  if (patch.empty()) return;
  int err = 0;
  zip_t* z = zip_open(file.c_str(), 0, &err);
  if (!z) throw std::runtime_error("cannot reopen the written file");
  // Discarding closes the archive without writing, so the file on disk stays as it was on each of
  // these failures.
  auto fail = [z](const char* why) {
    zip_discard(z);
    throw std::runtime_error(why);
  };
  const char* part = "xl/workbook.xml";
  zip_int64_t i = zip_name_locate(z, part, 0);
  zip_stat_t st;
  if (i < 0 || zip_stat_index(z, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
    fail("the written file has no workbook part");
  std::string xml(static_cast<size_t>(st.size), '\0');
  zip_file_t* f = zip_fopen_index(z, zip_uint64_t(i), 0);
  if (!f) fail("cannot read the workbook part");
  const zip_int64_t got = zip_fread(f, xml.data(), xml.size());
  zip_fclose(f);
  if (got < 0 || zip_uint64_t(got) != st.size) fail("cannot read the workbook part");
  std::string patched;
  // patch_workbook_xml knows nothing of the archive, so its exception is caught here to discard
  // the archive and is then passed on.
  try {
    patched = patch_workbook_xml(xml, patch);
  } catch (const std::exception&) {
    zip_discard(z);
    throw;
  }
  // The buffer stays alive until zip_close has written it.
  zip_source_t* src = zip_source_buffer(z, patched.data(), patched.size(), 0);
  if (!src) fail("out of memory");
  if (zip_file_replace(z, zip_uint64_t(i), src, 0) < 0) {
    // The archive owns the source only after a successful replace; until then it has to be freed
    // here.
    zip_source_free(src);
    fail("cannot replace the workbook part");
  }
  if (zip_close(z) < 0) fail("cannot write the file");
}

}  // namespace lorvane::host::xlsx
