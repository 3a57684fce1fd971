/*
 * Copies formula trees and translates between error codes and their written form. Both lookups
 * scan one table, so a code and its literal always agree.
 */
#include "host/formula/ast.h"

namespace lorvane::host {

// Deep copy: children are cloned recursively, so the two trees share no nodes. A field added to
// Node must be added here too, or copies silently get its default.
NodePtr Node::clone() const {
  auto n = std::make_unique<Node>();
  n->kind = kind;
  n->op = op;
  n->number = number;
  n->boolean = boolean;
  n->error = error;
  n->text = text;
  n->name_sheet = name_sheet;
  n->ref = ref;
  n->parenthesized = parenthesized;
  n->height = height;
  n->args.reserve(args.size());
  for (const auto& a : args) n->args.push_back(a ? a->clone() : nullptr);
  return n;
}

namespace {
struct Literal {
  int32_t code;
  StringView text;
};
constexpr Literal kLiterals[] = {{kErrNull, u"#NULL!"}, {kErrDiv0, u"#DIV/0!"}, {kErrValue, u"#VALUE!"},
                                 {kErrRef, u"#REF!"},   {kErrName, u"#NAME?"},  {kErrNum, u"#NUM!"},
                                 {kErrNA, u"#N/A"}};

// Folds only a to z, by subtracting 32 ('a' 97 becomes 'A' 65); other characters must match
// exactly.
bool same_ci_ascii(StringView a, StringView b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'a' && x <= u'z') x = char16_t(x - 32);
    if (y >= u'a' && y <= u'z') y = char16_t(y - 32);
    if (x != y) return false;
  }
  return true;
}
}  // namespace

StringView error_literal(int32_t code) {
  for (const auto& l : kLiterals)
    if (l.code == code) return l.text;
  return {};
}

int32_t error_code_of(StringView literal) {
  for (const auto& l : kLiterals)
    if (same_ci_ascii(l.text, literal)) return l.code;
  return 0;
}

}  // namespace lorvane::host
