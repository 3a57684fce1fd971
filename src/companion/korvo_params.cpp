/*
 * Parses a parameter text in one pass from left to right, with a single index that moves forward
 * through the text. Each turn of the main loop reads one item: key, optional value, then the
 * separator. Quoted values are stored as text directly, while bare ones go through
 * parameter_value, which tries a number, then a Boolean, and falls back to text. An error raises
 * at once with a character position, and the partly filled table is dropped.
 */
#include "companion/korvo_params.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

#include "companion/korvo_error.h"
#include "lorvane/dispatch.h"
#include "runtime/ascii_case.h"
#include "runtime/convert.h"

namespace lorvane::companion {

namespace {

bool blank(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}
bool digit(char16_t c) {
  return c >= u'0' && c <= u'9';
}

// Takes an index from 0 and reports it from 1, so the text "=1" is reported at character 1.
[[noreturn]] void malformed(StringView text, size_t at, StringView what) {
  raise_korvo(KorvoErrc::ParseError, KorvoParams::kClassName, u"pp_parse",
              String(what) + u" at character " + decimal_text(static_cast<int64_t>(at) + 1) + u" of \"" +
                  String(text) + u"\"");
}

// Sign, digits, optional fraction, optional exponent; at least one digit in the mantissa.
bool decimal_number(StringView s, bool& whole) {
  // The result says whether the entire text is a number; whole turns false at a point or an
  // exponent. So "12" is whole, "5." is a number but not whole, "1e3" is not whole either, and "."
  // fails for want of a digit.
  size_t i = 0, n = s.size();
  if (i < n && (s[i] == u'+' || s[i] == u'-')) ++i;
  size_t mantissa = 0;
  while (i < n && digit(s[i])) ++i, ++mantissa;
  whole = true;
  if (i < n && s[i] == u'.') {
    whole = false;
    ++i;
    while (i < n && digit(s[i])) ++i, ++mantissa;
  }
  if (mantissa == 0) return false;
  if (i < n && (s[i] == u'e' || s[i] == u'E')) {
    whole = false;
    ++i;
    if (i < n && (s[i] == u'+' || s[i] == u'-')) ++i;
    size_t exp = 0;
    while (i < n && digit(s[i])) ++i, ++exp;
    if (exp == 0) return false;
  }
  return i == n;
}

}  // namespace

Variant parameter_value(StringView bare) {
  bool whole = false;
  if (decimal_number(bare, whole)) {
    // decimal_number has admitted nothing but ASCII digits, signs, the point and e or E, so
    // narrowing each character loses nothing.
    std::string ascii(bare.begin(), bare.end());
    if (whole) {
      // strtoll sets errno on overflow but does not reset it on success, so an old error would
      // otherwise be taken for one here. "2147483648" parses but fails the range test and goes on
      // to become a Double.
      errno = 0;
      long long v = std::strtoll(ascii.c_str(), nullptr, 10);
      if (errno == 0 && v >= INT32_MIN && v <= INT32_MAX) return Variant(static_cast<int32_t>(v));
    }
    double d = std::strtod(ascii.c_str(), nullptr);
    // A text such as "1e999" reads as infinity and is not stored as a number.
    if (std::isfinite(d)) return Variant(d);
    return Variant(String(bare));  // beyond the range of a Double: keep the text
  }
  if (runtime::equal_ascii_ci(bare, u"true")) return Variant(true);
  if (runtime::equal_ascii_ci(bare, u"false")) return Variant(false);
  return Variant(String(bare));
}

Ref<KorvoKvt> KorvoParams::pp_parse(StringView text) const {
  auto table = make_object<KorvoKvt>();
  const size_t n = text.size();
  size_t i = 0;
  auto skip_blanks = [&] {
    while (i < n && blank(text[i])) ++i;
  };
  while (true) {
    skip_blanks();
    if (i >= n) break;
    if (text[i] == u';') {
      ++i;
      continue;
    }
    const size_t key_start = i;
    while (i < n && !blank(text[i]) && text[i] != u';' && text[i] != u'=' && text[i] != u'"') ++i;
    // The character here is neither blank nor ";" and the text has not ended, so an empty key
    // means that "=" or a quote stopped the scan. That is why two messages are enough.
    if (i == key_start)
      malformed(text, i, text[i] == u'=' ? u"a value without a key" : u"a quote where a key should be");
    String key(text.substr(key_start, i - key_start));
    skip_blanks();
    Variant value;  // a bare key: present without a value
    if (i < n && text[i] == u'=') {
      ++i;
      skip_blanks();
      if (i < n && text[i] == u'"') {
        // The opening position is kept because an unterminated quote is found only at the end of
        // the text, where the position would not help the reader.
        const size_t quote = i++;
        String quoted;
        bool closed = false;
        while (i < n) {
          if (text[i] == u'"') {
            // A doubled quote adds one quote and reading goes on; a single one closes the value.
            // The test for i + 1 < n lets a closing quote be the last character of the text.
            if (i + 1 < n && text[i + 1] == u'"') {
              quoted += u'"';
              i += 2;
              continue;
            }
            ++i;
            closed = true;
            break;
          }
          quoted += text[i++];
        }
        if (!closed) malformed(text, quote, u"an unterminated quote");
        skip_blanks();
        if (i < n && text[i] != u';') malformed(text, i, u"text after a closing quote");
        value = Variant(std::move(quoted));
      } else {
        const size_t value_start = i;
        while (i < n && text[i] != u';') {
          if (text[i] == u'=' || text[i] == u'"') {
            malformed(
                text, i,
                text[i] == u'=' ? u"\"=\" inside a value (quote the value)" : u"a quote inside a value");
          }
          ++i;
        }
        // Leading blanks were skipped after the "=", so only the trailing ones are left to cut.
        size_t end = i;
        while (end > value_start && blank(text[end - 1])) --end;
        value = parameter_value(text.substr(value_start, end - value_start));
      }
    } else if (i < n && text[i] != u';') {
      // For "a b=1" the key is "a" and the error points at "b", character 3.
      malformed(text, i, u"a key followed by something other than \"=\" or \";\"");
    }
    // Looks the key up and, through the true argument, makes an entry for a new one, whose
    // position then takes the value. In "a=1;a=2" the second key is found already and raises at
    // character 5, so an earlier value is not overwritten.
    KorvoKvt::Found f = table->kvt_find(Variant(key), true);
    if (f.found) malformed(text, key_start, u"the key \"" + key + u"\" given twice");
    table->kvt_set_value(f.position, std::move(value));
    // Both value forms and the bare key leave i at a ";" or at the end of the text, so the step
    // cannot skip part of the next item.
    if (i < n) ++i;  // the ";" ending the item
  }
  return table;
}

void KorvoParams::invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) {
  static const DispatchTable<KorvoParams> table = [] {
    DispatchTable<KorvoParams> t;
    t.method(u"pp_parse", {{u"text"}}, [](KorvoParams& self, CallFrame& f) {
      const Variant& text = f.arg(0);
      // An empty or omitted argument is parsed as an empty text and gives a table without entries;
      // other values that are not strings are converted to text first.
      String s = text.is_string()                       ? text.string()
                 : text.is_empty() || text.is_missing() ? String()
                                                        : runtime::to_text(text);
      f.result() = Variant(self.pp_parse(s).get());
    });
    return t;
  }();
  table.invoke(*this, member, kind, args, result);
}

}  // namespace lorvane::companion
