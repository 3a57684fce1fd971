// A compiled Like pattern: compile once, match many texts in time proportional to text × pattern length.
#pragma once

#include <cstdint>
#include <vector>

#include "lorvane/string.h"

namespace lorvane::runtime {

class LikePattern {
 public:
  // Raises "Invalid pattern string" (93) for an unclosed bracket or a descending range ("[z-a]").
  LikePattern(StringView pattern, bool ignore_case);

  bool matches(StringView text) const;
  bool ignore_case() const noexcept { return ignore_case_; }

 private:
  enum class Kind : uint8_t { Literal, AnyChar, Digit, Set, Star };
  struct Token {
    Kind kind;
    bool negated = false;
    char16_t ch = 0;     // Literal (case-folded when ignoring case)
    uint32_t first = 0;  // Set: ranges_[first, first + count)
    uint32_t count = 0;
  };
  struct Range {
    char16_t lo, hi;
  };
  bool matches_one(const Token& t, char16_t c, char16_t folded) const;
  bool in_set(const Token& t, char16_t c) const;

  std::vector<Token> tokens_;
  std::vector<Range> ranges_;
  bool ignore_case_;
};

}  // namespace lorvane::runtime
