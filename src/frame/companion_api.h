// The companion library as the library sees it: its class names and the members called on them by name.
// Objects are created with frame::create_companion(<class name>) and called late-bound
// (lorvane::call / get / put); positions are 1-based; every argument is by reference.
#pragma once

namespace lorvane::frame::companion {

// ---- korvo_hash: an insertion-ordered hash of text keys (also used as a set of texts).
inline constexpr char16_t kHashClass[] = u"korvo_hash";
inline constexpr char16_t kHashLocate[] = u"hash_locate";     // (key, [insert=False]) -> Boolean
inline constexpr char16_t kHashGet[] = u"hash_get";           // (key) -> value, Empty when absent
inline constexpr char16_t kHashPut[] = u"hash_put";           // (key, value), replacing
inline constexpr char16_t kHashRemove[] = u"hash_remove";     // (key) -> Boolean removed
inline constexpr char16_t kHashCount[] = u"hash_count";       // get -> Long
inline constexpr char16_t kHashClear[] = u"hash_clear";       // ()
inline constexpr char16_t kHashKeyAt[] = u"hash_key";         // (position) -> key text
inline constexpr char16_t kHashItemAt[] = u"hash_item";       // (position) -> value
inline constexpr char16_t kHashEnumEnd[] = u"hash_enum_end";  // () ends an enumeration by position
inline constexpr char16_t kHashObjectFor[] = u"objectFor";    // (key) -> korvo_kvt, created on first request

// ---- korvo_nlist: node list; node numbers are never above the count after insertion and are reused.
inline constexpr char16_t kNodeListClass[] = u"korvo_nlist";
inline constexpr char16_t kNodeCount[] = u"nl_count";              // get -> Long
inline constexpr char16_t kNodeNext[] = u"nl_next";                // (n) -> Long; 0 gives the first, 0 after the last
inline constexpr char16_t kNodePrev[] = u"nl_prev";                // (n) -> Long; 0 gives the last
inline constexpr char16_t kNodeInsertAfter[] = u"nl_insertAfter";  // (n) -> new node; 0 = at the front
inline constexpr char16_t kNodeRemove[] = u"nl_remove";            // (n) -> the node that followed n

// ---- korvo_filist: free-index list.
inline constexpr char16_t kFreeListClass[] = u"korvo_filist";
inline constexpr char16_t kFreeSetType[] = u"fi_set_type";  // (VarType code; 3 = 32-bit integer)
inline constexpr char16_t kFreePush[] = u"fi_push";         // (index)
inline constexpr char16_t kFreePop[] = u"fi_pop";           // () -> any stored index
inline constexpr char16_t kFreeIsEmpty[] = u"fi_isEmpty";   // get -> Boolean
inline constexpr char16_t kFreeCount[] = u"fi_count";       // get -> Long
inline constexpr char16_t kFreeItemAt[] = u"fi_item";       // (position) -> index stored there

// ---- korvo_kvt: key-value table, positions in ascending key order.
inline constexpr char16_t kKvtClass[] = u"korvo_kvt";
inline constexpr char16_t kKvtFind[] = u"kvt_find";          // (key, insert, found_out) -> position (0: absent)
inline constexpr char16_t kKvtValueAt[] = u"kvt_value";      // (position) -> value
inline constexpr char16_t kKvtKeyAt[] = u"kvt_key";          // (position) -> key
inline constexpr char16_t kKvtSetValueAt[] = u"kvt_set_value";  // (position, value)
inline constexpr char16_t kKvtCount[] = u"kvt_count";        // get -> Long
inline constexpr char16_t kKvtClear[] = u"kvt_clear";        // ()

// ---- korvo: the universal value (a scalar or a 1-based list); type name "korvo".
inline constexpr char16_t kValueClass[] = u"korvo";
inline constexpr char16_t kIsList[] = u"kisAr";               // get -> Boolean
inline constexpr char16_t kIsScalar[] = u"kisSc";             // get -> Boolean
inline constexpr char16_t kScalarGet[] = u"sc_get";           // (v_out) method: copies the scalar into v
inline constexpr char16_t kScalarSet[] = u"sc_set";           // (value) method: hold this scalar (any value)
inline constexpr char16_t kListHas[] = u"ar_has";             // (index) property get -> Boolean
inline constexpr char16_t kListGetVariant[] = u"ar_get_variant";  // (index, v_out) method: copies element
inline constexpr char16_t kListAppend[] = u"ar_append";       // (value)
inline constexpr char16_t kListSize[] = u"arS";               // property get -> Long (number of elements)
inline constexpr char16_t kListSizeSet[] = u"arS_";           // property put: arS_ = n resizes the list
inline constexpr char16_t kListElement[] = u"ar_";            // indexed property: ar_(i) = v stores, ar_(i) reads
inline constexpr char16_t kUType[] = u"utype";                // (kind, reset) method: utype(1, True) = empty list

// ---- korvo_utils: the per-thread utility (frame::companion_utility()).
inline constexpr char16_t kUtilityClass[] = u"korvo_utils";
inline constexpr char16_t kTextOf[] = u"ku_text";              // (value) -> text; equal values, equal texts
inline constexpr char16_t kSortDoubles[] = u"ku_sort_doubles";  // (array of Double) -> Long(1..n) permutation
inline constexpr char16_t kKvtFromPair[] = u"ku_kvt_pair";     // (key, value) -> korvo_kvt with one entry
inline constexpr char16_t kListFromArray[] = u"ku_list";       // (array) -> korvo list of its elements
inline constexpr char16_t kDeepCopy[] = u"ku_copy";            // (object) -> deep copy (instance protocol)
inline constexpr char16_t kLineOf[] = u"ku_line_of";           // (object) -> korvo_line written by ikline_st
inline constexpr char16_t kFromLine[] = u"ku_from_line";       // (line) -> new object restored by ikline_rst

// ---- korvo_params: the parameter parser.
inline constexpr char16_t kParamsClass[] = u"korvo_params";
inline constexpr char16_t kParamsParse[] = u"pp_parse";  // (text) -> korvo_kvt of typed values; raises on bad text

// ---- korvo_rlist: range list.
inline constexpr char16_t kRangeListClass[] = u"korvo_rlist";

// ---- korvo_raster_server.
inline constexpr char16_t kRasterServerClass[] = u"korvo_raster_server";
inline constexpr char16_t kRasterCreate[] = u"kraster_create";  // (value, raster_out)

// ---- conf_korvo: the companion's language configuration.
inline constexpr char16_t kConfClass[] = u"conf_korvo";
inline constexpr char16_t kConfLangIDDue[] = u"LangIDDue";  // get -> Long
inline constexpr char16_t kConfShared[] = u"cam";           // get -> the shared conf_korvo (raises LangModeChanged)
inline constexpr char16_t kConfLangModeChanged[] = u"LangModeChanged";  // event, no arguments

// ---- korvo_copy_context and korvo_line: the instance protocol.
inline constexpr char16_t kCopyContextClass[] = u"korvo_copy_context";
inline constexpr char16_t kCopyShowLink[] = u"ikcopy_show_link";  // (obj) replaces obj by the context's copy
inline constexpr char16_t kLineClass[] = u"korvo_line";
inline constexpr char16_t kLinePut[] = u"ikline_put";     // (item)
inline constexpr char16_t kLineGet[] = u"ikline_get";     // (item) filled with the next item
inline constexpr char16_t kLineSave[] = u"line_save";     // (path) writes the line to a file atomically
inline constexpr char16_t kLineLoad[] = u"line_load";     // (path) replaces the line by a file's contents
inline constexpr char16_t kLineBytes[] = u"line_bytes";   // get -> Byte() of the file format
inline constexpr char16_t kLineFromBytes[] = u"line_from_bytes";  // (Byte()) replaces the line
inline constexpr char16_t kLineRewind[] = u"line_rewind";  // () the next ikline_get reads item 1 again

}  // namespace lorvane::frame::companion

// ---- Added by the companion (append only).
namespace lorvane::frame::companion {

// Column tables and rasters are korvo lists of columns: element i (f1 = 1 .. f2 = arS) is column i, a korvo
// list of its elements by row (r1 = 1 .. r2 = arS of column 1) carrying the item "name" (Empty when
// unnamed). The table's item "name" is the table name; the item "#n2i" is a korvo_hash field name -> index.
inline constexpr char16_t kItem[] = u"kitem";            // (key) get/put a named item; Empty when absent
inline constexpr char16_t kItemHas[] = u"kitem_has";     // (key) -> Boolean
inline constexpr char16_t kColtableName[] = u"kct_name";  // get -> the table name
inline constexpr char16_t kColtableF1[] = u"kct_f1";      // get -> Long, first column index
inline constexpr char16_t kColtableF2[] = u"kct_f2";      // get -> Long, last column index
inline constexpr char16_t kColtableR1[] = u"kct_r1";      // get -> Long, first row index
inline constexpr char16_t kColtableR2[] = u"kct_r2";      // get -> Long, last row index (r1 - 1 when no rows)
inline constexpr char16_t kColtableCol[] = u"kct_col";    // (column) -> the column (korvo list)
inline constexpr char16_t kColtableColName[] = u"kct_col_name";  // (column) -> its name, Empty when none
inline constexpr char16_t kColtableEl[] = u"kct_el";      // (column, row) -> element; Empty past its end
inline constexpr char16_t kColtableIndex[] = u"kct_index";  // (field) -> column index from "#n2i", 0 if none
inline constexpr char16_t kRasterItemN2I[] = u"#n2i";

inline constexpr char16_t kNodeClear[] = u"nl_clear";    // ()
inline constexpr char16_t kFreeClear[] = u"fi_clear";    // ()
inline constexpr char16_t kLineCount[] = u"line_count";  // get -> Long, items in the line
inline constexpr char16_t kLineEof[] = u"line_eof";      // get -> Boolean, every item has been read
inline constexpr char16_t kLineClear[] = u"line_clear";  // ()
inline constexpr char16_t kConfLangIDDueSet[] = u"LangIDDue_set";      // (LangID) fixes it; raises LangModeChanged
inline constexpr char16_t kConfLangIDDueReset[] = u"LangIDDue_reset";  // () back to the sources; raises the event

// ---- korvo_rlist members.
inline constexpr char16_t kRangeAdd[] = u"rl_add";            // (range) -> Long position
inline constexpr char16_t kRangeTake[] = u"rl_take";          // (position) -> the element, removed
inline constexpr char16_t kRangePutBack[] = u"rl_put_back";   // (range, [position = 1])
inline constexpr char16_t kRangeFirst[] = u"rl_first";        // get -> element 1, Nothing when empty
inline constexpr char16_t kRangeItem[] = u"rl_item";          // (position) -> element
inline constexpr char16_t kRangeCount[] = u"rl_count";        // get -> Long

}  // namespace lorvane::frame::companion
