// Conversions between variant types as the automation runtime does them under locale 1033.
#pragma once

#include <cstdint>

#include "lorvane/array.h"
#include "lorvane/string.h"
#include "lorvane/variant.h"

namespace lorvane::runtime {

// TypeName: "Empty", "Null", "Integer", "Long", "Single", "Double", "Currency", "Date", "String",
// the class name for an object ("Nothing" for a null reference), "Error", "Boolean", "Decimal", "Byte";
// arrays as the element type's word followed by "()" ("Variant()", "String()").
String type_name(const Variant& v);
// VarType(): the code including the array flag (8204 for a Variant array).
int32_t var_type(const Variant& v);

// CStr: the text form (numbers in the shortest round-trip form the runtime prints, dates as the
// runtime's short date/time form, True/False, Empty as ""). Raises 94 for Null, 13 for arrays and
// for objects without a default value.
String to_text(const Variant& v);
// CLng / CInt / CByte: banker's rounding; 6 on overflow; 13 when the value cannot be converted.
int32_t to_long(const Variant& v);
int16_t to_integer(const Variant& v);
uint8_t to_byte(const Variant& v);
// CDbl, CSng, CCur, CDec.
double to_double(const Variant& v);
float to_single(const Variant& v);
Currency to_currency(const Variant& v);
Decimal to_decimal(const Variant& v);
// CBool: numbers are True when non-zero; the texts "True"/"False" (any case) and numeric texts.
bool to_boolean(const Variant& v);
// CDate: numbers as serials; texts recognised as IsDate does.
Date to_date(const Variant& v);
// Converts to the given scalar type (the conversion a typed array or a typed parameter applies).
Variant coerce(const Variant& v, VarType type);

// IsNumeric and IsDate.
bool is_numeric(const Variant& v);
bool is_date(const Variant& v);

// Val(): the leading number of a text: blanks (space, tab, line feed) ignored anywhere, optional sign,
// digits, fraction and exponent ("E" or "D"), "&H" hexadecimal and "&O" octal forms; stops at the
// first character that cannot continue the number; 0 when there is none. A hexadecimal or octal text
// of at most four hexadecimal digits (six octal) is a 16-bit signed number, otherwise 32-bit signed; a
// trailing "&" (Long suffix) keeps it 32-bit. Raises Overflow (6) beyond the Double range ("1e400") and
// for hexadecimal or octal values wider than 32 bits, as the runtime's Val does.
double leading_number(StringView text);

// Rounding to even as CLng does it, without range checks.
double round_half_even(double x);

// The "+" operator of variants: numeric addition with type promotion, text concatenation when both
// are texts, Empty as the neutral element, Null propagating; 13 for mismatched types, 6 on overflow.
Variant add(const Variant& a, const Variant& b);

// The Like operator (case-sensitive, Option Compare Binary): "?" one character, "*" any run, "#" one
// digit, "[list]" one character of the list (ranges with "-"), "[!list]" one character not in it.
// Raises 93 ("Invalid pattern string") for a malformed bracket. For many texts against one pattern,
// runtime/like_pattern.h compiles it once.
bool like(StringView text, StringView pattern);
// The same with case-insensitive comparison (Option Compare Text; Cyrillic and Latin alike).
bool like_ci(StringView text, StringView pattern);

// Case-insensitive comparison of texts (full Unicode case folding).
bool equal_ci(StringView a, StringView b);
String fold_case(StringView text);
String to_upper(StringView text);
String to_lower(StringView text);

}  // namespace lorvane::runtime
