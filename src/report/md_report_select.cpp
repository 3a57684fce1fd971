// Patterns, selection, formats and the preparation of output parameters.
#include <unordered_set>

#include "frame/companion_api.h"
#include "frame/error_description.h"
#include "frame/providers.h"
#include "lorvane/dispatch.h"
#include "report/md_report.h"
#include "runtime/convert.h"
#include "runtime/runtime_error.h"

namespace lorvane::report {

using frame::localized;
using frame::ReportOperation;

namespace {

constexpr int32_t kOutStringArray = 0x2000 | 8;
// Both codes combine the array flag 0x2000 with an element type, 8 for strings and 12 for
// variants, and are compared directly with the declared type of an output variable.
constexpr int32_t kOutVariantArray = 0x2000 | 12;

// Tells the wildcard by type alone. That is enough because correct_pattern has already refused
// every integer other than 0.
bool is_int_element(const Variant& e) {
  return e.is(VarType::Integer) || e.is(VarType::Long);
}

// A set is recognised by the type name of its object, so any other object is refused as a pattern
// element.
bool is_set(const Variant& e) {
  return e.is_object() && e.object() && e.object()->type_name() == frame::companion::kHashClass;
}

// Locate with the text alone serves as a membership test; select_coord_values passes True as a
// second argument when it fills a set.
bool set_has(const Variant& set, StringView text) {
  Variant key{String(text)};
  return runtime::to_boolean(call(set, frame::companion::kHashLocate, {key}));
}

// One pattern element prepared for matching.
struct Matcher {
  enum Kind { Any, Exact, Set } kind = Any;
  String text;
  Variant set;
  bool matches(StringView v) const {
    switch (kind) {
      case Any:
        return true;
      case Exact:
        return v == text;
      case Set:
        return set_has(set, v);
    }
    return false;
  }
};

}  // namespace

// Works in three passes: check, resize, convert to text. All checks come before the first change,
// so a refused pattern is still as the caller passed it.
void md_report::correct_pattern(Variant& pattern, bool sets_allowed) {
  errors_.run(u"xCorrectPattern", [&](ReportOperation&) {
    auto bad = [&] { errors_.raise_IncorrectPattern(u"xCorrectPattern"); };
    if (!pattern.is_array() || pattern.array().element_type() != VarType::Variant) bad();
    {
      const Array& a = pattern.array();
      if (a.dims() != 1) bad();
      // Elements beyond cv_size are not checked, because the resize below cuts them off.
      size_t n = std::min(a.size(), size_t(cs_.cv_size));
      for (size_t i = 0; i < n; ++i) {
        const Variant& e = a.linear(i);
        if (e.is(VarType::Integer) && e.integer() != 0) bad();
        if (e.is(VarType::Long) && e.long_value() != 0) bad();
        if (e.is_object() && (!sets_allowed || !is_set(e))) bad();
      }
    }
    const Array& ro = pattern.array();
    if (int64_t(ro.size()) != cs_.cv_size) {
      Array& a = pattern.array_mut();
      int32_t lower = a.lbound(1);
      size_t old = a.size();
      // Keeps the caller's lower bound and pads with empty strings. With cv_size = 4 an array 0 to
      // 1 becomes 0 to 3, and its elements 2 and 3 then match only the empty coordinate.
      a.redim_preserve({ArrayBound{lower, lower + cs_.cv_size - 1}});
      Variant* p = a.mutable_data();
      for (size_t i = old; i < size_t(cs_.cv_size); ++i) p[i] = Variant(String());
    }
    const Array& cur = pattern.array();
    for (size_t i = 0; i < size_t(cs_.cv_size); ++i) {
      const Variant& e = cur.linear(i);
      // Integers, strings and sets stay as they are; anything else, such as a Double or a Date, is
      // replaced by its text, since coordinates are compared as strings.
      if (is_int_element(e) || e.is_string() || e.is_object()) continue;
      String t = text_of(e);
      pattern.array_mut().mutable_data()[i] = Variant(std::move(t));
    }
  });
}

// Expects a pattern that correct_pattern has normalised without sets. Elements are joined by tabs
// in CV order with LF for the wildcard, so 0, a, empty becomes LF, tab, a, tab. A set has no such
// text form and raises an error.
String md_report::encode_pattern(const Variant& pattern) {
  return errors_.run(u"xEncodePattern", [&](ReportOperation&) {
    const Array& a = pattern.array();
    String out;
    for (int32_t p = 0; p < cs_.cv_size; ++p) {
      const Variant& e = a.linear(size_t(p));
      if (p) out += kTab;
      if (is_int_element(e)) {
        out += kLF;
      } else if (e.is_string()) {
        out += e.string();
      } else {
        errors_.raise_IncorrectPattern(u"xEncodePattern");
      }
    }
    return out;
  });
}

Array md_report::decode_pattern(StringView key) {
  return errors_.run(u"xDecodePattern", [&](ReportOperation&) {
    std::vector<StringView> parts;
    size_t start = 0;
    for (size_t i = 0; i <= key.size(); ++i) {
      // The end of the key counts as a separator, so the last part is stored too, and an empty key
      // yields one empty part.
      if (i == key.size() || key[i] == kTab) {
        parts.push_back(key.substr(start, i - start));
        start = i + 1;
      }
    }
    // A format key made for a map of another size ends here; GetFormats catches this error and
    // leaves the entry out.
    if (int32_t(parts.size()) != cs_.cv_size)
      errors_.raise_ExecutionError(u"xDecodePattern",
                                   localized(u"Строка-шаблон не соответствует размеру КВ (CVSize).",
                                             u"String pattern doesn't fit to CVSize."));
    Array out = Array::vector(VarType::Variant, 1, cs_.cv_size);
    Variant* p = out.mutable_data();
    // Only a part that is exactly one LF turns back into the wildcard. It comes back as a Long
    // even if the pattern originally held an Integer.
    for (size_t i = 0; i < parts.size(); ++i)
      p[i] = (parts[i].size() == 1 && parts[i][0] == kLF) ? Variant(int32_t(0)) : Variant(String(parts[i]));
    return out;
  });
}

// Level l means part l of a key, which belongs to axis position n + 1 - l. The axis list is
// nested: a begin marker ending in CR, the members of the group, then an end marker ending in LF.
// The walk enters matching groups and jumps over the others, so results keep list order.
void md_report::select_axis_keys(const Variant& pattern, bool real_only, bool is_x, std::vector<int32_t>& out,
                                 StringView procedure) {
  const Axis& ax = data_.axis(is_x);
  const int n = ax.positions();
  const auto& to_cv = is_x ? cs_.key_x_to_cv : cs_.key_y_to_cv;
  const Array& pa = pattern.array();
  auto axis_error = [&](StringView ru, StringView en) {
    errors_.raise_ExecutionError(procedure, localized(ru, en));
  };

  std::vector<Matcher> m(size_t(n) + 1);  // by level
  int c = 0;
  bool all_any = true;
  for (int l = n; l >= 1; --l) {
    // With n = 3, level 1 reads the CV element of axis position 3 and level 3 that of position 1.
    const Variant& e = pa.linear(size_t(to_cv[size_t(n + 1 - l)] - 1));
    Matcher& mm = m[size_t(l)];
    if (is_int_element(e)) {
      mm.kind = Matcher::Any;
    } else if (e.is_string()) {
      mm.kind = Matcher::Exact;
      mm.text = e.string();
    } else if (is_set(e)) {
      mm.kind = Matcher::Set;
      mm.set = e;
    } else {
      axis_error(u"Некорректный шаблон.", u"Invalid pattern.");
    }
  }
  for (int l = n; l >= 1; --l) {
    const Matcher& mm = m[size_t(l)];
    if (mm.kind == Matcher::Any) continue;
    // Searches from the deepest level up for the first one that refuses an empty coordinate and
    // keeps it in c, or 0 if there is none. For the pattern a, any, any over three levels c is 1;
    // for any, a, any it is 2.
    if (mm.matches(StringView())) {
      all_any = false;
      continue;
    }
    all_any = false;
    c = l;
    break;
  }
  auto take = [&](int32_t num) {
    // With real_only set, keys that have no value index are dropped.
    if (!real_only || ax.num_to_ind(num) > 0) out.push_back(num);
  };
  // With wildcards at each level nothing needs comparing, so a flat walk that leaves out the
  // markers is enough.
  if (all_any) {
    for (int32_t num = ax.first(); num; num = ax.next(num))
      if (!is_marker_key(ax.key(num))) take(num);
    return;
  }
  // Descent through the groups of level b, starting after the begin marker `start`; returns the end marker.
  auto descend = [&](auto&& self, int b, int32_t start, size_t offset) -> int32_t {
    for (int32_t node = ax.next(start);;) {
      if (!node) axis_error(u"Ключ оси слишком короткий.", u"Axis key is too short.");
      const String& k = ax.key(node);
      StringView rest = offset <= k.size() ? StringView(k).substr(offset) : StringView();
      // What follows the offset is a lone LF, so this is the end marker of the current group; the
      // caller continues behind it.
      if (rest.size() == 1 && rest[0] == kLF) return node;
      StringView part = rest;
      bool is_begin = false;
      if (b < n) {
        size_t tab = rest.find(kTab);
        if (tab == StringView::npos) axis_error(u"Ключ оси слишком короткий.", u"Axis key is too short.");
        part = rest.substr(0, tab);
        StringView after = rest.substr(tab);
        // A tab and CR directly after the part mark the opening of a subgroup: on level 1 the key
        // a, tab, CR opens the group of a.
        is_begin = after.size() == 2 && after[1] == kCR;
      }
      if (m[size_t(b)].matches(part)) {
        if (is_begin) {
          // The next level's part starts behind this part and its tab: part a at offset 0 gives
          // offset 2. The walk then resumes after the end marker that the recursion returns.
          int32_t end = self(self, b + 1, node, offset + part.size() + 1);
          node = ax.next(end);
          continue;
        }
        // Level c does not accept an empty coordinate, so an entry that stops above level c cannot
        // satisfy the pattern.
        if (b >= c) take(node);
      } else if (is_begin) {
        String em = k;
        // A group whose part does not match is skipped whole: changing the final CR to LF gives
        // the key of its end marker, which find locates without visiting the members.
        em.back() = kLF;
        if (int32_t e = ax.find(em)) node = e;
      }
      node = ax.next(node);
    }
  };
  for (int32_t node = ax.first(); node;) {
    const String& k = ax.key(node);
    // A key of just CR opens the outermost group, whose members are read from offset 0 at level 1.
    if (k.size() == 1 && k[0] == kCR) {
      int32_t end = descend(descend, 1, node, 0);
      node = ax.next(end);
      continue;
    }
    // Outside the outermost group only the root entry may stand. Its parts are all empty, so its
    // key starts with a tab, or is empty when the axis has a single position.
    bool root = n > 1 ? (!k.empty() && k[0] == kTab) : k.empty();
    if (!root) {
      if (n > 1) axis_error(u"[1] Ошибка данных оси.", u"[1] Axis data error.");
      axis_error(u"[2] Ошибка данных оси.", u"[2] Axis data error.");
    }
    // c is 0 only when each level accepts an empty coordinate, which is what the root entry
    // consists of.
    if (c == 0) take(node);
    node = ax.next(node);
  }
}

// Fills only the elements of its own axis, so Select_ calls it once per axis on the same array. A
// wildcard element asks for the set of values found at that position; any other element gets an
// empty string.
void md_report::select_coord_values(const Variant& pattern, Array& result, bool is_x) {
  errors_.run(u"xx_Select_CoordValues", [&](ReportOperation&) {
    const Axis& ax = data_.axis(is_x);
    const int n = ax.positions();
    const auto& to_cv = is_x ? cs_.key_x_to_cv : cs_.key_y_to_cv;
    const Array& pa = pattern.array();
    std::vector<int> any_positions;  // axis positions whose element is CrdAny
    std::vector<Variant> sets(size_t(n) + 1);
    std::vector<std::unordered_set<String>> seen(size_t(n) + 1);
    Variant* out = result.mutable_data();
    for (int k = 1; k <= n; ++k) {
      int32_t p = to_cv[size_t(k)];
      if (is_int_element(pa.linear(size_t(p - 1)))) {
        ObjectRef h = frame::create_companion(frame::companion::kHashClass);
        sets[size_t(k)] = Variant(h.get());
        // The result and sets refer to the same object, so values added during the scan below
        // appear in the caller's array.
        out[p - 1] = sets[size_t(k)];
        any_positions.push_back(k);
      } else {
        out[p - 1] = Variant(String());
      }
    }
    if (any_positions.empty()) return;
    KeyParts kp;
    for (int32_t num = ax.first(); num; num = ax.next(num)) {
      // Markers and keys without data have no value index and contribute no coordinates.
      if (ax.num_to_ind(num) <= 0) continue;
      const String& key = ax.key(num);
      if (!split_key(key, n, kp))
        errors_.raise_ExecutionError(u"xx_Select_CoordValues",
                                     localized(u"Ключ оси слишком короткий.", u"Axis key is too short."));
      for (int k : any_positions) {
        StringView v = kp.part(key, n + 1 - k);
        // The local set filters repeats, so each distinct value costs one late-bound call and not
        // one per key.
        if (!seen[size_t(k)].insert(String(v)).second) continue;
        Variant text{String(v)};
        call(sets[size_t(k)], frame::companion::kHashLocate, {text, Variant(true)});
      }
    }
  });
}

// Callers use it twice: first with size 0, to check the type and clear old content, then with the
// final size once results exist. A search that finds nothing thus leaves the parameter cleared.
void md_report::init_out_param(StringView procedure, ArgRef param, int32_t expected_type, int32_t size) {
  errors_.run(u"xInitOutParam", [&](ReportOperation&) {
    const bool is_array_type = expected_type == kOutStringArray || expected_type == kOutVariantArray;
    // A variable declared with a type can hold only that type; a Variant variable takes anything.
    if (param.typed() && int32_t(param.declared_type()) != expected_type) {
      errors_.raise_IncorrectRetvalType(u"xInitOutParam",
                                        param.value().is_object() ? 9 : int32_t(param.declared_type()));
    }
    if (is_array_type) {
      // A negative size raises the runtime's own error for an invalid call and does not reach the
      // array code.
      if (size < 0)
        errors_.raise_ExecutionError(u"xInitOutParam",
                                     runtime::runtime_error_text(runtime::kInvalidProcedureCall));
      const VarType et = expected_type == kOutStringArray ? VarType::String : VarType::Variant;
      if (size == 0) {
        param.clear();  // a Variant variable ends Empty, a typed array erased
      } else if (param.typed()) {
        // A typed array is resized in place because its variable cannot take another type; an
        // untyped one simply receives a new array. Both start at 1.
        param.variable().array_mut().redim({ArrayBound{1, size}});
      } else {
        param.assign(Variant(Array::vector(et, 1, size)));
      }
      return;
    }
    // Scalar types get their zero value, and size plays no part for them.
    switch (expected_type) {
      case 3:
        param.assign(Variant(int32_t(0)));
        break;
      case 5:
        param.assign(Variant(0.0));
        break;
      case 7:
        param.assign(Variant(Date{0}));
        break;
      case 8:
        param.assign(Variant(String()));
        break;
      case 12:
        param.clear();
        break;
      default:
        errors_.raise_ExecutionError(u"xInitOutParam", localized(u"[1] Недопустимая ветвь выполнения.",
                                                                 u"[1] Invalid branch of execution."));
    }
  });
}

void md_report::Select_(Variant& pattern, int32_t select_kind, ArgRef retval, bool axis_X) {
  errors_.run(u"Select_", [&](ReportOperation&) {
    require_actual(u"Select_");
    // The normalised pattern is written back to the caller's variable, and this happens before
    // retval is touched, so an invalid pattern leaves retval as it was.
    correct_pattern(pattern, true);
    switch (select_kind) {
      case mdr_skValueRefs: {
        std::vector<int32_t> xs, ys;
        select_axis_keys(pattern, true, true, xs, u"Select_");
        select_axis_keys(pattern, true, false, ys, u"Select_");
        init_out_param(u"Select_", retval, kOutStringArray, 0);
        // Rows by their place among the selected Y keys.
        std::vector<int32_t> rows, rank(size_t(data_.y.capacity()) + 1, 0);
        rows.reserve(ys.size());
        for (int32_t y : ys) {
          rows.push_back(data_.y.num_to_ind(y));
          // Gives each value index its 1-based place among the selected Y keys, so that the
          // callback below can turn a place back into the key number ys[place - 1].
          rank[size_t(rows.back())] = int32_t(rows.size());
        }
        std::vector<String> refs;
        for (int32_t x : xs) {
          // Walking the cells of one X column at a time groups the references by X key, and only
          // cells that exist produce one.
          for_each_ranked(data_.vm.column(data_.x.num_to_ind(x)), rows, rank,
                          [&](int32_t place, int32_t, const Variant&) {
                            refs.push_back(encode_ref(x, ys[size_t(place - 1)]));
                            return true;
                          });
        }
        if (refs.empty()) return;
        init_out_param(u"Select_", retval, kOutStringArray, int32_t(refs.size()));
        Variant* p = retval.variable().array_mut().mutable_data();
        for (size_t i = 0; i < refs.size(); ++i) p[i] = Variant(std::move(refs[i]));
        return;
      }
      case mdr_skRealAxisKeys:
      case mdr_skAllAxisKeys: {
        std::vector<int32_t> keys;
        // Both kinds share this branch; only the real kind drops keys that have no value index.
        select_axis_keys(pattern, select_kind == mdr_skRealAxisKeys, axis_X, keys, u"Select_");
        init_out_param(u"Select_", retval, kOutVariantArray, 0);
        if (keys.empty()) return;
        const Axis& ax = data_.axis(axis_X);
        const int n = ax.positions();
        const auto& to_cv = axis_X ? cs_.key_x_to_cv : cs_.key_y_to_cv;
        std::vector<Variant> cvs;
        KeyParts kp;
        for (int32_t num : keys) {
          const String& key = ax.key(num);
          if (!split_key(key, n, kp))
            errors_.raise_ExecutionError(
                u"Select_", localized(u"Ключ StrKey слишком короткий.", u"StrKey is too short."));
          // Each result is a full coordinate vector. The loop fills the positions of the chosen
          // axis, and those of the other axis stay empty strings.
          Array cv = Array::vector(VarType::String, 1, cs_.cv_size);
          Variant* p = cv.mutable_data();
          for (int part = 1; part <= n; ++part)
            p[to_cv[size_t(n + 1 - part)] - 1] = Variant(String(kp.part(key, part)));
          cvs.emplace_back(std::move(cv));
        }
        init_out_param(u"Select_", retval, kOutVariantArray, int32_t(cvs.size()));
        Variant* p = retval.variable().array_mut().mutable_data();
        for (size_t i = 0; i < cvs.size(); ++i) p[i] = std::move(cvs[i]);
        return;
      }
      case mdr_skCoordValues: {
        // One element per CV position; the two calls below cover them between them, as each
        // position lies on one axis.
        init_out_param(u"Select_", retval, kOutVariantArray, cs_.cv_size);
        select_coord_values(pattern, retval.variable().array_mut(), true);
        select_coord_values(pattern, retval.variable().array_mut(), false);
        return;
      }
      default:
        errors_.raise_ExecutionError(u"Select_",
                                     localized(u"Некорректный тип выборки.", u"Incorrect selection type."));
    }
  });
}

void md_report::SetFormat(Variant& pattern, const String& str_format) {
  errors_.run(u"SetFormat", [&](ReportOperation&) {
    require_actual(u"SetFormat");
    // Sets are refused because the pattern becomes a text key. DeleteFormat normalises and encodes
    // in the same way, so an equivalent pattern finds the same entry.
    correct_pattern(pattern, false);
    formats_.put(encode_pattern(pattern), str_format);
  });
}

bool md_report::DeleteFormat(Variant& pattern) {
  return errors_.run(u"DeleteFormat", [&](ReportOperation&) {
    require_actual(u"DeleteFormat");
    correct_pattern(pattern, false);
    return formats_.remove(encode_pattern(pattern));
  });
}

void md_report::ClearFormats() {
  errors_.run(u"ClearFormats", [&](ReportOperation&) {
    require_actual(u"ClearFormats");
    formats_.clear();
  });
}

void md_report::GetFormats(ArgRef retPatterns, ArgRef retFormats) {
  errors_.run(u"GetFormats", [&](ReportOperation&) {
    require_actual(u"GetFormats");
    // Both parameters are checked and cleared before any decoding, so a wrong variable type is
    // reported first and old content does not survive an empty result.
    init_out_param(u"GetFormats", retPatterns, kOutVariantArray, 0);
    init_out_param(u"GetFormats", retFormats, kOutStringArray, 0);
    std::vector<Variant> patterns;
    std::vector<String> formats;
    for (const auto& [key, format] : formats_.entries()) {
      try {
        // If decoding throws, neither list has grown, so patterns and formats stay aligned by
        // index.
        patterns.emplace_back(decode_pattern(key));
      } catch (const AutomationError&) {
        continue;  // a key that no longer fits the map is left out with its format
      }
      formats.push_back(format);
    }
    // Both parameters were cleared above and stay that way when no pattern fits the map.
    if (patterns.empty()) return;
    init_out_param(u"GetFormats", retPatterns, kOutVariantArray, int32_t(patterns.size()));
    init_out_param(u"GetFormats", retFormats, kOutStringArray, int32_t(formats.size()));
    Variant* pp = retPatterns.variable().array_mut().mutable_data();
    Variant* pf = retFormats.variable().array_mut().mutable_data();
    for (size_t i = 0; i < patterns.size(); ++i) {
      pp[i] = std::move(patterns[i]);
      pf[i] = Variant(std::move(formats[i]));
    }
  });
}

}  // namespace lorvane::report
