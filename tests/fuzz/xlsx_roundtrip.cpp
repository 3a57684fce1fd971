// The .xlsx writer as a round trip: cells are put through Value, the workbook is saved, and the file
// must be a zip whose sheet XML parses and holds every cell with what Value returns for it (numbers,
// texts through the shared strings, booleans, errors (infinities and NaN become #NUM!); formulas as
// formulas).
// libzip and expat are loaded at start-up (the library itself links neither).
// Input: records of row (1 byte), column (1 byte), kind (1 byte), length (1 byte) and that many bytes
// (a double for numbers, UTF-8 for typed text); at most 24 cells.
#include <dlfcn.h>
#include <expat.h>
#include <unistd.h>
#include <zip.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "lorvane/dispatch.h"
#include "lorvane/error.h"
#include "lorvane/factory.h"
#include "runtime/convert.h"

using namespace lorvane;

namespace {

template <class F>
F* symbol(void* lib, const char* name) {
  void* p = lib ? dlsym(lib, name) : nullptr;
  if (!p) std::abort();
  return reinterpret_cast<F*>(p);
}

struct Libs {
  void* zip = dlopen("libzip.so.4", RTLD_NOW);
  void* expat = dlopen("libexpat.so.1", RTLD_NOW);
  decltype(zip_open)* open = symbol<decltype(zip_open)>(zip, "zip_open");
  decltype(zip_fopen)* fopen = symbol<decltype(zip_fopen)>(zip, "zip_fopen");
  decltype(zip_fread)* fread = symbol<decltype(zip_fread)>(zip, "zip_fread");
  decltype(zip_fclose)* fclose = symbol<decltype(zip_fclose)>(zip, "zip_fclose");
  decltype(zip_discard)* discard = symbol<decltype(zip_discard)>(zip, "zip_discard");
  decltype(XML_ParserCreate)* parser_create = symbol<decltype(XML_ParserCreate)>(expat, "XML_ParserCreate");
  decltype(XML_ParserFree)* parser_free = symbol<decltype(XML_ParserFree)>(expat, "XML_ParserFree");
  decltype(XML_SetUserData)* set_user_data = symbol<decltype(XML_SetUserData)>(expat, "XML_SetUserData");
  decltype(XML_SetElementHandler)* set_element_handler =
      symbol<decltype(XML_SetElementHandler)>(expat, "XML_SetElementHandler");
  decltype(XML_SetCharacterDataHandler)* set_character_handler =
      symbol<decltype(XML_SetCharacterDataHandler)>(expat, "XML_SetCharacterDataHandler");
  decltype(XML_Parse)* parse = symbol<decltype(XML_Parse)>(expat, "XML_Parse");
};

const Libs& libs() {
  static Libs l;
  return l;
}

// An entry of the archive, or nothing when it is absent.
bool entry(zip_t* z, const char* name, std::string& out) {
  zip_file_t* f = libs().fopen(z, name, 0);
  if (!f) return false;
  char buf[65536];
  zip_int64_t n;
  while ((n = libs().fread(f, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  libs().fclose(f);
  return n == 0;
}

struct FileCell {
  std::string type, value, inline_text;
  bool formula = false;
};

// What the sheet and the shared strings hold, collected while parsing.
struct Reader {
  std::map<std::string, FileCell> cells;
  std::vector<std::string> strings;
  std::string current, text;
  bool in_v = false, in_t = false, in_f = false;
  static const char* attr(const XML_Char** a, const char* name) {
    for (; *a; a += 2)
      if (std::strcmp(a[0], name) == 0) return a[1];
    return nullptr;
  }
  static void start(void* self, const XML_Char* name, const XML_Char** a) {
    auto& r = *static_cast<Reader*>(self);
    if (std::strcmp(name, "c") == 0) {
      const char* ref = attr(a, "r");
      const char* t = attr(a, "t");
      if (!ref) std::abort();  // every cell names its place
      r.current = ref;
      r.cells[r.current].type = t ? t : "n";
    } else if (std::strcmp(name, "v") == 0) {
      r.in_v = true;
      r.text.clear();
    } else if (std::strcmp(name, "f") == 0) {
      r.in_f = true;
    } else if (std::strcmp(name, "t") == 0) {
      r.in_t = true;
    } else if (std::strcmp(name, "si") == 0) {
      r.strings.emplace_back();
    }
  }
  static void end(void* self, const XML_Char* name) {
    auto& r = *static_cast<Reader*>(self);
    if (std::strcmp(name, "v") == 0) {
      r.in_v = false;
      if (!r.current.empty()) r.cells[r.current].value = r.text;
    } else if (std::strcmp(name, "f") == 0) {
      r.in_f = false;
      if (!r.current.empty()) r.cells[r.current].formula = true;
    } else if (std::strcmp(name, "t") == 0) {
      r.in_t = false;
    } else if (std::strcmp(name, "c") == 0) {
      r.current.clear();
    }
  }
  static void chars(void* self, const XML_Char* s, int len) {
    auto& r = *static_cast<Reader*>(self);
    if (r.in_v) r.text.append(s, static_cast<size_t>(len));
    if (r.in_t) {
      if (!r.current.empty()) {
        r.cells[r.current].inline_text.append(s, static_cast<size_t>(len));
      } else if (!r.strings.empty()) {
        r.strings.back().append(s, static_cast<size_t>(len));
      }
    }
  }
  void parse(const std::string& xml) {
    XML_Parser p = libs().parser_create(nullptr);
    libs().set_user_data(p, this);
    libs().set_element_handler(p, start, end);
    libs().set_character_handler(p, chars);
    const bool ok = libs().parse(p, xml.data(), static_cast<int>(xml.size()), 1) == XML_STATUS_OK;
    libs().parser_free(p);
    if (!ok) std::abort();  // the saved XML must be well formed
  }
};

// A text as the file format spells characters XML cannot carry: "_xHHHH_" is the UTF-16 unit HHHH.
String unescaped(const std::string& xml_text) {
  const String t = utf16(xml_text);
  String out;
  for (size_t i = 0; i < t.size(); ++i) {
    auto hex = [&](size_t k) {
      char16_t c = t[k];
      return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    };
    if (t[i] == u'_' && i + 6 < t.size() && t[i + 1] == u'x' && hex(i + 2) && hex(i + 3) && hex(i + 4) &&
        hex(i + 5) && t[i + 6] == u'_') {
      out += static_cast<char16_t>(std::stoi(utf8(t.substr(i + 2, 4)), nullptr, 16));
      i += 6;
    } else {
      out += t[i];
    }
  }
  return out;
}

std::string column_letters(int32_t c) {
  std::string s;
  for (; c > 0; c = (c - 1) / 26) s.insert(s.begin(), char('A' + (c - 1) % 26));
  return s;
}

const std::string& scratch_path() {
  static std::string path = [] {
    char dir[] = "/tmp/lorvane-fuzz-xlsx-XXXXXX";
    if (!::mkdtemp(dir)) std::abort();
    static std::string kept = dir;
    std::atexit([] {
      ::unlink((kept + "/book.xlsx").c_str());
      ::rmdir(kept.c_str());
    });
    return std::string(dir) + "/book.xlsx";
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 24 * 68) return 0;
  libs();
  static Variant app(host_application().get());
  Variant book = call(get(app, u"Workbooks"), u"Add");
  Variant sheet = call(get(book, u"Worksheets"), u"Item", {1});
  std::map<std::pair<int32_t, int32_t>, bool> put_cells;
  for (size_t i = 0; i + 4 <= size;) {
    const int32_t row = 1 + data[i] % 64, col = 1 + data[i + 1] % 32;
    const uint8_t kind = data[i + 2];
    const size_t len = std::min<size_t>(data[i + 3] % 64, size - i - 4);
    const uint8_t* payload = data + i + 4;
    i += 4 + len;
    Variant value;
    if (kind % 3 == 0 && len >= 8) {
      double d;
      std::memcpy(&d, payload, 8);
      value = Variant(d);
    } else if (kind % 3 == 1) {
      value = Variant((len & 1) != 0);
    } else {
      const std::string_view typed(reinterpret_cast<const char*>(payload), len);
      value = Variant(utf16(typed));
    }
    try {
      put(call(sheet, u"Cells", {row, col}), u"Value", value);
      put_cells[{row, col}] = true;
    } catch (const AutomationError&) {
    }
  }
  const std::string& path = scratch_path();
  ::unlink(path.c_str());
  try {
    call(book, u"SaveAs", {Variant(utf16(path))});
  } catch (const AutomationError&) {
    call(book, u"Close", {false});
    return 0;  // a refusal is a clear error; nothing to read back
  }
  int err = 0;
  zip_t* z = libs().open(path.c_str(), ZIP_RDONLY, &err);
  if (!z) std::abort();  // a saved workbook is a zip archive
  std::string sheet_xml, shared_xml;
  if (!entry(z, "xl/worksheets/sheet1.xml", sheet_xml)) std::abort();
  entry(z, "xl/sharedStrings.xml", shared_xml);
  libs().discard(z);
  Reader r;
  if (!shared_xml.empty()) r.parse(shared_xml);
  r.parse(sheet_xml);

  for (const auto& [place, unused] : put_cells) {
    Variant cell = call(sheet, u"Cells", {place.first, place.second});
    const Variant v = get(cell, u"Value");
    const bool formula = runtime::to_boolean(get(cell, u"HasFormula"));
    const std::string ref = column_letters(place.second) + std::to_string(place.first);
    auto it = r.cells.find(ref);
    // An empty text (a lone apostrophe typed) is written as a blank cell, as the writer writes "".
    if ((v.is_empty() || (v.is_string() && v.string().empty())) && !formula) {
      if (it != r.cells.end() && !it->second.value.empty() && it->second.type != "s") std::abort();
      continue;
    }
    if (it == r.cells.end()) std::abort();  // a cell with a value is in the file
    const FileCell& c = it->second;
    if (formula) {
      if (!c.formula) std::abort();
      continue;
    }
    if (v.is_string()) {
      std::string text;
      if (c.type == "s") {
        const size_t index = std::strtoul(c.value.c_str(), nullptr, 10);
        if (index >= r.strings.size()) std::abort();
        text = r.strings[index];
      } else if (c.type == "inlineStr" || c.type == "str") {
        text = c.type == "str" ? c.value : c.inline_text;
      } else {
        std::abort();
      }
      if (unescaped(text) != v.string()) std::abort();  // the text reads back whole
    } else if (v.is(VarType::Boolean)) {
      if (c.type != "b" || c.value != (v.boolean() ? "1" : "0")) std::abort();
    } else if (v.is_error()) {
      // An error constant, or the error literal written as a formula with itself as its result.
      const bool literal = c.formula && !c.value.empty() && c.value[0] == '#';
      if (c.type != "e" && !literal) std::abort();
    } else {
      const double d = runtime::to_double(v);
      if (c.type != "n") std::abort();
      char* end = nullptr;
      const double back = std::strtod(c.value.c_str(), &end);
      if (end == c.value.c_str() || *end != '\0') std::abort();  // a number the format can read
      if (std::fabs(back - d) > 1e-14 * std::fabs(d)) std::abort();
    }
  }
  call(book, u"Close", {false});
  return 0;
}
