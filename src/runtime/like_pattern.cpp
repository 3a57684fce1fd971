#include "runtime/like_pattern.h"

#include <unicode/uchar.h>

#include <optional>

#include "runtime/convert.h"
#include "runtime/runtime_error.h"

namespace lorvane::runtime {
namespace {

// Simple (one-to-one) case folding of one code unit; surrogate halves stay as they are.
char16_t fold_unit(char16_t c) {
  if (c < 0x80) return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
  if (c >= 0xD800 && c <= 0xDFFF) return c;
  UChar32 f = u_foldCase(c, U_FOLD_CASE_DEFAULT);
  return f <= 0xFFFF ? static_cast<char16_t>(f) : c;
}

char16_t map_unit(UChar32 (*f)(UChar32), char16_t c) {
  if (c >= 0xD800 && c <= 0xDFFF) return c;
  UChar32 m = f(c);
  return m <= 0xFFFF ? static_cast<char16_t>(m) : c;
}

}  // namespace

LikePattern::LikePattern(StringView pattern, bool ignore_case) : ignore_case_(ignore_case) {
  size_t i = 0;
  const size_t n = pattern.size();
  while (i < n) {
    char16_t c = pattern[i];
    if (c == u'*') {
      if (tokens_.empty() || tokens_.back().kind != Kind::Star) tokens_.push_back(Token{Kind::Star});
      ++i;
    } else if (c == u'?') {
      tokens_.push_back(Token{Kind::AnyChar});
      ++i;
    } else if (c == u'#') {
      tokens_.push_back(Token{Kind::Digit});
      ++i;
    } else if (c == u'[') {
      size_t close = pattern.find(u']', i + 1);
      if (close == StringView::npos) raise_runtime_error(kInvalidPatternString);
      StringView body = pattern.substr(i + 1, close - i - 1);
      i = close + 1;
      if (body.empty()) continue;  // "[]" stands for the empty string
      Token t{Kind::Set};
      if (body[0] == u'!') {
        t.negated = true;
        body.remove_prefix(1);
      }
      t.first = static_cast<uint32_t>(ranges_.size());
      for (size_t k = 0; k < body.size(); ++k) {
        char16_t lo = body[k];
        // A "-" between two characters makes a range; at either end of the list it stands for itself.
        if (k + 2 < body.size() && body[k + 1] == u'-') {
          char16_t hi = body[k + 2];
          if (hi < lo) raise_runtime_error(kInvalidPatternString);
          ranges_.push_back(Range{lo, hi});
          k += 2;
        } else {
          ranges_.push_back(Range{lo, lo});
        }
      }
      t.count = static_cast<uint32_t>(ranges_.size()) - t.first;
      tokens_.push_back(t);
    } else {
      Token t{Kind::Literal};
      t.ch = ignore_case_ ? fold_unit(c) : c;
      tokens_.push_back(t);
      ++i;
    }
  }
}

bool LikePattern::in_set(const Token& t, char16_t c) const {
  for (uint32_t k = t.first; k < t.first + t.count; ++k) {
    if (c >= ranges_[k].lo && c <= ranges_[k].hi) return true;
  }
  return false;
}

bool LikePattern::matches_one(const Token& t, char16_t c, char16_t folded) const {
  switch (t.kind) {
    case Kind::Literal:
      return (ignore_case_ ? folded : c) == t.ch;
    case Kind::AnyChar:
      return true;
    case Kind::Digit:
      return c >= u'0' && c <= u'9';
    case Kind::Set: {
      bool found = in_set(t, c);
      if (!found && ignore_case_) {
        found = in_set(t, folded) || in_set(t, map_unit(u_toupper, c)) || in_set(t, map_unit(u_tolower, c));
      }
      return found != t.negated;
    }
    case Kind::Star:
      return false;
  }
  return false;
}

bool LikePattern::matches(StringView text) const {
  // Greedy matching that backtracks only to the last "*": every other token matches exactly one unit, so
  // the last star is the only choice worth revisiting, and the work stays within text × pattern steps.
  const size_t n = text.size();
  const size_t m = tokens_.size();
  size_t t = 0;
  size_t p = 0;
  size_t star = m;  // none yet
  size_t star_text = 0;
  while (t < n) {
    if (p < m && tokens_[p].kind == Kind::Star) {
      star = p++;
      star_text = t;
      continue;
    }
    char16_t c = text[t];
    if (p < m && matches_one(tokens_[p], c, ignore_case_ ? fold_unit(c) : c)) {
      ++p;
      ++t;
    } else if (star != m) {
      p = star + 1;
      t = ++star_text;
    } else {
      return false;
    }
  }
  while (p < m && tokens_[p].kind == Kind::Star) ++p;
  return p == m;
}

namespace {

// Callers usually test many texts against one pattern in a row: keep the last compiled pattern per mode.
const LikePattern& compiled(StringView pattern, bool ignore_case) {
  struct Last {
    String text;
    std::optional<LikePattern> pattern;
  };
  thread_local Last last[2];
  Last& slot = last[ignore_case ? 1 : 0];
  if (!slot.pattern || slot.text != pattern) {
    slot.pattern.reset();
    slot.pattern.emplace(pattern, ignore_case);  // raises before the slot takes the text
    slot.text.assign(pattern);
  }
  return *slot.pattern;
}

}  // namespace

bool like(StringView text, StringView pattern) {
  return compiled(pattern, false).matches(text);
}

bool like_ci(StringView text, StringView pattern) {
  return compiled(pattern, true).matches(text);
}

}  // namespace lorvane::runtime
