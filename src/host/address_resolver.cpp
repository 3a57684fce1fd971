/*
 * Address texts go through the formula parser and evaluator, so names and unions resolve as they
 * do in a formula, and whatever evaluates to something other than a reference gives nullopt.
 */
#include "host/address_resolver.h"

#include "host/sheet_engine.h"

namespace lorvane::host {

std::optional<ResolvedAddress> resolve_address(WorkbookModel& book, int32_t home_sheet, StringView text,
                                               bool r1c1) {
  if (text.empty() || text.size() > 2048) return std::nullopt;
  try {
    NodePtr tree = parse_formula(text, parse_options(book, r1c1, 1, 1, true));
    EvalValue v = evaluate_tree(book, home_sheet, *tree);
    if (!v.is_ref()) return std::nullopt;
    ResolvedAddress out;
    out.sheet = v.areas[0].sheet;
    for (const auto& a : v.areas) {
      // The result names one sheet, so areas on two sheets fail as a whole.
      if (a.sheet != out.sheet) return std::nullopt;
      out.areas.push_back(a.rect);
    }
    return out;
  } catch (const FormulaSyntaxError&) {
    return std::nullopt;
  }
}

}  // namespace lorvane::host
