// Splits formula text into tokens. Spaces are kept as tokens because a space between two references
// is the intersection operator.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "lorvane/string.h"

namespace lorvane::host {

// A formula text that cannot be read; callers turn it into the host error of their member.
struct FormulaSyntaxError : std::runtime_error {
  explicit FormulaSyntaxError(const char* what) : std::runtime_error(what) {}
};

enum class Tok : uint8_t {
  End,
  Number,  // digits with optional fraction and exponent
  Text,    // "..." with doubled quotes inside
  Ident,   // names, A1 and R1C1 references, function names, TRUE/FALSE
  Quoted,  // '...' sheet name (with doubled apostrophes undone), may start with "[Book]"
  Book,    // [Book] in front of a sheet name
  Error,   // #REF! and the other error literals
  Bang,
  Colon,
  Comma,
  Space,
  LParen,
  RParen,
  Op,  // + - * / ^ & = <> < > <= >= %
};

struct Token {
  Tok kind = Tok::End;
  String text;
  double number = 0;
  size_t pos = 0;
};

// `r1c1`: identifiers may carry bracketed offsets (R[-1]C[2]).
std::vector<Token> lex_formula(StringView text, bool r1c1);

}  // namespace lorvane::host
