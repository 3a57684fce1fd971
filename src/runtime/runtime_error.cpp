#include "runtime/runtime_error.h"

namespace lorvane::runtime {

String runtime_error_text(int32_t code) {
  switch (code) {
    case 3:
      return u"Return without GoSub";
    case 5:
      return u"Invalid procedure call or argument";
    case 6:
      return u"Overflow";
    case 7:
      return u"Out of memory";
    case 9:
      return u"Subscript out of range";
    case 10:
      return u"This array is fixed or temporarily locked";
    case 11:
      return u"Division by zero";
    case 13:
      return u"Type mismatch";
    case 14:
      return u"Out of string space";
    case 28:
      return u"Out of stack space";
    case 35:
      return u"Sub or Function not defined";
    case 52:
      return u"Bad file name or number";
    case 53:
      return u"File not found";
    case 62:
      return u"Input past end of file";
    case 75:
      return u"Path/File access error";
    case 76:
      return u"Path not found";
    case 91:
      return u"Object variable or With block variable not set";
    case 92:
      return u"For loop not initialized";
    case 93:
      return u"Invalid pattern string";
    case 94:
      return u"Invalid use of Null";
    case 424:
      return u"Object required";
    case 429:
      return u"ActiveX component can't create object";
    case 438:
      return u"Object doesn't support this property or method";
    case 445:
      return u"Object doesn't support this action";
    case 446:
      return u"Object doesn't support named arguments";
    case 448:
      return u"Named argument not found";
    case 449:
      return u"Argument not optional";
    case 450:
      return u"Wrong number of arguments or invalid property assignment";
    case 451:
      return u"Property let procedure not defined and property get procedure did not return an object";
    default:
      return u"Application-defined or object-defined error";
  }
}

AutomationError runtime_error(int32_t code) {
  return AutomationError(code, kRuntimeErrorSource, runtime_error_text(code));
}

void raise_runtime_error(int32_t code) {
  throw runtime_error(code);
}

}  // namespace lorvane::runtime
