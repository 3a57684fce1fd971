/*
 * Renders a value as text by recursion into one output string. append writes simple values
 * directly, sends arrays through append_dims, which calls append again for each element, and
 * follows a korvo scalar to the value it holds. text_form starts this at depth 0, and key_text
 * uses it for keys that are not strings.
 */
#include "companion/text_form.h"

#include <vector>

#include "companion/korvo_error.h"
#include "companion/korvo_value.h"
#include "companion/text_key.h"
#include "lorvane/array.h"
#include "runtime/convert.h"

namespace lorvane::companion {

namespace {

constexpr int kMaxDepth = 64;

void append(String& out, const Variant& v, int depth);

// The first dimension is the outer brace level, so a matrix reads row by row.
void append_dims(String& out, const Array& a, std::vector<int32_t>& at, int dim, int depth) {
  // All levels share at; dim counts from 1 and fills slot dim - 1, so an element is read only once
  // the last slot is set. A 2 x 2 matrix gives {{a;b};{c;d}}.
  ArrayBound b = a.bound(dim);
  out += u'{';
  for (int32_t i = b.lower; i <= b.upper; ++i) {
    if (i != b.lower) out += u';';
    at[dim - 1] = i;
    if (dim == a.dims()) {
      append(out, a.at(at), depth);
    } else {
      append_dims(out, a, at, dim + 1, depth);
    }
  }
  out += u'}';
}

void append(String& out, const Variant& v, int depth) {
  // An array adds one level whatever its number of dimensions, and so does a korvo scalar, so a
  // cycle of values ends in this error instead of endless recursion.
  if (depth > kMaxDepth) {
    raise_korvo(KorvoErrc::InvalidArgument, u"korvo_utils", u"ku_text", u"the value is nested too deeply");
  }
  if (v.is_array()) {
    const Array& a = v.array();
    if (!a.allocated()) {
      out += u"{}";
      return;
    }
    std::vector<int32_t> at(static_cast<size_t>(a.dims()));
    append_dims(out, a, at, 1, depth + 1);
    return;
  }
  switch (v.type()) {
    case VarType::Empty:
      return;
    case VarType::Null:
      out += u"Null";
      return;
    case VarType::String:
      out += v.string();
      return;
    case VarType::Error:
      out += u"Error " + decimal_text(v.error().scode);
      return;
    case VarType::Object: {
      Object* o = v.object();
      if (!o) {
        out += u"Nothing";
      } else if (auto* k = dynamic_cast<Korvo*>(o); k && k->kisSc()) {
        append(out, k->sc_get(), depth + 1);
      } else {
        out += u'[' + o->type_name() + u']';
      }
      return;
    }
    default:
      out += runtime::to_text(v);
  }
}

}  // namespace

String text_form(const Variant& v) {
  if (v.is_string()) return v.string();
  String out;
  append(out, v, 0);
  return out;
}

String key_text(const Variant& key) {
  return key.is_string() ? key.string() : text_form(key);
}

}  // namespace lorvane::companion
