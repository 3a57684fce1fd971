#include <cmath>
#include <cstdlib>
#include <string>

#include "host/number_format/format_sections.h"
#include "host/number_format/format_text.h"
#include "host/number_format/number_display.h"

namespace lorvane::host::number_format {

namespace {

// One piece of a fraction section: a literal, a run of digit places, or the fraction's slash.
struct FractionPiece {
  enum Kind { kLiteral, kPlaces, kSlash } kind;
  String text;  // the literal, or the places ("#", "?", "0"; digits after the slash)
  bool grouping = false;
};

// Whether a run of places after the slash is a fixed denominator ("4", "16", "100").
bool fixed_denominator(const String& places) {
  bool nonzero = false;
  for (char16_t c : places) {
    if (c < u'0' || c > u'9') return false;
    nonzero = nonzero || c != u'0';
  }
  return nonzero;
}

// `digits` (empty for zero) filled out to the places: "0" shows a zero, "?" a blank, "#" nothing. The
// padding goes in front for the whole part and the numerator, behind for the denominator.
String placed(const std::string& digits, const String& places, bool pad_front) {
  String pad;
  if (places.size() > digits.size()) {
    const size_t n = places.size() - digits.size();
    for (size_t k = 0; k < n; ++k) {
      const char16_t p = pad_front ? places[k] : places[digits.size() + k];
      if (p == u'?')
        pad += u' ';
      else if (p != u'#')
        pad += u'0';
    }
  }
  return pad_front ? pad + ascii(digits) : ascii(digits) + pad;
}

// The blanks a zero fraction leaves: one for each "?" place and one for the slash, so that whole numbers
// line up with the fractions around them ("1    " under "# ?/?").
String fraction_blanks(const String& numerator, const String& denominator, bool fixed) {
  size_t n = 0;
  for (char16_t c : numerator) n += c == u'?';
  if (fixed) {
    n += denominator.size();
  } else {
    for (char16_t c : denominator) n += c == u'?';
  }
  return n == 0 ? String() : String(n + 1, u' ');
}

// The closest p/q to x (0 <= x < 1) with q at most `max_q`, from the continued fraction of x: the last
// convergent within the bound or the best semiconvergent after it.
void best_fraction(double x, double max_q, double& p, double& q) {
  double p0 = 0, q0 = 1, p1 = 1, q1 = 0, y = x;
  for (int step = 0; step < 64; ++step) {
    const double a = std::floor(y);
    const double q2 = a * q1 + q0;
    if (q2 > max_q) {
      const double k = std::floor((max_q - q0) / q1);
      const double ps = k * p1 + p0, qs = k * q1 + q0;
      if (k > 0 && std::fabs(x - ps / qs) < std::fabs(x - p1 / q1)) p1 = ps, q1 = qs;
      break;
    }
    const double p2 = a * p1 + p0;
    p0 = p1, q0 = q1, p1 = p2, q1 = q2;
    const double rest = y - a;
    if (rest <= 0 || p1 / q1 == x) break;
    y = 1 / rest;
  }
  p = p1, q = q1;
}

// The digits of a whole number, 15 significant ones and then zeros.
std::string whole_digits(double n) {
  if (n == 0) return std::string();
  if (n < 1e15) return printed("%.0f", n);
  std::string e = printed("%.14e", n);  // d.dddddddddddddde+XX
  std::string digits = e.substr(0, 1) + e.substr(2, 14);
  const int exp10 = std::atoi(e.c_str() + e.find('e') + 1);
  digits.append(size_t(exp10 - 14), '0');
  return digits;
}

}  // namespace

// The text of a fraction section ("# ?/?", "# ??/16", "?/?"), or nothing when the section has no
// fraction: a run of places, a slash and a run of places or a fixed denominator.
std::optional<String> fraction_text(double v, StringView f) {
  if (f.find(u'/') == StringView::npos) return std::nullopt;  // most codes: no pieces to make
  std::vector<FractionPiece> pieces;
  auto literal = [&](StringView t) {
    if (pieces.empty() || pieces.back().kind != FractionPiece::kLiteral)
      pieces.push_back({FractionPiece::kLiteral, {}});
    pieces.back().text += t;
  };
  bool percent = false;
  for (size_t i = 0; i < f.size(); ++i) {
    const char16_t c = f[i];
    const bool after_slash = !pieces.empty() && pieces.back().kind == FractionPiece::kSlash;
    if (c == u'"') {
      size_t close = f.find(u'"', i + 1);
      if (close == StringView::npos) close = f.size();
      literal(f.substr(i + 1, close - i - 1));
      i = close;
    } else if (c == u'\\' && i + 1 < f.size()) {
      literal(f.substr(++i, 1));
    } else if (c == u'_' && i + 1 < f.size()) {
      literal(u" ");
      ++i;
    } else if (c == u'*' && i + 1 < f.size()) {
      ++i;
    } else if (c == u'[') {
      size_t close = f.find(u']', i);
      const size_t end = close == StringView::npos ? f.size() : close;
      literal(bracket_text(f.substr(i + 1, end - i - 1)));
      i = end;
    } else if (c == u'0' || c == u'#' || c == u'?' || (after_slash && c >= u'1' && c <= u'9')) {
      pieces.push_back({FractionPiece::kPlaces, {}});
      size_t j = i;
      for (; j < f.size(); ++j) {
        const char16_t d = f[j];
        if (d == u'0' || d == u'#' || d == u'?' || (after_slash && d >= u'1' && d <= u'9')) {
          pieces.back().text += d;
        } else if (d == u',' && !after_slash) {
          pieces.back().grouping = true;  // grouping; a comma ending the run is dropped
        } else {
          break;
        }
      }
      i = j - 1;
    } else if (c == u'/') {
      pieces.push_back({FractionPiece::kSlash, {}});
    } else {
      percent = percent || c == u'%';
      literal(f.substr(i, 1));
    }
  }
  size_t slash = 0;
  while (slash < pieces.size() &&
         !(pieces[slash].kind == FractionPiece::kSlash && slash > 0 && slash + 1 < pieces.size() &&
           pieces[slash - 1].kind == FractionPiece::kPlaces &&
           pieces[slash + 1].kind == FractionPiece::kPlaces))
    ++slash;
  if (slash == pieces.size()) return std::nullopt;
  const size_t num_at = slash - 1, den_at = slash + 1;
  size_t whole_at = num_at;  // none
  for (size_t k = num_at; k-- > 0;) {
    if (pieces[k].kind == FractionPiece::kPlaces) {
      whole_at = k;
      break;
    }
    if (pieces[k].kind != FractionPiece::kLiteral) break;
  }
  const bool has_whole = whole_at != num_at;
  const String& num_places = pieces[num_at].text;
  const String& den_places = pieces[den_at].text;
  const bool fixed = fixed_denominator(den_places);

  if (percent) v *= 100;
  if (!std::isfinite(v)) return String(kCannotShow);
  const double a = std::fabs(v);
  double whole = has_whole ? std::floor(a) : 0, p, q;
  const double x = a - whole;
  if (fixed) {
    q = 0;
    for (char16_t c : den_places) q = q * 10 + (c - u'0');
    const double scaled = x * q;
    p = std::floor(scaled) + (scaled - std::floor(scaled) >= 0.5 ? 1 : 0);
  } else {
    // Denominators of up to 15 places: beyond that a double holds no more digits.
    const double max_q = std::pow(10.0, double(std::min<size_t>(den_places.size(), 15))) - 1;
    const double w = std::floor(x);
    best_fraction(x - w, max_q, p, q);
    p += w * q;
  }
  if (!std::isfinite(p)) return String(kCannotShow);
  if (has_whole && p >= q) whole += 1, p = 0;  // the fraction rounds up to the next whole number
  const bool zero_fraction = has_whole && p == 0;

  String out;
  // One minus sign, in front of the number, unless all of it rounds to zero.
  const bool minus = v < 0 && (whole != 0 || p != 0);
  for (size_t k = 0; k < pieces.size(); ++k) {
    const FractionPiece& piece = pieces[k];
    const bool first_number_piece = k == (has_whole ? whole_at : num_at);
    if (first_number_piece && minus) out += u'-';
    if (piece.kind == FractionPiece::kLiteral) {
      out += piece.text;
    } else if (k == whole_at && has_whole) {
      std::string digits = whole_digits(whole);
      // A number with no fraction to show shows its whole part, even a zero under "#".
      if (zero_fraction && digits.empty()) digits = "0";
      if (piece.grouping) digits = grouped(digits);
      out += placed(digits, piece.text, true);
    } else if (k == num_at) {
      if (zero_fraction) {
        out += fraction_blanks(num_places, den_places, fixed);
        k = den_at;  // the slash and the denominator go with the numerator
        continue;
      }
      // Without a whole part a zero still shows as "0/1".
      std::string digits = p == 0 ? "0" : whole_digits(p);
      out += placed(digits, num_places, true);
    } else if (piece.kind == FractionPiece::kSlash) {
      out += u'/';
    } else if (k == den_at) {
      out += fixed ? String(den_places) : placed(printed("%.0f", q), den_places, false);
    }
    // Places before the whole part show nothing.
  }
  return out;
}

}  // namespace lorvane::host::number_format
