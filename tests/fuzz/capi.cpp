// The plain-C interface under hostile use: the input is a sequence of at most 64 operations over a small
// pool of handles the harness owns (objects, variants, safe arrays, strings, typed variables for
// by-reference slots, event connections, class factories), each operation one C call with arguments
// decoded from the bytes: NULL pointers, invalid type codes, Decimal scales past 28, bad call kinds and
// member ids, arrays of arrays, unallocated arrays, by-reference slots to the harness's own variables,
// and the like. Only pointers the harness owns (or NULL) are ever passed, so any crash, leak or
// sanitizer report is a fault of the library.
//
// Checked besides memory safety:
// - every status is LORVANE_OK, LORVANE_S_FALSE or one of the documented failure codes, and after a
//   failure the thread's error record is there;
// - an array the harness holds locked is never freed or replaced by the library (its data pointer stays
//   the one access_data gave);
// - after the harness gave back everything it held, the client holds no reference, factory or lock
//   (DllCanUnloadNow says the library may be unloaded).
//
// Members that read or write files (SaveAs, Save, Open, Close, line_save, line_load) are never called,
// by id or by name; the workbooks a run added are closed at its end.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "capi/handles.h"
#include "lorvane/lorvane.h"

namespace {

constexpr size_t kMaxOps = 64;
constexpr int kObjects = 8, kVariants = 8, kArrays = 4, kStrings = 4, kScratch = 2;

class Input {
 public:
  Input(const uint8_t* p, size_t n) : p_(p), end_(p + n) {}
  bool more() const { return p_ < end_; }
  uint8_t u8() { return p_ < end_ ? *p_++ : 0; }
  uint16_t u16() { return uint16_t(u8() | u8() << 8); }
  uint32_t u32() { return uint32_t(u16()) | uint32_t(u16()) << 16; }
  uint64_t u64() { return uint64_t(u32()) | uint64_t(u32()) << 32; }
  double f64() {
    uint64_t bits = u64();
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
  }
  // A NUL-terminated UTF-8-ish text of up to 15 bytes (any bytes: invalid sequences included). '/' is
  // replaced so that no text names a directory outside the working one.
  std::string text() {
    size_t n = u8() % 16;
    std::string s;
    for (size_t i = 0; i < n && more(); ++i) {
      char c = char(u8());
      if (c == 0) c = 'a';
      if (c == '/' || c == '\\') c = '_';
      s.push_back(c);
    }
    return s;
  }

 private:
  const uint8_t* p_;
  const uint8_t* end_;
};

const char* const kNames[] = {"SetCoordMap",
                              "SetValue",
                              "GetValue",
                              "XKeysCount",
                              "YKeysCount",
                              "Visualize",
                              "Workbooks",
                              "Add",
                              "Worksheets",
                              "Range",
                              "Value",
                              "Value2",
                              "Cells",
                              "Item",
                              "Count",
                              "Formula",
                              "Text",
                              "Clear",
                              "Resize",
                              "Offset",
                              "Address",
                              "Name",
                              "Names",
                              "_Default",
                              "Application",
                              "Parent",
                              "ActiveSheet",
                              "ActiveWorkbook",
                              "Sheets",
                              "Rows",
                              "Columns",
                              "Areas",
                              "Union",
                              "Intersect",
                              "Evaluate",
                              "WorksheetFunction",
                              "Match",
                              "CountA",
                              "NumberFormat",
                              "Interior",
                              "Font",
                              "Borders",
                              "Merge",
                              "GetCoordMap",
                              "SetCoordNames",
                              "GetCoordNames",
                              "SetFormat",
                              "GetFormats",
                              "DeleteValue",
                              "DeleteFormat",
                              "SetHeading",
                              "Heading",
                              "DimCountX",
                              "DimCountY",
                              "DimCountCV",
                              "ValueCountX",
                              "ValueCountY",
                              "ConvertCVToRef",
                              "ConvertRefToCV",
                              "CrdAny",
                              "CrdEmpty",
                              "TabSymbolX1Y1",
                              "IsActual",
                              "cam",
                              "LangMode",
                              "LangMode_set",
                              "LangMode_reset",
                              "LangIDActual",
                              "LangIDDue_set",
                              "read_range",
                              "write_range",
                              "create_range",
                              "set_borders",
                              "set_fill_color",
                              "set_text_formatting",
                              "worksheet_preformat",
                              "riuCreateTable",
                              "riuNewKey",
                              "riuNewColumn",
                              "riuFindNE",
                              "riuMultiFind",
                              "riuSetSize",
                              "riuSize",
                              "riuDeleteTable",
                              "init",
                              "is_end",
                              "to_beg",
                              "inc",
                              "val",
                              "ref",
                              "el",
                              "hash_put",
                              "hash_get",
                              "hash_count",
                              "ar_append",
                              "ar_get_variant",
                              "kvt_set_value",
                              "kvt_find",
                              "nl_insertAfter",
                              "nl_next",
                              "rl_add",
                              "rl_item",
                              "fi_push",
                              "fi_pop",
                              "ku_sort_doubles",
                              "ku_text",
                              "pp_parse",
                              "kraster_create",
                              "RnByName",
                              "ValByName",
                              "NameExists",
                              "EditName",
                              "emm_utils_all",
                              "emm_utils_mode",
                              "emm_utils_unprotect",
                              "Protect",
                              "Unprotect",
                              "ScreenUpdating",
                              "Calculation",
                              "DisplayAlerts",
                              "EntireRow",
                              "EntireColumn",
                              "UsedRange",
                              "MergeArea",
                              "ColumnWidth",
                              "RowHeight",
                              "Delete",
                              "Insert",
                              "AutoFill",
                              "Select",
                              "Activate",
                              "Selection",
                              "ActiveCell",
                              "FreezePanes",
                              "PageSetup",
                              "PrintTitleRows",
                              "RefersTo",
                              "RefersToRange",
                              "Visible",
                              "Index",
                              "Type",
                              "size",
                              "resize",
                              "redim_ar",
                              "sizeof_ar",
                              "kisAr",
                              "xuget_data",
                              "utype",
                              "objectFor",
                              "get_frame",
                              ""};

// Members that touch files: never called.
const char* const kDenied[] = {"SaveAs",   "Save",  "SaveCopyAs", "Open",
                               "OpenText", "Close", "line_save",  "line_load"};

const char* const kProgIds[] = {"lorvane_1_1.md_report",
                                "lorvane_1_1.md_report.1",
                                "lorvane_1_1.conf_lorvane",
                                "lorvane_1_1.rm_utils",
                                "lorvane_1_1.nm_utils",
                                "lorvane_1_1.range_frame",
                                "lorvane_1_1.RangeIterator",
                                "lorvane_1_1.riuKey",
                                "lorvane_1_1.riuColumn",
                                "korvo_1_1.korvo",
                                "korvo_1_1.korvo_hash",
                                "korvo_1_1.korvo_kvt",
                                "lorvane_1_1.emm_utils",
                                "lorvane_1_1.no_such_class",
                                "",
                                "md_report"};
const char* const kGlobals[] = {
    "emm_utils", "RangeIteratorUtils", "korvo_utils_excel", "lorvane_1_1.emm_utils", "md_report", ""};
const char* const kGuids[] = {"{00000000-0000-0000-C000-000000000046}",
                              "00000001-0000-0000-C000-000000000046",
                              "{9EEB838E-ADD8-4BCB-BB41-D1BD9B959DB2}",
                              "{9EEB838E-ADD8-4BCB-BB41-D1BD9B959DB2",
                              "",
                              "{}",
                              "zzzzzzzz-zzzz-zzzz-zzzz-zzzzzzzzzzzz"};

// Type codes: every valid one and a choice of invalid ones.
const lorvane_vartype kCodes[] = {LORVANE_VT_EMPTY,
                                  LORVANE_VT_NULL,
                                  LORVANE_VT_INTEGER,
                                  LORVANE_VT_LONG,
                                  LORVANE_VT_SINGLE,
                                  LORVANE_VT_DOUBLE,
                                  LORVANE_VT_CURRENCY,
                                  LORVANE_VT_DATE,
                                  LORVANE_VT_STRING,
                                  LORVANE_VT_OBJECT,
                                  LORVANE_VT_ERROR,
                                  LORVANE_VT_BOOLEAN,
                                  LORVANE_VT_VARIANT,
                                  13,
                                  LORVANE_VT_DECIMAL,
                                  15,
                                  16,
                                  LORVANE_VT_BYTE,
                                  18,
                                  0x0FFF,
                                  0x8000,
                                  0x8003,
                                  0x1003,
                                  0xFFFF,
                                  LORVANE_VT_ARRAY,
                                  LORVANE_VT_ARRAY | LORVANE_VT_NULL,
                                  LORVANE_VT_ARRAY | LORVANE_VT_VARIANT,
                                  LORVANE_VT_ARRAY | LORVANE_VT_LONG,
                                  LORVANE_VT_ARRAY | 13,
                                  LORVANE_VT_ARRAY | LORVANE_VT_ARRAY,
                                  LORVANE_VT_BYREF,
                                  LORVANE_VT_BYREF | 1,
                                  LORVANE_VT_BYREF | LORVANE_VT_BYREF,
                                  LORVANE_VT_BYREF | LORVANE_VT_ARRAY | LORVANE_VT_VARIANT,
                                  LORVANE_VT_BYREF | LORVANE_VT_VARIANT,
                                  LORVANE_VT_BYREF | LORVANE_VT_LONG,
                                  LORVANE_VT_BYREF | 0x0FFF};

lorvane_vartype pick_code(Input& in) {
  uint8_t b = in.u8();
  if (b == 0xFF) return in.u16();
  return kCodes[b % (sizeof kCodes / sizeof kCodes[0])];
}

struct Connection {
  lorvane_object* object;  // a reference of the harness's own
  uint64_t cookie;
};

struct Pool {
  lorvane_object* objects[kObjects] = {};
  lorvane_variant variants[kVariants] = {};
  lorvane_safearray* arrays[kArrays] = {};
  // The harness's own locks on arrays[i] / on the array variants[i] holds, and the array locked.
  uint32_t array_locks[kArrays] = {};
  lorvane_safearray* array_locked[kArrays] = {};
  uint32_t variant_locks[kVariants] = {};
  lorvane_safearray* variant_locked[kVariants] = {};
  lorvane_string strings[kStrings] = {};
  lorvane_member_id ids[8] = {};
  // Typed variables for by-reference slots.
  int16_t i16[kScratch] = {};
  int32_t i32[kScratch] = {};
  float f32[kScratch] = {};
  double f64[kScratch] = {};
  int64_t i64[kScratch] = {};
  uint8_t u8[kScratch] = {};
  lorvane_decimal dec[kScratch] = {};
  lorvane_string str[kScratch] = {};
  lorvane_object* obj[kScratch] = {};
  lorvane_safearray* arr[kScratch] = {};
  std::vector<Connection> connections;
  lorvane_class_factory* factories[2] = {};
  int server_locks = 0;
  Input* events_input = nullptr;  // what the event callback assigns from
};

Pool pool;
// LORVANE_FUZZ_CAPI_TRACE set: each operation and failure is printed (to replay an input by hand).
const bool tracing = std::getenv("LORVANE_FUZZ_CAPI_TRACE") != nullptr;
std::vector<lorvane_member_id> denied_ids;
int64_t baseline_holdings = 0;

[[noreturn]] void fault(const char* what) {
  std::fprintf(stderr, "capi fuzz: %s\n", what);
  std::abort();
}

bool documented(lorvane_status s) {
  switch (s) {
    case LORVANE_OK:
    case LORVANE_S_FALSE:
    case LORVANE_E_EXCEPTION:
    case LORVANE_E_INVALIDARG:
    case LORVANE_E_POINTER:
    case LORVANE_E_OUTOFMEMORY:
    case LORVANE_E_UNEXPECTED:
    case LORVANE_E_FAIL:
    case LORVANE_E_NOINTERFACE:
    case LORVANE_E_BADVARTYPE:
    case LORVANE_E_TYPEMISMATCH:
    case LORVANE_E_OVERFLOW:
    case LORVANE_E_BADINDEX:
    case LORVANE_E_ARRAYISLOCKED:
    case LORVANE_E_NOCONNECTION:
    case LORVANE_E_CLASSNOTAVAILABLE:
      return true;
    default:
      return false;
  }
}

// Every status is documented; a failure leaves an error record.
lorvane_status check(lorvane_status s) {
  if (tracing && s != LORVANE_OK) std::fprintf(stderr, "  status %08x\n", unsigned(s));
  if (!documented(s)) fault("undocumented status");
  if (s < 0) {
    lorvane_error e;
    if (lorvane_last_error(&e) != LORVANE_OK) fault("a failure without an error record");
    if (e.number == 0) fault("an error record without a number");
    lorvane_error_clear(&e);
  }
  // An internal fault reported as such is still a fault: something threw that should not have.
  if (s == LORVANE_E_UNEXPECTED) {
    lorvane_error e;
    lorvane_last_error(&e);
    bool internal = e.description && lorvane_string_length(e.description) >= 8 && e.description[0] == 'I' &&
                    e.description[1] == 'n' && e.description[2] == 't' && e.description[3] == 'e' &&
                    e.description[4] == 'r' && e.description[5] == 'n';
    lorvane_error_clear(&e);
    if (internal) fault("an internal error came out");
  }
  return s;
}

// The harness's locks are still on the arrays they were taken on.
void check_locks() {
  for (int i = 0; i < kArrays; ++i)
    if (pool.array_locks[i] && pool.arrays[i] != pool.array_locked[i]) fault("a locked array was replaced");
  for (int i = 0; i < kVariants; ++i)
    if (pool.variant_locks[i] &&
        (!(pool.variants[i].vt & LORVANE_VT_ARRAY) || (pool.variants[i].vt & LORVANE_VT_BYREF) ||
         pool.variants[i].value.array != pool.variant_locked[i]))
      fault("a locked array held by a variant was replaced");
}

bool is_denied(lorvane_member_id id) {
  for (lorvane_member_id d : denied_ids)
    if (d == id) return true;
  return false;
}

// Clears a pool variant the harness does not hold a lock in; one it does is left alone.
void clear_variant(int i) {
  if (pool.variant_locks[i]) return;
  check(lorvane_variant_clear(&pool.variants[i]));
}

lorvane_object* any_object(Input& in) {
  uint8_t b = in.u8();
  if (b % 8 == 7) return nullptr;
  return pool.objects[b % kObjects];
}

// Whether an object may be passed as an argument. An object that stores what it is given (a report, a
// list) could be handed itself, or another that holds it: a cycle of references, which leaks under
// reference counting by design, as it does for any automation client. So only the host's objects and
// the thread's global instances are passed; they keep no client object alive.
bool passable(lorvane_object* object) {
  if (!object) return true;
  static const char* const kKinds[] = {"Application",
                                       "Areas",
                                       "Border",
                                       "Borders",
                                       "Font",
                                       "Interior",
                                       "Name",
                                       "Names",
                                       "PageSetup",
                                       "Range",
                                       "Sheets",
                                       "Window",
                                       "Workbook",
                                       "Workbooks",
                                       "Worksheet",
                                       "WorksheetFunction",
                                       "emm_utils",
                                       "RangeIteratorUtils",
                                       "korvo_utils_excel",
                                       "conf_lorvane"};
  lorvane_string name = nullptr;
  if (lorvane_object_type_name(object, &name) != LORVANE_OK) fault("an object without a type name");
  char text[64];
  lorvane_string_to_utf8(name, text, sizeof text);
  lorvane_string_free(name);
  for (const char* k : kKinds)
    if (std::strcmp(k, text) == 0) return true;
  return false;
}

lorvane_object* passable_object(Input& in) {
  lorvane_object* o = any_object(in);
  return passable(o) ? o : pool.objects[1];
}

// Objects a member handed back into the pool's variables are kept out of later arguments unless
// passable (see passable()).
void drop_unpassable() {
  for (int i = 0; i < kVariants; ++i) {
    lorvane_variant& v = pool.variants[i];
    if (v.vt == LORVANE_VT_OBJECT && !passable(v.value.object)) check(lorvane_variant_clear(&v));
  }
  for (int k = 0; k < kScratch; ++k)
    if (!passable(pool.obj[k])) {
      lorvane_object_release(pool.obj[k]);
      pool.obj[k] = nullptr;
    }
}

void build(lorvane_variant* out, Input& in, int depth);

// A Variant array of up to 2 x 3 elements built from the input (elements may be arrays again).
lorvane_safearray* build_array(Input& in, int depth) {
  uint32_t dims = 1 + in.u8() % 2;
  lorvane_array_bound b[2];
  for (uint32_t d = 0; d < dims; ++d) {
    b[d].lower = int32_t(in.u8() % 5) - 2;
    b[d].upper = b[d].lower + int32_t(in.u8() % 4) - 1;
  }
  lorvane_safearray* a = nullptr;
  if (check(lorvane_safearray_create(LORVANE_VT_VARIANT, dims, b, &a)) != LORVANE_OK) return nullptr;
  int32_t n0 = b[0].upper - b[0].lower + 1, n1 = dims == 2 ? b[1].upper - b[1].lower + 1 : 1;
  for (int32_t i = 0; i < n0 * n1; ++i) {
    int32_t sub[2] = {b[0].lower + i % (n0 ? n0 : 1), dims == 2 ? b[1].lower + i / (n0 ? n0 : 1) : 0};
    lorvane_variant e;
    lorvane_variant_init(&e);
    build(&e, in, depth + 1);
    check(lorvane_safearray_put_element(a, sub, &e));
    check(lorvane_variant_clear(&e));
  }
  return a;
}

// A variant decoded from the input; *out is Empty on entry. Pointers in it are the harness's own.
void build(lorvane_variant* out, Input& in, int depth) {
  lorvane_variant_init(out);
  uint8_t kind = in.u8() % 26;
  int k = in.u8() % kScratch;
  switch (kind) {
    case 0:
      return;
    case 1:
      out->vt = LORVANE_VT_NULL;
      return;
    case 2:
      out->vt = LORVANE_VT_INTEGER;
      out->value.integer = int16_t(in.u16());
      return;
    case 3:
      out->vt = LORVANE_VT_LONG;
      out->value.long_value = in.u8() & 1 ? int32_t(in.u32()) : int32_t(in.u8() % 8) - 2;
      return;
    case 4: {
      uint32_t bits = in.u32();
      out->vt = LORVANE_VT_SINGLE;
      std::memcpy(&out->value.single, &bits, 4);
      return;
    }
    case 5:
      out->vt = LORVANE_VT_DOUBLE;
      out->value.double_value = in.u8() & 1 ? in.f64() : double(int(in.u8() % 10) - 3) / 2;
      return;
    case 6:
      out->vt = LORVANE_VT_CURRENCY;
      out->value.currency = int64_t(in.u64());
      return;
    case 7:
      out->vt = LORVANE_VT_DATE;
      out->value.date = in.u8() & 1 ? in.f64() : double(in.u16());
      return;
    case 8:
      check(lorvane_variant_set_utf8(out, in.text().c_str()));
      return;
    case 9: {
      // Raw UTF-16: lone surrogates and NULs included.
      lorvane_char units[8];
      uint32_t n = in.u8() % 8;
      for (uint32_t i = 0; i < n; ++i) {
        units[i] = in.u16();
        if (units[i] == '/' || units[i] == '\\') units[i] = '_';
      }
      out->vt = LORVANE_VT_STRING;
      out->value.string = lorvane_string_alloc(units, n);
      return;
    }
    case 10:
      out->vt = LORVANE_VT_OBJECT;
      out->value.object = passable_object(in);
      lorvane_object_add_ref(out->value.object);
      return;
    case 11:
      if (in.u8() & 1)
        lorvane_variant_set_missing(out);
      else
        out->vt = LORVANE_VT_ERROR, out->value.error = int32_t(in.u32());
      return;
    case 12:
      out->vt = LORVANE_VT_BOOLEAN;
      out->value.boolean = in.u8() & 1 ? int16_t(in.u16()) : -1;
      return;
    case 13:
      out->vt = LORVANE_VT_DECIMAL;
      out->decimal_scale = in.u8() % 40;
      out->decimal_sign = in.u8();
      out->decimal_hi = in.u32();
      out->value.decimal_lo = in.u64();
      return;
    case 14:
      out->vt = LORVANE_VT_BYTE;
      out->value.byte = in.u8();
      return;
    case 15: {
      // A copy of a pool array, under its own type code or another one.
      lorvane_safearray* a = pool.arrays[in.u8() % kArrays];
      lorvane_vartype vt =
          in.u8() & 1 ? lorvane_safearray_element_type(a) : pick_code(in) & LORVANE_VT_TYPEMASK;
      out->vt = LORVANE_VT_ARRAY | vt;
      if (a) check(lorvane_safearray_copy(a, &out->value.array));
      return;
    }
    case 16:
      out->vt = LORVANE_VT_ARRAY | LORVANE_VT_VARIANT;
      if (depth < 3) out->value.array = build_array(in, depth);
      return;
    case 17: {
      // A by-reference slot to a typed variable of the harness (or a NULL reference).
      static const lorvane_vartype kTyped[] = {LORVANE_VT_INTEGER, LORVANE_VT_LONG,     LORVANE_VT_SINGLE,
                                               LORVANE_VT_DOUBLE,  LORVANE_VT_CURRENCY, LORVANE_VT_DATE,
                                               LORVANE_VT_STRING,  LORVANE_VT_OBJECT,   LORVANE_VT_ERROR,
                                               LORVANE_VT_BOOLEAN, LORVANE_VT_BYTE,     LORVANE_VT_DECIMAL};
      lorvane_vartype t = kTyped[in.u8() % (sizeof kTyped / sizeof kTyped[0])];
      out->vt = LORVANE_VT_BYREF | t;
      if (in.u8() % 8 == 0) return;  // NULL
      switch (t) {
        case LORVANE_VT_INTEGER:
        case LORVANE_VT_BOOLEAN:
          out->value.pinteger = &pool.i16[k];
          break;
        case LORVANE_VT_LONG:
        case LORVANE_VT_ERROR:
          out->value.plong = &pool.i32[k];
          break;
        case LORVANE_VT_SINGLE:
          out->value.psingle = &pool.f32[k];
          break;
        case LORVANE_VT_DOUBLE:
        case LORVANE_VT_DATE:
          out->value.pdouble = &pool.f64[k];
          break;
        case LORVANE_VT_CURRENCY:
          out->value.pcurrency = &pool.i64[k];
          break;
        case LORVANE_VT_STRING:
          out->value.pstring = &pool.str[k];
          break;
        case LORVANE_VT_OBJECT:
          out->value.pobject = &pool.obj[k];
          break;
        case LORVANE_VT_BYTE:
          out->value.pbyte = &pool.u8[k];
          break;
        case LORVANE_VT_DECIMAL:
          pool.dec[k].scale = in.u8() % 32;
          out->value.pdecimal = &pool.dec[k];
          break;
      }
      return;
    }
    case 18:
      // An untyped by-reference slot to a pool variant (one that may itself be a reference).
      out->vt = LORVANE_VT_BYREF | LORVANE_VT_VARIANT;
      if (in.u8() % 8) out->value.pvariant = &pool.variants[in.u8() % kVariants];
      return;
    case 19: {
      // A typed array variable: a pool array or a scratch one, under a chosen element type.
      lorvane_safearray** slot = in.u8() & 1 ? &pool.arrays[in.u8() % kArrays] : &pool.arr[k];
      lorvane_vartype vt =
          in.u8() & 1 && *slot ? lorvane_safearray_element_type(*slot) : pick_code(in) & LORVANE_VT_TYPEMASK;
      out->vt = LORVANE_VT_BYREF | LORVANE_VT_ARRAY | vt;
      if (in.u8() % 8) out->value.parray = slot;
      return;
    }
    case 20:
    case 21:
      // Any type code with a zero payload (no pointer to follow but NULL).
      out->vt = pick_code(in);
      return;
    case 22: {
      // A scalar code whose payload is no pointer, with random payload bits.
      static const lorvane_vartype kPlain[] = {2, 3, 4, 5, 6, 7, 10, 11, 17};
      out->vt = kPlain[in.u8() % 9];
      out->value.decimal_lo = in.u64();
      return;
    }
    case 23: {
      lorvane_status s = check(lorvane_variant_copy(out, &pool.variants[in.u8() % kVariants]));
      if (s != LORVANE_OK) lorvane_variant_init(out);
      return;
    }
    case 24:
      out->vt = LORVANE_VT_STRING;
      out->value.string = lorvane_string_from_utf8(kNames[in.u8() % (sizeof kNames / sizeof kNames[0])]);
      return;
    default: {
      // A text that names a range, or a small number.
      static const char* const kRefs[] = {"A1",   "B2:C4", "A1:B2,D4", "$A$1", "Sheet1!A1",
                                          "R1C1", "A:A",   "1:1",      "Z99",  "XFD1048576",
                                          "A0",   "x1",    "y1",       "-1",   "1e308"};
      check(lorvane_variant_set_utf8(out, kRefs[in.u8() % (sizeof kRefs / sizeof kRefs[0])]));
      return;
    }
  }
}

lorvane_member_id pick_member(Input& in) {
  uint8_t b = in.u8();
  if (b < 160) {
    lorvane_member_id id = 0;
    check(lorvane_object_member_id(pool.objects[0] ? pool.objects[0] : pool.objects[1],
                                   kNames[b % (sizeof kNames / sizeof kNames[0])], &id));
    return id;
  }
  if (b < 200) return pool.ids[b % 8];
  if (b < 220) return int32_t(in.u32());
  static const lorvane_member_id kOdd[] = {0, -1, -2, INT32_MIN, INT32_MAX, 1, 2, 100000};
  return kOdd[b % 8];
}

int pick_kind(Input& in) {
  static const int kKinds[] = {LORVANE_INVOKE_METHOD,
                               LORVANE_INVOKE_GET,
                               LORVANE_INVOKE_PUT,
                               LORVANE_INVOKE_PUT_REF,
                               LORVANE_INVOKE_METHOD,
                               LORVANE_INVOKE_GET,
                               0,
                               3,
                               16,
                               -1,
                               1 | 2,
                               5};
  return kKinds[in.u8() % 12];
}

// Puts a returned object into the pool, so that later calls reach the objects below the first ones.
void keep_object(const lorvane_variant& v, Input& in) {
  if (v.vt != LORVANE_VT_OBJECT || !v.value.object) return;
  int slot = 2 + in.u8() % (kObjects - 2);
  lorvane_object_release(pool.objects[slot]);
  pool.objects[slot] = v.value.object;
  lorvane_object_add_ref(v.value.object);
}

void op_invoke(Input& in, bool by_name) {
  lorvane_object* object = any_object(in);
  lorvane_member_id id = pick_member(in);
  int kind = pick_kind(in);
  uint32_t argc = in.u8() % 7, namedc = in.u8() % 4 == 0 ? 1 + in.u8() % 2 : 0;
  lorvane_variant args[6] = {}, named[2] = {};
  for (uint32_t i = 0; i < argc; ++i) build(&args[i], in, 0);
  for (uint32_t i = 0; i < namedc; ++i) build(&named[i], in, 0);
  static const char* const kParams[] = {"cv", "Index", "RowIndex", "ColumnIndex", "Template",
                                        "x",  nullptr, "RowSize",  "value",       ""};
  const char* names[2];
  for (uint32_t i = 0; i < namedc; ++i) names[i] = kParams[in.u8() % 10];
  uint8_t shape = in.u8();
  // Sometimes the counts claim arguments whose lists are NULL.
  lorvane_variant* arg_list = shape % 16 == 0 ? nullptr : args;
  const char* const* name_list = shape % 16 == 1 ? nullptr : names;
  lorvane_variant* named_list = shape % 16 == 2 ? nullptr : named;
  uint32_t claimed = shape % 16 == 3 ? argc + 1 : argc;
  if (claimed > 6) claimed = 6;
  int result_slot = shape & 0x10 ? -1 : in.u8() % kVariants;
  if (result_slot >= 0 && pool.variant_locks[result_slot] && !(shape & 0x20)) result_slot = -1;
  lorvane_variant* result = result_slot >= 0 ? &pool.variants[result_slot] : nullptr;
  if (tracing)
    std::fprintf(stderr, "  invoke object %p id %d kind %d args %u/%u named %u result %d\n",
                 static_cast<void*>(object), id, kind, claimed, argc, namedc, result_slot);
  if (!is_denied(id)) {
    if (by_name) {
      const char* name = kNames[in.u8() % (sizeof kNames / sizeof kNames[0])];
      std::string random;
      if (in.u8() % 4 == 0) {
        random = in.text();
        name = random.c_str();
      }
      lorvane_member_id named_id = 0;
      check(lorvane_object_member_id(pool.objects[0], name, &named_id));
      if (!is_denied(named_id))
        check(lorvane_object_invoke_name(object, name, kind, arg_list, claimed, result));
    } else {
      check(
          lorvane_object_invoke(object, id, kind, arg_list, claimed, name_list, named_list, namedc, result));
    }
  }
  for (auto& a : args) check(lorvane_variant_clear(&a));
  for (auto& a : named) check(lorvane_variant_clear(&a));
  if (result) keep_object(*result, in);
}

void on_event(void* context, const char* name, lorvane_variant* args, uint32_t count) {
  if (context != &pool || !name) fault("an event with a wrong context or no name");
  Input* in = pool.events_input;
  for (uint32_t i = 0; in && i < count; ++i) {
    if ((args[i].vt & LORVANE_VT_BYREF) == 0 || !args[i].value.pvariant)
      fault("an event argument is no reference");
    // The callback assigns what it likes to the argument's variable, also values of no valid type.
    if (in->u8() & 1) {
      lorvane_variant v;
      build(&v, *in, 1);
      check(lorvane_variant_copy(args[i].value.pvariant, &v));
      check(lorvane_variant_clear(&v));
    }
  }
}

void op_array(Input& in) {
  int a = in.u8() % kArrays;
  lorvane_safearray*& array = pool.arrays[a];
  switch (in.u8() % 14) {
    case 0: {
      // A new array: any element type, 0..3 dimensions (sometimes 61), bounds small or extreme.
      if (pool.array_locks[a]) return;
      lorvane_vartype vt = pick_code(in);
      uint32_t dims = in.u8() % 4;
      if (in.u8() == 0xFF) dims = 61;
      lorvane_array_bound bounds[3] = {};
      for (uint32_t d = 0; d < 3; ++d) {
        uint8_t b = in.u8();
        if (b == 0xFE) {
          bounds[d] = {INT32_MIN, INT32_MAX};  // 2^32 elements: refused with another such dimension
        } else if (b == 0xFD) {
          bounds[d] = {INT32_MAX, INT32_MIN};  // empty
        } else {
          bounds[d].lower = int32_t(b % 7) - 3;
          bounds[d].upper = bounds[d].lower + int32_t(in.u8() % 5) - 1;
        }
      }
      // Only 3 dimensions have bounds: 61 is refused before the bounds are read. Two 2^32 dimensions
      // are refused as too large; one alone would ask for many gigabytes, which is not tried.
      int extreme = 0;
      for (uint32_t d = 0; d < 3 && d < dims; ++d) extreme += bounds[d].lower == INT32_MIN;
      if (extreme == 1) return;
      lorvane_safearray* fresh = nullptr;
      const lorvane_array_bound* b = in.u8() % 16 ? bounds : nullptr;
      if (check(lorvane_safearray_create(vt, dims, b, &fresh)) == LORVANE_OK) {
        check(lorvane_safearray_destroy(array));
        array = fresh;
      } else if (fresh) {
        fault("a refused array creation gave an array");
      }
      return;
    }
    case 1:
      if (pool.array_locks[a]) {
        if (lorvane_safearray_destroy(array) != LORVANE_E_ARRAYISLOCKED)
          fault("a locked array was destroyed");
        return;
      }
      check(lorvane_safearray_destroy(array));
      array = nullptr;
      return;
    case 2: {
      if (pool.array_locks[(a + 1) % kArrays]) return;
      lorvane_safearray* copy = nullptr;
      if (check(lorvane_safearray_copy(in.u8() % 8 ? array : nullptr, &copy)) == LORVANE_OK) {
        lorvane_safearray*& target = pool.arrays[(a + 1) % kArrays];
        check(lorvane_safearray_destroy(target));
        target = copy;
      }
      return;
    }
    case 3: {
      lorvane_array_bound b;
      lorvane_safearray_dims(array);
      lorvane_safearray_element_type(array);
      lorvane_safearray_element_size(array);
      check(lorvane_safearray_bound(array, in.u8() % 5, in.u8() % 8 ? &b : nullptr));
      return;
    }
    case 4:
    case 5: {
      // Element access: the out or value buffer has the element type of the array.
      int32_t sub[3];
      for (int32_t& s : sub) s = int32_t(in.u8() % 9) - 4;
      const int32_t* subs = in.u8() % 16 ? sub : nullptr;
      lorvane_vartype vt = lorvane_safearray_element_type(array);
      bool get = in.u8() & 1;
      if (vt == LORVANE_VT_VARIANT) {
        int v = in.u8() % kVariants;
        if (get) {
          if (!pool.variant_locks[v] || in.u8() & 1)
            check(lorvane_safearray_get_element(array, subs, &pool.variants[v]));
        } else {
          check(lorvane_safearray_put_element(array, subs, &pool.variants[v]));
        }
        return;
      }
      alignas(16) unsigned char buffer[16] = {};
      if (vt == LORVANE_VT_STRING && !get)
        *reinterpret_cast<lorvane_string*>(buffer) = pool.strings[in.u8() % kStrings];
      if (vt == LORVANE_VT_OBJECT && !get) *reinterpret_cast<lorvane_object**>(buffer) = passable_object(in);
      if (vt != LORVANE_VT_STRING && vt != LORVANE_VT_OBJECT && !get)
        for (unsigned char& c : buffer) c = in.u8();
      if (vt == LORVANE_VT_DECIMAL && !get) buffer[2] = buffer[2] % 32;
      void* p = in.u8() % 16 ? buffer : nullptr;
      if (get) {
        if (check(lorvane_safearray_get_element(array, subs, p)) == LORVANE_OK) {
          if (vt == LORVANE_VT_STRING) lorvane_string_free(*reinterpret_cast<lorvane_string*>(buffer));
          if (vt == LORVANE_VT_OBJECT) lorvane_object_release(*reinterpret_cast<lorvane_object**>(buffer));
        }
      } else {
        check(lorvane_safearray_put_element(array, subs, p));
      }
      return;
    }
    case 6:
    case 7: {
      // Lock or access: the harness keeps count of its own.
      void* data = nullptr;
      lorvane_status s = in.u8() & 1 ? lorvane_safearray_lock(array)
                                     : lorvane_safearray_access_data(array, in.u8() % 8 ? &data : nullptr);
      if (check(s) == LORVANE_OK) {
        if (!array) fault("locked a NULL array");
        ++pool.array_locks[a];
        pool.array_locked[a] = array;
      }
      return;
    }
    case 8:
    case 9: {
      lorvane_status s =
          in.u8() & 1 ? lorvane_safearray_unlock(array) : lorvane_safearray_unaccess_data(array);
      check(s);
      bool ours = pool.array_locks[a] > 0;
      if ((s == LORVANE_OK) != ours) fault("unlock disagrees with the locks taken");
      if (ours) --pool.array_locks[a];
      return;
    }
    case 10: {
      // The array into a pool variant (which owns it then), or a variant's array back into the pool.
      int v = in.u8() % kVariants;
      if (pool.variant_locks[v] || pool.array_locks[a]) return;
      clear_variant(v);
      pool.variants[v].vt = LORVANE_VT_ARRAY | (in.u8() & 1 ? lorvane_safearray_element_type(array)
                                                            : pick_code(in) & LORVANE_VT_TYPEMASK);
      pool.variants[v].value.array = array;
      array = nullptr;
      return;
    }
    case 11: {
      // Lock the array a pool variant holds.
      int v = in.u8() % kVariants;
      lorvane_variant& var = pool.variants[v];
      if ((var.vt & LORVANE_VT_ARRAY) && !(var.vt & LORVANE_VT_BYREF) && var.value.array) {
        check(lorvane_safearray_lock(var.value.array));
        ++pool.variant_locks[v];
        pool.variant_locked[v] = var.value.array;
      }
      return;
    }
    case 12: {
      int v = in.u8() % kVariants;
      if (pool.variant_locks[v]) {
        check(lorvane_safearray_unlock(pool.variant_locked[v]));
        --pool.variant_locks[v];
      }
      return;
    }
    default: {
      // Writing through the data pointer: numbers only (a pointer written there would not be ours).
      void* data = nullptr;
      if (!array) return;
      lorvane_vartype vt = lorvane_safearray_element_type(array);
      if (check(lorvane_safearray_access_data(array, &data)) != LORVANE_OK) return;
      if (vt != LORVANE_VT_STRING && vt != LORVANE_VT_OBJECT && vt != LORVANE_VT_VARIANT && data) {
        size_t n = lorvane_safearray_element_size(array);
        for (size_t i = 0; i < n; ++i) static_cast<unsigned char*>(data)[i] = in.u8();
        if (vt == LORVANE_VT_DECIMAL) static_cast<unsigned char*>(data)[2] %= 32;
      } else if (vt == LORVANE_VT_VARIANT && data) {
        // A type code of no value, over a zero payload.
        auto* first = static_cast<lorvane_variant*>(data);
        if (first->vt == LORVANE_VT_EMPTY) first->vt = pick_code(in);
        if (first->vt & LORVANE_VT_BYREF || first->vt == LORVANE_VT_DECIMAL) first->value.byref = nullptr;
      }
      check(lorvane_safearray_unaccess_data(array));
      return;
    }
  }
}

void op_variant(Input& in) {
  int v = in.u8() % kVariants, w = in.u8() % kVariants;
  lorvane_variant* dest = in.u8() % 16 ? &pool.variants[v] : nullptr;
  const lorvane_variant* src = in.u8() % 16 ? &pool.variants[w] : nullptr;
  bool locked = pool.variant_locks[v] > 0;
  switch (in.u8() % 10) {
    case 0:
      if (locked) return;
      clear_variant(v);
      build(&pool.variants[v], in, 0);
      return;
    case 1: {
      lorvane_status s = check(lorvane_variant_copy(dest, src));
      if (locked && dest && dest != src && s == LORVANE_OK)
        fault("copied over a variant holding a locked array");
      return;
    }
    case 2: {
      lorvane_status s = check(lorvane_variant_change_type(dest, src, pick_code(in)));
      if (locked && dest && s == LORVANE_OK) fault("converted over a variant holding a locked array");
      return;
    }
    case 3: {
      lorvane_status s = check(lorvane_variant_clear(dest));
      if (locked && dest && s == LORVANE_OK) fault("cleared a variant holding a locked array");
      return;
    }
    case 4:
      // The setters of a variant that holds a locked array must leave it as it is.
      switch (in.u8() % 6) {
        case 0:
          lorvane_variant_set_long(dest, int32_t(in.u32()));
          break;
        case 1:
          lorvane_variant_set_double(dest, in.f64());
          break;
        case 2:
          lorvane_variant_set_bool(dest, in.u8());
          break;
        case 3: {
          std::string t = in.text();
          check(lorvane_variant_set_utf8(dest, in.u8() % 8 ? t.c_str() : nullptr));
          break;
        }
        case 4:
          lorvane_variant_set_missing(dest);
          break;
        default:
          // A reference to another pool variant (possibly itself).
          lorvane_variant_set_byref(dest, in.u8() % 8 ? &pool.variants[w] : nullptr);
          break;
      }
      return;
    case 5:
      lorvane_variant_init(nullptr);
      check(lorvane_variant_copy(&pool.variants[v], nullptr));
      return;
    default: {
      // Strings: conversions both ways with short, NULL and zero-sized buffers.
      lorvane_string& s = pool.strings[in.u8() % kStrings];
      switch (in.u8() % 5) {
        case 0: {
          std::string t = in.text();
          lorvane_string_free(s);
          s = lorvane_string_from_utf8(in.u8() % 8 ? t.c_str() : nullptr);
          break;
        }
        case 1: {
          lorvane_char units[8];
          uint32_t n = in.u8() % 8;
          for (uint32_t i = 0; i < n; ++i) units[i] = in.u16();
          lorvane_string_free(s);
          s = lorvane_string_alloc(in.u8() % 8 ? units : nullptr, in.u8() == 0xFF ? UINT32_MAX : n);
          break;
        }
        case 2: {
          char buffer[9] = {'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 0};
          size_t size = in.u8() % 9;
          char* target = in.u8() % 8 ? buffer : nullptr;
          size_t full = lorvane_string_to_utf8(s, target, size);
          lorvane_string_length(s);
          if (target && size && std::strlen(buffer) > full) fault("to_utf8 wrote more than the text");
          if (target && size && std::strlen(buffer) >= size) fault("to_utf8 wrote past the buffer");
          if (target && !size && buffer[0] != 'x') fault("to_utf8 wrote into a buffer of size 0");
          break;
        }
        case 3: {
          lorvane_guid g;
          std::string t = in.u8() & 1 ? in.text() : std::string(kGuids[in.u8() % 7]);
          check(lorvane_guid_parse(in.u8() % 8 ? t.c_str() : nullptr, in.u8() % 8 ? &g : nullptr));
          break;
        }
        default: {
          lorvane_error e{};
          check(lorvane_last_error(in.u8() % 8 ? &e : nullptr));
          lorvane_error_clear(&e);
          lorvane_error_clear(nullptr);
          break;
        }
      }
      return;
    }
  }
}

void op_object(Input& in) {
  int o = in.u8() % kObjects;
  lorvane_object*& slot = pool.objects[o];
  if (o < 2) return;  // the first two stay (they answer member id lookups)
  switch (in.u8() % 12) {
    case 0:
    case 1: {
      lorvane_object* fresh = nullptr;
      std::string random;
      const char* name = kProgIds[in.u8() % (sizeof kProgIds / sizeof kProgIds[0])];
      if (in.u8() % 8 == 0) random = in.text(), name = random.c_str();
      if (check(lorvane_create_object(in.u8() % 16 ? name : nullptr, &fresh)) == LORVANE_OK) {
        lorvane_object_release(slot);
        slot = fresh;
      } else if (fresh) {
        fault("a failed creation gave an object");
      }
      return;
    }
    case 2: {
      lorvane_object* fresh = nullptr;
      const char* name = kGlobals[in.u8() % (sizeof kGlobals / sizeof kGlobals[0])];
      if (check(lorvane_global_object(in.u8() % 16 ? name : nullptr, &fresh)) == LORVANE_OK) {
        lorvane_object_release(slot);
        slot = fresh;
      }
      return;
    }
    case 3: {
      lorvane_object* fresh = nullptr;
      if (check(lorvane_host_application(&fresh)) == LORVANE_OK) {
        lorvane_object_release(slot);
        slot = fresh;
      }
      return;
    }
    case 4:
      lorvane_object_release(slot);
      slot = nullptr;
      return;
    case 5: {
      // Another slot takes a reference of its own.
      int p = 2 + in.u8() % (kObjects - 2);
      if (p == o) return;
      lorvane_object_add_ref(slot);
      lorvane_object_release(pool.objects[p]);
      pool.objects[p] = slot;
      return;
    }
    case 6: {
      lorvane_string name = nullptr;
      check(lorvane_object_type_name(slot, in.u8() % 8 ? &name : nullptr));
      lorvane_string_free(name);
      return;
    }
    case 7: {
      uint32_t kinds = 0, params = 0, required = 0;
      check(lorvane_object_member_kinds(slot, pick_member(in), in.u8() % 8 ? &kinds : nullptr,
                                        in.u8() & 1 ? &params : nullptr, in.u8() & 1 ? &required : nullptr));
      return;
    }
    case 8: {
      lorvane_member_id& id = pool.ids[in.u8() % 8];
      if (in.u8() & 1) {
        std::string t = in.text();
        check(lorvane_object_member_id(slot, in.u8() % 8 ? t.c_str() : nullptr, in.u8() % 8 ? &id : nullptr));
      } else {
        lorvane_char units[6];
        uint32_t n = in.u8() % 6;
        for (uint32_t i = 0; i < n; ++i) units[i] = in.u16();
        check(lorvane_object_member_id_utf16(slot, in.u8() % 8 ? units : nullptr, n,
                                             in.u8() % 8 ? &id : nullptr));
      }
      return;
    }
    case 9: {
      uint64_t cookie = 0;
      if (pool.connections.size() >= 4) return;
      lorvane_status s = check(lorvane_object_connect(slot, in.u8() % 16 ? on_event : nullptr, &pool,
                                                      in.u8() % 16 ? &cookie : nullptr));
      if (s == LORVANE_OK) {
        lorvane_object_add_ref(slot);
        pool.connections.push_back({slot, cookie});
      }
      return;
    }
    case 10: {
      // A cookie of another connection, a stale one or a made-up one.
      uint64_t cookie = in.u64();
      if (!pool.connections.empty() && in.u8() & 1) {
        size_t c = in.u8() % pool.connections.size();
        cookie = pool.connections[c].cookie;
        if (pool.connections[c].object == slot) {
          check(lorvane_object_disconnect(slot, cookie));
          lorvane_object_release(pool.connections[c].object);
          pool.connections.erase(pool.connections.begin() + long(c));
          return;
        }
      }
      lorvane_status s = check(lorvane_object_disconnect(slot, cookie));
      for (size_t c = 0; s == LORVANE_OK && c < pool.connections.size(); ++c)
        if (pool.connections[c].object == slot && pool.connections[c].cookie == cookie) {
          lorvane_object_release(pool.connections[c].object);
          pool.connections.erase(pool.connections.begin() + long(c));
          break;
        }
      return;
    }
    default: {
      // Class factories.
      lorvane_class_factory*& f = pool.factories[in.u8() & 1];
      switch (in.u8() % 5) {
        case 0: {
          if (f) return;
          lorvane_guid clsid;
          void* out = nullptr;
          bool parsed = lorvane_guid_parse(kGuids[in.u8() % 7], &clsid) == LORVANE_OK;
          if (check(DllGetClassObject(parsed && in.u8() % 8 ? &clsid : nullptr,
                                      in.u8() & 1 ? &clsid : nullptr, in.u8() % 8 ? &out : nullptr)) ==
              LORVANE_OK)
            f = static_cast<lorvane_class_factory*>(out);
          return;
        }
        case 1: {
          lorvane_object* fresh = nullptr;
          if (check(lorvane_factory_create_instance(in.u8() % 8 ? f : nullptr,
                                                    in.u8() % 8 ? &fresh : nullptr)) == LORVANE_OK) {
            lorvane_object_release(slot);
            slot = fresh;
          }
          return;
        }
        case 2: {
          int lock = in.u8() & 1;
          if (check(lorvane_factory_lock_server(f, lock)) == LORVANE_OK) pool.server_locks += lock ? 1 : -1;
          return;
        }
        case 3:
          lorvane_factory_add_ref(nullptr);
          lorvane_factory_release(nullptr);
          return;
        default:
          check(DllCanUnloadNow());
          return;
      }
    }
  }
}

void raise_events(Input& in) {
  // conf_lorvane raises LangModeChanged when the mode changes; the callback assigns to the arguments.
  lorvane_object* conf = pool.objects[1];
  lorvane_variant arg;
  lorvane_variant_init(&arg);
  lorvane_variant_set_long(&arg, in.u8() % 4);
  pool.events_input = &in;
  check(lorvane_object_invoke_name(conf, "LangMode_set", LORVANE_INVOKE_METHOD, &arg, 1, nullptr));
  pool.events_input = nullptr;
}

void close_workbooks() {
  lorvane_object* app = nullptr;
  if (lorvane_host_application(&app) != LORVANE_OK) fault("no host application");
  lorvane_variant books, count, book;
  lorvane_variant_init(&books);
  lorvane_variant_init(&count);
  lorvane_variant_init(&book);
  if (lorvane_object_invoke_name(app, "Workbooks", LORVANE_INVOKE_GET, nullptr, 0, &books) != LORVANE_OK)
    fault("no workbooks");
  for (int guard = 0; guard < 1000; ++guard) {
    if (lorvane_object_invoke_name(books.value.object, "Count", LORVANE_INVOKE_GET, nullptr, 0, &count) !=
        LORVANE_OK)
      fault("no workbook count");
    if (count.value.long_value == 0) break;
    lorvane_variant one;
    lorvane_variant_init(&one);
    lorvane_variant_set_long(&one, 1);
    if (lorvane_object_invoke_name(books.value.object, "Item", LORVANE_INVOKE_GET, &one, 1, &book) !=
            LORVANE_OK ||
        lorvane_object_invoke_name(book.value.object, "Close", LORVANE_INVOKE_METHOD, nullptr, 0, nullptr) !=
            LORVANE_OK)
      fault("a workbook does not close");
  }
  lorvane_variant_clear(&book);
  lorvane_variant_clear(&count);
  lorvane_variant_clear(&books);
  lorvane_object_release(app);
}

void give_everything_back() {
  for (Connection& c : pool.connections) {
    check(lorvane_object_disconnect(c.object, c.cookie));
    lorvane_object_release(c.object);
  }
  pool.connections.clear();
  for (int i = 0; i < kArrays; ++i) {
    for (; pool.array_locks[i]; --pool.array_locks[i])
      if (lorvane_safearray_unlock(pool.arrays[i]) != LORVANE_OK) fault("a lock taken does not come off");
    if (lorvane_safearray_destroy(pool.arrays[i]) != LORVANE_OK) fault("an unlocked array is not destroyed");
    pool.arrays[i] = nullptr;
  }
  for (int i = 0; i < kVariants; ++i) {
    for (; pool.variant_locks[i]; --pool.variant_locks[i])
      if (lorvane_safearray_unlock(pool.variant_locked[i]) != LORVANE_OK)
        fault("a lock taken does not come off");
    if (lorvane_variant_clear(&pool.variants[i]) != LORVANE_OK) fault("an unlocked variant does not clear");
  }
  for (int k = 0; k < kScratch; ++k) {
    lorvane_string_free(pool.str[k]);
    lorvane_object_release(pool.obj[k]);
    if (lorvane_safearray_destroy(pool.arr[k]) != LORVANE_OK) fault("a scratch array is locked");
  }
  for (lorvane_string& s : pool.strings) lorvane_string_free(s);
  for (lorvane_object*& o : pool.objects) lorvane_object_release(o);
  // Server locks were taken through a factory the pool still holds.
  lorvane_class_factory* any = pool.factories[0] ? pool.factories[0] : pool.factories[1];
  for (; pool.server_locks > 0; --pool.server_locks)
    if (lorvane_factory_lock_server(any, 0) != LORVANE_OK) fault("a server lock does not come off");
  for (lorvane_class_factory*& f : pool.factories) lorvane_factory_release(f);
  pool = Pool();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The settings the library reads come from a registry file that cannot exist (nor be created): the
  // user's own is never read, and nothing can be written.
  ::setenv("LORVANE_REGISTRY", "/proc/lorvane-fuzz-capi/registry.reg", 1);
  lorvane_object* probe = nullptr;
  if (lorvane_create_object("lorvane_1_1.md_report", &probe) != LORVANE_OK) std::abort();
  for (const char* name : kDenied) {
    lorvane_member_id id = 0;
    if (lorvane_object_member_id(probe, name, &id) != LORVANE_OK) std::abort();
    denied_ids.push_back(id);
  }
  lorvane_object_release(probe);
  baseline_holdings = lorvane::capi::client_holdings();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  Input in(data, size);
  if (lorvane_create_object("lorvane_1_1.md_report", &pool.objects[0]) != LORVANE_OK ||
      lorvane_create_object("lorvane_1_1.conf_lorvane", &pool.objects[1]) != LORVANE_OK)
    fault("the pool's first objects cannot be created");
  for (int i = 0; i < kVariants; ++i) lorvane_variant_init(&pool.variants[i]);
  for (size_t n = 0; n < kMaxOps && in.more(); ++n) {
    uint8_t op = in.u8();
    if (tracing) std::fprintf(stderr, "op %zu: %d\n", n, op % 8);
    switch (op % 8) {
      case 0:
      case 1:
        op_invoke(in, false);
        break;
      case 2:
        op_invoke(in, op & 0x80);
        break;
      case 3:
        op_array(in);
        break;
      case 4:
      case 5:
        op_variant(in);
        break;
      case 6:
        op_object(in);
        break;
      default:
        raise_events(in);
        break;
    }
    check_locks();
    drop_unpassable();
  }
  give_everything_back();
  close_workbooks();
  if (lorvane::capi::client_holdings() != baseline_holdings) fault("the client still holds references");
  if (DllCanUnloadNow() != LORVANE_OK)
    fault("the library cannot be unloaded after everything was given back");
  return 0;
}
