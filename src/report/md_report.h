// md_report: a sparse multidimensional table addressed by coordinate vectors, laid out on two axes by
// a coordinate map. Usable directly from C++ (members named as the type library names them) and
// late-bound through invoke().
#pragma once

#include <cstdint>
#include <vector>

#include "frame/report_errors.h"
#include "lorvane/array.h"
#include "lorvane/object.h"
#include "report/format_store.h"
#include "report/report_data.h"

namespace lorvane::report {

class KeyStore;
struct ReportItems;

// mdr_SetValueOpKind
enum mdr_SetValueOpKind : int32_t {
  mdr_svSetUnconditionally = 0,
  mdr_svSetButKeepExisting = 1,
  mdr_svAddNumericValue = 2,
};

// mdr_SelectKind; the last name is spelled with the Cyrillic capital Es after "mdr_sk", as clients
// of the type library write it.
enum mdr_SelectKind : int32_t {
  mdr_skValueRefs = 0,
  mdr_skRealAxisKeys = 1,
  mdr_skAllAxisKeys = 2,
  mdr_skCoordValues = 3,
  mdr_skСoordValues = mdr_skCoordValues,  // the type library's spelling (Cyrillic Es)
};
inline constexpr char16_t kSelectKindCoordValuesName[] = u"mdr_sk\u0421oordValues";

class md_report;

// The renderer's Visualize. The report core cannot depend on the renderer, so the composition root
// installs it here and the late-bound surface reaches it in its interface place; until then a late-bound
// Visualize is an unknown member.
using VisualizeEntry = void (*)(md_report& report, Variant& dest, const Variant& str_parameters);
void set_visualize_entry(VisualizeEntry entry) noexcept;
VisualizeEntry visualize_entry() noexcept;

class md_report : public Object {
 public:
  md_report();

  String type_name() const override { return u"md_report"; }
  void invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) override;

  // ---- public members, in interface order (Visualize belongs to the renderer)
  void SetCoordMap(Variant& cmap, bool RootToBegX = true, bool RootToBegY = true);
  void RecomposeData(Variant& cmap, bool RootToBegX, bool RootToBegY, Variant& CoordValueOrder);
  void SetValue(Variant& cv, const Variant& value, Variant& anchor, bool IsAfter = true, int32_t op_kind = 0);
  void SetValue(Variant& cv, const Variant& value, int32_t op_kind = 0);
  // ---- bulk loading from C++ (not late-bound): many rows whose axis keys repeat. set_value_indexed is
  // SetValue that also gives the value indexes of the cell it stored into; later rows of the same keys
  // go through set_value_at, which skips building and looking up the key texts. The indexes stay good
  // while no key is deleted and the structure is not rebuilt (DeleteValue, SetCoordMap, RecomposeData);
  // set_value_at checks them and raises SetValue's value error for an index not in use.
  void set_value_indexed(Variant& cv, const Variant& value, int32_t op_kind, int32_t& ix, int32_t& iy);
  void set_value_at(int32_t ix, int32_t iy, const Variant& value, int32_t op_kind);
  // `retval` null: the value is returned; otherwise it goes there and Empty is returned.
  Variant GetValue(Variant& cv, const Variant& default_value = Variant::missing(),
                   bool except_no_value = false, Variant* retval = nullptr);
  bool DeleteValue(Variant& cv);
  void Select_(Variant& pattern, int32_t select_kind, ArgRef retval, bool axis_X = true);
  void ConvertRefToCV(Variant& ref, ArgRef retcv);
  String ConvertCVToRef(Variant& cv, bool except_no_value = false);
  void SetFormat(Variant& pattern, const String& str_format);
  String CrdEmpty() const { return String(); }
  int32_t CrdAny() const { return 0; }
  String TabSymbolX1Y1() const { return u"|"; }
  bool IsActual() const noexcept { return actual_; }
  int32_t DimCountCV();
  int32_t DimCountX();
  int32_t DimCountY();
  int32_t ValueCountX();
  int32_t ValueCountY();
  int32_t VisColCount();
  int32_t VisRowCount();
  bool RootToBegX();
  bool RootToBegY();
  // Each non-null argument receives a copy of the corresponding array.
  void GetCoordMap(Variant* retCoordMap, Variant* retArCVToKeyX = nullptr, Variant* retArCVToKeyY = nullptr,
                   Variant* retArKeyXToCV = nullptr, Variant* retArKeyYToCV = nullptr);
  Variant Heading();
  void GetCoordNames(Variant& retval);
  void GetFormats(ArgRef retPatterns, ArgRef retFormats);
  void SetHeading(Variant& new_heading);
  void SetCoordNames(Variant& cnames);
  bool DeleteFormat(Variant& pattern);
  void ClearFormats();
  int32_t ErrorCodeBase();
  void set_ErrorCodeBase(int32_t base);
  int32_t MaxErrorCode();
  // The error-code properties return the bare code.
  int32_t error_code_property(StringView name, int32_t code);
  void redim_ar(ArgRef dest, int32_t new_size, int32_t new_var_type = -1);
  int32_t sizeof_ar(const Variant& src);
  void iknewinstance() {}
  void iknewinstance_get(Variant& odest);
  void ikcopy1ex() {}
  void ikcopy1ex_from(Variant& se, Variant& oorig);
  // The 30 destinations in parameter order.
  void xuget_data(Variant* const dest[30]);
  void ikline() {}
  void ikline_st(Variant& se);
  void ikline_rst(Variant& se);

  // ---- read access for the renderer and for checks (no IsActual test, no late binding)
  const CoordSystem& coord_system() const noexcept { return cs_; }
  const ReportData& data() const noexcept { return data_; }
  const std::vector<String>& coord_names(bool is_x) const noexcept { return is_x ? names_x_ : names_y_; }
  const Variant& heading_value() const noexcept { return heading_; }
  const FormatStore& formats() const noexcept { return formats_; }
  // The cell at value indexes (ix, iy); null when empty.
  const Variant* cell(int32_t ix, int32_t iy) const noexcept;
  // The value reference of key numbers x, y.
  static String encode_ref(int32_t x, int32_t y);
  // xDecodePattern for the stored format keys.
  Array decode_pattern(StringView key);
  frame::ReportErrors& errors() noexcept { return errors_; }
  // The pattern procedures the renderer shares: xCorrectPattern (normalises the caller's array in
  // place), xEncodePattern, and xSelectAxisKeys (key numbers in list order; errors name `procedure`).
  void correct_pattern(Variant& pattern, bool sets_allowed);
  String encode_pattern(const Variant& pattern);
  void select_axis_keys(const Variant& pattern, bool real_only, bool is_x, std::vector<int32_t>& out,
                        StringView procedure);

 private:
  friend struct ReportItems;
  void require_actual(StringView procedure);
  void init_coord_system(const Variant& cmap, CoordSystem& cs);
  void check_coord_map(const Variant& cmap);
  // xGetStrKeyByCV into kx, ky.
  void keys_of_cv(Variant& cv, String& kx, String& ky);
  // xDecodeRef: key numbers (want_numbers) or value indexes.
  void decode_ref(const Variant& ref, bool want_numbers, int32_t& x, int32_t& y);
  void store_value(int32_t ix, int32_t iy, const Variant& value, int32_t op_kind);
  // SetValue's body; the value indexes of the cell go to (*ix_out, *iy_out) when given.
  void set_value(Variant& cv, const Variant& value, Variant& anchor, bool IsAfter, int32_t op_kind,
                 int32_t* ix_out, int32_t* iy_out);
  int32_t real_key(const Axis& ax, StringView key) const;
  // real_key, first trying the key number found by the previous call on the same axis.
  int32_t real_key_cached(const Axis& ax, StringView key, int32_t& last) const;

  void select_coord_values(const Variant& pattern, Array& result, bool is_x);
  void init_out_param(StringView procedure, ArgRef param, int32_t expected_type, int32_t size);

  void reset_structure(bool root_to_beg_x, bool root_to_beg_y);
  void become(ReportItems& items, frame::ReportOperation& op);

  frame::ReportErrors errors_;
  bool actual_ = false;
  CoordSystem cs_;
  ReportData data_;
  Variant heading_;
  std::vector<String> names_x_{String()}, names_y_{String()};  // 1-based
  FormatStore formats_;
  String kx_, ky_;  // scratch keys of the value operations
  // Key numbers SetValue found last, per axis. Rows loaded in bulk repeat their outer keys, so checking
  // the last number's key text first saves the hash lookup; the check itself makes a stale number
  // harmless (a deleted, renumbered or rebuilt key no longer matches), so nothing has to reset these.
  mutable int32_t last_nx_ = 0, last_ny_ = 0;
};

// Text of a coordinate value: strings unchanged, anything else through the companion's conversion.
String text_of(const Variant& v);

}  // namespace lorvane::report
