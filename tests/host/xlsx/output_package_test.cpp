// The package writer: parts deflated in blocks on several threads read back as one stream each, by the
// host's reader and by Python's zipfile; the sheet-element hook puts elements where the schema orders them.
#include "host/xlsx/output_package.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "host/xlsx/sheet_elements.h"
#include "host/xlsx/xlsx_test_files.h"

namespace lorvane::host::xlsx {
namespace {

using testing::kOpenTestPrefix;
using testing::TempDir;

// Text that compresses as sheet XML does, with enough variety that blocks differ and matches cross the
// cuts between them.
std::string xml_like(size_t bytes, unsigned seed) {
  std::mt19937 rng(seed);
  std::string out;
  out.reserve(bytes + 64);
  for (int r = 1; out.size() < bytes; ++r)
    out += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\"><v>" +
           std::to_string(rng() % 100000) + "</v></c></row>";
  out.resize(bytes);
  return out;
}

OutputPackage sample() {
  OutputPackage p;
  p.put("xl/worksheets/sheet1.xml", xml_like(3 << 20, 1));  // several blocks
  p.put("xl/empty.xml", "");
  p.put("[Content_Types].xml", "<Types/>");
  p.put("xl/worksheets/sheet2.xml", xml_like((512 << 10) + 1, 2));  // a block and one byte
  std::string noise(200000, '\0');
  std::mt19937 rng(3);
  for (char& c : noise) c = char(rng());
  p.put("xl/media/image1.bin", noise);  // does not compress
  return p;
}

TEST(OutputPackageWriter, PartsReadBackWholeOnAnyNumberOfThreads) {
  const OutputPackage in = sample();
  TempDir tmp(kOpenTestPrefix);
  for (unsigned threads : {1u, 2u, 7u}) {
    const std::string path = tmp.path() + "/package_" + std::to_string(threads) + ".zip";
    write_output_package(in, path, threads);
    const OutputPackage back = read_output_package(path);
    ASSERT_EQ(back.parts().size(), in.parts().size()) << threads;
    // The content types come first, the rest in the order they were added.
    EXPECT_EQ(back.parts()[0].name, "[Content_Types].xml");
    for (const OutputPart& p : in.parts()) {
      const OutputPart* b = back.find(p.name);
      ASSERT_NE(b, nullptr) << p.name;
      EXPECT_TRUE(b->bytes == p.bytes) << p.name << " on " << threads << " threads";
    }
    // Another reader checks every entry's CRC and sizes.
    const std::string cmd =
        "/usr/bin/python3 -c \"import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
        "sys.exit(z.testzip() is not None)\" " +
        path;
    EXPECT_EQ(std::system(cmd.c_str()), 0) << threads;
  }
}

// A part whose middle was deflated where it was made (a sheet's rows, band by band) reads back as its
// bytes around that body; replacing the part's content drops the body.
TEST(OutputPackageWriter, ADeflatedBodyStandsWhereItsMarkerSays) {
  TempDir tmp{kOpenTestPrefix};
  const std::string first = xml_like(1200000, 4), second = xml_like(70000, 5);
  auto body = std::make_shared<DeflatedRun>();
  body->append(first);   // several blocks, primed within the band
  body->append(second);  // a band of its own, not primed
  EXPECT_EQ(body->size(), first.size() + second.size());
  OutputPackage in;
  in.put("[Content_Types].xml", "<Types/>");
  OutputPart& part =
      in.put("xl/worksheets/sheet1.xml", "<worksheet><sheetData></sheetData><tail/></worksheet>");
  part.body = body;
  part.body_after = "<sheetData>";
  for (unsigned threads : {1u, 4u}) {
    const std::string path = tmp.path() + "/body.zip";
    write_output_package(in, path, threads);
    const OutputPackage back = read_output_package(path);
    EXPECT_TRUE(back.find("xl/worksheets/sheet1.xml")->bytes ==
                "<worksheet><sheetData>" + first + second + "</sheetData><tail/></worksheet>")
        << threads;
    const std::string cmd =
        "/usr/bin/python3 -c \"import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
        "sys.exit(z.testzip() is not None)\" " +
        path;
    EXPECT_EQ(std::system(cmd.c_str()), 0) << threads;
  }
  OutputPackage lost = in;
  lost.find("xl/worksheets/sheet1.xml")->bytes = "<worksheet/>";
  EXPECT_THROW(write_output_package(lost, tmp.path() + "/lost.zip", 2), std::runtime_error);
  in.put("xl/worksheets/sheet1.xml", "<worksheet/>");
  EXPECT_EQ(in.find("xl/worksheets/sheet1.xml")->body, nullptr);
}

// More entries than the classic end record counts: the zip64 end records carry the count.
TEST(OutputPackageWriter, SoManyPartsThatTheCountNeedsZip64) {
  OutputPackage in;
  for (int i = 0; i < 70000; ++i) in.parts().push_back({"p/" + std::to_string(i), std::to_string(i * 7)});
  TempDir tmp(kOpenTestPrefix);
  const std::string path = tmp.path() + "/many.zip";
  write_output_package(in, path, 8);
  const OutputPackage back = read_output_package(path);
  ASSERT_EQ(back.parts().size(), 70000u);
  EXPECT_EQ(back.parts()[69999].name, "p/69999");
  EXPECT_EQ(back.parts()[69999].bytes, std::to_string(69999 * 7));
  const std::string cmd =
      "/usr/bin/python3 -c \"import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
      "sys.exit(len(z.namelist()) != 70000 or z.read('p/123') != b'861')\" " +
      path;
  EXPECT_EQ(std::system(cmd.c_str()), 0);
}

TEST(OutputPackageWriter, AFolderThatDoesNotExistIsTheSystemsCause) {
  OutputPackage in;
  in.put("a.xml", "<a/>");
  TempDir tmp(kOpenTestPrefix);
  try {
    write_output_package(in, tmp.path() + "/no/such/folder/x.zip", 2);
    FAIL() << "written";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("No such file or directory"), std::string::npos) << e.what();
  }
}

constexpr const char* kSheet =
    "<?xml version=\"1.0\"?>\n<worksheet xmlns=\"m\"><dimension ref=\"A1\"/><sheetData><row r=\"1\">"
    "<c r=\"A1\"><v>1</v></c></row></sheetData><sheetProtection sheet=\"1\"/><pageMargins left=\"1\"/>"
    "<pageSetup a=\"x>y\"/></worksheet>";

TEST(SheetElements, EachGoesWhereTheSchemaOrdersIt) {
  struct Case {
    std::vector<SheetElement> elements;
    const char* expected;  // what follows </sheetData>
  } cases[] = {
      {{{"mergeCells", "<mergeCells/>"}},
       "<sheetProtection sheet=\"1\"/><mergeCells/><pageMargins left=\"1\"/><pageSetup "
       "a=\"x>y\"/></worksheet>"},
      {{{"extLst", "<extLst/>"}, {"hyperlinks", "<hyperlinks/>"}, {"autoFilter", "<autoFilter/>"}},
       "<sheetProtection sheet=\"1\"/><autoFilter/><hyperlinks/><pageMargins left=\"1\"/><pageSetup "
       "a=\"x>y\"/>"
       "<extLst/></worksheet>"},
      // Of one name, in the order given; after one of that name already there.
      {{{"conditionalFormatting", "<cf1/>"}, {"conditionalFormatting", "<cf2/>"}, {"pageMargins", "<pm/>"}},
       "<sheetProtection sheet=\"1\"/><cf1/><cf2/><pageMargins left=\"1\"/><pm/><pageSetup "
       "a=\"x>y\"/></worksheet>"},
      {{{"drawing", "<drawing r:id=\"rId1\"/>"}},
       "<sheetProtection sheet=\"1\"/><pageMargins left=\"1\"/><pageSetup a=\"x>y\"/><drawing r:id=\"rId1\"/>"
       "</worksheet>"},
  };
  for (const Case& c : cases) {
    const std::string out = insert_sheet_elements(kSheet, c.elements);
    const size_t data_end = out.find("</sheetData>");
    ASSERT_NE(data_end, std::string::npos);
    EXPECT_EQ(out.substr(data_end + 12), c.expected) << c.elements[0].name;
    EXPECT_EQ(out.substr(0, data_end), std::string(kSheet).substr(0, data_end));
  }
  // Elements that come before the cells.
  const std::string views = insert_sheet_elements(kSheet, {{"sheetPr", "<sheetPr/>"}, {"cols", "<cols/>"}});
  EXPECT_NE(views.find("<worksheet xmlns=\"m\"><sheetPr/><dimension ref=\"A1\"/><cols/><sheetData>"),
            std::string::npos)
      << views;
}

TEST(SheetElements, PrefixedPartsAndRefusals) {
  const std::string prefixed =
      "<x:worksheet xmlns:x=\"m\"><x:sheetData><x:row r=\"1\"/></x:sheetData><x:pageMargins/></x:worksheet>";
  EXPECT_EQ(insert_sheet_elements(prefixed, {{"mergeCells", "<x:mergeCells/>"}}),
            "<x:worksheet xmlns:x=\"m\"><x:sheetData><x:row r=\"1\"/></x:sheetData><x:mergeCells/>"
            "<x:pageMargins/></x:worksheet>");
  EXPECT_THROW(insert_sheet_elements(kSheet, {{"notAnElement", "<x/>"}}), std::invalid_argument);
  EXPECT_THROW(insert_sheet_elements("<workbook/>", {{"drawing", "<drawing/>"}}), std::runtime_error);
  EXPECT_THROW(insert_sheet_elements("<worksheet><sheetData>", {{"drawing", "<drawing/>"}}),
               std::runtime_error);
}

TEST(SheetElements, RelationshipsAndContentTypes) {
  OutputPackage p;
  p.put("[Content_Types].xml",
        "<Types xmlns=\"t\"><Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>");
  const std::string rels = "xl/worksheets/_rels/sheet1.xml.rels";
  EXPECT_EQ(free_relationship_id(p, rels), "rId1");
  add_relationship(p, rels, {"rId2", "http://t/hyperlink", "https://example.org/?a=1&b=2", "External"});
  EXPECT_EQ(free_relationship_id(p, rels), "rId1");
  add_relationship(p, rels, {"rId1", "http://t/drawing", "../drawings/drawing1.xml", ""});
  EXPECT_EQ(free_relationship_id(p, rels), "rId3");
  EXPECT_THROW(add_relationship(p, rels, {"rId1", "x", "y", ""}), std::invalid_argument);
  const std::string& xml = p.find(rels)->bytes;
  EXPECT_NE(
      xml.find("<Relationship Id=\"rId2\" Type=\"http://t/hyperlink\" "
               "Target=\"https://example.org/?a=1&amp;b=2\" TargetMode=\"External\"/>"
               "<Relationship Id=\"rId1\" Type=\"http://t/drawing\" Target=\"../drawings/drawing1.xml\"/>"
               "</Relationships>"),
      std::string::npos)
      << xml;
  add_content_type(p, "xl/drawings/drawing1.xml", "application/vnd.drawing+xml");
  add_content_type(p, "xl/drawings/drawing1.xml", "application/vnd.drawing+xml");
  const std::string& types = p.find("[Content_Types].xml")->bytes;
  EXPECT_NE(types.find("<Override PartName=\"/xl/drawings/drawing1.xml\" "
                       "ContentType=\"application/vnd.drawing+xml\"/></Types>"),
            std::string::npos)
      << types;
  EXPECT_EQ(types.find("Override"), types.rfind("Override"));
}

}  // namespace
}  // namespace lorvane::host::xlsx
