// korvo_utils_excel: the global class that writes companion column tables and rasters into new workbooks.
// The methods without _DLL work on the library-wide host application.
#pragma once

#include <cstdint>

#include "companion_out/output_error.h"
#include "lorvane/object.h"
#include "lorvane/string.h"
#include "lorvane/variant.h"

namespace lorvane::companion_out {

class KorvoUtilsExcel final : public Object {
 public:
  String type_name() const override { return kKorvoUtilsExcelClassName; }
  void invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) override;

  // src and col_w are companion values ("korvo"); col_w may be Nothing.
  void kexColtableW(const Variant& src, int32_t design = 122, int32_t norm_col_w = 10, int32_t max_col_w = 30,
                    const Variant& col_w = Variant::nothing());
  void kexColtableW_DLL(const Variant& appl, const Variant& src, int32_t design = 122,
                        int32_t norm_col_w = 10, int32_t max_col_w = 30,
                        const Variant& col_w = Variant::nothing());
  // server: a companion raster server, or Nothing for a new one.
  void kexRasterW(const Variant& src, const Variant& server = Variant::nothing());
  void kexRasterW_DLL(const Variant& appl, const Variant& src, const Variant& server = Variant::nothing());
};

}  // namespace lorvane::companion_out
