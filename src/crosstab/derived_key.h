// Key columns computed from another column of the row: parts of a date or time (year, quarter, month,
// day, weekday, hour) and ranges of numbers (bin(distance,500) gives "0–499", "500–999", ...). Each
// derived key has a rank that orders its keys (Mon before Tue, "500–999" before "1000–1499").
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "lorvane/variant.h"

namespace lorvane::crosstab {

// A date and time as days since 1899-12-30 with the time as the fraction (the host's date serial), from
// ISO text ("2026-03-01", "2026-03-01 14:30", "2026-03-01T14:30:05Z") or one of the host's date entry
// forms ("3/1/2026", "Mar 1, 2026 2:30 PM"); nullopt when the text is neither.
std::optional<double> parse_date_text(std::string_view text);

struct DerivedKey {
  enum Kind { Year, Quarter, Month, Day, Weekday, Hour, Bin } kind = Year;
  std::string column;  // the column it is computed from
  double width = 0;    // Bin

  // Reads "month(date)", "bin(distance,500)"; nullopt for a text of another form.
  static std::optional<DerivedKey> parse(std::string_view text);

  struct Key {
    std::string text;
    double rank = 0;
  };
  // The key of a field or a caller's value; nullopt with `problem` set ("does not read as a date")
  // when the field cannot give one.
  std::optional<Key> of_text(std::string_view field, std::string& problem) const;
  std::optional<Key> of_variant(const Variant& v, std::string& problem) const;

 private:
  std::optional<Key> of_serial(double serial) const;
  std::optional<Key> of_number(double v, std::string& problem) const;
};

}  // namespace lorvane::crosstab
