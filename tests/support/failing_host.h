// A host double that wraps real host objects (or any objects) and fails on the n-th call of a chosen
// member. Every object a wrapped call returns is wrapped too, so a failure can be placed anywhere in a chain
// such as Range.Borders.Item(8).Weight; wrapped objects passed back as arguments reach the inner object
// unwrapped.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lorvane/object.h"
#include "lorvane/string.h"
#include "lorvane/variant.h"

namespace lorvane::testing {

struct FailureRule {
  String member;                   // case-insensitive
  std::optional<InvokeKind> kind;  // any kind when not set
  int nth = 1;                     // the first failing call (1-based) of the member
  bool and_after = false;          // keep failing from the n-th call on
  int32_t number = 1004;
  String description = u"Application-defined or object-defined error";
  int seen = 0;
};

// Shared by every wrapper of one double: the rules and a log of the calls that went through.
class FailureControl {
 public:
  FailureRule& fail(StringView member, int nth = 1);
  FailureRule& fail_put(StringView member, int nth = 1);
  void clear() { rules_.clear(); }
  // "Member" for gets and methods, "Member=" for puts, in call order (every wrapper of this double).
  const std::vector<std::string>& log() const { return log_; }
  size_t count(StringView member) const;
  void clear_log() { log_.clear(); }

  // Called by the wrappers.
  void on_call(StringView member, InvokeKind kind);

 private:
  std::vector<FailureRule> rules_;
  std::vector<std::string> log_;
};

// Wraps an object (and, through it, everything reached from it).
Variant wrap(const Variant& v, const std::shared_ptr<FailureControl>& control);
// The wrapped object inside, or v itself.
Variant unwrap(const Variant& v);

}  // namespace lorvane::testing
