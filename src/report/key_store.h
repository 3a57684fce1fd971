// The axis-key and value-index procedures of the report: insertion of keys with their parent keys and
// group markers, deletion of keys and emptied groups, allocation and release of value indexes with the
// matrix's growth and shrink. They work on any ReportData, so recomposition can build a new one aside.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "frame/report_errors.h"
#include "report/report_data.h"

namespace lorvane::report {

enum class InsertMode { GroupEnd = 0, Anchored = 1, Ordered = 2 };

// Per-axis tables of ordered insertion: an order number per coordinate value for each axis position,
// and per group prefix the siblings inserted so far by order number.
struct OrderContext {
  std::vector<KeyHash> order;  // indexed by axis position 1..n
  std::unordered_map<String, std::map<int32_t, int32_t>, StringHash, StringEq> groups;
  explicit OrderContext(int positions = 0) : order(size_t(positions) + 1) {}
};

class KeyStore {
 public:
  KeyStore(frame::ReportErrors& errors, ReportData& data) : err_(errors), d_(data) {}

  // xGetStrKeyPartPos: raises Err_ExecutionError for a key with too few or too many parts.
  void part_positions(StringView key, int n, KeyParts& out);

  // xInsertAxisKey: inserts `key` (not yet in the hash) with everything it needs; returns its value index.
  int32_t insert_axis_key(StringView key, bool is_x, InsertMode mode, const String* anchor, bool is_after,
                          OrderContext* order);
  // xInsertAxisKeyAfterNum
  int32_t insert_after_num(int32_t after, StringView key, bool allocate, bool is_x);
  // xDeleteAxisKey
  bool delete_axis_key(int32_t num, bool is_x);
  // xAllocateVMInd
  int32_t allocate_index(int32_t num, bool is_x);
  // xFreeVMInd
  void free_index(int32_t ind, bool is_x);

 private:
  int32_t group_start(Axis& ax, int32_t gb, int i, StringView key, const KeyParts& kp);
  int32_t group_end(Axis& ax, int32_t ge, int i, StringView key, const KeyParts& kp);
  int32_t anchor_position(Axis& ax, int32_t a, int i0, StringView key, const KeyParts& kp, int32_t gb,
                          int32_t ge, bool is_after);
  void grow(bool is_x);

  frame::ReportErrors& err_;
  ReportData& d_;
};

}  // namespace lorvane::report
