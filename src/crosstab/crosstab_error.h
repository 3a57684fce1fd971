// The failures of a cross-table run. Every one is an AutomationError (source "lorvane.crosstab"); its kind
// tells a caller whether the input was at fault (a bad file, an unknown column, a text where a number
// belongs) or the work failed on good input (the host refused a call, the output could not be written).
#pragma once

#include <string>

#include "lorvane/error.h"

namespace lorvane::crosstab {

enum class ErrorKind {
  Input,  // the caller's rows or options; fixing them fixes the run
  Work,   // a failure while working
};

inline constexpr int32_t kInputErrorNumber = kObjectErrorBase + 1;
inline constexpr int32_t kWorkErrorNumber = kObjectErrorBase + 2;

class CrosstabError : public AutomationError {
 public:
  // `message` in UTF-8, already naming its place ("sales.csv:12: column \"amount\": ...").
  CrosstabError(ErrorKind kind, const std::string& message);
  ErrorKind kind() const noexcept { return kind_; }

 private:
  ErrorKind kind_;
};

[[noreturn]] void raise_input(const std::string& message);
[[noreturn]] void raise_work(const std::string& message);

// `text` quoted for a message: "12,5x" with inner quotes doubled, control characters, characters that
// show as nothing (a byte-order mark, zero-width characters: "\uFEFF") and bytes that are not UTF-8
// escaped ("a\tb", "\xFF").
std::string quote_text(std::string_view text);

// The characters a cell holds at most.
inline constexpr int32_t kMaxCellText = 32767;

// What keeps UTF-8 `text` out of a cell, for a message after the text ("is not UTF-8 text ..."), or
// empty when nothing does.
std::string text_problem(std::string_view text);

}  // namespace lorvane::crosstab
