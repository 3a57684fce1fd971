#include "companion/line_codec.h"

#include <algorithm>
#include <cstring>

#include "companion/crc32.h"
#include "companion/instance_factory.h"
#include "companion/korvo_error.h"
#include "companion/korvo_filist.h"
#include "companion/korvo_hash.h"
#include "companion/korvo_kvt.h"
#include "companion/korvo_line.h"
#include "companion/korvo_nlist.h"
#include "companion/korvo_rlist.h"
#include "companion/korvo_value.h"
#include "lorvane/arguments.h"
#include "lorvane/array.h"
#include "lorvane/dispatch.h"
#include "runtime/convert.h"
#include "runtime/runtime_error.h"

namespace lorvane::companion {

namespace {

// These bytes are part of the stored format, so renumbering one makes existing lines unreadable.
// False and True have tags of their own and need no payload. The two run tags have a meaning
// inside Variant arrays; elsewhere LineDecoder::value reports them as unknown.
enum Tag : uint8_t {
  kEmpty = 0x00,
  kNull = 0x01,
  kInteger = 0x02,
  kLong = 0x03,
  kSingle = 0x04,
  kDouble = 0x05,
  kCurrency = 0x06,
  kDate = 0x07,
  kString = 0x08,
  kError = 0x0A,
  kFalse = 0x0B,
  kTrue = 0x0C,
  kDecimal = 0x0E,
  kByte = 0x11,
  kNothing = 0x20,
  kObjectRef = 0x21,
  kObjectNew = 0x22,
  kArray = 0x30,
  kRunEmpty = 0x40,
  kRunNull = 0x41,
};

// Written after kObjectNew and the id, this selects the layout of the contents. The first six
// classes are laid out by the code below; kInstanceClass leaves its contents to the object's own
// ikline_st and ikline_rst.
enum ClassTag : uint8_t {
  kHashClass = 1,
  kNodeListClass = 2,
  kFreeListClass = 3,
  kKvtClass = 4,
  kValueClass = 5,
  kRangeListClass = 6,
  kInstanceClass = 7,
};

constexpr uint8_t kMagic[8] = {'K', 'R', 'V', 'L', 'I', 'N', 'E', 0x1A};
constexpr uint16_t kVersion = 1;
constexpr size_t kMaxDims = 60;

[[noreturn]] void not_storable(StringView what) {
  raise_korvo(KorvoErrc::NotStorable, KorvoLine::kClassName, u"ikline_put", what);
}

// Finds out by calling the member ikline. A member-not-found error means no; other errors are
// passed on, so a failing object is not mistaken for one that lacks the member.
bool offers_line(Object& o) {
  try {
    call(Variant(&o), u"ikline");
    return true;
  } catch (const AutomationError& e) {
    if (e.number() == runtime::kMemberNotFound) return false;
    throw;
  }
}

// An array element type: a type a typed variable can be declared with, or Variant; never an array.
bool valid_element_type(uint16_t t) {
  return (t & kVarTypeArrayFlag) == 0 && valid_declared_type(t);
}

}  // namespace

// ---- encoding

void LineEncoder::varint(uint64_t v) {
  // Writes seven bits per byte, low group first, with the top bit set while more follow: 300
  // becomes AC 02. Zero still takes one byte.
  while (v >= 0x80) {
    out_.push_back(static_cast<uint8_t>(v | 0x80));
    v >>= 7;
  }
  out_.push_back(static_cast<uint8_t>(v));
}

// Copies the bytes as they lie in memory. LineDecoder::u16 puts its value together low byte first,
// so the format relies on a little-endian machine.
void LineEncoder::raw(const void* p, size_t n) {
  const auto* b = static_cast<const uint8_t*>(p);
  out_.insert(out_.end(), b, b + n);
}

// The length counts UTF-16 units, not bytes, and there is no terminator: the text A becomes 01 41
// 00.
void LineEncoder::text(StringView s) {
  varint(s.size());
  size_t at = out_.size();
  out_.resize(at + s.size() * 2);
  uint8_t* d = out_.data() + at;
  for (char16_t c : s) {
    *d++ = static_cast<uint8_t>(c);
    *d++ = static_cast<uint8_t>(c >> 8);
  }
}

// Writes a tag and then the payload for that type. Entering an array or an object raises depth by
// one, so deeply nested data ends in NotStorable instead of exhausting the stack.
void LineEncoder::value(const Variant& v, int depth) {
  if (depth > kLineMaxDepth) not_storable(u"values are nested too deeply");
  if (v.is_array()) return array(v.array(), depth + 1);
  switch (v.type()) {
    case VarType::Empty:
      return u8(kEmpty);
    case VarType::Null:
      return u8(kNull);
    case VarType::Integer:
      u8(kInteger);
      return zigzag(v.integer());
    case VarType::Long:
      u8(kLong);
      return zigzag(v.long_value());
    case VarType::Single: {
      u8(kSingle);
      float f = v.single();
      return raw(&f, 4);
    }
    case VarType::Double: {
      u8(kDouble);
      double d = v.double_value();
      return raw(&d, 8);
    }
    case VarType::Currency: {
      u8(kCurrency);
      int64_t c = v.currency().scaled;
      return raw(&c, 8);
    }
    case VarType::Date: {
      u8(kDate);
      double d = v.date().serial;
      return raw(&d, 8);
    }
    case VarType::String:
      u8(kString);
      return text(v.string());
    case VarType::Error:
      u8(kError);
      return zigzag(v.error().scode);
    case VarType::Boolean:
      return u8(v.boolean() ? kTrue : kFalse);
    case VarType::Decimal: {
      u8(kDecimal);
      // Written field by field, which gives 14 payload bytes and leaves out any padding in the
      // struct.
      Decimal d = v.decimal();
      u8(d.scale);
      u8(d.negative ? 1 : 0);
      raw(&d.hi, 4);
      return raw(&d.lo, 8);
    }
    case VarType::Byte:
      u8(kByte);
      return u8(v.byte());
    case VarType::Object:
      return object(v.object(), depth + 1);
    default:
      not_storable(u"a value of type " + decimal_text(v.var_type_code()) + u" cannot be stored");
  }
}

// Writes an object in full under a new id the first time and as a reference to that id from then
// on. A null pointer becomes kNothing and takes no id.
void LineEncoder::object(Object* o, int depth) {
  if (!o) return u8(kNothing);
  auto found = ids_->ids.find(o);
  if (found != ids_->ids.end()) {
    u8(kObjectRef);
    return varint(found->second);
  }
  // The class is settled before an id is taken, so an object of an unsupported class leaves no
  // entry in the identity table.
  ClassTag tag;
  String prog_id;
  if (dynamic_cast<KorvoHash*>(o)) {
    tag = kHashClass;
  } else if (dynamic_cast<KorvoNodeList*>(o)) {
    tag = kNodeListClass;
  } else if (dynamic_cast<KorvoFreeIndexList*>(o)) {
    tag = kFreeListClass;
  } else if (dynamic_cast<KorvoKvt*>(o)) {
    tag = kKvtClass;
  } else if (dynamic_cast<Korvo*>(o)) {
    tag = kValueClass;
  } else if (dynamic_cast<KorvoRangeList*>(o)) {
    tag = kRangeListClass;
  } else {
    if (!offers_line(*o))
      not_storable(u"an object of class " + o->type_name() + u" cannot be written to a line");
    prog_id = prog_id_of(*o);
    if (prog_id.empty()) not_storable(u"the class " + o->type_name() + u" has no ProgID to create it again");
    tag = kInstanceClass;
  }
  // Stopping here keeps next_id from wrapping round to 0, which the decoder refuses as an id.
  if (ids_->next_id == UINT32_MAX) not_storable(u"the line holds too many objects");
  uint32_t id = ids_->next_id++;
  // Registered before the contents are written: an object that contains itself then finds its own
  // id and comes out as kObjectRef, where it would otherwise recurse up to the depth limit.
  ids_->ids.emplace(o, id);
  ids_->held.emplace_back(o);
  u8(kObjectNew);
  varint(id);
  u8(tag);
  switch (tag) {
    case kHashClass: {
      auto& h = static_cast<KorvoHash&>(*o);
      varint(static_cast<uint64_t>(h.hash_count()));
      h.for_each([&](StringView key, const Variant& item) {
        text(key);
        value(item, depth);
      });
      break;
    }
    case kNodeListClass: {
      auto& l = static_cast<KorvoNodeList&>(*o);
      varint(static_cast<uint64_t>(l.nl_count()));
      // The node numbers are written in list order, following nl_next from 0 until it returns 0,
      // so the sequence alone is enough to rebuild the list.
      for (int32_t n = l.nl_next(0); n != 0; n = l.nl_next(n)) varint(static_cast<uint64_t>(n));
      break;
    }
    case kFreeListClass: {
      auto& l = static_cast<KorvoFreeIndexList&>(*o);
      uint16_t t = static_cast<uint16_t>(l.element_type());
      raw(&t, 2);
      varint(l.items().size());
      for (int32_t i : l.items()) zigzag(i);
      break;
    }
    case kKvtClass: {
      auto& t = static_cast<KorvoKvt&>(*o);
      varint(static_cast<uint64_t>(t.kvt_count()));
      // The entries have to arrive in strictly ascending key order, because the decoder refuses a
      // table whose keys do not rise.
      t.for_each([&](const Variant& key, const Variant& item) {
        value(key, depth);
        value(item, depth);
      });
      break;
    }
    case kValueClass: {
      auto& k = static_cast<Korvo&>(*o);
      // The kind byte tells the decoder whether a single value or a counted list follows. The
      // named items come after either form.
      u8(static_cast<uint8_t>(k.kind()));
      if (k.kisSc()) {
        value(k.sc_get(), depth);
      } else {
        varint(k.list().size());
        for (const Variant& e : k.list()) value(e, depth);
      }
      varint(k.items().size());
      for (const auto& [key, item] : k.items()) {
        text(key);
        value(item, depth);
      }
      break;
    }
    case kRangeListClass: {
      auto& r = static_cast<KorvoRangeList&>(*o);
      varint(r.items().size());
      for (const Variant& e : r.items()) value(e, depth);
      break;
    }
    case kInstanceClass: {
      text(prog_id);
      // The nested line shares ids_, so an object stored both inside and outside it is written in
      // full once. The byte size in front of the body lets the decoder step over the block without
      // knowing the class, and the item count lets the dry run walk through it.
      Ref<KorvoLine> nested = KorvoLine::nested_writer(ids_);
      call(Variant(o), u"ikline_st", {Variant(nested.get())});
      varint(static_cast<uint64_t>(nested->line_count()));
      varint(nested->body().size());
      raw(nested->body().data(), nested->body().size());
      break;
    }
  }
}

// The element type, the fixed flag and the bounds stand once at the front, so elements of plain
// types go without tags. Variant and Object elements keep theirs. A bound is stored as lower and
// count: 1 To 3 becomes 1 and 3.
void LineEncoder::array(const Array& a, int depth) {
  if (depth > kLineMaxDepth) not_storable(u"arrays are nested too deeply");
  u8(kArray);
  uint16_t t = static_cast<uint16_t>(a.element_type());
  raw(&t, 2);
  u8(a.fixed() ? 1 : 0);
  int dims = a.dims();
  u8(static_cast<uint8_t>(dims));
  for (int d = 1; d <= dims; ++d) {
    ArrayBound b = a.bound(d);
    zigzag(b.lower);
    varint(static_cast<uint64_t>(b.count()));
  }
  const Variant* e = a.data();
  // An array without dimensions is written as its header alone.
  const size_t n = dims ? a.size() : 0;
  switch (a.element_type()) {
    case VarType::Variant:
      for (size_t i = 0; i < n;) {
        if (e[i].is_empty() || e[i].is_null()) {
          bool null = e[i].is_null();
          size_t j = i + 1;
          while (j < n && (null ? e[j].is_null() : e[j].is_empty())) ++j;
          // Two or more neighbours of the same kind become a run: 1000 Empty elements take three
          // bytes, 40 E8 07. A single one goes through value and costs its one tag byte.
          if (j - i >= 2) {
            u8(null ? kRunNull : kRunEmpty);
            varint(j - i);
            i = j;
            continue;
          }
        }
        value(e[i], depth);
        ++i;
      }
      break;
    case VarType::Object:
      // An element that holds no object is written as kNothing, so the decoder finds an object tag
      // at each position.
      for (size_t i = 0; i < n; ++i) object(e[i].is_object() ? e[i].object() : nullptr, depth + 1);
      break;
    case VarType::String:
      for (size_t i = 0; i < n; ++i) text(e[i].is_string() ? StringView(e[i].string()) : StringView());
      break;
    case VarType::Long:
      for (size_t i = 0; i < n; ++i) zigzag(e[i].long_value());
      break;
    case VarType::Integer:
      for (size_t i = 0; i < n; ++i) zigzag(e[i].integer());
      break;
    case VarType::Error:
      for (size_t i = 0; i < n; ++i) zigzag(e[i].error().scode);
      break;
    case VarType::Byte:
      for (size_t i = 0; i < n; ++i) u8(e[i].byte());
      break;
    case VarType::Boolean:
      for (size_t i = 0; i < n; ++i) u8(e[i].boolean() ? 1 : 0);
      break;
    case VarType::Single:
      for (size_t i = 0; i < n; ++i) {
        float f = e[i].single();
        raw(&f, 4);
      }
      break;
    case VarType::Double:
      for (size_t i = 0; i < n; ++i) {
        double d = e[i].double_value();
        raw(&d, 8);
      }
      break;
    case VarType::Date:
      for (size_t i = 0; i < n; ++i) {
        double d = e[i].date().serial;
        raw(&d, 8);
      }
      break;
    case VarType::Currency:
      for (size_t i = 0; i < n; ++i) {
        int64_t c = e[i].currency().scaled;
        raw(&c, 8);
      }
      break;
    case VarType::Decimal:
      for (size_t i = 0; i < n; ++i) {
        Decimal d = e[i].decimal();
        u8(d.scale);
        u8(d.negative ? 1 : 0);
        raw(&d.hi, 4);
        raw(&d.lo, 8);
      }
      break;
    default:
      not_storable(u"an array of element type " + decimal_text(t) + u" cannot be stored");
  }
}

// ---- decoding

void LineDecoder::corrupt(StringView what) const {
  raise_korvo(KorvoErrc::LineFormat, KorvoLine::kClassName, u"ikline_get",
              u"the line data is corrupted: " + String(what));
}

// Called before p_ is read or moved, so a short line raises an error instead of reading past its
// end.
void LineDecoder::need(size_t n) const {
  if (remaining() < n) corrupt(u"it ends in the middle of an item");
}

// Testing before subtracting keeps the budget from going negative, which the unsigned comparison
// would take for a huge allowance.
void LineDecoder::spend(uint64_t elements) {
  if (static_cast<uint64_t>(ids_->element_budget) < elements)
    corrupt(u"it declares more elements than it can hold");
  ids_->element_budget -= static_cast<int64_t>(elements);
}

uint8_t LineDecoder::u8() {
  need(1);
  return *p_++;
}

// Reverses LineEncoder::varint: AC 02 gives 0x2C + (2 << 7) = 300. Ten bytes cover 64 bits, and
// the tenth, at shift 63, has room for one bit, so a larger byte there is refused instead of
// losing bits.
uint64_t LineDecoder::varint() {
  uint64_t v = 0;
  for (int shift = 0; shift < 64; shift += 7) {
    uint8_t b = u8();
    if (shift == 63 && b > 1) corrupt(u"a number is too large");
    v |= static_cast<uint64_t>(b & 0x7F) << shift;
    if (!(b & 0x80)) return v;
  }
  corrupt(u"a number is too long");
}

// Even codes stand for non-negative numbers and odd codes for negative ones: 4 gives 2, and 5
// gives 2 ^ -1 = -3. Numbers near zero of either sign therefore stay short.
int64_t LineDecoder::zigzag() {
  uint64_t u = varint();
  return static_cast<int64_t>(u >> 1) ^ -static_cast<int64_t>(u & 1);
}

int32_t LineDecoder::zigzag32() {
  int64_t v = zigzag();
  if (v < INT32_MIN || v > INT32_MAX) corrupt(u"a 32-bit number is out of range");
  return static_cast<int32_t>(v);
}

uint16_t LineDecoder::u16() {
  need(2);
  uint16_t v = static_cast<uint16_t>(p_[0] | (p_[1] << 8));
  p_ += 2;
  return v;
}

uint32_t LineDecoder::u32() {
  need(4);
  uint32_t v;
  // The fields follow each other without padding, so p_ may be unaligned; memcpy reads correctly
  // from such an address.
  std::memcpy(&v, p_, 4);
  p_ += 4;
  return v;
}

uint64_t LineDecoder::u64() {
  need(8);
  uint64_t v;
  std::memcpy(&v, p_, 8);
  p_ += 8;
  return v;
}

double LineDecoder::f64() {
  need(8);
  double v;
  std::memcpy(&v, p_, 8);
  p_ += 8;
  return v;
}

float LineDecoder::f32() {
  need(4);
  float v;
  std::memcpy(&v, p_, 4);
  p_ += 4;
  return v;
}

// Scale must be 0 to 28 and the sign byte 0 or 1, while hi and lo are taken as they come.
Decimal LineDecoder::decimal() {
  Decimal d;
  d.scale = u8();
  uint8_t sign = u8();
  if (d.scale > 28 || sign > 1) corrupt(u"a decimal value is malformed");
  d.negative = sign == 1;
  d.hi = u32();
  d.lo = u64();
  return d;
}

// Dividing the bytes left, rather than doubling n, avoids overflow for a huge n. The test also
// comes before the string is allocated.
String LineDecoder::text() {
  uint64_t n = varint();
  if (n > remaining() / 2) corrupt(u"a text is longer than the data left");
  String s(static_cast<size_t>(n), u'\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char16_t>(p_[2 * i] | (p_[2 * i + 1] << 8));
  p_ += 2 * n;
  return s;
}

// Bounds a count by what the remaining bytes could hold, so callers can reserve room for n entries
// straight away. min_bytes_each is the least an entry can take: a hash entry needs a length byte
// and a tag, so ten bytes left allow at most five entries.
uint64_t LineDecoder::count(size_t min_bytes_each) {
  uint64_t n = varint();
  if (n > remaining() / min_bytes_each) corrupt(u"a count is larger than the data left");
  return n;
}

// Enters an object under its id, which has to happen before its contents are read if they are to
// refer back to it. Id 0 and an id already in the table are refused. max_id follows the highest
// id, and journal records the order of definition.
void LineDecoder::define(uint32_t id, ObjectRef o) {
  if (id == 0 || ids_->objects.count(id)) corrupt(u"an object is defined twice");
  ids_->objects.emplace(id, std::move(o));
  if (id > ids_->max_id) ids_->max_id = id;
  ids_->journal.push_back(id);
}

// Reads one tagged value. The nesting is dictated by the data, so the depth limit is what bounds
// the recursion here.
Variant LineDecoder::value(int depth) {
  if (depth > kLineMaxDepth) corrupt(u"values are nested too deeply");
  uint8_t tag = u8();
  switch (tag) {
    case kEmpty:
      return Variant();
    case kNull:
      return Variant::null();
    case kInteger: {
      int64_t v = zigzag();
      if (v < INT16_MIN || v > INT16_MAX) corrupt(u"a 16-bit number is out of range");
      return Variant(static_cast<int16_t>(v));
    }
    case kLong:
      return Variant(zigzag32());
    case kSingle:
      return Variant(f32());
    case kDouble:
      return Variant(f64());
    case kCurrency:
      return Variant(Currency{static_cast<int64_t>(u64())});
    case kDate:
      return Variant(Date{f64()});
    case kString:
      return Variant(text());
    case kError:
      return Variant(ErrorValue{zigzag32()});
    case kFalse:
      return Variant(false);
    case kTrue:
      return Variant(true);
    case kDecimal:
      return Variant(decimal());
    case kByte:
      return Variant(u8());
    case kNothing:
      return Variant::nothing();
    case kObjectRef: {
      uint64_t id = varint();
      // Compared with UINT32_MAX before narrowing: an id of 2^32 + 1 would otherwise be cut down
      // to 1 and find the wrong object.
      auto it = id <= UINT32_MAX ? ids_->objects.find(static_cast<uint32_t>(id)) : ids_->objects.end();
      if (it == ids_->objects.end()) corrupt(u"it refers to an object that was not read before");
      return Variant(it->second.get());
    }
    case kObjectNew:
      return object_new(depth + 1);
    case kArray:
      return array(depth + 1);
    default:
      corrupt(u"unknown value tag " + decimal_text(tag));
  }
}

// Creates the object, registers it with define and then fills it, so that a cycle in the contents
// finds the object, still partly filled. The id is taken from the data and not counted here.
Variant LineDecoder::object_new(int depth) {
  uint64_t id64 = varint();
  if (id64 == 0 || id64 > UINT32_MAX) corrupt(u"an object id is out of range");
  uint32_t id = static_cast<uint32_t>(id64);
  uint8_t tag = u8();
  switch (tag) {
    case kHashClass: {
      auto h = make_object<KorvoHash>();
      define(id, ObjectRef(h.get()));
      uint64_t n = count(2);
      h->reserve(static_cast<size_t>(n));
      for (uint64_t i = 0; i < n; ++i) {
        String key = text();
        if (h->hash_locate(key)) corrupt(u"a hash key occurs twice");
        h->hash_put(key, value(depth));
      }
      return Variant(h.get());
    }
    case kNodeListClass: {
      auto l = make_object<KorvoNodeList>();
      define(id, ObjectRef(l.get()));
      uint64_t n = count(1);
      std::vector<int32_t> order;
      order.reserve(static_cast<size_t>(n));
      int32_t top = 0;
      for (uint64_t i = 0; i < n; ++i) {
        uint64_t k = varint();
        if (k == 0 || k > INT32_MAX) corrupt(u"a node number is out of range");
        order.push_back(static_cast<int32_t>(k));
        top = std::max(top, static_cast<int32_t>(k));
      }
      // The charge is the highest node number, not the number of nodes: a list holding just node
      // 1,000,000 takes a few bytes but costs a million elements of the budget.
      spend(static_cast<uint64_t>(top));
      try {
        l->assign(order);
      } catch (const AutomationError&) {
        corrupt(u"a node number occurs twice");
      }
      return Variant(l.get());
    }
    case kFreeListClass: {
      auto l = make_object<KorvoFreeIndexList>();
      define(id, ObjectRef(l.get()));
      uint16_t t = u16();
      if (t != 2 && t != 3 && t != 17) corrupt(u"a free-index list has an unknown element type");
      l->fi_set_type(t);
      uint64_t n = count(1);
      for (uint64_t i = 0; i < n; ++i) {
        int64_t v = zigzag();
        // The index is handed over in 64 bits, so that a refusal by the list shows up as damaged
        // data rather than as an error of the list.
        try {
          l->fi_push(v);
        } catch (const AutomationError&) {
          corrupt(u"a free index does not fit its element type");
        }
      }
      return Variant(l.get());
    }
    case kKvtClass: {
      auto t = make_object<KorvoKvt>();
      define(id, ObjectRef(t.get()));
      uint64_t n = count(2);
      Variant last;
      for (uint64_t i = 0; i < n; ++i) {
        Variant key = value(depth);
        if (!KorvoKvt::valid_key(key)) corrupt(u"a key-value table has a key that is not a number or a text");
        // Equal keys fail this test too, so duplicates are caught along with wrong order. The
        // first key is exempt because last is still Empty.
        if (i > 0 && KorvoKvt::compare_keys(last, key) >= 0)
          corrupt(u"key-value table keys are out of order");
        KorvoKvt::Found f = t->kvt_find(key, true);
        t->kvt_set_value(f.position, value(depth));
        last = std::move(key);
      }
      return Variant(t.get());
    }
    case kValueClass: {
      auto k = make_object<Korvo>();
      define(id, ObjectRef(k.get()));
      uint8_t kind = u8();
      if (kind == Korvo::kScalar) {
        k->sc_set(value(depth));
      } else if (kind == Korvo::kList) {
        uint64_t n = count(1);
        // An element can take a single byte in the line but a whole Variant in memory, so the list
        // is charged to the budget besides being bounded by the bytes left.
        spend(n);
        k->list_mut().reserve(static_cast<size_t>(n));
        for (uint64_t i = 0; i < n; ++i) k->list_mut().push_back(value(depth));
      } else {
        corrupt(u"a korvo value has an unknown kind");
      }
      uint64_t items = count(2);
      for (uint64_t i = 0; i < items; ++i) {
        String key = text();
        // kitem_set would quietly replace the earlier value, so a repeated name has to be caught
        // first.
        if (k->kitem_has(key)) corrupt(u"a korvo item name occurs twice");
        k->kitem_set(key, value(depth));
      }
      return Variant(k.get());
    }
    case kRangeListClass: {
      auto r = make_object<KorvoRangeList>();
      define(id, ObjectRef(r.get()));
      uint64_t n = count(1);
      for (uint64_t i = 0; i < n; ++i) {
        Variant e = value(depth);
        // A dry run registers instances as null, so an element referring to one has no object here
        // even in a sound line. It is skipped then; a real read treats the same finding as
        // corruption.
        if (!e.is_object() || !e.object()) {
          if (!dry_run_) corrupt(u"a range list element is not an object");
          continue;
        }
        r->rl_add(e);
      }
      return Variant(r.get());
    }
    case kInstanceClass: {
      String prog_id = text();
      uint64_t items = varint();
      uint64_t size = count(1);
      // An item takes at least one byte, so more items than bytes cannot be right.
      if (items > size) corrupt(u"a nested line declares more items than it holds");
      const uint8_t* blob = p_;
      // The whole block is stepped over first, so this decoder continues behind it however much of
      // it the nested reader uses.
      p_ += size;
      // The dry run creates no instance and calls none of its members. It still walks the nested
      // items with the same identity table, because later parts of the line may refer to objects
      // defined in there.
      if (dry_run_) {
        define(id, ObjectRef());
        LineDecoder nested(blob, static_cast<size_t>(size), ids_, true);
        for (uint64_t i = 0; i < items; ++i) nested.value(depth);
        if (nested.remaining() != 0) corrupt(u"a nested line has data after its last item");
        return Variant::nothing();
      }
      ObjectRef o = create_instance(prog_id);
      // Defined before ikline_rst runs, since the nested items may refer back to the object that
      // owns them. The nested reader gets its own copy of the bytes.
      define(id, o);
      Ref<KorvoLine> nested = KorvoLine::nested_reader(std::vector<uint8_t>(blob, blob + size), items, ids_);
      call(Variant(o.get()), u"ikline_rst", {Variant(nested.get())});
      return Variant(o.get());
    }
    default:
      corrupt(u"unknown object class " + decimal_text(tag));
  }
}

// Reads the header written by LineEncoder::array, checks the size it declares and allocates the
// array after that. Without dimensions the result is an unallocated array of the given type.
Variant LineDecoder::array(int depth) {
  if (depth > kLineMaxDepth) corrupt(u"arrays are nested too deeply");
  uint16_t t = u16();
  if (!valid_element_type(t)) corrupt(u"an array has an unknown element type");
  VarType type = static_cast<VarType>(t);
  uint8_t fixed = u8();
  if (fixed > 1) corrupt(u"an array flag is malformed");
  uint8_t dims = u8();
  if (dims > kMaxDims) corrupt(u"an array has too many dimensions");
  if (dims == 0) {
    Array a(type);
    return Variant(std::move(a));
  }
  std::vector<ArrayBound> bounds(dims);
  uint64_t total = 1;
  for (size_t d = 0; d < dims; ++d) {
    int32_t lower = zigzag32();
    uint64_t n = varint();
    // An empty dimension ends one below its lower bound, which must itself be a 32-bit number. The count
    // is checked first, so that the sum cannot overflow.
    if (n > static_cast<uint64_t>(INT32_MAX)) corrupt(u"an array bound is out of range");
    // A lower bound of 5 with count 3 gives 5 To 7, and with count 0 gives 5 To 4.
    const int64_t upper = static_cast<int64_t>(lower) + static_cast<int64_t>(n) - 1;
    if (upper > INT32_MAX || upper < INT32_MIN) corrupt(u"an array bound is out of range");
    bounds[d] = ArrayBound{lower, static_cast<int32_t>(upper)};
    // The product stops at 2^40 instead of overflowing. Three dimensions of 2^20 give 2^20, then
    // 2^40, and stay at 2^40 for the third, which the check after the loop refuses.
    total = n == 0 ? 0 : (total > (uint64_t{1} << 40) / n ? (uint64_t{1} << 40) : total * n);
  }
  if (total >= (uint64_t{1} << 40)) corrupt(u"an array is too large");
  for (auto& b : bounds)
    if (b.count() == 0) total = 0;
  // Tagless elements take at least one byte each; Variant elements may come in runs, paid from the budget.
  if (type != VarType::Variant && total > remaining()) corrupt(u"an array is larger than the data left");
  // Charged before the array is built, because a run lets a few bytes declare a very large Variant
  // array.
  spend(total);
  Array a(type, bounds);
  Variant* e = total ? a.mutable_data() : nullptr;
  const size_t n = static_cast<size_t>(total);
  switch (type) {
    case VarType::Variant:
      for (size_t i = 0; i < n;) {
        // Looks at the tag without consuming it, as an ordinary value must still find its tag in
        // value. A run has to be at least two long and fit into the n - i elements left, which
        // keeps the writes inside the array.
        if (remaining() && (*p_ == kRunEmpty || *p_ == kRunNull)) {
          bool null = *p_++ == kRunNull;
          uint64_t run = varint();
          if (run < 2 || run > n - i) corrupt(u"a run of empty elements overruns its array");
          for (uint64_t k = 0; k < run; ++k) e[i++] = null ? Variant::null() : Variant();
          continue;
        }
        e[i++] = value(depth);
      }
      break;
    case VarType::Object:
      for (size_t i = 0; i < n; ++i) {
        // The tag is only looked at here and then read again by value. At the end of the data, 0
        // stands in and is refused like another wrong tag.
        uint8_t tag = remaining() ? *p_ : 0;
        if (tag != kNothing && tag != kObjectRef && tag != kObjectNew)
          corrupt(u"an object array holds a non-object");
        e[i] = value(depth);
      }
      break;
    case VarType::String:
      for (size_t i = 0; i < n; ++i) e[i] = Variant(text());
      break;
    case VarType::Long:
      for (size_t i = 0; i < n; ++i) e[i] = Variant(zigzag32());
      break;
    case VarType::Integer:
      for (size_t i = 0; i < n; ++i) {
        int64_t v = zigzag();
        if (v < INT16_MIN || v > INT16_MAX) corrupt(u"a 16-bit number is out of range");
        e[i] = Variant(static_cast<int16_t>(v));
      }
      break;
    case VarType::Error:
      for (size_t i = 0; i < n; ++i) e[i] = Variant(ErrorValue{zigzag32()});
      break;
    case VarType::Byte:
      for (size_t i = 0; i < n; ++i) e[i] = Variant(u8());
      break;
    case VarType::Boolean:
      for (size_t i = 0; i < n; ++i) {
        uint8_t b = u8();
        if (b > 1) corrupt(u"a logical value is malformed");
        e[i] = Variant(b == 1);
      }
      break;
    case VarType::Single:
      for (size_t i = 0; i < n; ++i) e[i] = Variant(f32());
      break;
    case VarType::Double:
      for (size_t i = 0; i < n; ++i) e[i] = Variant(f64());
      break;
    case VarType::Date:
      for (size_t i = 0; i < n; ++i) e[i] = Variant(Date{f64()});
      break;
    case VarType::Currency:
      for (size_t i = 0; i < n; ++i) e[i] = Variant(Currency{static_cast<int64_t>(u64())});
      break;
    case VarType::Decimal:
      for (size_t i = 0; i < n; ++i) e[i] = Variant(decimal());
      break;
    default:
      corrupt(u"an array has an unknown element type");
  }
  if (fixed) a.set_fixed(true);
  return Variant(std::move(a));
}

// ---- files

// Runs of Empty and Null let a few bytes stand for many elements, as a sparse value matrix needs; the
// budget grows with the file so such matrices load, and stays small for a small hostile file.
int64_t element_budget_for(size_t size) {
  // The base is 2^22 = 4,194,304 elements, and each byte adds 4096: a line of 1000 bytes may
  // declare 8,290,304.
  return (int64_t{1} << 22) + 4096 * static_cast<int64_t>(size);
}

// The header holds the magic at offset 0, version at 8, flags at 10, a reserved field at 12, the
// item count at 16 and the body length at 24. check_line_header reads the same offsets, so the two
// must change together.
std::vector<uint8_t> frame_line(const std::vector<uint8_t>& body, uint64_t item_count) {
  // Sized once and filled in place: the header, the body, then the checksum of both.
  std::vector<uint8_t> out(kLineHeaderSize + body.size() + 4);
  uint8_t* p = out.data();
  std::memcpy(p, kMagic, 8);
  uint16_t version = kVersion, flags = 0;
  uint32_t reserved = 0;
  uint64_t length = body.size();
  std::memcpy(p + 8, &version, 2);
  std::memcpy(p + 10, &flags, 2);
  std::memcpy(p + 12, &reserved, 4);
  std::memcpy(p + 16, &item_count, 8);
  std::memcpy(p + 24, &length, 8);
  // An empty vector may return a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (!body.empty()) std::memcpy(p + kLineHeaderSize, body.data(), body.size());
  const size_t checked = kLineHeaderSize + body.size();
  uint32_t crc = crc32(p, checked);
  std::memcpy(p + checked, &crc, 4);
  return out;
}

// data needs to hold just the header, while total_size is the size of the whole line, so a header
// can be judged before the body has been loaded. The magic is compared before the full length is
// tested, so foreign data is reported as such and not as truncated.
LineHeader check_line_header(const uint8_t* data, size_t available, uint64_t total_size) {
  auto bad = [](StringView what) {
    raise_korvo(KorvoErrc::LineFormat, KorvoLine::kClassName, u"line_load", what);
  };
  if (total_size < 8 || available < 8 || std::memcmp(data, kMagic, 8) != 0)
    bad(u"the data is not a korvo line");
  if (total_size < kLineHeaderSize + 4 || available < kLineHeaderSize) bad(u"the line data is truncated");
  uint16_t version, flags;
  uint32_t reserved;
  LineHeader h;
  std::memcpy(&version, data + 8, 2);
  std::memcpy(&flags, data + 10, 2);
  std::memcpy(&reserved, data + 12, 4);
  std::memcpy(&h.item_count, data + 16, 8);
  std::memcpy(&h.body_length, data + 24, 8);
  if (version != kVersion) bad(u"line format version " + decimal_text(version) + u" is not supported");
  // The size test above ensures this subtraction cannot wrap below zero.
  if (h.body_length != total_size - kLineHeaderSize - 4)
    bad(u"the line data is truncated or has trailing bytes");
  if (flags != 0) bad(u"the line data uses unknown options");
  if (reserved != 0) bad(u"the line data has a reserved header field that is not zero");
  if (h.item_count > h.body_length) bad(u"the line declares more items than it holds");
  return h;
}

// Checks header, checksum and content in that order and returns the body with its item count and
// highest id. The decoded values are dropped; the pass serves to find errors before the line is
// used.
UnframedLine unframe_line(const uint8_t* data, size_t size) {
  const LineHeader header = check_line_header(data, size, size);
  const uint64_t items = header.item_count, length = header.body_length;
  uint32_t stored;
  std::memcpy(&stored, data + size - 4, 4);
  // The checksum covers everything before its own four bytes, the header included.
  if (crc32(data, size - 4) != stored) {
    raise_korvo(KorvoErrc::LineFormat, KorvoLine::kClassName, u"line_load",
                u"the line data is corrupted (checksum mismatch)");
  }

  UnframedLine line;
  line.body.assign(data + kLineHeaderSize, data + kLineHeaderSize + length);
  line.item_count = items;
  auto ids = std::make_shared<ReadIdentity>();
  ids->element_budget = element_budget_for(size);
  // The objects made while checking are thrown away; emptying them first frees any cycles among them.
  struct Discard {
    ReadIdentity& ids;
    // As a destructor it also runs when the check below raises. It empties the four classes whose
    // contents can refer to other objects; node lists and free-index lists hold numbers.
    ~Discard() {
      for (auto& [id, o] : ids.objects) {
        if (auto* h = dynamic_cast<KorvoHash*>(o.get())) h->hash_clear();
        if (auto* k = dynamic_cast<Korvo*>(o.get())) k->clear();
        if (auto* t = dynamic_cast<KorvoKvt*>(o.get())) t->kvt_clear();
        if (auto* r = dynamic_cast<KorvoRangeList*>(o.get())) r->rl_clear();
      }
    }
  } discard{*ids};
  LineDecoder check(line.body.data(), line.body.size(), ids, true);
  for (uint64_t i = 0; i < items; ++i) check.value();
  // Leftover bytes mean that the item count and the body disagree, even though the checksum
  // matched.
  if (check.remaining() != 0) {
    raise_korvo(KorvoErrc::LineFormat, KorvoLine::kClassName, u"line_load",
                u"the line data has bytes after its last item");
  }
  line.max_id = ids->max_id;
  return line;
}

}  // namespace lorvane::companion
