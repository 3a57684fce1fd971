// The .xlsx writer and reader as a round trip: cells are put (numbers, texts, booleans, errors, formulas,
// typed entries, dates, number formats), the workbook is saved with SaveAs, closed and opened again with
// Workbooks.Open, and every cell put must report the Value, Formula, Text and NumberFormat it reported
// before the save (zero's sign aside, which the application neither shows nor compares). The sheet,
// shared strings and styles XML are also parsed with expat, which refuses what other applications
// refuse, and each cell must have the type its value has: a reader that forgave a malformed part or a
// wrong type would hide a writer fault.
//
// What the file format forces, and so is expected instead of the value before:
// - a number is written in the shortest text that reads back as the same double, so it reads back
//   bit for bit;
// - a cell that holds an infinite or NaN number shows #NUM!, and is written and read back as that error;
// - a formula is computed again when the file is opened (the writer's files ask for that), so a number
//   result taken from another cell follows that cell's number as written, and a number literal in a
//   formula is written with the digits the Formula shows (15), so it reads back as that text entered;
// - an error constant is written as an error cell, and a formula with its result typed (an error too);
// - the file keeps no quote prefix: a text entered with a leading apostrophe keeps its
//   Value and Text but loses the apostrophe its Formula shows;
// - an empty text (a lone apostrophe typed) is kept as an empty text, without its apostrophe.
//
// Input: records of row (1 byte), column (1 byte), kind (1 byte), length (1 byte) and that many bytes;
// at most 24 * 68 bytes.
#include <expat.h>
#include <unistd.h>
#include <zip.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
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

constexpr int32_t kRows = 24, kCols = 12;

std::string column_letters(int32_t c) {
  std::string s;
  for (; c > 0; c = (c - 1) / 26) s.insert(s.begin(), char('A' + (c - 1) % 26));
  return s;
}

String ref(int32_t row, int32_t col) {
  return utf16(column_letters(col) + std::to_string(row));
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

// ---- What is put ----------------------------------------------------------------------------------

double special_number(uint8_t b) {
  static const double kNumbers[] = {std::numeric_limits<double>::infinity(),
                                    -std::numeric_limits<double>::infinity(),
                                    std::numeric_limits<double>::quiet_NaN(),
                                    DBL_MAX,
                                    -DBL_MAX,
                                    std::nextafter(DBL_MAX, 0.0),
                                    1.7976931348623149e308,
                                    DBL_MIN,
                                    std::numeric_limits<double>::denorm_min(),
                                    -0.0,
                                    0.1 + 0.2,
                                    1e21,
                                    123456789012345678.0,
                                    0.30000000000000004,
                                    1e-300,
                                    9007199254740993.0,
                                    2958465.9999999999,
                                    -1.5e-7};
  return kNumbers[b % (sizeof kNumbers / sizeof kNumbers[0])];
}

// A text built from the bytes, with the pieces the file's escaping must keep apart: control characters,
// "_xHHHH_" look-alikes in both cases, lone surrogates, non-characters, line ends, astral characters.
String tricky_text(const uint8_t* p, size_t n) {
  static const char16_t* kPieces[] = {
      u"_x",      u"_x000D_", u"\xD800", u"\xFFFE", u"_x005F_", u"\r\n", u"_X00a1_", u"\u00e9", u"\U0001F600",
      u"_x0000_", u"_x0041",  u"\xDC00", u"_",      u"x",       u"0",    u"A",       u"\x7F",   u"\uFFFF"};
  String out;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t b = p[i];
    if (b < 0x20)
      out += char16_t(b);
    else if (b < 0x80)
      out += char16_t(b);
    else
      out += kPieces[(b - 0x80) % (sizeof kPieces / sizeof kPieces[0])];
  }
  return out;
}

String quoted(const String& text) {
  String out = u"\"";
  for (char16_t c : text) {
    if (c == u'"') out += u'"';
    out += c;
  }
  return out + u"\"";
}

// A formula whose result does not depend on digits the file cannot keep (a number's 17th): literals,
// plain references, negation, tests and error results.
String formula_of(const uint8_t* p, size_t n, int32_t row, int32_t col) {
  const uint8_t pick = n ? p[0] : 0;
  const int32_t r2 = 1 + (n > 1 ? p[1] : row) % kRows, c2 = 1 + (n > 2 ? p[2] : col) % kCols;
  const String other = ref(r2, c2);
  char number[40];
  double d = 0;
  if (n >= 9) std::memcpy(&d, p + 1, 8);
  if (!std::isfinite(d)) d = 0;
  std::snprintf(number, sizeof number, "%.17g", d);
  const String rest = n > 3 ? tricky_text(p + 3, n - 3) : String();
  switch (pick % 12) {
    case 0:
      return u"=" + utf16(number);
    case 1:
      return u"=" + quoted(rest);
    case 2:
      return u"=" + other;
    case 3:
      return u"=-" + other;
    case 4:
      return u"=ISNUMBER(" + other + u")";
    case 5:
      return u"=IF(ISERROR(" + other + u")," + quoted(rest) + u",\"ok\")";
    case 6:
      return u"=1/0";
    case 7:
      return u"=#N/A";
    case 8:
      return u"=TRUE";
    case 9:
      return u"=" + quoted(rest) + u"&" + quoted(u"_x0041_");
    case 10:
      return u"=ISTEXT(" + other + u")";
    default:
      return u"=" + utf16(std::string_view(reinterpret_cast<const char*>(p), n));
  }
}

const char16_t* const kFormats[] = {u"General",      u"0.00",
                                    u"0%",           u"#,##0",
                                    u"0.00E+00",     u"@",
                                    u"yyyy-mm-dd",   u"d/m/yy h:mm",
                                    u"[h]:mm:ss",    u"\"x\"0;-0;\"zero\"",
                                    u"mmm d, yyyy",  u"0.000000000000000",
                                    u"# ?/?",        u"_x0041_0",
                                    u"hh:mm:ss.000", u"[Red]0;[Blue]-0"};
constexpr size_t kFormatCount = sizeof kFormats / sizeof kFormats[0];

// A typed entry: a template the value entry recognises, with the bytes around it.
String typed_entry(const uint8_t* p, size_t n) {
  static const char* kTemplates[] = {"3/1/2024", "12%",   "$1,234.50", "1e5",        "'",      "=",
                                     "10:30",    "TRUE",  "#N/A",      "1 1/2",      "-0",     "2024-02-30",
                                     "(12)",     "1,2,3", "  7 ",      "31/12/9999", "1E+309", ""};
  const uint8_t pick = n ? p[0] : 0;
  String out = utf16(kTemplates[pick % (sizeof kTemplates / sizeof kTemplates[0])]);
  if (n > 1)
    out += (pick & 0x80) ? tricky_text(p + 1, n - 1)
                         : utf16(std::string_view(reinterpret_cast<const char*>(p + 1), n - 1));
  return out;
}


Variant error_of(uint8_t b) {
  static const int32_t kCodes[] = {2000, 2007, 2015, 2023, 2029, 2036, 2042};
  return Variant(ErrorValue{kCodes[b % 7]});
}

// ---- What a cell reports ---------------------------------------------------------------------------

struct Report {
  Variant value, formula, text, number_format, has_formula;
};

Report report(const Variant& cell) {
  return {get(cell, u"Value"), get(cell, u"Formula"), get(cell, u"Text"), get(cell, u"NumberFormat"),
          get(cell, u"HasFormula")};
}

bool same_variant(const Variant& a, const Variant& b) {
  if (a.type() != b.type() || a.is_array() || b.is_array()) return false;
  switch (a.type()) {
    case VarType::Empty:
      return true;
    case VarType::Double:
    case VarType::Date: {
      const double x = runtime::to_double(a), y = runtime::to_double(b);
      // Bit for bit, but for the sign of zero, which the application neither shows nor compares (a
      // formula that refers to itself comes out as 0 of either sign).
      return std::memcmp(&x, &y, sizeof x) == 0 || (x == 0 && y == 0) || (std::isnan(x) && std::isnan(y));
    }
    case VarType::String:
      return a.string() == b.string();
    case VarType::Boolean:
      return a.boolean() == b.boolean();
    case VarType::Error:
      return a.error().scode == b.error().scode;
    default:
      return runtime::to_double(a) == runtime::to_double(b);
  }
}

// The sheet of a workbook kept for working out what a cell reports; empty between uses.
Variant fresh_sheet(const Variant& app) {
  static Variant sheet = call(get(call(get(app, u"Workbooks"), u"Add"), u"Worksheets"), u"Item", {1});
  return sheet;
}

// What a fresh workbook's cell at the same place reports for a number (or a formula) under a format.
Report fresh_report(const Variant& app, int32_t row, int32_t col, const Variant& number,
                    const Variant& format, const char16_t* property = u"Value") {
  Variant cell = call(fresh_sheet(app), u"Cells", {row, col});
  put(cell, u"NumberFormat", format);
  put(cell, property, number);
  Report r = report(cell);
  call(cell, u"Clear");
  return r;
}

// The report expected after the round trip.
Report expected(const Variant& app, int32_t row, int32_t col, const Report& before, bool formula) {
  Report e = before;
  const Variant& v = before.value;
  if (!formula && v.is_string() && before.formula.is_string() && before.formula.string() == u"'" + v.string())
    e.formula = v;
  if (!v.is(VarType::Double) && !v.is(VarType::Date)) return e;
  const double d = runtime::to_double(v);
  if (!std::isfinite(d)) {
    e.value = Variant(ErrorValue{2036});
    e.text = Variant(String(u"#NUM!"));
    if (!formula) e.formula = e.text;
    return e;
  }
  return e;
}

// ---- The sheet XML --------------------------------------------------------------------------------

bool entry(zip_t* z, const char* name, std::string& out) {
  zip_file_t* f = zip_fopen(z, name, 0);
  if (!f) return false;
  char buf[65536];
  zip_int64_t n;
  while ((n = zip_fread(f, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  zip_fclose(f);
  return n == 0;
}

// The t attribute of every cell, and whether it has a formula.
struct SheetTypes {
  std::map<std::string, std::pair<std::string, bool>> cells;
  std::string current;
  static const char* attr(const XML_Char** a, const char* name) {
    for (; *a; a += 2)
      if (std::strcmp(a[0], name) == 0) return a[1];
    return nullptr;
  }
  static void start(void* self, const XML_Char* name, const XML_Char** a) {
    auto& s = *static_cast<SheetTypes*>(self);
    if (std::strcmp(name, "c") == 0) {
      const char* r = attr(a, "r");
      const char* t = attr(a, "t");
      if (!r) std::abort();  // every cell names its place
      s.current = r;
      s.cells[s.current] = {t ? t : "n", false};
    } else if (std::strcmp(name, "f") == 0 && !s.current.empty()) {
      s.cells[s.current].second = true;
    }
  }
  static void end(void* self, const XML_Char* name) {
    if (std::strcmp(name, "c") == 0) static_cast<SheetTypes*>(self)->current.clear();
  }
};

bool well_formed(const std::string& xml, SheetTypes* types) {
  XML_Parser p = XML_ParserCreate(nullptr);
  if (types) {
    XML_SetUserData(p, types);
    XML_SetElementHandler(p, SheetTypes::start, SheetTypes::end);
  }
  const bool ok = XML_Parse(p, xml.data(), static_cast<int>(xml.size()), 1) == XML_STATUS_OK;
  XML_ParserFree(p);
  return ok;
}

void check_xml(const std::string& path, const std::map<std::pair<int32_t, int32_t>, Report>& before) {
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &err);
  if (!z) std::abort();  // a saved workbook is a zip archive
  std::string sheet_xml, shared_xml, styles_xml;
  if (!entry(z, "xl/worksheets/sheet1.xml", sheet_xml)) std::abort();
  entry(z, "xl/sharedStrings.xml", shared_xml);
  entry(z, "xl/styles.xml", styles_xml);
  zip_discard(z);
  SheetTypes types;
  for (const auto& [xml, name] :
       {std::pair{&shared_xml, "shared strings"}, std::pair{&styles_xml, "styles"}}) {
    if (!xml->empty() && !well_formed(*xml, nullptr)) {
      std::fprintf(stderr, "the %s XML is not well formed\n", name);
      std::abort();
    }
  }
  if (!well_formed(sheet_xml, &types)) {
    std::fprintf(stderr, "the sheet XML is not well formed\n");
    std::abort();
  }
  for (const auto& [place, r] : before) {
    const std::string a1 = column_letters(place.second) + std::to_string(place.first);
    auto it = types.cells.find(a1);
    const Variant& v = r.value;
    const bool formula = r.has_formula.boolean();
    if (v.is_empty()) {
      if (it != types.cells.end() && it->second.first != "n") std::abort();  // a blank has no type
      continue;
    }
    if (it == types.cells.end()) std::abort();  // a cell with a value is in the file
    const std::string& t = it->second.first;
    if (formula) {
      if (!it->second.second) std::abort();
    } else if (v.is_string()) {
      if (t != "s" && t != "inlineStr" && t != "str") std::abort();
    } else if (v.is(VarType::Boolean)) {
      if (t != "b") std::abort();
    } else if (v.is_error() || !std::isfinite(runtime::to_double(v))) {
      if (t != "e") std::abort();  // an error cell
    } else if (t != "n") {
      std::abort();
    }
  }
}

// A value for the failure message, with every unit outside printable ASCII as \uHHHH.
std::string shown(const Variant& v) {
  if (v.is_error()) return "error " + std::to_string(v.error().scode);
  String t;
  try {
    t = runtime::to_text(v);
  } catch (const AutomationError&) {
    return "(type " + std::to_string(int(v.type())) + ")";
  }
  std::string out = "'";
  for (char16_t c : t) {
    char buf[8];
    if (c >= 0x20 && c < 0x7F) {
      out += char(c);
    } else {
      std::snprintf(buf, sizeof buf, "\\u%04X", unsigned(c));
      out += buf;
    }
  }
  if (v.is(VarType::Double) || v.is(VarType::Date)) {
    char buf[40];
    std::snprintf(buf, sizeof buf, " %.17g", runtime::to_double(v));
    out += buf;
  }
  return out + "' (type " + std::to_string(int(v.type())) + ")";
}

void fail(const char* what, int32_t row, int32_t col, const Variant& want, const Variant& got) {
  std::fprintf(stderr, "%s of %s differs: before %s, after %s\n", what, utf8(ref(row, col)).c_str(),
               shown(want).c_str(), shown(got).c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 24 * 68) return 0;
  static Variant app(host_application().get());
  Variant book = call(get(app, u"Workbooks"), u"Add");
  Variant sheet = call(get(book, u"Worksheets"), u"Item", {1});
  std::map<std::pair<int32_t, int32_t>, bool> places;
  for (size_t i = 0; i + 4 <= size;) {
    const int32_t row = 1 + data[i] % kRows, col = 1 + data[i + 1] % kCols;
    const uint8_t kind = data[i + 2];
    const size_t len = std::min<size_t>(data[i + 3] % 64, size - i - 4);
    const uint8_t* p = data + i + 4;
    i += 4 + len;
    Variant cell = call(sheet, u"Cells", {row, col});
    try {
      switch (kind % 9) {
        case 0: {
          double d = len ? special_number(p[0]) : 0;
          if (len >= 8) std::memcpy(&d, p, 8);
          put(cell, u"Value", Variant(d));
          break;
        }
        case 1:
          put(cell, u"Value", Variant((len & 1) != 0));
          break;
        case 2:
          put(cell, u"Value", Variant(typed_entry(p, len)));
          break;
        case 3:
          put(cell, u"Formula", Variant(formula_of(p, len, row, col)));
          break;
        case 4:
          put(cell, u"Value", error_of(len ? p[0] : 0));
          break;
        case 5: {
          double serial = len ? special_number(p[0]) : 45000.5;
          if (len >= 8) std::memcpy(&serial, p, 8);
          put(cell, u"NumberFormat", Variant(String(kFormats[6 + (len ? p[len - 1] : 0) % 3])));
          put(cell, u"Value", Variant(Date{serial}));
          break;
        }
        case 6:
          put(cell, u"NumberFormat",
              Variant(len && (p[0] & 0x80)
                          ? utf16(std::string_view(reinterpret_cast<const char*>(p + 1), len - 1))
                          : String(kFormats[(len ? p[0] : 0) % kFormatCount])));
          break;
        case 7:
          put(cell, u"Value", Variant(u"'" + tricky_text(p, len)));
          break;
        default:
          put(cell, u"Value", Variant(tricky_text(p, len)));
          break;
      }
    } catch (const AutomationError&) {
    }
    places[{row, col}] = true;
  }

  std::map<std::pair<int32_t, int32_t>, Report> before;
  for (const auto& [place, unused] : places)
    before[place] = report(call(sheet, u"Cells", {place.first, place.second}));
  const std::string& path = scratch_path();
  ::unlink(path.c_str());
  try {
    call(book, u"SaveAs", {Variant(utf16(path))});
  } catch (const AutomationError&) {
    call(book, u"Close", {false});
    return 0;  // a refusal is a clear error, and the book stays as it was
  }
  call(book, u"Close", {false});
  check_xml(path, before);

  Variant back = call(get(app, u"Workbooks"), u"Open", {Variant(utf16(path))});
  Variant back_sheet = call(get(back, u"Worksheets"), u"Item", {1});
  for (const auto& [place, b] : before) {
    const auto [row, col] = place;
    const bool formula = b.has_formula.boolean();
    Report want = expected(app, row, col, b, formula);
    const Report got = report(call(back_sheet, u"Cells", {row, col}));
    // A formula is computed again on opening: a number from its own literals comes out as before, one
    // taken from a number cell as that cell's number as written.
    if (formula && same_variant(b.value, got.value)) want = b;
    // A number literal of a formula is written with the digits its Formula shows, and a cell it refers
    // to may read back changed (an empty text reads back empty): the formula reads back as its Formula
    // text entered again over the values the other cells read back with.
    auto number = [](const Variant& v) { return v.is(VarType::Double) || v.is(VarType::Date); };
    if (formula && !same_variant(want.value, got.value)) {
      Variant fresh = fresh_sheet(app);
      for (const auto& [other, unused] : before) {
        Variant v = get(call(back_sheet, u"Cells", {other.first, other.second}), u"Value");
        if (other == place || v.is_empty()) continue;
        // A text goes in behind an apostrophe, so that it stays the text it is.
        if (v.is_string()) v = Variant(u"'" + v.string());
        if (number(v) || v.is_string() || v.is(VarType::Boolean) || v.is_error())
          put(call(fresh, u"Cells", {other.first, other.second}), u"Value", v);
      }
      Report f = fresh_report(app, row, col, b.formula, b.number_format, u"Formula");
      call(get(fresh, u"Cells"), u"Clear");
      if (same_variant(f.value, got.value)) want.value = f.value, want.text = f.text;
    }
    if (!same_variant(want.value, got.value)) fail("Value", row, col, want.value, got.value);
    if (!same_variant(want.formula, got.formula)) fail("Formula", row, col, want.formula, got.formula);
    if (!same_variant(want.text, got.text)) fail("Text", row, col, want.text, got.text);
    if (!same_variant(want.has_formula, got.has_formula))
      fail("HasFormula", row, col, want.has_formula, got.has_formula);
    if (!same_variant(want.number_format, got.number_format))
      fail("NumberFormat", row, col, want.number_format, got.number_format);
  }
  call(back, u"Close", {false});
  return 0;
}
