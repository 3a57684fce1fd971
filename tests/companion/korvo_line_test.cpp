#include "companion/korvo_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "companion/crc32.h"
#include "companion/korvo_copy_context.h"
#include "companion/korvo_filist.h"
#include "companion/korvo_hash.h"
#include "companion/korvo_kvt.h"
#include "companion/korvo_nlist.h"
#include "companion/korvo_rlist.h"
#include "companion/korvo_utils.h"
#include "companion/korvo_value.h"
#include "companion/line_codec.h"
#include "companion_test_support.h"
#include "instance_double.h"

namespace lorvane::companion {
namespace {

using testing::InstanceDouble;
using testing::InstanceDoubleFactory;
using testing::korvo_number;
using testing::make;

// Goes through the bytes into a second line, so the result can depend on nothing but what was
// written.
Variant round_trip(const Variant& v) {
  KorvoLine line;
  line.ikline_put(v);
  KorvoLine back;
  std::vector<uint8_t> b = line.bytes();
  back.from_bytes(b.data(), b.size());
  return back.ikline_get();
}

TEST(KorvoLineTest, EveryScalarTypeComesBackIdentical) {
  Decimal d;
  d.scale = 4;
  d.negative = true;
  d.hi = 7;
  d.lo = 123456789;
  const Variant cases[] = {
      Variant(),
      Variant::null(),
      Variant(int16_t{-32768}),
      Variant(int32_t{INT32_MIN}),
      Variant(1.5f),
      Variant(-0.1),
      Variant(Currency{-123456789012}),
      Variant(Date{45000.75}),
      Variant(String(u"nul\0inside", 10)),
      Variant(String()),
      Variant(ErrorValue{2042}),
      Variant::missing(),
      Variant(true),
      Variant(false),
      Variant(d),
      Variant(uint8_t{255}),
      Variant::nothing(),
  };
  for (const Variant& v : cases) {
    SCOPED_TRACE(utf8(runtime::type_name(v)));
    // The type must match as well as the value: Empty, Null, Missing and Nothing are separate
    // cases here.
    EXPECT_TRUE(same(round_trip(v), v));
  }
}

TEST(KorvoLineTest, ArraysKeepTypeBoundsFixedFlagAndNesting) {
  Array longs = Array::vector(VarType::Long, -3, 1);
  for (int i = -3; i <= 1; ++i) longs.put({i}, Variant(int32_t(i * 1000)));
  // The fixed flag is set last, once the elements are filled, and is compared separately below
  // along with the element type and bounds.
  longs.set_fixed(true);
  Array texts = Array::matrix(VarType::String, 0, 1, 5, 7);
  texts.put({1, 6}, Variant(u"x"));
  Array matrix = Array::vector(VarType::Variant, 1, 3);
  Array column = Array::vector(VarType::Variant, 1, 1000);  // mostly Null, as a report's cells are
  for (int i = 1; i <= 1000; ++i) column.put({i}, Variant::null());
  column.put({500}, Variant(2.5));
  column.put({501}, Variant());
  matrix.put({1}, Variant(column));
  matrix.put({2}, Variant(texts));
  // The last two are an array that was given no dimensions and one whose bounds 1 to 0 leave it
  // without elements. They differ in their bounds, so one may not come back as the other.
  const Variant cases[] = {Variant(longs), Variant(texts), Variant(matrix), Variant(Array(VarType::String)),
                           Variant(Array::vector(VarType::Double, 1, 0))};
  for (const Variant& v : cases) {
    Variant back = round_trip(v);
    ASSERT_TRUE(back.is_array());
    EXPECT_TRUE(same(back, v));
    EXPECT_EQ(back.array().element_type(), v.array().element_type());
    EXPECT_EQ(back.array().bounds(), v.array().bounds());
    EXPECT_EQ(back.array().fixed(), v.array().fixed());
  }
  // The column is 499 Nulls, then 2.5 and Empty, then 499 more Nulls. Written cell by cell, even
  // one byte each would take 1000 bytes, so staying under 100 shows that equal neighbours are
  // stored as runs.
  KorvoLine line;
  line.ikline_put(Variant(column));
  EXPECT_LT(line.bytes().size(), 100u) << "runs of Null cost a few bytes";
}

TEST(KorvoLineTest, CompanionObjectsComeBackAsEqualNewObjects) {
  auto hash = make_object<KorvoHash>();
  hash->hash_put(u"b", Variant(int32_t{1}));
  hash->hash_put(u"a", Variant(u"x"));
  auto nodes = make_object<KorvoNodeList>();
  int32_t n1 = nodes->nl_insertAfter(0), n2 = nodes->nl_insertAfter(n1), n3 = nodes->nl_insertAfter(n2);
  // Leaves a gap in the numbering, so the list has to carry its free numbers along with its order.
  nodes->nl_remove(n2);
  auto free = make_object<KorvoFreeIndexList>();
  free->fi_set_type(2);
  free->fi_push(4);
  free->fi_push(2);
  auto kvt = make_object<KorvoKvt>();
  kvt->kvt_set_value(kvt->kvt_find(Variant(u"k"), true).position, Variant(int32_t{8}));
  // This key gets no value. Being a number it sorts before the text key, which is why 8 is found
  // at position 2 after reading.
  kvt->kvt_find(Variant(int32_t{3}), true);
  auto value = make_object<Korvo>();
  value->sc_set(Variant(3.5));
  value->kitem_set(u"name", Variant(u"v"));
  auto ranges = make_object<KorvoRangeList>();
  // The range list refers to an object that is also written as an item of its own just before,
  // which gives the shared reference checked at the end.
  ranges->rl_add(Variant(value.get()));

  KorvoLine line;
  for (Object* o : std::initializer_list<Object*>{hash.get(), nodes.get(), free.get(), kvt.get(), value.get(),
                                                  ranges.get()}) {
    line.ikline_put(Variant(o));
  }
  // The line is read back directly here, without a trip through its bytes.
  line.line_rewind();
  auto& h = dynamic_cast<KorvoHash&>(*line.ikline_get().object());
  EXPECT_NE(&h, hash.get());
  EXPECT_EQ(h.hash_key(1), u"b");
  EXPECT_EQ(h.hash_item(2).string(), u"x");
  auto& l = dynamic_cast<KorvoNodeList&>(*line.ikline_get().object());
  EXPECT_EQ(l.nl_next(0), n1);
  EXPECT_EQ(l.nl_next(n1), n3);
  EXPECT_EQ(l.nl_insertAfter(0), n2) << "the freed number is reused after reading";
  auto& f = dynamic_cast<KorvoFreeIndexList&>(*line.ikline_get().object());
  EXPECT_EQ(f.element_type(), VarType::Integer);
  // 4 was pushed before 2, so popping 2 first shows that the stack order was kept.
  EXPECT_EQ(f.fi_pop(), 2);
  auto& t = dynamic_cast<KorvoKvt&>(*line.ikline_get().object());
  ASSERT_EQ(t.kvt_count(), 2);
  EXPECT_EQ(t.kvt_key(1).long_value(), 3);
  EXPECT_EQ(t.kvt_value(2).long_value(), 8);
  auto& v = dynamic_cast<Korvo&>(*line.ikline_get().object());
  EXPECT_EQ(v.sc_get().double_value(), 3.5);
  EXPECT_EQ(v.kitem(u"name").string(), u"v");
  auto& r = dynamic_cast<KorvoRangeList&>(*line.ikline_get().object());
  EXPECT_EQ(r.rl_item(1).object(), &v) << "shared with the item before";
  EXPECT_TRUE(line.line_eof());
  // Reading past the last item raises an error instead of giving Empty, which is itself a value a
  // line can hold.
  EXPECT_AUTOMATION_ERROR(line.ikline_get(), korvo_number(KorvoErrc::LineEnd));
}

TEST(KorvoLineTest, HoldsASnapshotAndSharedReferencesComeBackShared) {
  auto hash = make_object<KorvoHash>();
  hash->hash_put(u"self", Variant(hash.get()));
  Variant line = make(u"korvo_line");
  Variant item(hash.get());
  call(line, u"ikline_put", {item});
  call(line, u"ikline_put", {item});
  // Both changes come after the writes, so neither the new key nor the clearing may show in what
  // is read.
  hash->hash_put(u"later", Variant(int32_t{1}));
  hash->hash_clear();
  Variant first, second;
  call(line, u"ikline_get", {first});
  call(line, u"ikline_get", {second});
  EXPECT_EQ(first.object(), second.object());
  auto& h = dynamic_cast<KorvoHash&>(*first.object());
  EXPECT_EQ(h.hash_count(), 1) << "the line kept the hash as it was written";
  EXPECT_EQ(h.hash_get(u"self").object(), &h);
  // The copy contains itself just as the original did, so it is emptied to let it go; the same is
  // done for the second reading below.
  h.hash_clear();
  call(line, u"line_rewind");
  Variant again;
  call(line, u"ikline_get", {again});
  // The first object is still held by its variant at this point, so the two addresses can be
  // compared.
  EXPECT_NE(again.object(), first.object()) << "each reading makes its own objects";
  dynamic_cast<KorvoHash&>(*again.object()).hash_clear();
}

TEST(KorvoLineTest, InstancesWriteThemselvesIntoNestedLinesAndAreCreatedAgain) {
  InstanceDoubleFactory factory;
  auto shared = make_object<Korvo>();
  auto a = make_object<InstanceDouble>();
  a->number = 42;
  a->payload = Variant(shared.get());
  KorvoLine line;
  // The instance is written first and its payload again as an item of its own, so the object is
  // first met inside the instance's nested line and afterwards only referred to from the outer
  // one.
  line.ikline_put(Variant(a.get()));
  line.ikline_put(Variant(shared.get()));
  line.ikline_put(Variant(a.get()));
  std::vector<uint8_t> bytes = line.bytes();
  KorvoLine back;
  back.from_bytes(bytes.data(), bytes.size());
  Variant b = back.ikline_get();
  auto& d = dynamic_cast<InstanceDouble&>(*b.object());
  EXPECT_NE(&d, a.get());
  EXPECT_EQ(d.number, 42);
  EXPECT_EQ(back.ikline_get().object(), d.payload.object()) << "shared between the nested and the outer line";
  EXPECT_EQ(back.ikline_get().object(), &d);
  // The third item is a reference to the instance already read, so its state is restored just
  // once.
  EXPECT_EQ(d.rst_calls, 1);
}

TEST(KorvoLineTest, AValueThatCannotBeWrittenLeavesTheLineAsItWas) {
  InstanceDoubleFactory factory;
  KorvoLine line;
  line.ikline_put(Variant(u"kept"));
  const std::vector<uint8_t> before = line.bytes();
  auto hash = make_object<KorvoHash>();
  // This entry can be stored and comes before the one that cannot, so the write fails after part
  // of the hash has been handled.
  hash->hash_put(u"fine", Variant(int32_t{1}));
  hash->hash_put(u"context", Variant(make_object<KorvoCopyContext>().get()));
  EXPECT_AUTOMATION_ERROR(line.ikline_put(Variant(hash.get())), korvo_number(KorvoErrc::NotStorable));
  auto broken = make_object<InstanceDouble>();
  // The double writes its number and then raises error 5, which must reach the caller with that
  // number unchanged.
  broken->fail_writing = true;
  EXPECT_AUTOMATION_ERROR(line.ikline_put(Variant(broken.get())), 5);
  EXPECT_EQ(line.line_count(), 1);
  EXPECT_EQ(line.bytes(), before);
  // The hash was not registered by the failed writes: written now, it is written in full.
  hash->hash_remove(u"context");
  line.ikline_put(Variant(hash.get()));
  line.line_rewind();
  // Skips the text written at the start; the hash is the second item.
  line.ikline_get();
  EXPECT_EQ(dynamic_cast<KorvoHash&>(*line.ikline_get().object()).hash_count(), 1);
}

TEST(KorvoLineTest, ItemsAppendedToALoadedLineReadBackWhateverTheirSize) {
  KorvoLine small;
  small.ikline_put(Variant(int32_t{1}));
  std::vector<uint8_t> b = small.bytes();
  KorvoLine line;
  line.from_bytes(b.data(), b.size());
  line.ikline_put(Variant(Array::vector(VarType::Variant, 1, 5000000)));  // runs far beyond the file's budget
  // Appending does not move the reading position, so the item loaded from bytes comes first and
  // the large array second.
  EXPECT_EQ(line.ikline_get().long_value(), 1);
  EXPECT_EQ(line.ikline_get().array().size(), 5000000u);
}

TEST(KorvoLineTest, AFailedReadCanBeRetried) {
  KorvoLine line;
  {
    InstanceDoubleFactory factory;
    auto list = make_object<Korvo>();
    // The hash stands before the instance in the list, so the first attempt fails with an object
    // already behind it. A second attempt must not trip over what the first one left.
    list->ar_append(Variant(make_object<KorvoHash>().get()));
    list->ar_append(Variant(make_object<InstanceDouble>().get()));
    line.ikline_put(Variant(list.get()));
  }
  // Without the double's factory its ProgID cannot be created.
  EXPECT_AUTOMATION_ERROR(line.ikline_get(), 429);
  // The position does not move on failure, so the next read starts again at the same item.
  EXPECT_EQ(line.line_position(), 0);
  // Registers the double again, so the same bytes can now be read in full.
  InstanceDoubleFactory factory;
  auto& list = dynamic_cast<Korvo&>(*line.ikline_get().object());
  EXPECT_EQ(list.ar_get_variant(1).object()->type_name(), u"korvo_hash");
  EXPECT_EQ(list.ar_get_variant(2).object()->type_name(), u"instance_double");
}

class KorvoLineFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process number keeps test processes that run side by side out of each other's directory,
    // and the removal in TearDown takes along whatever a test left there.
    dir_ = std::filesystem::path(::testing::TempDir()) / ("korvo_line_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

TEST_F(KorvoLineFileTest, SavesAtomicallyAndLoadsBack) {
  const String path = utf16((dir_ / "report.kline").string());
  Variant line = make(u"korvo_line");
  call(line, u"ikline_put", {Variant(u"first")});
  call(line, u"line_save", {Variant(path)});
  call(line, u"ikline_put", {Variant(int32_t{2})});
  call(line, u"line_save", {Variant(path)});  // replaces the file
  Variant loaded = make(u"korvo_line");
  call(loaded, u"line_load", {Variant(path)});
  EXPECT_EQ(get(loaded, u"line_count").long_value(), 2);
  EXPECT_EQ(call(loaded, u"ikline_get").string(), u"first");
  EXPECT_EQ(call(loaded, u"ikline_get").long_value(), 2);
  size_t files = 0;
  // Adds one for each regular file, so a leftover from either of the two saves would raise the
  // count above 1.
  for (auto& e : std::filesystem::directory_iterator(dir_)) files += e.is_regular_file();
  EXPECT_EQ(files, 1u) << "no temporary file is left behind";

  // The parent directory does not exist, so there is nowhere to create the file for saving and
  // nothing to open for loading.
  const String missing_dir = utf16((dir_ / "no" / "such.kline").string());
  EXPECT_AUTOMATION_ERROR(call(line, u"line_save", {Variant(missing_dir)}),
                          korvo_number(KorvoErrc::FileError));
  EXPECT_AUTOMATION_ERROR(call(loaded, u"line_load", {Variant(missing_dir)}),
                          korvo_number(KorvoErrc::FileError));
  // A directory exists under this path but cannot be read as a file.
  EXPECT_AUTOMATION_ERROR(call(loaded, u"line_load", {Variant(utf16(dir_.string()))}),
                          korvo_number(KorvoErrc::FileError));
  EXPECT_EQ(get(loaded, u"line_count").long_value(), 2) << "a failed load keeps the line";
}

// The description of a refused load or save, which must name the file.
String failure_text(const Variant& line, StringView member, const String& path) {
  // Returns the text for the caller to search. If nothing is raised, the empty result makes the
  // caller's searches fail too; an exception of another type ends the test.
  try {
    call(line, member, {Variant(path)});
  } catch (const AutomationError& e) {
    EXPECT_EQ(e.number(), korvo_number(KorvoErrc::FileError)) << e.what();
    return String(e.description());
  }
  ADD_FAILURE() << "nothing was raised";
  return {};
}

// A NUL in a file name would cut it short for the file system: another file would be written or read.
TEST_F(KorvoLineFileTest, NamesWithANulAreRefusedNotCutShort) {
  const std::string path = (dir_ / "report.kline").string();
  const String nul = utf16(path + std::string("\0.other", 7));
  Variant line = make(u"korvo_line");
  call(line, u"ikline_put", {Variant(u"kept")});
  EXPECT_NE(failure_text(line, u"line_save", nul).find(u"NUL"), String::npos);
  EXPECT_FALSE(std::filesystem::exists(path));
  call(line, u"line_save", {Variant(utf16(path))});
  Variant loaded = make(u"korvo_line");
  EXPECT_NE(failure_text(loaded, u"line_load", nul).find(u"NUL"), String::npos);
  EXPECT_EQ(get(loaded, u"line_count").long_value(), 0);
}

TEST_F(KorvoLineFileTest, LoadRefusesWhatIsNotARegularFileWithoutWaiting) {
  const std::string fifo = (dir_ / "pipe.kline").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  Variant line = make(u"korvo_line");
  call(line, u"ikline_put", {Variant(u"kept")});
  // A pipe, a device that never runs out of data and a directory: the first could block on opening
  // and the second could be read without end, so the kind of file has to be judged before reading.
  for (const std::string& path : {fifo, std::string("/dev/zero"), dir_.string()}) {
    SCOPED_TRACE(path);
    // Opening the FIFO for reading would wait for a writer that never comes.
    String text = failure_text(line, u"line_load", utf16(path));
    EXPECT_NE(text.find(u"not a regular file"), String::npos) << utf8(text);
    EXPECT_NE(text.find(utf16(path)), String::npos) << utf8(text);
  }
  // Three refused loads later, the line still holds its own item.
  EXPECT_EQ(call(line, u"ikline_get").string(), u"kept");
}

TEST_F(KorvoLineFileTest, LoadJudgesTheHeaderOfALargeFile) {
  // 1 GiB, sparse: not a line, refused on its header.
  const std::string big = (dir_ / "big.bin").string();
  int fd = ::open(big.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  // Extending the file this way writes no data; the gap reads as zeros, which do not form a line
  // header.
  ASSERT_EQ(::ftruncate(fd, off_t{1} << 30), 0);
  ::close(fd);
  Variant line = make(u"korvo_line");
  EXPECT_AUTOMATION_ERROR_TEXT(call(line, u"line_load", {Variant(utf16(big))}),
                               korvo_number(KorvoErrc::LineFormat),
                               u"korvo_line.line_load: the data is not a korvo line");
  // A line header that declares a body the file does not hold.
  std::vector<uint8_t> head = frame_line({0x00}, 1);
  // Keeps only the header of a properly framed line, so the header itself passes and the mismatch
  // between declared and actual size is what gets refused.
  head.resize(kLineHeaderSize);
  // Opened without O_TRUNC so that the file stays 1 GiB long; only its first bytes are replaced.
  fd = ::open(big.c_str(), O_WRONLY);
  ASSERT_EQ(::pwrite(fd, head.data(), head.size(), 0), ssize_t(head.size()));
  ::close(fd);
  EXPECT_AUTOMATION_ERROR_TEXT(call(line, u"line_load", {Variant(utf16(big))}),
                               korvo_number(KorvoErrc::LineFormat),
                               u"korvo_line.line_load: the line data is truncated or has trailing bytes");
}

TEST_F(KorvoLineFileTest, SaveRefusesAReadOnlyFileAndLeavesItAsItWas) {
  const std::string path = (dir_ / "locked.kline").string();
  Variant old_line = make(u"korvo_line");
  call(old_line, u"ikline_put", {Variant(u"old")});
  call(old_line, u"line_save", {Variant(utf16(path))});
  // Takes away write permission for everyone, the owner included.
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  const auto before = std::filesystem::file_size(path);

  Variant line = make(u"korvo_line");
  call(line, u"ikline_put", {Variant(u"new")});
  // Checked by its permission bits, which do not stop a privileged process on their own.
  String text = failure_text(line, u"line_save", utf16(path));
  EXPECT_NE(text.find(u"read-only"), String::npos) << utf8(text);
  EXPECT_NE(text.find(utf16(path)), String::npos) << utf8(text);
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions to compare.
  EXPECT_EQ(st.st_mode & 07777, 0444u);
  EXPECT_EQ(std::filesystem::file_size(path), before);
  Variant loaded = make(u"korvo_line");
  // The size alone would not tell the two contents apart, as "old" and "new" are equally long, so
  // the file is also read back.
  call(loaded, u"line_load", {Variant(utf16(path))});
  EXPECT_EQ(call(loaded, u"ikline_get").string(), u"old");
  size_t files = 0;
  for (auto& e : std::filesystem::directory_iterator(dir_)) files += e.is_regular_file();
  EXPECT_EQ(files, 1u) << "no temporary file is left behind";
}

TEST_F(KorvoLineFileTest, AReplacedFileKeepsItsPermissions) {
  const std::string path = (dir_ / "private.kline").string();
  Variant line = make(u"korvo_line");
  call(line, u"ikline_put", {Variant(u"secret")});
  call(line, u"line_save", {Variant(utf16(path))});
  // Narrows the permissions between two saves. A save that puts a new file in place of the old one
  // has to carry them over, or the contents would become readable to others.
  ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
  call(line, u"line_save", {Variant(utf16(path))});
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST(KorvoLineFormatTest, TruncatedOrCorruptedDataRaisesAndKeepsTheLine) {
  KorvoLine source;
  auto hash = make_object<KorvoHash>();
  hash->hash_put(u"k", Variant(Array::vector(VarType::String, 1, 3)));
  source.ikline_put(Variant(hash.get()));
  source.ikline_put(Variant(2.5));
  const std::vector<uint8_t> good = source.bytes();

  KorvoLine target;
  target.ikline_put(Variant(u"original"));
  // Tries every shorter length from zero up, so the cut falls once at each point of the header,
  // the body and the checksum.
  for (size_t n = 0; n < good.size(); ++n) {
    EXPECT_AUTOMATION_ERROR(target.from_bytes(good.data(), n), korvo_number(KorvoErrc::LineFormat));
  }
  for (size_t i = 0; i < good.size(); ++i) {
    std::vector<uint8_t> bad = good;
    // Flips a single bit, which is certain to change the byte whatever its value, and does so at
    // each position in turn.
    bad[i] ^= 0x20;
    EXPECT_AUTOMATION_ERROR(target.from_bytes(bad.data(), bad.size()), korvo_number(KorvoErrc::LineFormat));
  }
  std::vector<uint8_t> longer = good;
  // One byte too many is refused as well: the data has to end exactly where the line does.
  longer.push_back(0);
  EXPECT_AUTOMATION_ERROR(target.from_bytes(longer.data(), longer.size()),
                          korvo_number(KorvoErrc::LineFormat));
  EXPECT_EQ(target.line_count(), 1);
  EXPECT_EQ(target.ikline_get().string(), u"original");
}

TEST(KorvoLineFormatTest, HostileBodiesWithAValidChecksumAreRefused) {
  // Each body is framed with a matching checksum and an item count of 1, so the refusal has to
  // come from reading the body itself.
  struct Case {
    const char* what;
    std::vector<uint8_t> body;
  } cases[] = {
      {"a text longer than the data", {0x08, 0xFF, 0xFF, 0xFF, 0x0F, 0x41, 0x00}},
      {"a huge array of runs", {0x30, 0x0C, 0x00, 0x00, 0x02, 0x02, 0xFF, 0xFF, 0xFF, 0x07, 0x02,
                                0xFF, 0xFF, 0xFF, 0x07, 0x40, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F}},
      {"an empty dimension below the smallest bound",
       {0x30, 0x03, 0x00, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x00}},
      {"a dimension count beyond every bound",
       {0x30, 0x0C, 0x00, 0x00, 0x01, 0x04, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},
      {"a run overrunning its array", {0x30, 0x0C, 0x00, 0x00, 0x01, 0x02, 0x03, 0x40, 0x09}},
      {"a reference to an unknown object", {0x21, 0x05}},
      {"an object defined twice",
       {0x30, 0x0C, 0x00, 0x00, 0x01, 0x02, 0x02, 0x22, 0x01, 0x01, 0x00, 0x22, 0x01, 0x01, 0x00}},
      {"a node list with a huge number", {0x22, 0x01, 0x02, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x07}},
      {"keys out of order", {0x22, 0x01, 0x04, 0x02, 0x03, 0x04, 0x00, 0x03, 0x02, 0x00}},
      {"an unknown tag", {0x7F}},
      {"an unknown class", {0x22, 0x01, 0x63}},
      {"a number that never ends", {0x03, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}},
  };
  // Arrays nested deeper than the limit.
  std::vector<uint8_t> deep;
  // Each pass opens one more array around the next, two levels beyond the limit, and the single
  // byte added afterwards is the innermost element.
  for (int i = 0; i < kLineMaxDepth + 2; ++i) {
    for (uint8_t b : {0x30, 0x0C, 0x00, 0x00, 0x01, 0x02, 0x01}) deep.push_back(b);
  }
  deep.push_back(0x00);
  KorvoLine line;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> file = frame_line(c.body, 1);
    EXPECT_AUTOMATION_ERROR(line.from_bytes(file.data(), file.size()), korvo_number(KorvoErrc::LineFormat));
  }
  std::vector<uint8_t> file = frame_line(deep, 1);
  EXPECT_AUTOMATION_ERROR(line.from_bytes(file.data(), file.size()), korvo_number(KorvoErrc::LineFormat));
  // The header announces two items, but the body holds one.
  std::vector<uint8_t> two_items = frame_line({0x00}, 2);
  EXPECT_AUTOMATION_ERROR(line.from_bytes(two_items.data(), two_items.size()),
                          korvo_number(KorvoErrc::LineFormat));
  std::vector<uint8_t> version = frame_line({0x00}, 1);
  // The checksum is left as it was and no longer fits. The message still names the version, so the
  // version is judged before the checksum.
  version[8] = 2;
  EXPECT_AUTOMATION_ERROR_TEXT(line.from_bytes(version.data(), version.size()),
                               korvo_number(KorvoErrc::LineFormat),
                               u"korvo_line.line_load: line format version 2 is not supported");
}

// A header field that is not in use must be zero, as the others must hold known values.
TEST(KorvoLineFormatTest, AReservedFieldThatIsNotZeroIsRefused) {
  std::vector<uint8_t> file = frame_line({0x00}, 1);
  file[13] = 1;
  // The checksum is the last four bytes and covers everything before them, header included. It is
  // computed again after the change, so that the reserved field is the only thing wrong.
  const uint32_t crc = crc32(file.data(), file.size() - 4);
  std::memcpy(file.data() + file.size() - 4, &crc, 4);  // a checksum that matches
  KorvoLine line;
  line.ikline_put(Variant(u"kept"));
  EXPECT_AUTOMATION_ERROR_TEXT(
      line.from_bytes(file.data(), file.size()), korvo_number(KorvoErrc::LineFormat),
      u"korvo_line.line_load: the line data has a reserved header field that is not zero");
  EXPECT_EQ(line.ikline_get().string(), u"kept");
}

TEST(KorvoLineTest, BytesRoundTripLateBound) {
  Variant line = make(u"korvo_line");
  call(line, u"ikline_put", {Variant(u"x")});
  // The bytes leave the line as an ordinary Byte array and can be handed to another line without a
  // file in between.
  Variant bytes = get(line, u"line_bytes");
  EXPECT_EQ(runtime::type_name(bytes), u"Byte()");
  Variant other = make(u"korvo_line");
  call(other, u"line_from_bytes", {bytes});
  EXPECT_EQ(call(other, u"ikline_get").string(), u"x");
  // A text is refused as a wrong argument, not as damaged line data.
  EXPECT_AUTOMATION_ERROR(call(other, u"line_from_bytes", {Variant(u"text")}),
                          korvo_number(KorvoErrc::InvalidArgument));
}

}  // namespace
}  // namespace lorvane::companion
