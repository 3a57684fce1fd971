// Calc's own macros through the extension: a Basic macro creates the library's objects with
// CreateUnoService("lorvane.Library").create(...), renders a report on a sheet of its document, hands
// the office's range to the library, and catches the library's error.
#include <com/sun/star/container/XNameContainer.hpp>
#include <com/sun/star/lang/XMultiComponentFactory.hpp>
#include <com/sun/star/script/XLibraryContainer.hpp>
#include <com/sun/star/script/provider/XScript.hpp>
#include <com/sun/star/script/provider/XScriptProvider.hpp>
#include <com/sun/star/script/provider/theMasterScriptProviderFactory.hpp>

#include "live_office.h"
#include "livehost/uno_bridge.h"
#include "livehost/uno_text.h"
#include "lorvane/error.h"
#include "lorvane/factory.h"
#include "runtime/convert.h"

namespace lorvane::livehost::testing {
namespace {

#ifdef LORVANE_CALC_OXT

using css::uno::Any;
using css::uno::Sequence;
using css::uno::UNO_QUERY_THROW;

constexpr char16_t kModule[] =
    uR"(
Function NewDocument() As Object
  Dim args(0) As New com.sun.star.beans.PropertyValue
  args(0).Name = "Hidden"
  args(0).Value = True
  NewDocument = StarDesktop.loadComponentFromURL("private:factory/scalc", "_blank", 0, args())
End Function

Function RenderReport() As String
  Dim doc As Object, r As Object, rm As Object, sh As Object, block As Variant
  On Error GoTo failed
  doc = NewDocument()
  sh = doc.Sheets.getByIndex(0)
  r = CreateUnoService("lorvane.Library").create("lorvane_1_1.md_report")
  r.SetValue(Array("a", "p"), 5)
  r.SetValue(Array("b", "p"), 7.5)
  r.Visualize(sh)
  rm = CreateUnoService("lorvane.Library").create("lorvane_1_1.rm_utils")
  ' read_range fills its third argument, a variable of the macro's.
  Dim src As Object
  src = sh.getCellRangeByName("B3:C3")
  Dim linear As Boolean, formulas As Boolean, force As Boolean
  rm.read_range(linear, src, block, formulas, force)
  Dim out As String
  out = sh.getCellByPosition(1, 2).getValue() & ";" & sh.getCellByPosition(2, 2).getValue()
  out = out & ";" & sh.getCellByPosition(1, 0).getString()
  RenderReport = out
  doc.close(True)
  Exit Function
failed:
  RenderReport = "error " & Err & " at line " & Erl & ": " & Error$
End Function

Function CatchError() As String
  Dim doc As Object, r As Object
  doc = NewDocument()
  r = CreateUnoService("lorvane.Library").create("lorvane_1_1.md_report")
  r.SetValue(Array("a", "p"), 5)
  r.Visualize(doc.Sheets.getByIndex(0))
  On Error GoTo failed
  r.Visualize(doc.Sheets.getByIndex(0))
  CatchError = "no error"
  doc.close(True)
  Exit Function
failed:
  CatchError = Err & "|" & Error$
  doc.close(True)
End Function
)";

Any run_macro(const Reference<css::uno::XComponentContext>& ctx, StringView name) {
  auto provider =
      css::script::provider::theMasterScriptProviderFactory::get(ctx)->createScriptProvider(Any(ou(u"user")));
  auto script = provider->getScript(ou(u"vnd.sun.star.script:LorvaneTest.Module1." + String(name) +
                                       u"?language=Basic&location=application"));
  Sequence<sal_Int16> out_index;
  Sequence<Any> out;
  return script->invoke(Sequence<Any>(), out_index, out);
}

TEST(CalcExtension, BasicMacroRendersAReportAndCatchesTheLibrarysError) {
  LIVE_APPLICATION(app);
  Reference<css::uno::XComponentContext> ctx = office_context(live_office_->connection());
  Reference<css::script::XLibraryContainer> libs(
      ctx->getServiceManager()->createInstanceWithContext(
          ou(u"com.sun.star.script.ApplicationScriptLibraryContainer"), ctx),
      UNO_QUERY_THROW);
  if (!libs->hasByName(ou(u"LorvaneTest"))) libs->createLibrary(ou(u"LorvaneTest"));
  Reference<css::container::XNameContainer> lib(libs->getByName(ou(u"LorvaneTest")), UNO_QUERY_THROW);
  if (lib->hasByName(ou(u"Module1"))) lib->removeByName(ou(u"Module1"));
  lib->insertByName(ou(u"Module1"), Any(ou(kModule)));

  rtl::OUString rendered;
  run_macro(ctx, u"RenderReport") >>= rendered;
  // The values at B3 and C3 and the X key "a" heading the first value column; read_range ran on the
  // office's range (its by-reference result does not reach Basic's variable: Basic leaves out the out
  // parameters of an object it calls through XInvocation).
  EXPECT_EQ(utf8(str(rendered)), "5;7.5;a");

  // The same error on the in-memory host gives the number and the text the macro must see.
  Variant report(create_object(u"lorvane_1_1.md_report").get());
  Array cv = Array::of({Variant(u"a"), Variant(u"p")});
  call(report, u"SetValue", {Variant(cv), Variant(int32_t(5))});
  Variant memory_sheet = call(
      get(call(get(Variant(host_application().get()), u"Workbooks"), u"Add"), u"Worksheets"), u"Item", {1});
  call(report, u"Visualize", {memory_sheet});
  int32_t number = 0;
  String description;
  try {
    call(report, u"Visualize", {memory_sheet});
  } catch (const AutomationError& e) {
    number = e.number(), description = e.description();
  }
  ASSERT_NE(number, 0);
  rtl::OUString caught;
  run_macro(ctx, u"CatchError") >>= caught;
  const std::string text = utf8(str(caught));
  // Basic's Err for an object's error, then Error$ with the library's description and number.
  EXPECT_EQ(text.substr(0, text.find('|')), "1") << text;
  EXPECT_NE(text.find(utf8(description)), std::string::npos) << text;
  EXPECT_NE(text.find("(" + std::to_string(number) + ")"), std::string::npos) << text;
}

#endif

}  // namespace
}  // namespace lorvane::livehost::testing
