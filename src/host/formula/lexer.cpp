/*
 * Turns formula text into a flat token list in one left-to-right pass, choosing the kind of token
 * from the first character at the cursor. Quoted text and sheet names are stored with their
 * doubling undone, while a bracket opens a book name or, in R1C1 mode, an offset inside an
 * identifier. Whether an identifier is a cell, a name or a function is left to the parser.
 * Unreadable text throws FormulaSyntaxError, and a returned list ends with an End token.
 */
#include "host/formula/lexer.h"

#include <cmath>
#include <string>

#include "host/formula/ast.h"

namespace lorvane::host {

namespace {
bool is_digit(char16_t c) {
  return c >= u'0' && c <= u'9';
}
// The dollar sign counts as a start so that $A$1 stays one token. From 0xC0 upward every code unit
// is accepted except the multiplication and division signs, the ideographic space and the byte
// order mark.
bool is_ident_start(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_' || c == u'\\' || c == u'$' ||
         (c >= 0xC0 && c != 0xD7 && c != 0xF7 && c != 0x3000 && c != 0xFEFF);
}
bool is_ident_char(char16_t c) {
  return is_ident_start(c) || is_digit(c) || c == u'.' || c == u'?';
}
bool is_rc_letter(char16_t c) {
  return c == u'R' || c == u'r' || c == u'C' || c == u'c';
}
}  // namespace

std::vector<Token> lex_formula(StringView s, bool r1c1) {
  std::vector<Token> out;
  size_t i = 0;
  const size_t n = s.size();
  while (i < n) {
    Token t;
    t.pos = i;
    char16_t c = s[i];
    // A run of blanks becomes one Space token, so the parser finds the next real token just one
    // place further on.
    if (c == u' ' || c == u'\n' || c == u'\r' || c == u'\t') {
      while (i < n && (s[i] == u' ' || s[i] == u'\n' || s[i] == u'\r' || s[i] == u'\t')) ++i;
      t.kind = Tok::Space;
    } else if (is_digit(c) || (c == u'.' && i + 1 < n && is_digit(s[i + 1]))) {
      size_t start = i;
      while (i < n && is_digit(s[i])) ++i;
      if (i < n && s[i] == u'.') {
        ++i;
        while (i < n && is_digit(s[i])) ++i;
      }
      if (i < n && (s[i] == u'e' || s[i] == u'E')) {
        // An e without digits behind it is no exponent: "1e+" backs up to the e, which the letter
        // check below then rejects.
        size_t save = i;
        ++i;
        if (i < n && (s[i] == u'+' || s[i] == u'-')) ++i;
        if (i < n && is_digit(s[i])) {
          while (i < n && is_digit(s[i])) ++i;
        } else {
          i = save;
        }
      }
      // Only ASCII digits, a point, an e and a sign can be in this range, so narrowing to char
      // loses nothing.
      std::string ascii(s.begin() + start, s.begin() + i);
      t.kind = Tok::Number;
      t.text.assign(s.begin() + start, s.begin() + i);
      t.number = std::strtod(ascii.c_str(), nullptr);
      // A literal such as 1e999 comes back from strtod as infinity.
      if (!std::isfinite(t.number)) throw FormulaSyntaxError("number out of range");
      // A number run straight into letters ("2A") is no token of the language.
      if (i < n && is_ident_start(s[i]) && s[i] != u'$') throw FormulaSyntaxError("bad number");
    } else if (c == u'"') {
      ++i;
      t.kind = Tok::Text;
      for (;;) {
        if (i >= n) throw FormulaSyntaxError("unterminated text");
        if (s[i] == u'"') {
          // Two quotes in a row stand for one and do not end the text: "a""b" yields a"b.
          if (i + 1 < n && s[i + 1] == u'"') {
            t.text += u'"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        t.text += s[i++];
      }
    } else if (c == u'\'') {
      ++i;
      t.kind = Tok::Quoted;
      for (;;) {
        if (i >= n) throw FormulaSyntaxError("unterminated sheet name");
        if (s[i] == u'\'') {
          if (i + 1 < n && s[i + 1] == u'\'') {
            t.text += u'\'';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        t.text += s[i++];
      }
    } else if (c == u'[' && !r1c1) {
      size_t close = s.find(u']', i + 1);
      if (close == StringView::npos) throw FormulaSyntaxError("unterminated book name");
      t.kind = Tok::Book;
      t.text.assign(s.begin() + i + 1, s.begin() + close);
      i = close + 1;
    } else if (c == u'[' && r1c1 && (out.empty() || out.back().kind != Tok::Ident)) {
      // In R1C1 mode a bracket directly after an identifier never gets here, so it is not mistaken
      // for a book name.
      size_t close = s.find(u']', i + 1);
      if (close == StringView::npos) throw FormulaSyntaxError("unterminated book name");
      t.kind = Tok::Book;
      t.text.assign(s.begin() + i + 1, s.begin() + close);
      i = close + 1;
    } else if (is_ident_start(c)) {
      size_t start = i;
      while (i < n) {
        if (is_ident_char(s[i])) {
          ++i;
        } else if (r1c1 && s[i] == u'[' && i > start && is_rc_letter(s[i - 1])) {
          // The whole bracket joins the identifier, which makes R[-1]C[2] one token. Its content
          // is checked later, by parse_rc_number.
          size_t close = s.find(u']', i);
          if (close == StringView::npos) throw FormulaSyntaxError("unterminated offset");
          i = close + 1;
        } else {
          break;
        }
      }
      t.kind = Tok::Ident;
      t.text.assign(s.begin() + start, s.begin() + i);
    } else if (c == u'#') {
      // Error literals: the longest one that matches.
      t.kind = Tok::Error;
      bool found = false;
      for (size_t len = 7; len >= 4; --len) {
        if (i + len <= n && error_code_of(s.substr(i, len))) {
          t.text.assign(s.begin() + i, s.begin() + i + len);
          i += len;
          found = true;
          break;
        }
      }
      if (!found) throw FormulaSyntaxError("bad error literal");
    } else {
      // The cursor passes c first, so the cases for < and > can test s[i] for a second character.
      ++i;
      switch (c) {
        case u'!':
          t.kind = Tok::Bang;
          break;
        case u':':
          t.kind = Tok::Colon;
          break;
        case u',':
          t.kind = Tok::Comma;
          break;
        case u'(':
          t.kind = Tok::LParen;
          break;
        case u')':
          t.kind = Tok::RParen;
          break;
        case u'+':
        case u'-':
        case u'*':
        case u'/':
        case u'^':
        case u'&':
        case u'=':
        case u'%':
          t.kind = Tok::Op;
          t.text = String(1, c);
          break;
        case u'<':
          t.kind = Tok::Op;
          t.text = u"<";
          if (i < n && (s[i] == u'=' || s[i] == u'>')) t.text += s[i++];
          break;
        case u'>':
          t.kind = Tok::Op;
          t.text = u">";
          if (i < n && s[i] == u'=') t.text += s[i++];
          break;
        default:
          throw FormulaSyntaxError("unexpected character");
      }
    }
    out.push_back(std::move(t));
  }
  // The parser relies on this last token: its lookahead clamps to it and its loops stop at it.
  Token end;
  end.kind = Tok::End;
  end.pos = n;
  out.push_back(end);
  return out;
}

}  // namespace lorvane::host
