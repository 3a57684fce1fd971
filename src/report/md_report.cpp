#include "report/md_report.h"

#include <algorithm>
#include <string>
#include <unordered_set>

#include "frame/companion_api.h"
#include "frame/error_description.h"
#include "frame/providers.h"
#include "lorvane/dispatch.h"
#include "report/key_store.h"
#include "runtime/convert.h"
#include "runtime/runtime_error.h"

namespace lorvane::report {

using frame::localized;
using frame::ReportOperation;
using frame::StructureChange;

// Strings pass through untouched. Other values are converted by the companion utility through
// dispatch, so the call can run code outside this class and can fail; callers here convert before
// they open a StructureChange. A non-string answer still goes through runtime::to_text, so the
// result is always text.
String text_of(const Variant& v) {
  if (v.is_string()) return v.string();
  ObjectRef util = frame::companion_utility();
  Variant target(util.get());
  Variant r = call(target, frame::companion::kTextOf, {byval(v)});
  if (r.is_string()) return r.string();
  return runtime::to_text(r);
}

namespace {

// The source vectors are 1-based with an unused slot 0, so a vector of size 3 yields n = 2 and an
// array with bounds 1 to 2 holding v[1] and v[2].
Array string_vector(const std::vector<String>& v) {
  int32_t n = int32_t(v.size()) - 1;
  Array a = Array::vector(VarType::String, 1, n);
  Variant* p = a.mutable_data();
  for (int32_t i = 1; i <= n; ++i) p[i - 1] = Variant(v[size_t(i)]);
  return a;
}

Array long_vector(const std::vector<int32_t>& v) {
  int32_t n = int32_t(v.size()) - 1;
  Array a = Array::vector(VarType::Long, 1, n);
  Variant* p = a.mutable_data();
  for (int32_t i = 1; i <= n; ++i) p[i - 1] = Variant(v[size_t(i)]);
  return a;
}

// Resizes the caller's one-dimensional array in place to `count` elements from its lower bound; new
// elements of a Variant array become empty strings.
void fit_array(Variant& v, int32_t count) {
  const Array& ro = v.array();
  if (ro.dims() != 1) runtime::raise_runtime_error(runtime::kSubscriptOutOfRange);
  // An array that already fits returns before array_mut is called, so only a real change of length
  // touches the caller's variable. Otherwise surplus elements are cut off or new ones appended.
  if (int64_t(ro.size()) == count) return;
  Array& a = v.array_mut();
  int32_t lower = a.lbound(1);
  size_t old = a.size();
  a.redim_preserve({ArrayBound{lower, lower + count - 1}});
  if (a.element_type() == VarType::Variant) {
    Variant* p = a.mutable_data();
    for (size_t i = old; i < size_t(count); ++i) p[i] = Variant(String());
  }
}

}  // namespace

// The callback lets errors_ mark the report as not actual. The default map must be set before the
// names, because SetCoordNames requires actual_ and takes its sizes from the map, and because
// SetCoordMap blanks the names.
md_report::md_report() : errors_([this] { actual_ = false; }) {
  Variant cmap(Array::of({Variant(u"x1"), Variant(u"y1")}, 1));
  SetCoordMap(cmap, true, true);
  Variant names(Array::of({Variant(u"X"), Variant(u"Y")}, 1));
  SetCoordNames(names);
}

// Stops a method before it reads tables that an interrupted structure change may have left half
// built. SetCoordMap does not call this check, so it still works on a report that is not actual
// and sets actual_ back to true.
void md_report::require_actual(StringView procedure) {
  if (!actual_) errors_.raise_NotActual(procedure);
}

// ---------------------------------------------------------------- coordinate map

void md_report::check_coord_map(const Variant& cmap) {
  errors_.run(u"xCheckCoordMap", [&](ReportOperation&) {
    auto bad = [&] { errors_.raise_IncorrectMap(u"xCheckCoordMap"); };
    if (!cmap.is_array()) bad();
    const Array& a = cmap.array();
    if (a.size() < 2) bad();
    // One set per axis, X at index 0 and Y at index 1, holding the position text after the letter.
    // A failed insert means a duplicate position on that axis.
    std::unordered_set<String> seen[2];
    for (size_t i = 0; i < a.size(); ++i) {
      const Variant& e = a.linear(i);
      if (!e.is_string()) bad();
      const String& s = e.string();
      if (s.size() < 2 || s.size() > 3) bad();
      if (s[0] != u'x' && s[0] != u'y') bad();
      if (!seen[s[0] == u'y'].insert(s.substr(1)).second) bad();
    }
    // Entries are distinct, so finding every number from 1 to the set's size proves the positions
    // have no gaps. For x1, x3, y1 the X set has size 2 but no "2", and the map is refused. The
    // text "01" fails too, because only the plain spelling is looked up. Both axes need at least
    // one position.
    for (auto& set : seen) {
      if (set.empty() || set.size() > size_t(kMaxAxisPositions)) bad();
      for (size_t k = 1; k <= set.size(); ++k)
        if (!set.count(utf16(std::to_string(k)))) bad();
    }
  });
}

// Expects a map that check_coord_map has accepted: the number parsing and the table subscripts
// depend on contiguous positions. The result is built in a local and moved into cs at the end, so
// an error here leaves cs as it was.
void md_report::init_coord_system(const Variant& cmap, CoordSystem& cs) {
  errors_.run(u"xInitCoordSystem", [&](ReportOperation&) {
    const Array& a = cmap.array();
    CoordSystem out;
    out.cv_size = int32_t(a.size());
    out.coord_map.assign(size_t(out.cv_size) + 1, String());
    out.cv_to_key_x.assign(size_t(out.cv_size) + 1, 0);
    out.cv_to_key_y.assign(size_t(out.cv_size) + 1, 0);
    // Traced for the map x2, y1, x1: cv_to_key_x becomes 2, 0, 1 and cv_to_key_y becomes 0, 1, 0
    // for places 1 to 3, with x_size 2 and y_size 1. A zero means the place belongs to the other
    // axis.
    for (int32_t p = 1; p <= out.cv_size; ++p) {
      const String& s = a.linear(size_t(p - 1)).string();
      out.coord_map[size_t(p)] = s.substr(0, 3);
      int32_t pos = int32_t(std::stoi(utf8(s.substr(1))));
      if (s[0] == u'x') {
        out.cv_to_key_x[size_t(p)] = pos;
        ++out.x_size;
      } else if (s[0] == u'y') {
        out.cv_to_key_y[size_t(p)] = pos;
        ++out.y_size;
      } else {
        errors_.raise_CriticalExecutionError(
            u"xInitCoordSystem", localized(u"Некорректная карта координат (cmap).", u"Invalid cmap."));
      }
    }
    // The reverse tables can be sized only after the first pass has counted both axes. For x2, y1,
    // x1 this gives key_x_to_cv = 3, 1 and key_y_to_cv = 2.
    out.key_x_to_cv.assign(size_t(out.x_size) + 1, 0);
    out.key_y_to_cv.assign(size_t(out.y_size) + 1, 0);
    for (int32_t p = 1; p <= out.cv_size; ++p) {
      if (out.cv_to_key_x[size_t(p)]) out.key_x_to_cv[size_t(out.cv_to_key_x[size_t(p)])] = p;
      if (out.cv_to_key_y[size_t(p)]) out.key_y_to_cv[size_t(out.cv_to_key_y[size_t(p)])] = p;
    }
    cs = std::move(out);
  });
}

// Discards all keys and values by replacing data_. The axis sizes come from cs_, so the coordinate
// system must be initialised before this call. The remembered numbers last_nx_ and last_ny_ may
// then be stale, which real_key_cached allows for.
void md_report::reset_structure(bool root_to_beg_x, bool root_to_beg_y) {
  data_ = ReportData(cs_.x_size, cs_.y_size, root_to_beg_x, root_to_beg_y);
}

void md_report::SetCoordMap(Variant& cmap, bool RootToBegX, bool RootToBegY) {
  errors_.run(u"SetCoordMap", [&](ReportOperation& op) {
    // The check comes before the section opens and before actual_ is cleared, so a refused map
    // leaves the existing report usable.
    check_coord_map(cmap);
    StructureChange section(op);
    // From here the tables no longer agree with each other. The flag goes back to true only after
    // the section has closed, so a failure in between leaves the report refusing other calls.
    actual_ = false;
    init_coord_system(cmap, cs_);
    reset_structure(RootToBegX, RootToBegY);
    heading_.clear();
    names_x_.assign(size_t(cs_.x_size) + 1, String());
    names_y_.assign(size_t(cs_.y_size) + 1, String());
    formats_.clear();
    section.close();
    actual_ = true;
  });
}

// ---------------------------------------------------------------- descriptive properties

int32_t md_report::DimCountCV() {
  return errors_.run(u"DimCountCV", [&](ReportOperation&) {
    require_actual(u"DimCountCV");
    return cs_.cv_size;
  });
}
int32_t md_report::DimCountX() {
  return errors_.run(u"DimCountX", [&](ReportOperation&) {
    require_actual(u"DimCountX");
    return cs_.x_size;
  });
}
int32_t md_report::DimCountY() {
  return errors_.run(u"DimCountY", [&](ReportOperation&) {
    require_actual(u"DimCountY");
    return cs_.y_size;
  });
}
bool md_report::RootToBegX() {
  return errors_.run(u"RootToBegX", [&](ReportOperation&) {
    require_actual(u"RootToBegX");
    return data_.x.root_to_beg;
  });
}
bool md_report::RootToBegY() {
  return errors_.run(u"RootToBegY", [&](ReportOperation&) {
    require_actual(u"RootToBegY");
    return data_.y.root_to_beg;
  });
}

void md_report::GetCoordMap(Variant* retCoordMap, Variant* retArCVToKeyX, Variant* retArCVToKeyY,
                            Variant* retArKeyXToCV, Variant* retArKeyYToCV) {
  errors_.run(u"GetCoordMap", [&](ReportOperation&) {
    require_actual(u"GetCoordMap");
    // Each output is optional; a null pointer skips it. The returned arrays start at 1, matching
    // the positions used in the map.
    if (retCoordMap) *retCoordMap = Variant(string_vector(cs_.coord_map));
    if (retArCVToKeyX) *retArCVToKeyX = Variant(long_vector(cs_.cv_to_key_x));
    if (retArCVToKeyY) *retArCVToKeyY = Variant(long_vector(cs_.cv_to_key_y));
    if (retArKeyXToCV) *retArKeyXToCV = Variant(long_vector(cs_.key_x_to_cv));
    if (retArKeyYToCV) *retArKeyYToCV = Variant(long_vector(cs_.key_y_to_cv));
  });
}

Variant md_report::Heading() {
  return errors_.run(u"Heading", [&](ReportOperation&) {
    require_actual(u"Heading");
    return heading_;
  });
}

void md_report::GetCoordNames(Variant& retval) {
  errors_.run(u"GetCoordNames", [&](ReportOperation&) {
    require_actual(u"GetCoordNames");
    if (retval.is_array()) {
      retval.array_mut().redim({ArrayBound{1, cs_.cv_size}});
    } else {
      retval = Variant(Array::vector(VarType::Variant, 1, cs_.cv_size));
    }
    Array& a = retval.array_mut();
    for (int32_t p = 1; p <= cs_.cv_size; ++p) {
      // Each coordinate belongs to exactly one axis, so a zero in cv_to_key_x guarantees a valid
      // position in cv_to_key_y.
      const String& name = cs_.cv_to_key_x[size_t(p)] ? names_x_[size_t(cs_.cv_to_key_x[size_t(p)])]
                                                      : names_y_[size_t(cs_.cv_to_key_y[size_t(p)])];
      a.put({p}, Variant(name));
    }
  });
}

void md_report::SetCoordNames(Variant& cnames) {
  errors_.run(u"SetCoordNames", [&](ReportOperation& op) {
    require_actual(u"SetCoordNames");
    if (!cnames.is_array()) runtime::raise_runtime_error(runtime::kTypeMismatch);
    // This resizes the caller's own array when its length differs from the number of coordinates.
    // In a Variant array the added names are empty strings.
    fit_array(cnames, cs_.cv_size);
    const Array& a = cnames.array();
    // Names are converted into temporaries first, because text_of can fail; the section then only
    // swaps vectors, and a failed conversion keeps the old names. The tables hold 1-based places
    // while linear counts from 0, hence the minus one.
    std::vector<String> nx(size_t(cs_.x_size) + 1), ny(size_t(cs_.y_size) + 1);
    for (int32_t k = 1; k <= cs_.x_size; ++k)
      nx[size_t(k)] = text_of(a.linear(size_t(cs_.key_x_to_cv[size_t(k)] - 1)));
    for (int32_t k = 1; k <= cs_.y_size; ++k)
      ny[size_t(k)] = text_of(a.linear(size_t(cs_.key_y_to_cv[size_t(k)] - 1)));
    StructureChange section(op);
    names_x_.swap(nx);
    names_y_.swap(ny);
    section.close();
  });
}

void md_report::SetHeading(Variant& new_heading) {
  errors_.run(u"SetHeading", [&](ReportOperation& op) {
    require_actual(u"SetHeading");
    // All lines are converted before the section opens, so a conversion error leaves the old
    // heading in place. An Empty value or an array without elements clears the heading, and a
    // single value becomes a heading of one line.
    std::vector<String> lines;
    bool clear = false;
    if (new_heading.is_array()) {
      const Array& a = new_heading.array();
      if (a.size() == 0) clear = true;
      for (size_t i = 0; i < a.size(); ++i) lines.push_back(text_of(a.linear(i)));
    } else if (new_heading.is_empty()) {
      clear = true;
    } else {
      lines.push_back(text_of(new_heading));
    }
    StructureChange section(op);
    if (clear) {
      heading_.clear();
    } else {
      Array h = Array::vector(VarType::Variant, 1, int32_t(lines.size()));
      Variant* p = h.mutable_data();
      for (size_t i = 0; i < lines.size(); ++i) p[i] = Variant(std::move(lines[i]));
      heading_ = Variant(std::move(h));
    }
    section.close();
  });
}

int32_t md_report::ErrorCodeBase() {
  return errors_.run(u"ErrorCodeBase", [&](ReportOperation&) {
    require_actual(u"ErrorCodeBase");
    return errors_.ErrorCodeBase();
  });
}
void md_report::set_ErrorCodeBase(int32_t base) {
  errors_.run(u"ErrorCodeBase", [&](ReportOperation&) {
    require_actual(u"ErrorCodeBase");
    errors_.set_ErrorCodeBase(base);
  });
}
int32_t md_report::MaxErrorCode() {
  return error_code_property(u"MaxErrorCode", frame::kMaxReportErrorCode);
}
int32_t md_report::error_code_property(StringView name, int32_t code) {
  return errors_.run(name, [&](ReportOperation&) {
    require_actual(name);
    return code;
  });
}

// ---------------------------------------------------------------- values

int32_t md_report::real_key(const Axis& ax, StringView key) const {
  int32_t num = ax.find(key);
  // A coordinate that is a lone CR or LF can spell a marker; it takes the insertion path, which rejects it.
  if (num && is_marker_key(key)) return 0;
  return num;
}

// Repeated writes to the same key skip the lookup. The remembered number may since have been
// deleted or reused, or the axis rebuilt, so its range, its node state and its key text are all
// checked before it is trusted. A miss stores the new result, and a stored 0 simply forces a
// lookup next time.
int32_t md_report::real_key_cached(const Axis& ax, StringView key, int32_t& last) const {
  if (last > 0 && last <= ax.key_capacity() && ax.is_node(last) && same_text(ax.key(last), key))
    return is_marker_key(key) ? 0 : last;
  last = real_key(ax, key);
  return last;
}

// Turns a coordinate array into the two axis keys. Like the setters, it may resize the caller's
// array to cv_size, so a short Variant array is padded with empty strings.
void md_report::keys_of_cv(Variant& cv, String& kx, String& ky) {
  errors_.run(u"xGetStrKeyByCV", [&](ReportOperation&) {
    if (!cv.is_array()) runtime::raise_runtime_error(runtime::kTypeMismatch);
    fit_array(cv, cs_.cv_size);
    const Array& a = cv.array();
    const Variant* p = a.data();
    const bool texts = a.element_type() == VarType::String;
    auto build = [&](String& out, const std::vector<int32_t>& to_cv, int32_t n) {
      out.clear();
      // Parts are joined by tabs from the highest axis position down to 1. With the map x2, y1, x1
      // and the coordinates A, B, C, the X key is A, tab, C and the Y key is B.
      for (int32_t k = n; k >= 1; --k) {
        const Variant& e = p[to_cv[size_t(k)] - 1];
        if (texts || e.is_string()) {
          out += e.string();
        } else {
          out += text_of(e);
        }
        if (k > 1) out += kTab;
      }
    };
    build(kx, cs_.key_x_to_cv, cs_.x_size);
    build(ky, cs_.key_y_to_cv, cs_.y_size);
  });
}

// Splits each key number into a high and a low part in base 32768. For x = 40000 and y = 5 the
// codes are 1, 7232, 0, 5. Numbers below 1073741824 keep every code under 32768, which the signed
// 16-bit reading in decode_ref returns unchanged.
String md_report::encode_ref(int32_t x, int32_t y) {
  String r(4, u'\0');
  r[0] = char16_t(x / 32768);
  r[1] = char16_t(x % 32768);
  r[2] = char16_t(y / 32768);
  r[3] = char16_t(y % 32768);
  return r;
}

// Accepts only a reference whose two keys are nodes with value indexes and whose cell holds a
// value. want_numbers selects key numbers, needed for key texts and key deletion, instead of
// matrix indexes. The outputs are assigned last, so they stay unchanged on an error, and
// automation errors raised inside are reported as an incorrect reference.
void md_report::decode_ref(const Variant& ref, bool want_numbers, int32_t& x, int32_t& y) {
  errors_.run(
      u"xDecodeRef",
      [&](ReportOperation&) {
        auto bad = [&] { errors_.raise_IncorrectRef(u"xDecodeRef"); };
        if (!ref.is_string()) bad();
        const String& s = ref.string();
        const size_t n = s.size();
        if (n < 3) bad();
        auto code = [&](size_t i) { return int64_t(int16_t(s[i])); };
        // The codes 1, 7232, 0, 5 give 1 * 32768 + 7232 = 40000 and 0 * 32768 + 5 = 5. The sums
        // are 64-bit, so the range test sees the true value before it is narrowed.
        int64_t kx = code(0) * 32768 + code(n - 3);
        int64_t ky = code(n - 2) * 32768 + code(n - 1);
        if (kx <= 0 || ky <= 0 || kx > INT32_MAX || ky > INT32_MAX) bad();
        if (!data_.x.is_node(int32_t(kx)) || !data_.y.is_node(int32_t(ky))) bad();
        if (kx > data_.x.key_capacity() || ky > data_.y.key_capacity()) bad();
        int32_t ix = data_.x.num_to_ind(int32_t(kx)), iy = data_.y.num_to_ind(int32_t(ky));
        if (ix < 1 || iy < 1 || ix > data_.vm.columns() || iy > data_.vm.rows()) bad();
        if (!data_.vm.find(ix, iy)) bad();
        x = want_numbers ? int32_t(kx) : ix;
        y = want_numbers ? int32_t(ky) : iy;
      },
      [&](const AutomationError&) { errors_.raise_IncorrectRef(u"xDecodeRef"); });
}

// Returns null both for indexes outside the matrix and for a place without a value; the range test
// has to precede find.
const Variant* md_report::cell(int32_t ix, int32_t iy) const noexcept {
  if (ix < 1 || iy < 1 || ix > data_.vm.columns() || iy > data_.vm.rows()) return nullptr;
  return data_.vm.find(ix, iy);
}

// Writes one cell and keeps the value counts of both axes in step with it; DeleteValue relies on
// those counts to decide when an index and its key can go. Any failure, including one from the
// addition, reaches the caller as a value error.
void md_report::store_value(int32_t ix, int32_t iy, const Variant& value, int32_t op_kind) {
  try {
    const bool refused = value.is_object() || value.is_null();
    bool created = false;
    Variant& c = data_.vm.column(ix).emplace(iy, created);
    if (created) {
      // The counts rise before the value is judged, because the cell already exists. A refused
      // value or an unknown op_kind therefore leaves a counted Empty cell behind the error. For a
      // new cell the three valid kinds all act alike: adding 5 where nothing was stored gives 5.
      ++data_.x.value_count_ref(ix);
      ++data_.y.value_count_ref(iy);
      if (refused || op_kind < 0 || op_kind > 2) {
        c = Variant();
        errors_.raise_ValueError(u"SetValue");
      }
      c = value;
      return;
    }
    // Objects and Null are refused for an existing cell before op_kind is looked at, so even the
    // keep-existing mode raises for them, and the old value stays.
    if (refused) errors_.raise_ValueError(u"SetValue");
    switch (op_kind) {
      case mdr_svSetUnconditionally:
        c = value;
        return;
      case mdr_svSetButKeepExisting:
        return;
      case mdr_svAddNumericValue:
        c = runtime::add(c, value);
        return;
      default:
        errors_.raise_ValueError(u"SetValue");
    }
  } catch (...) {
    errors_.raise_ValueError(u"SetValue");
  }
}

void md_report::SetValue(Variant& cv, const Variant& value, int32_t op_kind) {
  Variant anchor = Variant::missing();
  SetValue(cv, value, anchor, true, op_kind);
}

void md_report::SetValue(Variant& cv, const Variant& value, Variant& anchor, bool IsAfter, int32_t op_kind) {
  set_value(cv, value, anchor, IsAfter, op_kind, nullptr, nullptr);
}

void md_report::set_value_indexed(Variant& cv, const Variant& value, int32_t op_kind, int32_t& ix,
                                  int32_t& iy) {
  Variant anchor = Variant::missing();
  set_value(cv, value, anchor, true, op_kind, &ix, &iy);
}

void md_report::set_value_at(int32_t ix, int32_t iy, const Variant& value, int32_t op_kind) {
  // Called once per row of a large load: the name's length is not counted again every time.
  static constexpr StringView kSetValue = u"SetValue";
  errors_.run(kSetValue, [&](ReportOperation&) {
    require_actual(kSetValue);
    auto in_use = [](const Axis& ax, int32_t ind) {
      return ind >= 1 && ind <= ax.capacity() && ax.ind_to_num(ind) != 0;
    };
    if (!in_use(data_.x, ix) || !in_use(data_.y, iy)) errors_.raise_ValueError(u"SetValue");
    store_value(ix, iy, value, op_kind);
  });
}

void md_report::set_value(Variant& cv, const Variant& value, Variant& anchor, bool IsAfter, int32_t op_kind,
                          int32_t* ix_out, int32_t* iy_out) {
  errors_.run(u"SetValue", [&](ReportOperation&) {
    require_actual(u"SetValue");
    int32_t ix = 0, iy = 0;
    if (cv.is_string()) {
      decode_ref(cv, false, ix, iy);
    } else {
      keys_of_cv(cv, kx_, ky_);
      KeyStore ks(errors_, data_);
      const int32_t nx = real_key_cached(data_.x, kx_, last_nx_);
      if (nx) ix = ks.allocate_index(nx, true);
      const int32_t ny = real_key_cached(data_.y, ky_, last_ny_);
      if (ny) iy = ks.allocate_index(ny, false);
      if (!nx || !ny) {
        const bool anchored = !anchor.is_missing();
        String akx, aky;
        if (anchored) {
          if (anchor.is_string()) {
            int32_t ax = 0, ay = 0;
            decode_ref(anchor, true, ax, ay);
            akx = data_.x.key(ax);
            aky = data_.y.key(ay);
          } else {
            keys_of_cv(anchor, akx, aky);
          }
        }
        const InsertMode mode = anchored ? InsertMode::Anchored : InsertMode::GroupEnd;
        if (!nx) ix = ks.insert_axis_key(kx_, true, mode, anchored ? &akx : nullptr, IsAfter, nullptr);
        if (!ny) iy = ks.insert_axis_key(ky_, false, mode, anchored ? &aky : nullptr, IsAfter, nullptr);
      }
    }
    store_value(ix, iy, value, op_kind);
    if (ix_out) *ix_out = ix;
    if (iy_out) *iy_out = iy;
  });
}

Variant md_report::GetValue(Variant& cv, const Variant& default_value, bool except_no_value,
                            Variant* retval) {
  // Lookup only: no key or index is created, and a key without a value index counts as having no
  // value. A string reference to a missing value raises in decode_ref, so the default and
  // except_no_value matter only for coordinate arrays.
  return errors_.run(u"GetValue", [&](ReportOperation&) -> Variant {
    require_actual(u"GetValue");
    const Variant* found = nullptr;
    if (cv.is_string()) {
      int32_t ix = 0, iy = 0;
      decode_ref(cv, false, ix, iy);
      found = data_.vm.find(ix, iy);
    } else {
      keys_of_cv(cv, kx_, ky_);
      const int32_t nx = data_.x.find(kx_), ny = data_.y.find(ky_);
      if (nx && ny) {
        const int32_t ix = data_.x.num_to_ind(nx), iy = data_.y.num_to_ind(ny);
        if (ix && iy) found = data_.vm.find(ix, iy);
      }
    }
    if (found) {
      // When retval is supplied the result goes there and the function itself returns Empty, both
      // here and for the default below.
      if (retval) {
        *retval = *found;
        return Variant();
      }
      return *found;
    }
    if (except_no_value) errors_.raise_ValueMissing();
    Variant dflt = default_value.is_missing() ? Variant() : default_value;
    if (retval) {
      *retval = dflt;
      return Variant();
    }
    return dflt;
  });
}

// A coordinate array without a value returns false, whereas a string reference without one raises
// an error. Both the key numbers and the indexes are kept, because the index serves the matrix and
// the counts while the number is needed to delete the key.
bool md_report::DeleteValue(Variant& cv) {
  return errors_.run(u"DeleteValue", [&](ReportOperation& op) -> bool {
    require_actual(u"DeleteValue");
    int32_t x = 0, y = 0, ix = 0, iy = 0;
    if (cv.is_string()) {
      decode_ref(cv, true, x, y);
      ix = data_.x.num_to_ind(x);
      iy = data_.y.num_to_ind(y);
    } else {
      keys_of_cv(cv, kx_, ky_);
      x = data_.x.find(kx_);
      if (!x || !(ix = data_.x.num_to_ind(x))) return false;
      y = data_.y.find(ky_);
      if (!y || !(iy = data_.y.num_to_ind(y))) return false;
      if (!data_.vm.find(ix, iy)) return false;
    }
    {
      // Erasing the cell and lowering both counts belong in one section, since a count that
      // disagrees with its cells would free an index still in use or keep an empty one.
      StructureChange section(op);
      data_.vm.column(ix).erase(iy);
      --data_.x.value_count_ref(ix);
      --data_.y.value_count_ref(iy);
      section.close();
    }
    KeyStore ks(errors_, data_);
    // If the erased value was the last one in its column, the count went from 1 to 0, so the index
    // is released and then the key removed. The Y axis is judged separately and may keep its key.
    if (data_.x.value_count(ix) == 0) {
      ks.free_index(ix, true);
      ks.delete_axis_key(x, true);
    }
    if (data_.y.value_count(iy) == 0) {
      ks.free_index(iy, false);
      ks.delete_axis_key(y, false);
    }
    return true;
  });
}

// ---------------------------------------------------------------- counts and array utilities

int32_t md_report::ValueCountX() {
  return errors_.run(u"ValueCountX", [&](ReportOperation&) {
    require_actual(u"ValueCountX");
    return data_.x.used_indexes();
  });
}
int32_t md_report::ValueCountY() {
  return errors_.run(u"ValueCountY", [&](ReportOperation&) {
    require_actual(u"ValueCountY");
    return data_.y.used_indexes();
  });
}
int32_t md_report::VisColCount() {
  return errors_.run(u"VisColCount", [&](ReportOperation&) {
    require_actual(u"VisColCount");
    return data_.x.used_indexes() + cs_.y_size;
  });
}
int32_t md_report::VisRowCount() {
  return errors_.run(u"VisRowCount", [&](ReportOperation&) {
    require_actual(u"VisRowCount");
    // With one X position, a heading of three lines and ten used Y indexes the result is 1 + 3 +
    // 10 + 2 = 16. A cleared heading contributes 0.
    return cs_.x_size + sizeof_ar(heading_) + data_.y.used_indexes() + 2;
  });
}

void md_report::redim_ar(ArgRef dest_ref, int32_t new_size, int32_t new_var_type) {
  errors_.run(u"redim_ar", [&](ReportOperation&) {
    // Codes not listed below, including -1, select Variant for a newly made array.
    VarType type = VarType::Variant;
    switch (new_var_type) {
      case 3:
        type = VarType::Long;
        break;
      case 5:
        type = VarType::Double;
        break;
      case 7:
        type = VarType::Date;
        break;
      case 8:
        type = VarType::String;
        break;
      case 11:
        type = VarType::Boolean;
        break;
      case 17:
        type = VarType::Byte;
        break;
      default:
        break;
    }
    Variant& dest = dest_ref.variable();
    if (dest.is_array()) {
      if (new_size <= 0) {
        // A Variant variable ends Empty; a typed array cannot, and is erased instead.
        dest_ref.clear();
        return;
      }
      // Contents survive only if the type is left open with -1 or equals the current element type.
      // Any other code replaces the array with a fresh one, and the old elements are lost.
      if (new_var_type == -1 || int32_t(dest.array().element_type()) == new_var_type) {
        dest.array_mut().redim_preserve({ArrayBound{1, new_size}});
      } else {
        dest_ref.assign(Variant(Array::vector(type, 1, new_size)));
      }
      return;
    }
    if (new_size <= 0) {
      dest_ref.clear();
    } else {
      dest_ref.assign(Variant(Array::vector(type, 1, new_size)));
    }
  });
}

// Gives the upper bound of the first dimension, not the element count: bounds 1 to 4 and 0 to 4
// both yield 4. Non-arrays, unallocated arrays and bounds below 1 yield 0.
int32_t md_report::sizeof_ar(const Variant& src) {
  if (!src.is_array()) return 0;
  const Array& a = src.array();
  if (!a.allocated()) return 0;
  int32_t u = a.ubound(1);
  return u > 0 ? u : 0;
}

}  // namespace lorvane::report
