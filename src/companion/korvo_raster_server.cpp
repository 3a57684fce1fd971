/*
 * Flattens a nested value into six parallel columns by a depth-first walk. RasterBuilder::add
 * writes the row of a value before children calls add again for what the value contains, so a
 * container comes directly before its contents. The builder holds the row counter, the counters
 * for each level and the set of objects being descended, and serves a single raster. After the
 * walk, finish joins the columns into one list with a lookup from field name to column position.
 */
#include "companion/korvo_raster_server.h"

#include <unordered_set>
#include <vector>

#include "companion/korvo_error.h"
#include "companion/korvo_filist.h"
#include "companion/korvo_hash.h"
#include "companion/korvo_kvt.h"
#include "companion/korvo_nlist.h"
#include "companion/korvo_rlist.h"
#include "companion/text_form.h"
#include "lorvane/array.h"
#include "lorvane/dispatch.h"
#include "runtime/convert.h"

namespace lorvane::companion {

namespace {

// The order is shared with row_values, which writes to the columns by index; a field moved here
// must move there too.
constexpr const char16_t* kFields[] = {u"N", u"L", u"NEqL", u"Name", u"Type", u"Value"};
constexpr size_t kFieldCount = 6;

class RasterBuilder {
 public:
  RasterBuilder() {
    for (size_t i = 0; i < kFieldCount; ++i) {
      columns_[i] = make_object<Korvo>();
      columns_[i]->kitem_set(u"name", Variant(kFields[i]));
    }
  }

  void add(const Variant& v, const String& name, int level) {
    // Levels are met one deeper at a time, and the counter of a level is created at its first row.
    // It is not reset for a new parent: in a list of two lists holding a, b and c, the item c has
    // ordinal 3 at level 2.
    if (ordinals_.size() <= static_cast<size_t>(level)) ordinals_.resize(static_cast<size_t>(level) + 1, 0);
    int32_t row = ++rows_;
    Object* o = v.is_object() ? v.object() : nullptr;
    // Only objects on the path from the root to this row count as a cycle, so an object held twice
    // by the same list is descended both times.
    bool cycle = o && on_path_.count(o);
    row_values(row, level, ++ordinals_[static_cast<size_t>(level)], name, v, cycle);
    // A repeated object returns before the insert below; going on would let the erase drop the
    // entry that its outer occurrence still needs. Values at the top level number still get a row,
    // but not their contents.
    if (cycle || level >= KorvoRasterServer::kMaxLevel) return;
    if (o) on_path_.insert(o);
    children(v, level + 1);
    if (o) on_path_.erase(o);
  }

  Ref<Korvo> finish(const Variant& value) {
    auto raster = make_object<Korvo>();
    auto n2i = make_object<KorvoHash>();
    for (size_t i = 0; i < kFieldCount; ++i) {
      raster->ar_append(Variant(columns_[i].get()));
      // Positions count from 1, so "N" maps to 1 and "Value" to 6.
      n2i->hash_put(kFields[i], Variant(static_cast<int32_t>(i + 1)));
    }
    raster->kitem_set(u"name", Variant(runtime::type_name(value)));
    raster->kitem_set(u"#n2i", Variant(n2i.get()));
    return raster;
  }

 private:
  static String bounds_text(const Array& a) {
    String s = u"(";
    for (int d = 1; d <= a.dims(); ++d) {
      if (d > 1) s += u", ";
      s += decimal_text(a.lbound(d)) + u" to " + decimal_text(a.ubound(d));
    }
    return s + u")";
  }
  static String count_text(int64_t n) { return u"count " + decimal_text(n); }

  // Appends exactly one cell to each column, which keeps the columns equal in length and a row's
  // cells at the same position. An object of a type not tested here leaves the Value cell as an
  // empty text.
  void row_values(int32_t row, int level, int32_t ordinal, const String& name, const Variant& v, bool cycle) {
    String value;
    if (cycle) {
      value = u"(cycle)";
    } else if (v.is_array()) {
      // An array without storage has no bounds to read, so it shows empty brackets.
      value = v.array().allocated() ? bounds_text(v.array()) : u"()";
    } else if (Object* o = v.is_object() ? v.object() : nullptr) {
      if (auto* k = dynamic_cast<Korvo*>(o)) {
        value = k->kisAr() ? count_text(k->list().size()) : text_form(k->sc_get());
        // A scalar holding an array or object shows this word in place of a text form; children
        // then gives the content a row of its own, named "sc".
        if (k->kisSc() && (k->sc_get().is_array() || k->sc_get().is_object())) value = u"scalar";
      } else if (auto* h = dynamic_cast<KorvoHash*>(o)) {
        value = count_text(h->hash_count());
      } else if (auto* t = dynamic_cast<KorvoKvt*>(o)) {
        value = count_text(t->kvt_count());
      } else if (auto* l = dynamic_cast<KorvoNodeList*>(o)) {
        value = count_text(l->nl_count());
      } else if (auto* f = dynamic_cast<KorvoFreeIndexList*>(o)) {
        value = count_text(f->fi_count());
      } else if (auto* r = dynamic_cast<KorvoRangeList*>(o)) {
        value = count_text(r->rl_count());
      }
    } else {
      value = text_form(v);
    }
    columns_[0]->ar_append(Variant(row));
    columns_[1]->ar_append(Variant(static_cast<int32_t>(level)));
    columns_[2]->ar_append(Variant(ordinal));
    columns_[3]->ar_append(Variant(name));
    columns_[4]->ar_append(Variant(runtime::type_name(v)));
    columns_[5]->ar_append(Variant(std::move(value)));
  }

  void children(const Variant& v, int level) {
    if (v.is_array()) {
      const Array& a = v.array();
      if (!a.allocated()) return;
      const int dims = a.dims();
      std::vector<int32_t> at(static_cast<size_t>(dims));
      // The at vector counts dimensions from 0 while the array's bounds count from 1, hence the d
      // + 1.
      for (int d = 0; d < dims; ++d) at[d] = a.lbound(d + 1);
      for (size_t i = 0, n = a.size(); i < n; ++i) {
        String name = u"(";
        for (int d = 0; d < dims; ++d) name += (d ? u"," : u"") + decimal_text(at[d]);
        add(a.linear(i), name + u")", level);
        // Steps the subscripts like an odometer: the first one below its upper bound goes up and
        // those before it return to their lower bounds. For bounds (1 to 2, 0 to 1) the names run
        // (1,0), (2,0), (1,1), (2,1), in step with linear(i).
        for (int d = 0; d < dims; ++d) {  // first subscript fastest, as the storage runs
          if (at[d] < a.ubound(d + 1)) {
            ++at[d];
            break;
          }
          at[d] = a.lbound(d + 1);
        }
      }
      return;
    }
    Object* o = v.is_object() ? v.object() : nullptr;
    if (!o) return;
    if (auto* k = dynamic_cast<Korvo*>(o)) {
      if (k->kisSc()) {
        const Variant& s = k->sc_get();
        // A plain scalar is already shown in the Value cell of its holder, so it gets no second
        // row.
        if (s.is_array() || s.is_object()) add(s, u"sc", level);
        return;
      }
      for (size_t i = 0; i < k->list().size(); ++i)
        add(k->list()[i], u"[" + decimal_text(i + 1) + u"]", level);
    } else if (auto* h = dynamic_cast<KorvoHash*>(o)) {
      h->for_each([&](StringView key, const Variant& item) { add(item, String(key), level); });
    } else if (auto* t = dynamic_cast<KorvoKvt*>(o)) {
      t->for_each([&](const Variant& key, const Variant& item) { add(item, text_form(key), level); });
    } else if (auto* l = dynamic_cast<KorvoNodeList*>(o)) {
      // k counts places in the list and n is the node number, which may differ: a list in the
      // order 3, 1 gives "[1]" with value 3 and "[2]" with value 1. Starting from 0 yields the
      // first node, and coming back to 0 ends the walk, at once for an empty list.
      int32_t k = 0;
      for (int32_t n = l->nl_next(0); n != 0; n = l->nl_next(n)) {
        add(Variant(n), u"[" + decimal_text(++k) + u"]", level);
      }
    } else if (auto* f = dynamic_cast<KorvoFreeIndexList*>(o)) {
      for (size_t i = 0; i < f->items().size(); ++i) {
        add(f->typed(f->items()[i]), u"[" + decimal_text(i + 1) + u"]", level);
      }
    } else if (auto* r = dynamic_cast<KorvoRangeList*>(o)) {
      for (size_t i = 0; i < r->items().size(); ++i)
        add(r->items()[i], u"[" + decimal_text(i + 1) + u"]", level);
    }
  }

  Ref<Korvo> columns_[kFieldCount];
  // Indexed by level: the number of rows written so far at that level.
  std::vector<int32_t> ordinals_;
  // Non-owning pointers to the objects being descended now; add removes each one once its children
  // are done.
  std::unordered_set<const Object*> on_path_;
  int32_t rows_ = 0;
};

}  // namespace

Ref<Korvo> KorvoRasterServer::kraster_create(const Variant& value) const {
  RasterBuilder b;
  b.add(value, u"value", 0);
  return b.finish(value);
}

void KorvoRasterServer::invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) {
  static const DispatchTable<KorvoRasterServer> table = [] {
    DispatchTable<KorvoRasterServer> t;
    t.method(u"kraster_create", {{u"value"}, {u"raster", true}}, [](KorvoRasterServer& self, CallFrame& f) {
      // The raster is handed back twice, through the second argument and as the result of the
      // call.
      Variant raster(static_cast<Object*>(self.kraster_create(f.arg(0)).get()));
      f.arg(1) = raster;
      f.result() = raster;
    });
    return t;
  }();
  table.invoke(*this, member, kind, args, result);
}

}  // namespace lorvane::companion
