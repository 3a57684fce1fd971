// References inside kept XML text, moved as the host moves cells and renamed with their sheet.
#include <gtest/gtest.h>

#include "host/xlsx/kept_refs.h"

namespace lorvane::host::xlsx {
namespace {

Displacement rows(int32_t at, int32_t count) {
  Displacement d;
  d.sheet = 1;
  d.along_rows = true;
  d.at = at;
  d.count = count;
  d.band_lo = 1;
  d.band_hi = kGridXlsx.cols;
  d.grid = kGridXlsx;
  return d;
}

Displacement cols(int32_t at, int32_t count) {
  Displacement d = rows(at, count);
  d.along_rows = false;
  d.band_hi = kGridXlsx.rows;
  return d;
}

TEST(KeptRefs, FormulasMoveOnlyReferencesIntoTheDisplacedSheet) {
  struct Case {
    const char* formula;
    Displacement d;
    bool home;
    const char* moved;
  };
  const Case cases[] = {
      {"B2>25", rows(2, 1), true, "B3>25"},
      {"B2>25", rows(3, 1), true, "B2>25"},                                // above the insertion
      {"$B$2:$B$6", rows(4, 2), true, "$B$2:$B$8"},                        // inside: it widens
      {"Data!$B$2:$B$6", rows(1, 1), false, "Data!$B$3:$B$7"},             // qualified, from elsewhere
      {"'Data'!B2+Other!B2", rows(1, 1), false, "'Data'!B3+Other!B2"},     // another sheet's stays
      {"B2+Data!B2", rows(1, 1), false, "B2+Data!B3"},                     // unqualified is not ours
      {"SUM(B2:B4)*LOG10(C1)", rows(1, 3), true, "SUM(B5:B7)*LOG10(C4)"},  // function names stay
      {"\"B2\"&B2", rows(1, 1), true, "\"B2\"&B3"},                        // texts stay
      {"[1]Data!B2+B2", rows(1, 1), true, "[1]Data!B2+B3"},                // another workbook's stays
      {"Prices[Item]", rows(1, 1), true, "Prices[Item]"},                  // structured references stay
      {"B3*2", rows(3, -1), true, "#REF!*2"},                              // its cell deleted
      {"Data!B2:B9", rows(3, -2), false, "Data!B2:B7"},                    // partly deleted: shrinks
      {"A:A", rows(1, 5), true, "A:A"},                                    // whole columns stay whole
      {"3:4", rows(1, 1), true, "4:5"},                                    // whole rows move
      {"B2+$D$2", cols(3, 1), true, "B2+$E$2"},                            // columns
      {"SUM(Data!C1:E1)", cols(4, -1), false, "SUM(Data!C1:D1)"},
      {"Sheet1:Sheet3!B2+B2", rows(1, 1), true, "Sheet1:Sheet3!B2+B3"},  // several sheets: as it was
      {"2.5*B2", rows(1, 1), true, "2.5*B3"},                            // numbers are no rows
  };
  for (const Case& c : cases)
    EXPECT_EQ(move_formula(c.formula, c.d, RefScope{"Data", c.home}), c.moved) << c.formula;
}

TEST(KeptRefs, RenamingRequalifiesAndDeletingTurnsToRefErrors) {
  struct Case {
    const char* formula;
    const char* from;
    const char* to;
    const char* renamed;
  };
  const Case cases[] = {
      {"Data!$B$2:$B$6", "Data", "Sales", "Sales!$B$2:$B$6"},
      {"data!B2+'Data'!C3", "Data", "My Sales", "'My Sales'!B2+'My Sales'!C3"},  // any case, quoted as needed
      {"Other!B2", "Data", "Sales", "Other!B2"},
      {"Data!B2", "Data", "A1", "'A1'!B2"},  // a name that reads as a cell
      {"Data!B2", "Data", "it's", "'it''s'!B2"},
      {"SUM(Data!B2:B3)+Other!A1", "Data", "", "SUM(#REF!)+Other!A1"},  // the sheet deleted
  };
  for (const Case& c : cases) EXPECT_EQ(rename_in_formula(c.formula, c.from, c.to), c.renamed) << c.formula;
  EXPECT_TRUE(formula_names_sheet("SUM('data'!A1)", "Data"));
  EXPECT_FALSE(formula_names_sheet("\"Data!A1\"", "Data"));
}

TEST(KeptRefs, AreasReadAndWriteEveryForm) {
  const GridSize g = kGridXlsx;
  EXPECT_EQ(parse_area("B2", g), (Rect{2, 2, 2, 2}));
  EXPECT_EQ(parse_area("$C$5:A1", g), (Rect{1, 1, 5, 3}));
  EXPECT_EQ(parse_area("B:D", g), (Rect{1, 2, g.rows, 4}));
  EXPECT_EQ(parse_area("3:4", g), (Rect{3, 1, 4, g.cols}));
  EXPECT_FALSE(parse_area("XFE1", g));
  EXPECT_FALSE(parse_area("A0", g));
  EXPECT_FALSE(parse_area("A1:3", g));
  EXPECT_EQ(area_text(Rect{2, 2, 7, 3}, g), "B2:C7");
  EXPECT_EQ(area_text(Rect{4, 4, 4, 4}, g), "D4");
  EXPECT_EQ(area_text(Rect{1, 2, g.rows, 2}, g), "B:B");
  EXPECT_EQ(area_text(Rect{3, 1, 5, g.cols}, g), "3:5");
}

}  // namespace
}  // namespace lorvane::host::xlsx

#include "host/xlsx/kept_xml_edit.h"

namespace lorvane::host::xlsx {
namespace {

// Doubles every "n" attribute and the text of <v>: the edit touches those bytes and no others.
class Doubler final : public XmlEditor {
 public:
  bool start(std::string_view, std::vector<std::pair<std::string, std::string>>& attrs) override {
    bool changed = false;
    for (auto& [a, v] : attrs)
      if (a == "n") v += v, changed = true;
    return changed;
  }
  bool text(std::string_view name, std::string& t) override {
    if (name != "v") return false;
    t += t;
    return true;
  }
};

TEST(KeptXmlEdit, ChangesOnlyWhatTheEditorChanges) {
  struct Case {
    const char* xml;
    const char* edited;
  };
  const Case cases[] = {
      {R"(<a x='1' n="2"><v>3</v><!-- <v>4</v> --><w n='5'/></a>)",
       R"(<a x='1' n="22"><v>33</v><!-- <v>4</v> --><w n='55'/></a>)"},
      {R"(<p:a  n = "&amp;"><p:v>&lt;</p:v></p:a>)", R"(<p:a  n = "&amp;&amp;"><p:v>&lt;&lt;</p:v></p:a>)"},
      // Legacy VML: tags left open, character data, a reference out of range kept as it was.
      {R"(<xml><br><v>a&#99999999999;</v><![CDATA[<v>x</v>]]></xml>)",
       R"(<xml><br><v>a&amp;#99999999999;a&amp;#99999999999;</v><![CDATA[<v>x</v>]]></xml>)"},
      {R"(<a><v>&#x41;</v><u>not this</u><b n="1)", R"(<a><v>AA</v><u>not this</u><b n="1)"},  // cut short
  };
  for (const Case& c : cases) {
    Doubler d;
    bool changed = false;
    EXPECT_EQ(edit_xml(c.xml, d, changed), c.edited) << c.xml;
    EXPECT_TRUE(changed) << c.xml;
  }
  XmlEditor none;
  bool changed = true;
  const std::string same = R"(<?xml version="1.0"?><a b="&#10;"><v>t</v></a>)";
  EXPECT_EQ(edit_xml(same, none, changed), same);
  EXPECT_FALSE(changed);
}

}  // namespace
}  // namespace lorvane::host::xlsx
