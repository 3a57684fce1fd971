/*
 * Decides whether a text can serve as a sheet name or as a defined name, returning false at the
 * first broken rule. Lengths count UTF-16 units.
 */
#include "host/name_rules.h"

#include <unicode/uchar.h>

#include "runtime/convert.h"

namespace lorvane::host {

bool valid_sheet_name(StringView name) {
  if (name.empty() || name.size() > 31) return false;
  for (char16_t c : name)
    if (c == u':' || c == u'\\' || c == u'/' || c == u'?' || c == u'*' || c == u'[' || c == u']')
      return false;
  // Apostrophes are refused only at the ends: "Q1's" passes, "'Q1" does not.
  if (name.front() == u'\'' || name.back() == u'\'') return false;
  if (runtime::equal_ci(name, u"History")) return false;
  return true;
}

namespace {
bool is_letter(char16_t c) {
  if (c < 0x80) return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
  // Tests one UTF-16 unit at a time, so a letter stored as a surrogate pair does not count.
  return u_isalpha(c) != 0;
}
}  // namespace

bool valid_defined_name(StringView name, GridSize grid) {
  if (name.empty() || name.size() > 255) return false;
  if (!(is_letter(name[0]) || name[0] == u'_' || name[0] == u'\\')) return false;
  for (size_t i = 1; i < name.size(); ++i) {
    char16_t c = name[i];
    if (!(is_letter(c) || (c >= u'0' && c <= u'9') || c == u'.' || c == u'_' || c == u'\\' || c == u'?'))
      return false;
  }
  if (looks_like_reference(name, grid)) return false;
  if (runtime::equal_ci(name, u"TRUE") || runtime::equal_ci(name, u"FALSE")) return false;
  return true;
}

}  // namespace lorvane::host
