#include "host/formula/match_rules.h"

#include "host/formula/coerce.h"
#include "runtime/convert.h"

namespace lorvane::host {

bool wildcard_match(StringView text, StringView pattern) {
  String t = runtime::fold_case(text), p = runtime::fold_case(pattern);
  size_t ti = 0, pi = 0, star = String::npos, mark = 0;
  while (ti < t.size()) {
    if (pi < p.size() && p[pi] == u'~' && pi + 1 < p.size() &&
        (p[pi + 1] == u'*' || p[pi + 1] == u'?' || p[pi + 1] == u'~')) {
      if (t[ti] == p[pi + 1]) {
        ++ti;
        pi += 2;
        continue;
      }
    } else if (pi < p.size() && p[pi] == u'*') {
      star = pi++;
      mark = ti;
      continue;
    } else if (pi < p.size() && (p[pi] == u'?' || p[pi] == t[ti])) {
      ++ti;
      ++pi;
      continue;
    }
    if (star == String::npos) return false;
    pi = star + 1;
    ti = ++mark;
  }
  while (pi < p.size() && p[pi] == u'*') ++pi;
  return pi == p.size();
}

namespace {

int rank(const Variant& v) {
  if (v.is(VarType::Boolean)) return 2;
  if (v.is_string()) return 1;
  if (held_number(v)) return 0;
  return -1;
}

}  // namespace

bool lookup_equal(const Variant& cell, const Variant& want, bool wild) {
  if (cell.is_empty() || cell.is_error()) return false;
  const int rc = rank(cell), rw = rank(want);
  if (rc < 0 || rc != rw) return false;
  if (rc == 1) {
    if (wild && want.string().find_first_of(u"*?~") != String::npos)
      return wildcard_match(cell.string(), want.string());
    return compare_texts(cell.string(), want.string()) == 0;
  }
  if (rc == 2) return cell.boolean() == want.boolean();
  return numbers_equal(*held_number(cell), *held_number(want));
}

std::optional<int> lookup_order(const Variant& cell, const Variant& want) {
  const int rc = rank(cell), rw = rank(want);
  if (rc < 0 || rc != rw) return std::nullopt;
  return compare_values(cell, want);
}

}  // namespace lorvane::host
