/*
 * Updates a formula tree in place after cells have moved or a sheet has gone, visiting a node
 * first and then its arguments.
 */
#include "host/formula/displace.h"

namespace lorvane::host {

bool displace_formula(Node& n, const Displacement& d, int32_t home_sheet) {
  bool changed = false;
  if (n.kind == NodeKind::Ref && !n.ref.deleted) {
    int32_t sheet = n.ref.sheet == kNoSheet ? home_sheet : n.ref.sheet;
    if (sheet == d.sheet) {
      switch (displace(n.ref.rect, d)) {
        case Moved::Unchanged:
          break;
        case Moved::Moved:
          changed = true;
          break;
        case Moved::Deleted:
          // The rectangle keeps its old coordinates; this flag alone makes the reference read
          // #REF!, and later displacements skip it.
          n.ref.deleted = true;
          changed = true;
          break;
      }
    }
  }
  for (auto& a : n.args)
    if (a) changed |= displace_formula(*a, d, home_sheet);
  return changed;
}

void forget_sheet(Node& n, int32_t sheet) {
  if (n.kind == NodeKind::Ref && n.ref.sheet == sheet) n.ref.sheet = kDeletedSheet;
  if (n.kind == NodeKind::Name && n.name_sheet == sheet) n.name_sheet = kDeletedSheet;
  for (auto& a : n.args)
    if (a) forget_sheet(*a, sheet);
}

}  // namespace lorvane::host
