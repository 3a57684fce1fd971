/*
 * Builds the description texts that errors carry, in the form "class.procedure: text", with any
 * extra information on a second line after "// ". The numbered variant composes the same text and
 * then fills in the error number, and ErrorConvention::raise throws the result. localized() picks
 * between two wordings by the current message language.
 */
#include "frame/error_description.h"

#include <string>

#include "frame/message_language.h"

namespace lorvane::frame {

String ErrorDescription(StringView class_name, StringView text, StringView procedure, StringView extra) {
  String d(class_name);
  if (!procedure.empty()) {
    d += u'.';
    d += procedure;
  }
  d += u": ";
  d += text;
  if (!extra.empty()) {
    d += u"\r\n// ";
    d += extra;
  }
  return d;
}

String NumberedErrorDescription(StringView class_name, int32_t number, StringView text, StringView procedure,
                                StringView extra, int32_t base) {
  String d = ErrorDescription(class_name, text, procedure, extra);
  // Number 5021 with base 5000 turns each "(#)" into "(21)". The subtraction is done in 64 bits
  // because a negative base could overflow 32.
  int64_t code = int64_t(number) - int64_t(base);
  String replacement = u"(" + utf16(std::to_string(code)) + u")";
  static constexpr StringView kMark = u"(#)";
  String out;
  out.reserve(d.size());
  size_t pos = 0;
  // Searches the whole description, so a "(#)" inside extra is replaced too.
  for (size_t hit = d.find(kMark); hit != String::npos; hit = d.find(kMark, pos)) {
    out.append(d, pos, hit - pos);
    out += replacement;
    pos = hit + kMark.size();
  }
  out.append(d, pos, String::npos);
  return out;
}

void ErrorConvention::raise(int32_t number, StringView text, StringView procedure, StringView extra) const {
  throw AutomationError(number, class_name_, describe_numbered(number, text, procedure, extra));
}

String localized(StringView russian, StringView english) {
  return String(MessageLanguage() == 2 ? russian : english);
}

}  // namespace lorvane::frame
