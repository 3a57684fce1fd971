/*
 * Converts a report to and from an array of Variant items, for which hashes, node lists and free
 * lists are built as companion objects. materialise runs the writing helpers over the coordinate
 * system, both axes, the cells, the heading, the names and the formats. restore goes the other
 * way: it derives the coordinate system first, because that gives the position counts for the
 * axes, then reads the axes, whose capacities fix the matrix size, and then the cells. Internal
 * vectors are indexed from 1 with an unused element 0, which the helpers drop on writing and add
 * again on reading.
 */
#include "report/report_items.h"

#include <algorithm>
#include <string>
#include <unordered_set>

#include "frame/companion_api.h"
#include "frame/providers.h"
#include "lorvane/array.h"
#include "lorvane/dispatch.h"
#include "report/md_report.h"
#include "report/structure_check.h"
#include "runtime/convert.h"
#include "runtime/runtime_error.h"

namespace lorvane::report {

namespace co = frame::companion;

// Holds 29 item numbers and a closing 0. kItemErrorCodeBase is not in this table, although
// materialise fills that item and restore reads it.
const int kUgetDataOrder[30] = {
    kItemHeading,     kItemCoordNamesX, kItemCoordNamesY, kItemCVSize,        kItemXSize,
    kItemYSize,       kItemArCVToKeyX,  kItemArCVToKeyY,  kItemArKeyXToCV,    kItemArKeyYToCV,
    kItemCoordMap,    kItemValueMatrix, kItemHashKeyX,    kItemHashKeyY,      kItemHashFormats,
    kItemListKeyX,    kItemListKeyY,    kItemArKeyX,      kItemArKeyY,        kItemArIndToNumX,
    kItemArIndToNumY, kItemVMFreeIndX,  kItemVMFreeIndY,  kItemVMValueCountX, kItemVMValueCountY,
    kItemArNumToIndX, kItemArNumToIndY, kItemRootToBegX,  kItemRootToBegY,    0,
};

namespace {

// Gives the checks below one way to refuse a state. Being noreturn, it lets long_item end on this
// call without a return value.
[[noreturn]] void invalid(const std::string& what) {
  throw InvalidReportState(what);
}

// The local reference o holds the object until the Variant has been built from its raw pointer.
Variant new_companion(StringView cls) {
  ObjectRef o = frame::create_companion(cls);
  return Variant(o.get());
}

// ------------------------------------------------------------------ writing

Array string_array(const std::vector<String>& v, size_t from, size_t to) {
  // Both bounds are inclusive, so from 1 to 3 gives three elements; a vector holding just its
  // unused element 0 arrives as from 1 to 0 and gives length 0.
  Array a = Array::vector(VarType::String, 1, int32_t(to - from + 1));
  Variant* p = a.mutable_data();
  for (size_t i = from; i <= to; ++i) p[i - from] = Variant(v[i]);
  return a;
}

// Works as string_array does: v[from] becomes element 1 of the result, so callers pass 1 to leave
// out the unused element 0.
Array long_array(const std::vector<int32_t>& v, size_t from, size_t to) {
  Array a = Array::vector(VarType::Long, 1, int32_t(to - from + 1));
  Variant* p = a.mutable_data();
  for (size_t i = from; i <= to; ++i) p[i - from] = Variant(v[i]);
  return a;
}

// Maps key text to key number, adding entries in the axis's list order. read_axis later checks
// these pairs against the keys it has rebuilt.
Variant key_hash_object(const Axis& ax) {
  Variant h = new_companion(co::kHashClass);
  for (int32_t num = ax.first(); num; num = ax.next(num))
    call(h, co::kHashPut, {Variant(ax.key(num)), Variant(num)});
  return h;
}

// A node list with the axis's own numbers: nodes are inserted in ascending number order, each after the
// nearest node before it in list order that has a smaller number, so the list's smallest-free numbering
// hands out exactly these numbers; numbers not in use are filled by placeholders removed at the end.
Variant node_list_object(const Axis& ax) {
  // For the list order 3, 1, 2 the loop below gives after[3] = 0, after[1] = 0 and after[2] = 1.
  // Inserting 1, 2, 3 in turn then gives 1; 1, 2; and 3, 1, 2, which is the wanted order with the
  // wanted numbers. An empty axis leaves top at 0, so nothing is inserted and the list is returned
  // empty.
  Variant list = new_companion(co::kNodeListClass);
  std::vector<int32_t> order;
  int32_t top = 0;
  for (int32_t num = ax.first(); num; num = ax.next(num)) {
    order.push_back(num);
    top = std::max(top, num);
  }
  // Three cases share this vector: -1 is a number not in use, 0 means insert at the head, and a
  // positive value is the node to insert after.
  std::vector<int32_t> after(size_t(top) + 1, -1);  // -1: placeholder
  std::vector<int32_t> stack;
  for (int32_t num : order) {
    while (!stack.empty() && stack.back() > num) stack.pop_back();
    // The stack holds rising numbers from the part of the list already walked. Once the larger
    // ones are popped, its top is the nearest earlier node with a smaller number, which is already
    // in the companion list when num is inserted.
    after[size_t(num)] = stack.empty() ? 0 : stack.back();
    stack.push_back(num);
  }
  std::vector<int32_t> placeholders;
  for (int32_t k = 1; k <= top; ++k) {
    // The max turns the placeholder mark -1 into 0, so placeholders go in at the head and leave
    // the relative order of the real nodes alone.
    int32_t got =
        runtime::to_long(call(list, co::kNodeInsertAfter, {Variant(std::max(after[size_t(k)], 0))}));
    // The key, index and hash items refer to nodes by number, so a list that numbered them
    // otherwise would not fit the rest of the state.
    if (got != k) invalid("the node list numbers its nodes differently");
    if (after[size_t(k)] < 0) placeholders.push_back(k);
  }
  // Removal has to wait until the last insertion: a number freed earlier would be the smallest
  // free one and would go to the next node.
  for (int32_t k : placeholders) call(list, co::kNodeRemove, {Variant(k)});
  return list;
}

// Pushes the free value indexes in the order the axis holds them, without sorting.
Variant free_list_object(const Axis& ax) {
  Variant fl = new_companion(co::kFreeListClass);
  call(fl, co::kFreeSetType, {Variant(int32_t(3))});
  for (int32_t i : ax.free_indexes()) call(fl, co::kFreePush, {Variant(i)});
  return fl;
}

// Builds an outer array with one element per X index, each a column array over the Y indexes. The
// cell at ix 2, iy 3 ends up in element 2 of the outer array, at element 3 of that column.
Array matrix_array(const ReportData& d) {
  const int32_t cx = d.vm.columns(), cy = d.vm.rows();
  Array empty_column = Array::vector(VarType::Variant, 1, cy);
  {
    // Null marks a cell without a value; restore skips Null cells, so they do not become entries
    // in the sparse columns.
    Variant* p = empty_column.mutable_data();
    for (int32_t i = 0; i < cy; ++i) p[i] = Variant::null();
  }
  Array m = Array::vector(VarType::Variant, 1, cx);
  Variant* cols = m.mutable_data();
  for (int32_t ix = 1; ix <= cx; ++ix) {
    const CellColumn& col = d.vm.column(ix);
    Array c = empty_column;  // shared until written
    // Columns without entries keep sharing empty_column, which saves filling cy cells for each of
    // them.
    if (col.size()) {
      Variant* p = c.mutable_data();
      col.for_each([&](int32_t iy, const Variant& v) { p[iy - 1] = v; });
    }
    cols[ix - 1] = Variant(std::move(c));
  }
  return m;
}

// ------------------------------------------------------------------ reading

int32_t long_item(const Variant& v, const char* what) {
  // Takes the two integer types as they are and converts nothing: a number held as text or as
  // floating point is refused.
  if (v.is(VarType::Long)) return v.long_value();
  if (v.is(VarType::Integer)) return v.integer();
  invalid(std::string(what) + " is not an integer");
}

// Strict on type as well, so a numeric 0 or 1 is not taken for a boolean.
bool bool_item(const Variant& v, const char* what) {
  if (!v.is(VarType::Boolean)) invalid(std::string(what) + " is not a boolean");
  return v.boolean();
}

// A one-dimensional array 1..count of the given element type.
const Array& vector_item(const Variant& v, VarType type, const char* what) {
  // For an array, type() is compared as the element type. The returned reference points into v, so
  // v must outlive its use.
  if (!v.is_array() || v.type() != type) invalid(std::string(what) + " has the wrong type");
  const Array& a = v.array();
  if (a.dims() != 1 || a.lbound(1) != 1) invalid(std::string(what) + " has the wrong bounds");
  return a;
}

// Returns size + 1 elements with a 0 in front, so out[i] is the stored element i. An expected of
// -1 skips the length check; callers pass a length where another array has already fixed it.
std::vector<int32_t> long_vector_item(const Variant& v, const char* what, int64_t expected = -1) {
  const Array& a = vector_item(v, VarType::Long, what);
  if (expected >= 0 && int64_t(a.size()) != expected) invalid(std::string(what) + " has the wrong size");
  std::vector<int32_t> out(a.size() + 1, 0);
  for (size_t i = 0; i < a.size(); ++i) out[i + 1] = a.linear(i).long_value();
  return out;
}

// The string counterpart of long_vector_item, with an empty string as the unused element 0.
std::vector<String> string_vector_item(const Variant& v, const char* what, int64_t expected = -1) {
  const Array& a = vector_item(v, VarType::String, what);
  if (expected >= 0 && int64_t(a.size()) != expected) invalid(std::string(what) + " has the wrong size");
  std::vector<String> out(a.size() + 1);
  for (size_t i = 0; i < a.size(); ++i) out[i + 1] = a.linear(i).string();
  return out;
}

// The coordinate system a stored map describes, checked against the stored sizes and position arrays.
CoordSystem read_coord_system(const ReportItems& in) {
  // The map alone determines the result; the stored sizes and arrays are just compared with it at
  // the end. For the map x1, y1, x2: cv_size is 3, x_size 2, y_size 1, cv_to_key_x is {0, 1, 0,
  // 2}, cv_to_key_y is {0, 0, 1, 0}, key_x_to_cv is {0, 1, 3} and key_y_to_cv is {0, 2}.
  std::vector<String> cmap = string_vector_item(in.item[kItemCoordMap], "zCoordMap");
  CoordSystem cs;
  cs.cv_size = int32_t(cmap.size()) - 1;
  // Two is the least that can give both axes a position, and 48 is the most that two axes of 24
  // can hold.
  if (cs.cv_size < 2 || cs.cv_size > 2 * kMaxAxisPositions) invalid("zCoordMap has the wrong size");
  cs.coord_map = cmap;
  cs.cv_to_key_x.assign(cmap.size(), 0);
  cs.cv_to_key_y.assign(cmap.size(), 0);
  // Sized for the highest allowed position, as the axis sizes are not known until the whole map
  // has been read.
  std::vector<int32_t> px(kMaxAxisPositions + 1, 0), py(kMaxAxisPositions + 1, 0);
  for (int32_t p = 1; p <= cs.cv_size; ++p) {
    const String& s = cmap[size_t(p)];
    if (s.size() < 2 || s.size() > 3 || (s[0] != u'x' && s[0] != u'y'))
      invalid("zCoordMap element is malformed");
    // The first digit must be 1 to 9, which rules out position 0 and leading zeros: x0 and x01 are
    // both refused.
    if (s[1] < u'1' || s[1] > u'9' || (s.size() == 3 && (s[2] < u'0' || s[2] > u'9')))
      invalid("zCoordMap element is malformed");
    int32_t pos = s[1] - u'0';
    // y12 gives 1 * 10 + 2 = 12. Two digits can reach 99, so the limit is tested before pos is
    // used as an index.
    if (s.size() == 3) pos = pos * 10 + (s[2] - u'0');
    if (pos > kMaxAxisPositions) invalid("zCoordMap position is too high");
    auto& seen = s[0] == u'x' ? px : py;
    // The slots hold map indexes, which start at 1, so a nonzero slot means the position is taken.
    if (seen[size_t(pos)]) invalid("zCoordMap position is repeated");
    seen[size_t(pos)] = p;
    (s[0] == u'x' ? cs.cv_to_key_x : cs.cv_to_key_y)[size_t(p)] = pos;
    ++(s[0] == u'x' ? cs.x_size : cs.y_size);
  }
  if (!cs.x_size || !cs.y_size) invalid("zCoordMap leaves an axis empty");
  cs.key_x_to_cv.assign(size_t(cs.x_size) + 1, 0);
  cs.key_y_to_cv.assign(size_t(cs.y_size) + 1, 0);
  for (int32_t k = 1; k <= cs.x_size; ++k) {
    // Positions are distinct by now, so filled slots 1 to x_size prove there are no others. With
    // x1 and x3, x_size is 2 and slot 2 is empty, which is a gap.
    if (!px[size_t(k)]) invalid("zCoordMap has a gap");
    cs.key_x_to_cv[size_t(k)] = px[size_t(k)];
  }
  for (int32_t k = 1; k <= cs.y_size; ++k) {
    if (!py[size_t(k)]) invalid("zCoordMap has a gap");
    cs.key_y_to_cv[size_t(k)] = py[size_t(k)];
  }
  if (long_item(in.item[kItemCVSize], "CVSize") != cs.cv_size ||
      long_item(in.item[kItemXSize], "XSize") != cs.x_size ||
      long_item(in.item[kItemYSize], "YSize") != cs.y_size)
    invalid("the sizes disagree with zCoordMap");
  // Whole vectors are compared, so a stored array of another length fails too; the leading 0 is
  // present on both sides.
  if (long_vector_item(in.item[kItemArCVToKeyX], "ArCVToKeyX") != cs.cv_to_key_x ||
      long_vector_item(in.item[kItemArCVToKeyY], "ArCVToKeyY") != cs.cv_to_key_y ||
      long_vector_item(in.item[kItemArKeyXToCV], "ArKeyXToCV") != cs.key_x_to_cv ||
      long_vector_item(in.item[kItemArKeyYToCV], "ArKeyYToCV") != cs.key_y_to_cv)
    invalid("the position arrays disagree with zCoordMap");
  return cs;
}

void read_axis(Axis& ax, const ReportItems& in, int hash_item, int list_item, int keys_item,
               int num_to_ind_item, int ind_to_num_item, int free_item, int count_item, const char* name) {
  // The length of the key array sets the key capacity, and the length of ArIndToNum sets the value
  // index capacity. The other two arrays must match these lengths, which lets the loops below
  // index them without further tests.
  std::vector<String> keys = string_vector_item(in.item[keys_item], "ArKey");
  const int32_t key_cap = int32_t(keys.size()) - 1;
  if (key_cap < 1) invalid(std::string(name) + ": no key entries");
  std::vector<int32_t> num_to_ind = long_vector_item(in.item[num_to_ind_item], "ArNumToInd", key_cap);
  std::vector<int32_t> ind_to_num = long_vector_item(in.item[ind_to_num_item], "ArIndToNum");
  const int32_t cap = int32_t(ind_to_num.size()) - 1;
  if (cap < 1) invalid(std::string(name) + ": no value indexes");
  std::vector<int32_t> counts = long_vector_item(in.item[count_item], "VMValueCount", cap);

  // The key list, walked from its first node.
  const Variant& list = in.item[list_item];
  if (!list.is_object() || !list.object()) invalid(std::string(name) + ": the key list is missing");
  const int32_t count = long_item(get(list, co::kNodeCount), "node count");
  if (count < 0 || count > key_cap) invalid(std::string(name) + ": more keys than key entries");
  std::vector<int32_t> order;
  // Guards the walk against a list that loops or runs on: a node seen twice, a number out of range
  // or more nodes than the stated count ends it. The range test comes first because node is then
  // used as an index.
  std::vector<uint8_t> seen(size_t(key_cap) + 1, 0);
  // Asking for the node after 0 yields the first one, and a result of 0 ends the walk.
  int32_t node = long_item(call(list, co::kNodeNext, {Variant(int32_t(0))}), "node");
  while (node != 0) {
    if (node < 1 || node > key_cap || seen[size_t(node)] || int32_t(order.size()) >= count)
      invalid(std::string(name) + ": the key list is inconsistent");
    seen[size_t(node)] = 1;
    order.push_back(node);
    node = long_item(call(list, co::kNodeNext, {Variant(node)}), "node");
  }
  if (int32_t(order.size()) != count) invalid(std::string(name) + ": the key list is inconsistent");

  ax.set_key_capacity(key_cap);
  // The highest number in use, not the number of keys: nodes 1 and 4 give a count of 2 but a top
  // of 4.
  int32_t top = order.empty() ? 0 : *std::max_element(order.begin(), order.end());
  ax.reset_numbers(top);
  int32_t prev = 0;
  // Claims the stored numbers instead of handing out new ones, as the index arrays and the hash
  // refer to them. prev carries the list order, starting from 0 for the head.
  for (int32_t num : order) {
    ax.claim(num);
    ax.link_after(prev, num);
    prev = num;
    // Has to come before set_key, while a hit in the hash can still only stem from an earlier
    // node.
    if (ax.hash().count(keys[size_t(num)])) invalid(std::string(name) + ": a key is repeated");
    ax.set_key(num, keys[size_t(num)]);
  }
  ax.finish_claims();
  if (int32_t(ax.hash().size()) != count) invalid(std::string(name) + ": a key is repeated");
  String why;
  if (!check_axis_structure(ax, &why)) invalid(std::string(name) + ": " + utf8(why));

  // The stored hash must agree with the keys.
  const Variant& hash = in.item[hash_item];
  if (!hash.is_object() || !hash.object()) invalid(std::string(name) + ": the key hash is missing");
  if (long_item(get(hash, co::kHashCount), "hash count") != count)
    invalid(std::string(name) + ": the key hash disagrees with the list");
  for (int32_t pos = 1; pos <= count; ++pos) {
    Variant k = call(hash, co::kHashKeyAt, {Variant(pos)});
    Variant v = call(hash, co::kHashItemAt, {Variant(pos)});
    // A find result of 0 is refused separately, since a stored item of 0 would otherwise agree
    // with it.
    if (!k.is_string() || long_item(v, "hash item") != ax.find(k.string()) || !ax.find(k.string()))
      invalid(std::string(name) + ": the key hash disagrees with the list");
  }
  call(hash, co::kHashEnumEnd);

  ax.set_capacity(cap);
  for (int32_t num = 1; num <= key_cap; ++num) {
    int32_t ind = num_to_ind[size_t(num)];
    // 0 means the key has no value index. Any other value must lie within the capacity and belong
    // to a number that is in the key list.
    if (ind != 0 && (ind < 1 || ind > cap || !ax.is_node(num)))
      invalid(std::string(name) + ": bad value index");
    ax.set_num_to_ind(num, ind);
  }
  for (int32_t i = 1; i <= cap; ++i) {
    int32_t num = ind_to_num[size_t(i)];
    // 0 is accepted here as an index without a key. Only the range is tested; restore runs
    // check_value_structure on the whole once the cells are loaded.
    if (num < 0 || num > key_cap) invalid(std::string(name) + ": bad key number");
    ax.set_ind_to_num(i, num);
    ax.value_count_ref(i) = counts[size_t(i)];
  }

  const Variant& fl = in.item[free_item];
  if (!fl.is_object() || !fl.object()) invalid(std::string(name) + ": the free-index list is missing");
  const int32_t nfree = long_item(get(fl, co::kFreeCount), "free count");
  if (nfree < 0 || nfree > cap) invalid(std::string(name) + ": the free-index list is inconsistent");
  auto& free = ax.free_indexes();
  // Emptied after set_capacity has run, so that the list ends up with just the stored entries, in
  // their stored order.
  free.clear();
  for (int32_t pos = 1; pos <= nfree; ++pos)
    free.push_back(long_item(call(fl, co::kFreeItemAt, {Variant(pos)}), "free index"));
}

}  // namespace

// The cell count is multiplied in 64 bits because 50000 by 50000 is already beyond a 32-bit
// integer. Past that check, out is filled item by item, so an exception from a later step leaves
// it partly filled; r is only read.
void ReportItems::materialise(const md_report& r, ReportItems& out) {
  const CoordSystem& cs = r.cs_;
  const ReportData& d = r.data_;
  // The items carry the matrix in full, a cell for every pair of value indexes. A sparse report with
  // tens of thousands of keys on both axes would need gigabytes for it: refuse before building
  // anything, as an allocation the system cannot grant.
  if (int64_t(d.vm.columns()) * int64_t(d.vm.rows()) > kMaxTransferCells)
    runtime::raise_runtime_error(runtime::kOutOfMemory);
  Variant* it = out.item;
  it[kItemCoordMap] = Variant(string_array(cs.coord_map, 1, size_t(cs.cv_size)));
  it[kItemCVSize] = Variant(cs.cv_size);
  it[kItemXSize] = Variant(cs.x_size);
  it[kItemYSize] = Variant(cs.y_size);
  it[kItemArCVToKeyX] = Variant(long_array(cs.cv_to_key_x, 1, size_t(cs.cv_size)));
  it[kItemArCVToKeyY] = Variant(long_array(cs.cv_to_key_y, 1, size_t(cs.cv_size)));
  it[kItemArKeyXToCV] = Variant(long_array(cs.key_x_to_cv, 1, size_t(cs.x_size)));
  it[kItemArKeyYToCV] = Variant(long_array(cs.key_y_to_cv, 1, size_t(cs.y_size)));
  it[kItemHashKeyX] = key_hash_object(d.x);
  it[kItemHashKeyY] = key_hash_object(d.y);
  // The formats travel as a companion hash from key text to format text; unlike the axis keys,
  // they have no list beside them.
  Variant formats = new_companion(co::kHashClass);
  for (const auto& [key, format] : r.formats_.entries())
    call(formats, co::kHashPut, {Variant(key), Variant(format)});
  it[kItemHashFormats] = formats;
  it[kItemListKeyX] = node_list_object(d.x);
  it[kItemListKeyY] = node_list_object(d.y);
  for (int axis = 0; axis < 2; ++axis) {
    const Axis& ax = axis == 0 ? d.x : d.y;
    // These arrays span the full capacities, not just the entries in use. Key numbers that are not
    // nodes keep an empty string, so the key list, not the text, tells which numbers are in use.
    std::vector<String> keys(size_t(ax.key_capacity()) + 1);
    std::vector<int32_t> n2i(size_t(ax.key_capacity()) + 1), i2n(size_t(ax.capacity()) + 1),
        counts(size_t(ax.capacity()) + 1);
    for (int32_t num = 1; num <= ax.key_capacity(); ++num) {
      if (ax.is_node(num)) keys[size_t(num)] = ax.key(num);
      n2i[size_t(num)] = ax.num_to_ind(num);
    }
    for (int32_t i = 1; i <= ax.capacity(); ++i) {
      i2n[size_t(i)] = ax.ind_to_num(i);
      counts[size_t(i)] = ax.value_count(i);
    }
    it[axis == 0 ? kItemArKeyX : kItemArKeyY] = Variant(string_array(keys, 1, keys.size() - 1));
    it[axis == 0 ? kItemArNumToIndX : kItemArNumToIndY] = Variant(long_array(n2i, 1, n2i.size() - 1));
    it[axis == 0 ? kItemArIndToNumX : kItemArIndToNumY] = Variant(long_array(i2n, 1, i2n.size() - 1));
    it[axis == 0 ? kItemVMValueCountX : kItemVMValueCountY] =
        Variant(long_array(counts, 1, counts.size() - 1));
    it[axis == 0 ? kItemVMFreeIndX : kItemVMFreeIndY] = free_list_object(ax);
  }
  it[kItemValueMatrix] = Variant(matrix_array(d));
  it[kItemHeading] = r.heading_;
  it[kItemCoordNamesX] = Variant(string_array(r.names_x_, 1, size_t(cs.x_size)));
  it[kItemCoordNamesY] = Variant(string_array(r.names_y_, 1, size_t(cs.y_size)));
  it[kItemRootToBegX] = Variant(d.x.root_to_beg);
  it[kItemRootToBegY] = Variant(d.y.root_to_beg);
  it[kItemErrorCodeBase] = Variant(r.errors_.ErrorCodeBase());
}

// Everything is read and checked in local objects first, and r is assigned only at the end, so a
// refused state leaves the report as it was.
void ReportItems::restore(md_report& r, const ReportItems& in) {
  CoordSystem cs = read_coord_system(in);
  ReportData d(cs.x_size, cs.y_size, bool_item(in.item[kItemRootToBegX], "zRootToBegX"),
               bool_item(in.item[kItemRootToBegY], "zRootToBegY"));
  read_axis(d.x, in, kItemHashKeyX, kItemListKeyX, kItemArKeyX, kItemArNumToIndX, kItemArIndToNumX,
            kItemVMFreeIndX, kItemVMValueCountX, "X axis");
  read_axis(d.y, in, kItemHashKeyY, kItemListKeyY, kItemArKeyY, kItemArNumToIndY, kItemArIndToNumY,
            kItemVMFreeIndY, kItemVMValueCountY, "Y axis");

  // The cells: a column per X value index, each as long as the Y capacity.
  const Array& m = vector_item(in.item[kItemValueMatrix], VarType::Variant, "ValueMatrix");
  // Both capacities come from the lengths of the ArIndToNum arrays, so the axes must have been
  // read before the matrix can be checked and sized.
  const int32_t cx = d.x.capacity(), cy = d.y.capacity();
  if (int64_t(m.size()) != cx) invalid("ValueMatrix does not match the X capacity");
  d.vm = ValueMatrix(cx, cy);
  for (int32_t ix = 1; ix <= cx; ++ix) {
    const Array& col = vector_item(m.linear(size_t(ix - 1)), VarType::Variant, "ValueMatrix column");
    if (int64_t(col.size()) != cy) invalid("ValueMatrix column does not match the Y capacity");
    const Variant* p = col.data();
    CellColumn& dest = d.vm.column(ix);
    for (int32_t iy = 1; iy <= cy; ++iy) {
      // Undoes the Null filling of matrix_array, so that a cell without a value takes no entry in
      // the column.
      if (p[iy - 1].is_null()) continue;
      if (p[iy - 1].is_object()) invalid("ValueMatrix holds an object");
      bool created;
      dest.emplace(iy, created) = p[iy - 1];
    }
  }
  String why;
  // Needs both axes and the cells in place, which is why it runs here and not in read_axis.
  if (!check_value_structure(d, &why)) invalid("values: " + utf8(why));

  // Heading: none, or lines of text.
  Variant heading;
  const Variant& h = in.item[kItemHeading];
  if (h.is_array()) {
    const Array& a = h.array();
    // An array without elements counts as no heading, the same as an Empty item; its dimensions
    // are not looked at.
    if (a.size() > 0) {
      if (a.dims() != 1) invalid("zHeading has the wrong shape");
      // The lines are copied by linear position into a new array starting at 1, so a heading
      // stored with bounds 0 to 2 comes back as 1 to 3.
      Array lines = Array::vector(VarType::Variant, 1, int32_t(a.size()));
      Variant* p = lines.mutable_data();
      for (size_t i = 0; i < a.size(); ++i) {
        if (!a.linear(i).is_string()) invalid("zHeading holds a non-text line");
        p[i] = a.linear(i);
      }
      heading = Variant(std::move(lines));
    }
  } else if (!h.is_empty()) {
    invalid("zHeading has the wrong type");
  }
  std::vector<String> nx = string_vector_item(in.item[kItemCoordNamesX], "CoordNamesX", cs.x_size);
  std::vector<String> ny = string_vector_item(in.item[kItemCoordNamesY], "CoordNamesY", cs.y_size);

  FormatStore formats;
  const Variant& fh = in.item[kItemHashFormats];
  if (!fh.is_object() || !fh.object()) invalid("HashFormats is missing");
  // A count of 0 is valid and leaves the store without formats, but the hash object itself must be
  // present.
  const int32_t nf = long_item(get(fh, co::kHashCount), "format count");
  for (int32_t pos = 1; pos <= nf; ++pos) {
    Variant k = call(fh, co::kHashKeyAt, {Variant(pos)});
    Variant v = call(fh, co::kHashItemAt, {Variant(pos)});
    if (!k.is_string() || !v.is_string()) invalid("HashFormats holds a non-text entry");
    formats.put(k.string(), v.string());
  }
  call(fh, co::kHashEnumEnd);
  // Read ahead of the assignments below, so that a wrong type here is still refused before r
  // changes.
  const int32_t base = long_item(in.item[kItemErrorCodeBase], "ErrorCodeBase");

  r.cs_ = std::move(cs);
  r.data_ = std::move(d);
  r.heading_ = std::move(heading);
  r.names_x_ = std::move(nx);
  r.names_y_ = std::move(ny);
  r.formats_ = std::move(formats);
  r.errors_.set_ErrorCodeBase(base);
}

}  // namespace lorvane::report
