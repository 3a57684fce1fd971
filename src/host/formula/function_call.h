// What a worksheet function sees of its call: its arguments, unevaluated until asked for, the cell it
// is computed for and the workbook behind it. Each family of functions registers itself by name.
#pragma once

#include <functional>
#include <unordered_map>

#include "host/formula/coerce.h"
#include "host/formula/evaluator.h"

namespace lorvane::host {

class FunctionCall {
 public:
  FunctionCall(const Node& node, EvalContext& ctx, std::function<EvalValue(const Node&)> eval)
      : node_(node), ctx_(ctx), eval_(std::move(eval)) {}

  size_t count() const noexcept { return node_.args.size(); }
  // The argument is written (not left out between commas).
  bool given(size_t i) const { return i < count() && node_.args[i]->kind != NodeKind::Missing; }
  bool missing(size_t i) const { return !given(i); }
  EvalValue eval(size_t i) { return eval_(*node_.args[i]); }
  // The argument as one value (a reference gives its cell, by implicit intersection).
  Variant scalar(size_t i) { return given(i) ? scalar_of(eval(i), ctx_) : Variant(); }
  // The argument as a number; false with the error code in `error` otherwise.
  bool number(size_t i, double& out, int32_t& error) { return number_of(scalar(i), out, error); }
  // The argument as a logical.
  bool truth(size_t i, bool& out, int32_t& error) { return truth_of(scalar(i), out, error); }
  EvalContext& ctx() noexcept { return ctx_; }
  EvalHost& host() noexcept { return ctx_.host; }

  static EvalValue value(Variant v) {
    EvalValue out;
    out.value = std::move(v);
    return out;
  }
  static EvalValue error(int32_t code) { return value(error_value(code)); }

 private:
  const Node& node_;
  EvalContext& ctx_;
  std::function<EvalValue(const Node&)> eval_;
};

using FunctionImpl = EvalValue (*)(FunctionCall&);

struct FunctionDef {
  FunctionImpl impl = nullptr;
  uint8_t min_args = 0;
  uint8_t max_args = 255;
  // A function newer than the file format's first edition is saved behind this prefix ("_xlfn.").
  const char16_t* file_prefix = nullptr;
  // The number format a General cell takes when its formula gives this function's result (a date).
  const char16_t* result_format = nullptr;
};

using FunctionTable = std::unordered_map<String, FunctionDef>;

// The function of that name (upper case), null when the host has none.
const FunctionDef* find_function(StringView name);

// The number format a General cell takes for a formula whose result is a date: the function's own
// (DATE, TODAY, NOW), also with a number added or taken away; empty for other formulas.
StringView entry_format(const Node& formula);

// Each family adds its functions.
void register_math_functions(FunctionTable& t);
void register_stat_functions(FunctionTable& t);
void register_logic_functions(FunctionTable& t);
void register_text_functions(FunctionTable& t);
void register_date_functions(FunctionTable& t);
void register_lookup_functions(FunctionTable& t);
void register_criteria_functions(FunctionTable& t);
void register_reference_functions(FunctionTable& t);
void register_info_functions(FunctionTable& t);

}  // namespace lorvane::host
