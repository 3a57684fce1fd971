#include "host/xlsx/future_functions.h"

#include "runtime/ascii_case.h"

namespace lorvane::host::xlsx {

namespace {

bool name_char(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_' ||
         c == u'.' || c > 0x7F;
}

String upper(StringView s) {
  String out(s);
  for (char16_t& c : out)
    if (c >= u'a' && c <= u'z') c = char16_t(c - 32);
  return out;
}

// Calls f(start, end) for each name that is followed by "(", outside texts and quoted names.
template <class F>
void each_function_name(StringView text, F&& f) {
  size_t i = 0;
  while (i < text.size()) {
    const char16_t c = text[i];
    if (c == u'"' || c == u'\'') {
      // A text or a quoted sheet name; a doubled quote stays inside.
      for (++i; i < text.size(); ++i)
        if (text[i] == c) {
          if (i + 1 < text.size() && text[i + 1] == c)
            ++i;
          else
            break;
        }
      ++i;
      continue;
    }
    if (!name_char(c)) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < text.size() && name_char(text[end])) ++end;
    if (end < text.size() && text[end] == u'(') f(i, end);
    i = end;
  }
}

constexpr StringView kPrefixes[] = {u"_xlfn._xlws.", u"_xlfn."};

}  // namespace

String strip_future_prefixes(StringView formula, FuturePrefixes& seen) {
  // Every prefix starts with an underscore: most formulas have none, and need no walk.
  if (formula.find(u'_') == StringView::npos) return String(formula);
  String out;
  size_t from = 0;
  each_function_name(formula, [&](size_t start, size_t end) {
    StringView name = formula.substr(start, end - start);
    for (StringView p : kPrefixes) {
      if (name.size() <= p.size() || !runtime::starts_with_ascii_ci(name, p)) continue;
      out.append(formula.substr(from, start - from));
      seen.emplace(upper(name.substr(p.size())), String(p));
      from = start + p.size();
      break;
    }
  });
  if (from == 0) return String(formula);
  out.append(formula.substr(from));
  return out;
}

String add_future_prefixes(StringView formula, const FuturePrefixes& prefixes) {
  if (prefixes.empty()) return String(formula);
  String out;
  size_t from = 0;
  each_function_name(formula, [&](size_t start, size_t end) {
    auto it = prefixes.find(upper(formula.substr(start, end - start)));
    if (it == prefixes.end()) return;
    out.append(formula.substr(from, start - from));
    out += it->second;
    from = start;
  });
  out.append(formula.substr(from));
  return out;
}

}  // namespace lorvane::host::xlsx
