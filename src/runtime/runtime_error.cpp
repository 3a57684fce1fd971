/*
 * Turns an error number into its English text, then into an error object, then into a throw:
 * raise_runtime_error calls runtime_error, which calls runtime_error_text. The texts sit in one
 * constant table searched by bisection, so a lookup touches no shared mutable state and needs no
 * setup. Codes absent from the table still produce an error, with the generic text and their own
 * number.
 */
#include "runtime/runtime_error.h"

#include <algorithm>
#include <iterator>

namespace lorvane::runtime {
namespace {

// One table row. The text points to a string literal, so a row owns nothing and the table can be
// constexpr.
struct ErrorText {
  int32_t code;
  const char16_t* text;
};

// Sorted by code.
constexpr ErrorText kErrorTexts[] = {
    {3, u"Return without GoSub"},
    {5, u"Invalid procedure call or argument"},
    {6, u"Overflow"},
    {7, u"Out of memory"},
    {9, u"Subscript out of range"},
    {10, u"This array is fixed or temporarily locked"},
    {11, u"Division by zero"},
    {13, u"Type mismatch"},
    {14, u"Out of string space"},
    {16, u"Expression too complex"},
    {17, u"Can't perform requested operation"},
    {18, u"User interrupt occurred"},
    {20, u"Resume without error"},
    {28, u"Out of stack space"},
    {35, u"Sub or Function not defined"},
    {47, u"Too many DLL application clients"},
    {48, u"Error in loading DLL"},
    {49, u"Bad DLL calling convention"},
    {51, u"Internal error"},
    {52, u"Bad file name or number"},
    {53, u"File not found"},
    {54, u"Bad file mode"},
    {55, u"File already open"},
    {57, u"Device I/O error"},
    {58, u"File already exists"},
    {59, u"Bad record length"},
    {61, u"Disk full"},
    {62, u"Input past end of file"},
    {63, u"Bad record number"},
    {67, u"Too many files"},
    {68, u"Device unavailable"},
    {70, u"Permission denied"},
    {71, u"Disk not ready"},
    {74, u"Can't rename with different drive"},
    {75, u"Path/File access error"},
    {76, u"Path not found"},
    {91, u"Object variable or With block variable not set"},
    {92, u"For loop not initialized"},
    {93, u"Invalid pattern string"},
    {94, u"Invalid use of Null"},
    {321, u"Invalid file format"},
    {322, u"Can't create necessary temporary file"},
    {380, u"Invalid property value"},
    {381, u"Invalid property array index"},
    {423, u"Property or method not found"},
    {424, u"Object required"},
    {429, u"ActiveX component can't create object"},
    {430, u"Class does not support Automation or does not support expected interface"},
    {432, u"File name or class name not found during Automation operation"},
    {438, u"Object doesn't support this property or method"},
    {440, u"Automation error"},
    {445, u"Object doesn't support this action"},
    {446, u"Object doesn't support named arguments"},
    {447, u"Object doesn't support current locale setting"},
    {448, u"Named argument not found"},
    {449, u"Argument not optional"},
    {450, u"Wrong number of arguments or invalid property assignment"},
    {451, u"Property let procedure not defined and property get procedure did not return an object"},
    {452, u"Invalid ordinal"},
    {453, u"Specified DLL function not found"},
    {457, u"This key is already associated with an element of this collection"},
    {458, u"Variable uses an Automation type not supported in Visual Basic"},
    {459, u"Object or class does not support the set of events"},
    {461, u"Method or data member not found"},
    {462, u"The remote server machine does not exist or is unavailable"},
    {463, u"Class not registered on local machine"},
    {1004, u"Application-defined or object-defined error"},
};

}  // namespace

// lower_bound needs kErrorTexts in ascending code order; a row added out of place can make its own
// or other codes fall through to the generic text.
String runtime_error_text(int32_t code) {
  auto it = std::lower_bound(std::begin(kErrorTexts), std::end(kErrorTexts), code,
                             [](const ErrorText& e, int32_t c) { return e.code < c; });
  // The search stops at the first row not below code, so the equality test is what rejects gaps:
  // 12 lands on the row for 13 and gets the generic text. 2000 lands on the end, which must not be
  // dereferenced.
  if (it != std::end(kErrorTexts) && it->code == code) return it->text;
  return u"Application-defined or object-defined error";
}

// Builds the error without throwing it. The source is always kRuntimeErrorSource, and an unknown
// code is kept as the number.
AutomationError runtime_error(int32_t code) {
  return AutomationError(code, kRuntimeErrorSource, runtime_error_text(code));
}

void raise_runtime_error(int32_t code) {
  // Never returns, as [[noreturn]] in the header promises; callers rely on it to end
  // value-returning functions and switch cases without a return.
  throw runtime_error(code);
}

}  // namespace lorvane::runtime
