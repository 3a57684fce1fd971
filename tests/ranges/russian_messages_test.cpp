// The Russian texts: chosen at the moment of raising, with the same numbers as the English ones.
#include <gtest/gtest.h>

#include "lorvane/array.h"
#include "message_language_scope.h"
#include "ranges/cell_form.h"
#include "support/automation_matchers.h"
#include "support/failing_host.h"
#include "support/host_double_workbook.h"

namespace lorvane::ranges {
namespace {

using namespace lorvane::testing;

// The value does not fit a signed 32-bit integer, so it is written unsigned and cast, and it comes
// out negative. An expected number is this base plus the code shown in brackets in the text: kBase
// + 7 goes with "(7)".
constexpr int32_t kBase = static_cast<int32_t>(0x80040000u);

TEST(RussianMessages, CreateRangeErrors) {
  Variant rm(create_object(u"lorvane_1_1.rm_utils").get());
  Variant sh = new_sheet();
  Variant retrn;
  // The utils object already exists when the language is switched, so the Russian texts below
  // cannot have been fixed when it was created.
  MessageLanguageScope russian(1049);
  EXPECT_AUTOMATION_ERROR_TEXT(
      call(rm, u"create_range", {retrn, Variant(String(u"A1")), Variant::nothing(), 0, Variant(String())}),
      kBase + 7, u"rm_utils.create_range: (7) Ошибка параметра: anchor = Nothing");
  EXPECT_AUTOMATION_ERROR_TEXT(
      call(rm, u"create_range",
           {retrn, Variant(String(u"A1")), range(sh, u"B2"), 0, Variant(String(u"a b"))}),
      kBase + 3, u"rm_utils.create_range: (3) Некорректное имя диапазона. range_name=a b");
  // Shares number 7 with the missing anchor above, so only the text tells the two apart, here by
  // quoting the rejected value.
  EXPECT_AUTOMATION_ERROR_TEXT(
      call(rm, u"create_range", {retrn, Variant(String(u"A1")), range(sh, u"B2"), 5, Variant(String())}),
      kBase + 7, u"rm_utils.create_range: (7) Ошибка параметра. insert_type=5");
}

TEST(RussianMessages, ReadAndWriteErrors) {
  Variant rm(create_object(u"lorvane_1_1.rm_utils").get());
  Variant sh = new_sheet();
  auto control = std::make_shared<FailureControl>();
  FailureRule& rule = control->fail(u"Value");
  rule.and_after = true;
  // The host's own description must come back untranslated, after the line break and "// " that
  // follow the Russian sentence.
  rule.description = String(1, u'x');
  MessageLanguageScope russian(1049);
  Variant dest;
  EXPECT_AUTOMATION_ERROR_TEXT(call(rm, u"read_range", {false, wrap(range(sh, u"A1"), control), dest, false}),
                               kBase + 5, u"rm_utils.read_range: (5) Ошибка чтения ячеек.\r\n// x");
  EXPECT_AUTOMATION_ERROR_TEXT(
      call(rm, u"write_range", {false, int32_t(1), wrap(range(sh, u"A1"), control), false, false}), kBase + 6,
      u"rm_utils.write_range: (6) Ошибка записи в ячейки.\r\n// x");
}

TEST(RussianMessages, CellFormMarkers) {
  MessageLanguageScope russian(1049);
  Variant a(Array::of({1}));
  worksheet_preformat(a);
  EXPECT_EQ(a.string(), u"'?массив Variant()");
  Variant n = Variant::nothing();
  worksheet_preformat(n);
  EXPECT_EQ(n.string(), u"'?объект Nothing");
}

TEST(RussianMessages, LanguageSwitchChangesTheNextTextNotTheNumber) {
  Variant rm(create_object(u"lorvane_1_1.rm_utils").get());
  Variant retrn;
  // The call is identical both times, so a difference in the text can only come from the language
  // scope around it.
  auto attempt = [&] {
    call(rm, u"create_range", {retrn, Variant(String(u"A1")), Variant::nothing(), 0, Variant(String())});
  };
  {
    // This scope closes before the Russian one opens, while rm outlives both, so one object has to
    // answer in two languages.
    MessageLanguageScope english(1033);
    EXPECT_AUTOMATION_ERROR_TEXT(attempt(), kBase + 7,
                                 u"rm_utils.create_range: (7) Parameter error: anchor is Nothing");
  }
  MessageLanguageScope russian(1049);
  EXPECT_AUTOMATION_ERROR_TEXT(attempt(), kBase + 7,
                               u"rm_utils.create_range: (7) Ошибка параметра: anchor = Nothing");
}

}  // namespace
}  // namespace lorvane::ranges
