#include "host/formula/function_call.h"

namespace lorvane::host {

const FunctionDef* find_function(StringView name) {
  static const FunctionTable table = [] {
    FunctionTable t;
    register_math_functions(t);
    register_stat_functions(t);
    register_logic_functions(t);
    register_text_functions(t);
    register_date_functions(t);
    register_lookup_functions(t);
    register_criteria_functions(t);
    register_reference_functions(t);
    register_info_functions(t);
    return t;
  }();
  auto it = table.find(String(name));
  return it == table.end() ? nullptr : &it->second;
}

StringView entry_format(const Node& n) {
  switch (n.kind) {
    case NodeKind::Function: {
      const FunctionDef* def = find_function(n.text);
      return def && def->result_format ? StringView(def->result_format) : StringView();
    }
    case NodeKind::Unary:
      return n.op == Op::Plus ? entry_format(*n.args[0]) : StringView();
    case NodeKind::Binary:
      if (n.op == Op::Add) {
        StringView left = entry_format(*n.args[0]);
        return left.empty() ? entry_format(*n.args[1]) : left;
      }
      return n.op == Op::Sub ? entry_format(*n.args[0]) : StringView();
    default:
      return {};
  }
}

}  // namespace lorvane::host
