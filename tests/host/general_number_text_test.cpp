// The General text of a number made from one exactly rounded conversion must be the text the
// decimal-by-decimal printf search gives. The search is kept here as the reference and both are run
// over many doubles: random ones at every scale, halves at each decimal, the 1e-9 and 1e11 switches to
// scientific notation, integers, negatives and the numbers next to each of them.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "host/number_format/number_format.h"

namespace lorvane::host {
namespace {

std::string reference_general_text(double v) {
  if (!std::isfinite(v)) return "#NUM!";
  if (v == 0) return "0";
  if (std::fabs(v) < DBL_MIN) return "0";  // no denormal number is held: it shows as 0
  char buf[64];
  double a = std::fabs(v);
  if (a < 1e11 && v == std::floor(v)) return std::to_string(static_cast<int64_t>(v));
  // Eleven characters, a minus sign not counted.
  const size_t room = v < 0 ? 12 : 11;
  std::string sci;
  for (int precision = 5; precision >= 0; --precision) {
    std::snprintf(buf, sizeof buf, "%.*E", precision, v);
    std::string s = buf;
    size_t e = s.find('E');
    std::string mant = s.substr(0, e), exp = s.substr(e);
    while (mant.find('.') != std::string::npos && (mant.back() == '0' || mant.back() == '.')) mant.pop_back();
    if (exp.size() > 4 && exp[2] == '0') exp.erase(2, 1);
    sci = mant + exp;
    if (sci.size() <= room) break;
  }
  if (a >= 1e11 || a < 1e-9) return sci;
  auto significant = [](const std::string& s) {
    int n = 0;
    bool leading = true;
    for (char c : s) {
      if (c == 'E') break;
      if (c < '0' || c > '9') continue;
      if (c != '0') leading = false;
      if (!leading) ++n;
    }
    return n;
  };
  for (int dec = 10; dec >= 0; --dec) {
    std::snprintf(buf, sizeof buf, "%.*f", dec, v);
    std::string s = buf;
    if (s.find('.') != std::string::npos) {
      while (s.back() == '0') s.pop_back();
      if (s.back() == '.') s.pop_back();
    }
    if (s.size() <= room || dec == 0) return significant(s) < significant(sci) ? sci : s;
  }
  return {};
}

std::vector<double> cases() {
  std::vector<double> out = {0.5,           1.5,
                             2.5,           0.125,
                             0.0625,        1e-9,
                             1e-5,          1e11,
                             1e15,          99999999999.5,
                             9999999999.95, 0.99999999995,
                             9.99999999995, 123456.789,
                             1.0 / 3,       2.0 / 3,
                             1e-10 * 5,     0.00000000049,
                             5e-10,         0.1 + 0.2,
                             12345678901.4, 0.000001234567891,
                             4.35,          1.005,
                             2.675};
  std::mt19937_64 rnd(20261224);
  std::uniform_real_distribution<double> unit(0, 1);
  // Random numbers at every scale the fixed-point search serves, and around it.
  for (int i = 0; i < 60000; ++i) out.push_back(std::pow(10.0, -12 + 29 * unit(rnd)));
  // Two-decimal amounts, as reports hold them.
  for (int i = 0; i < 20000; ++i) out.push_back(std::round(unit(rnd) * 1e6) / 100);
  // Halves at each decimal: n + 5 x 10^-(d+1) for several lengths of n, where rounding twice could go
  // the wrong way, and the doubles right next to them.
  for (int d = 0; d <= 11; ++d)
    for (int i = 0; i < 400; ++i) {
      const double n = std::floor(unit(rnd) * std::pow(10.0, 1 + i % 11));
      const double half = (n * 10 + 5) / std::pow(10.0, d + 1);
      out.push_back(half);
      out.push_back(std::nextafter(half, 0.0));
      out.push_back(std::nextafter(half, 1e300));
    }
  // Dyadic fractions: their decimal expansions end, so exact halves really occur.
  for (int k = 1; k <= 40; ++k)
    for (int i = 0; i < 50; ++i) out.push_back(std::ldexp(double(rnd() % (1ull << 40)), -k));
  // Runs of nines that carry into a new digit when rounded.
  for (int d = 1; d <= 12; ++d) {
    const double nines = 1 - std::pow(10.0, -d);
    for (double scale : {1.0, 10.0, 1e5, 1e9, 1e10}) out.push_back(nines * scale);
  }
  // The switches to scientific notation, integers and the largest and smallest doubles.
  for (double edge : {1e-9, 1e-5, 1e11, 1e15, 1e16, 1e21, 1e100, 1e-100, 1e308, 4.9e-324})
    for (double x = edge, i = 0; i < 4; ++i, x = std::nextafter(x, 1e300)) out.push_back(x);
  for (double x = 1e-9, i = 0; i < 4; ++i, x = std::nextafter(x, 0.0)) out.push_back(x);
  for (double x = 1e11, i = 0; i < 4; ++i, x = std::nextafter(x, 0.0)) out.push_back(x);
  for (int i = 0; i < 2000; ++i) out.push_back(std::floor(unit(rnd) * std::pow(10.0, i % 16)));
  const size_t positives = out.size();
  for (size_t i = 0; i < positives; ++i) out.push_back(-out[i]);
  return out;
}

TEST(GeneralNumberTextTest, MatchesTheDecimalByDecimalSearch) {
  int wrong = 0;
  for (double v : cases()) {
    const std::string expected = reference_general_text(v);
    const std::string got = utf8(general_number_text(v));
    EXPECT_EQ(general_number_ascii(v), got);
    if (got != expected && ++wrong <= 20) {
      char bits[40];
      std::snprintf(bits, sizeof bits, "%a", v);
      ADD_FAILURE() << bits << ": " << got << " instead of " << expected;
    }
  }
  EXPECT_EQ(wrong, 0);
}

TEST(GeneralNumberTextTest, KnownTexts) {
  struct Case {
    double v;
    const char* text;
  } known[] = {
      {1234.56, "1234.56"},
      {1.0 / 3, "0.333333333"},
      {-1.0 / 3, "-0.333333333"},  // the minus sign is not counted
      {2.0 / 3, "0.666666667"},
      {123456.789, "123456.789"},
      {0.99999999995, "1"},
      {12345678901.4, "12345678901"},
      {1e11, "1E+11"},
      {123456789012.0, "1.23457E+11"},
      {1e-10, "1E-10"},
      {1e-9, "0.000000001"},
      {0.5, "0.5"},
      {-7, "-7"},
  };
  for (const Case& c : known) EXPECT_EQ(utf8(general_number_text(c.v)), c.text) << c.v;
}

}  // namespace
}  // namespace lorvane::host
