// rm_utils over ranges of a deleted sheet or a closed workbook: refused with the host's error for a deleted
// object (424), in the operation's own error where it wraps host failures; nothing is read from or written
// into the sheet that is gone.
#include <gtest/gtest.h>

#include <functional>

#include "lorvane/array.h"
#include "lorvane/dispatch.h"
#include "lorvane/factory.h"
#include "support/automation_matchers.h"
#include "support/host_double_workbook.h"

namespace lorvane::ranges {
namespace {

using namespace lorvane::testing;

TEST(DeadSheetRanges, EveryOperationOnAGoneSheetRaises424) {
  Variant rm(create_object(u"lorvane_1_1.rm_utils").get());
  Variant block = Array::matrix(VarType::Variant, 1, 2, 1, 2);
  constexpr int32_t kRead = kObjectErrorBase + 5, kEdit = kObjectErrorBase + 6;
  struct Use {
    const char* what;
    int32_t number;
    std::function<void(const Variant& held)> run;
  };
  const std::vector<Use> uses = {
      {"create_range", kRead,
       [&](const Variant& held) {
         Variant out;
         invoke(rm, u"create_range", InvokeKind::Method,
                {out, Variant(String(u"A1:B2")), held, 0, Variant(String(u"made"))});
       }},
      {"read_range", kRead,
       [&](const Variant& held) {
         Variant dest;
         call(rm, u"read_range", {false, held, dest, false, false});
       }},
      {"write_range", kEdit,
       [&](const Variant& held) {
         call(rm, u"write_range", {false, block, held, false, false});
       }},
      {"set_text_formatting", 424,
       [&](const Variant& held) {
         call(rm, u"set_text_formatting", {held, Variant(String(u"b"))});
       }},
  };
  for (bool close : {false, true}) {
    for (const Use& use : uses) {
      SCOPED_TRACE(std::string(use.what) + (close ? " (closed workbook)" : " (deleted sheet)"));
      Variant book = new_workbook();
      Variant sh = worksheet(book);
      put(range(sh, u"A1"), u"Value", 5);
      // The range is taken while the sheet lives, and used after it is gone.
      Variant held = range(sh, u"A1:B2");
      if (close) {
        call(book, u"Close");
      } else {
        call(get(book, u"Worksheets"), u"Add");
        call(sh, u"Delete");
      }
      try {
        use.run(held);
        ADD_FAILURE() << "nothing was raised";
      } catch (const AutomationError& e) {
        EXPECT_EQ(e.number(), use.number);
        EXPECT_NE(e.description().find(u"Object required"), String::npos) << utf8(e.description());
      }
    }
  }
}

}  // namespace
}  // namespace lorvane::ranges
