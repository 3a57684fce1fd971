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
    return t;
  }();
  auto it = table.find(String(name));
  return it == table.end() ? nullptr : &it->second;
}

}  // namespace lorvane::host
