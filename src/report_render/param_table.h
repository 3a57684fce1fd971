// A parsed parameter or format string: the companion parser's key-value table, looked up by exact key.
#pragma once

#include <optional>

#include "lorvane/string.h"
#include "lorvane/variant.h"

namespace lorvane::report_render {

class ParamTable {
 public:
  ParamTable() = default;
  // Wraps a table object (a korvo_kvt or anything answering its members).
  explicit ParamTable(Variant table) : table_(std::move(table)) {}

  // Parses `text` with the companion's parameter parser; raises whatever the parser raises.
  static ParamTable parse(StringView text);
  // A one-entry table {key: value}, built by the companion's utility.
  static ParamTable pair(StringView key, const Variant& value);

  // The value of a present key (Empty for a bare key); nullopt when the key is absent.
  std::optional<Variant> find(StringView key) const;
  bool has(StringView key) const { return find(key).has_value(); }

 private:
  Variant table_;
};

// The keys of the visualization parameter string.
struct VisualizationParameters {
  double wrap_precision = 0.975;
  int32_t crdval_mode = 0;
  bool warn = true;          // false: no message row for an empty report
  String warn_text;          // the message when warn_custom is set
  bool warn_custom = false;  // a text replaces the default message
  // readable_headings (an extension; absent or logical false: off): the corner column and rows are
  // sized so that coordinate names and position-1 keys keep their words whole where the width limits
  // allow, heading texts are written without line feeds of their own (the cells wrap them), and a text
  // value is the total label written into the empty position-1 headings of parent keys.
  bool readable = false;
  String total_label;
};

inline constexpr char16_t kReadableHeadingsKey[] = u"readable_headings";

VisualizationParameters read_visualization_parameters(const ParamTable& t);

}  // namespace lorvane::report_render
