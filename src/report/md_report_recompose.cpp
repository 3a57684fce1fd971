// Recomposition onto another coordinate map and the conversions between references and CVs.
#include "frame/error_description.h"
#include "report/key_store.h"
#include "report/md_report.h"

namespace lorvane::report {

using frame::localized;
using frame::ReportOperation;
using frame::StructureChange;

namespace {

// init_out_param compares this number with its own constant of the same name and with the declared
// type of the caller's variable, so the two definitions must stay equal.
constexpr int32_t kOutStringArray = 0x2000 | 8;

// Splits a key into its n parts (part k at index k); false when it has too few.
bool parts_of(StringView key, int n, std::vector<StringView>& parts, bool& too_long) {
  // Index 0 stays unused to keep parts 1-based. The parts are views into key, so the key's string
  // must outlive them and stay unchanged.
  parts.assign(size_t(n) + 1, StringView());
  size_t start = 0;
  too_long = false;
  for (int k = 1; k <= n; ++k) {
    size_t tab = key.find(kTab, start);
    if (k < n) {
      if (tab == StringView::npos) return false;
      parts[size_t(k)] = key.substr(start, tab - start);
      start = tab + 1;
    } else {
      // A surplus tab only sets the flag, and the last part ends before it. With n = 2 the key a,
      // b, c joined by tabs gives the parts a and b with too_long set, while the key a alone
      // returns false.
      if (tab != StringView::npos) too_long = true;
      parts[size_t(k)] = key.substr(start, tab == StringView::npos ? StringView::npos : tab - start);
    }
  }
  return true;
}

}  // namespace

// Builds the coordinate system, data and names of the new layout in locals and moves them in at
// the end, so an error on the way costs nothing. Formats need no conversion: their keys follow the
// CV order, which a new map of the same size does not alter.
void md_report::RecomposeData(Variant& cmap, bool RootToBegX, bool RootToBegY, Variant& CoordValueOrder) {
  errors_.run(u"RecomposeData", [&](ReportOperation& op) {
    require_actual(u"RecomposeData");
    const bool was_actual = actual_;
    CoordSystem ncs;
    ReportData nd;
    std::vector<String> nnx, nny;
    try {
      check_coord_map(cmap);
      init_coord_system(cmap, ncs);
      // The coordinate vectors themselves stay as they are and only their split between the axes
      // changes, so the new map must cover the same number of positions.
      if (ncs.cv_size != cs_.cv_size) errors_.raise_IncorrectMap(u"RecomposeData");
      nd = ReportData(ncs.x_size, ncs.y_size, RootToBegX, RootToBegY);
      OrderContext ox(ncs.x_size), oy(ncs.y_size);
      if (!CoordValueOrder.is_missing() && CoordValueOrder.is_array()) {
        const Array& cvo = CoordValueOrder.array();
        // Element p orders the values of CV position p. Surplus elements are ignored, and a
        // position with no array gets no explicit order.
        for (int32_t p = 1; p <= cs_.cv_size && size_t(p) <= cvo.size(); ++p) {
          const Variant& e = cvo.linear(size_t(p - 1));
          if (!e.is_array()) continue;
          KeyHash& h = ncs.cv_to_key_x[size_t(p)] ? ox.order[size_t(ncs.cv_to_key_x[size_t(p)])]
                                                  : oy.order[size_t(ncs.cv_to_key_y[size_t(p)])];
          const Array& values = e.array();
          for (size_t i = 0; i < values.size(); ++i) {
            String t = text_of(values.linear(i));
            if (t.empty() || h.count(t)) continue;
            // Ordinals follow first appearance, and skipped entries use up no number: the values
            // b, empty, a, b give b = 1 and a = 2.
            int32_t o = int32_t(h.size()) + 1;
            h.emplace(std::move(t), o);
          }
        }
      }
      // Where each CV position lands: (is X, new position).
      std::vector<std::pair<bool, int32_t>> dest(size_t(cs_.cv_size) + 1);
      for (int32_t p = 1; p <= cs_.cv_size; ++p)
        dest[size_t(p)] = ncs.cv_to_key_x[size_t(p)] ? std::pair{true, ncs.cv_to_key_x[size_t(p)]}
                                                     : std::pair{false, ncs.cv_to_key_y[size_t(p)]};
      struct YKey {
        int32_t iy;
        std::vector<StringView> parts;
      };
      // Y keys are split once up front instead of once per X column. Their views point into
      // data_.y, which is not modified until the final move.
      std::vector<YKey> ykeys;
      bool too_long = false;
      for (int32_t num = data_.y.first(); num; num = data_.y.next(num)) {
        int32_t iy = data_.y.num_to_ind(num);
        // Only keys with a value index can own cells, so the others are left behind.
        if (iy <= 0) continue;
        YKey yk{iy, {}};
        if (!parts_of(data_.y.key(num), cs_.y_size, yk.parts, too_long))
          errors_.raise_ExecutionError(
              u"RecomposeData", localized(u"Ключ StrKeyY слишком короткий.", u"StrKeyY is too short."));
        ykeys.push_back(std::move(yk));
      }
      std::vector<int32_t> yrows, yrank(size_t(data_.y.capacity()) + 1, 0);
      yrows.reserve(ykeys.size());
      for (const YKey& yk : ykeys) {
        yrows.push_back(yk.iy);
        // Maps a value index to its 1-based place in yrows, with 0 for an index not listed. Y keys
        // with indexes 3 and 1, in that order, give yrows = {3, 1}, yrank[3] = 1 and yrank[1] = 2.
        yrank[size_t(yk.iy)] = int32_t(yrows.size());
      }
      KeyStore ks(errors_, nd);
      std::vector<StringView> new_x(size_t(ncs.x_size) + 1), new_y(size_t(ncs.y_size) + 1), xparts;
      auto place = [&](int32_t cv_pos, StringView v) {
        auto [to_x, pos] = dest[size_t(cv_pos)];
        (to_x ? new_x : new_y)[size_t(pos)] = v;
      };
      auto join = [](String& out, const std::vector<StringView>& parts, int n) {
        out.clear();
        // Runs from the highest position down, as keys are stored: parts[1] = a and parts[2] = b
        // give b, tab, a.
        for (int k = n; k >= 1; --k) {
          out += parts[size_t(k)];
          if (k > 1) out += kTab;
        }
      };
      String kx, ky;
      for (int32_t num = data_.x.first(); num; num = data_.x.next(num)) {
        const int32_t ix = data_.x.num_to_ind(num);
        if (ix <= 0) continue;
        // Counts down the values still to be carried from this column; at zero the callback
        // answers false, as nothing is left to find.
        int32_t r = data_.x.value_count(ix);
        if (!parts_of(data_.x.key(num), cs_.x_size, xparts, too_long))
          errors_.raise_ExecutionError(
              u"RecomposeData", localized(u"Ключ StrKeyX слишком короткий.", u"StrKeyX is too short."));
        // Part k of a key belongs to axis position n + 1 - k.
        for (int k = 1; k <= cs_.x_size; ++k)
          place(cs_.key_x_to_cv[size_t(cs_.x_size + 1 - k)], xparts[size_t(k)]);
        for_each_ranked(
            data_.vm.column(ix), yrows, yrank, [&](int32_t row_place, int32_t, const Variant& value) {
              if (r <= 0) return false;
              const YKey& yk = ykeys[size_t(row_place - 1)];
              const Variant* v = &value;
              // The X parts placed before the walk stay valid for the whole column, so only the
              // slots fed by the Y key are rewritten for each cell.
              for (int k = 1; k <= cs_.y_size; ++k)
                place(cs_.key_y_to_cv[size_t(cs_.y_size + 1 - k)], yk.parts[size_t(k)]);
              // new_x / new_y are indexed by new axis position; the key lists position n first.
              join(kx, new_x, ncs.x_size);
              join(ky, new_y, ncs.y_size);
              // A key already in the new axis only needs its value index; an unknown one is
              // inserted at the place its order context gives. Either way the result is the index
              // that addresses the cell.
              int32_t nxn = nd.x.find(kx);
              int32_t nix = nxn ? ks.allocate_index(nxn, true)
                                : ks.insert_axis_key(kx, true, InsertMode::Ordered, nullptr, true, &ox);
              int32_t nyn = nd.y.find(ky);
              int32_t niy = nyn ? ks.allocate_index(nyn, false)
                                : ks.insert_axis_key(ky, false, InsertMode::Ordered, nullptr, true, &oy);
              bool created = false;
              Variant& cell = nd.vm.column(nix).emplace(niy, created);
              // The new map only rearranges positions, so different source cells yield different
              // key pairs. Meeting an occupied cell therefore means the source data was
              // inconsistent.
              if (!created)
                errors_.raise_ExecutionError(u"RecomposeData",
                                             localized(u"Значение в TmpValueMatrix дублируется.",
                                                       u"Duplicate value in TmpValueMatrix."));
              cell = *v;
              // The counts must rise together with the cells, because a later recomposition uses
              // them to decide when a column is finished.
              ++nd.x.value_count_ref(nix);
              ++nd.y.value_count_ref(niy);
              --r;
              return true;
            });
      }
      nnx.assign(size_t(ncs.x_size) + 1, String());
      nny.assign(size_t(ncs.y_size) + 1, String());
      // Names follow their CV position to its new axis and place. This reads the old cs_ and the
      // old names, so it has to come before the moves below.
      for (int32_t p = 1; p <= cs_.cv_size; ++p) {
        const String& name = cs_.cv_to_key_x[size_t(p)] ? names_x_[size_t(cs_.cv_to_key_x[size_t(p)])]
                                                        : names_y_[size_t(cs_.cv_to_key_y[size_t(p)])];
        if (ncs.cv_to_key_x[size_t(p)]) {
          nnx[size_t(ncs.cv_to_key_x[size_t(p)])] = name;
        } else {
          nny[size_t(ncs.cv_to_key_y[size_t(p)])] = name;
        }
      }
    } catch (...) {
      actual_ = was_actual;  // the work on the temporaries left the report itself untouched
      throw;
    }
    // From here on the members are replaced one by one, and until the last swap they do not match
    // each other; the section marks that span.
    StructureChange section(op);
    cs_ = std::move(ncs);
    data_ = std::move(nd);
    names_x_.swap(nnx);
    names_y_.swap(nny);
    section.close();
  });
}

void md_report::ConvertRefToCV(Variant& ref, ArgRef retcv) {
  errors_.run(u"ConvertRefToCV", [&](ReportOperation&) {
    require_actual(u"ConvertRefToCV");
    if (!ref.is_string()) errors_.raise_IncorrectRef(u"ConvertRefToCV");
    int32_t x = 0, y = 0;
    // Asks for key numbers and not value indexes, since the key texts are looked up by number.
    decode_ref(ref, true, x, y);
    init_out_param(u"ConvertRefToCV", retcv, kOutStringArray, cs_.cv_size);
    Variant* out = retcv.variable().array_mut().mutable_data();
    std::vector<StringView> parts;
    bool too_long = false;
    // Stricter than the split in RecomposeData: a key with surplus parts is an error here as well.
    auto fill = [&](const String& key, int n, const std::vector<int32_t>& to_cv, StringView ru_short,
                    StringView en_short, StringView ru_long, StringView en_long) {
      if (!parts_of(key, n, parts, too_long))
        errors_.raise_ExecutionError(u"ConvertRefToCV", localized(ru_short, en_short));
      if (too_long) errors_.raise_ExecutionError(u"ConvertRefToCV", localized(ru_long, en_long));
      // Part k belongs to axis position n + 1 - k, and out is 0-based while CV positions start at
      // 1. With n = 2, to_cv[1] = 3 and to_cv[2] = 1, the key b, tab, a puts b in out[0] and a in
      // out[2].
      for (int k = 1; k <= n; ++k) out[to_cv[size_t(n + 1 - k)] - 1] = Variant(String(parts[size_t(k)]));
    };
    fill(data_.x.key(x), cs_.x_size, cs_.key_x_to_cv, u"Ключ StrKeyX слишком короткий.",
         u"StrKeyX is too short.", u"Ключ StrKeyX слишком длинный.", u"StrKeyX is too long.");
    fill(data_.y.key(y), cs_.y_size, cs_.key_y_to_cv, u"Ключ StrKeyY слишком короткий.",
         u"StrKeyY is too short.", u"Ключ StrKeyY слишком длинный.", u"StrKeyY is too long.");
  });
}

String md_report::ConvertCVToRef(Variant& cv, bool except_no_value) {
  return errors_.run(u"ConvertCVToRef", [&](ReportOperation&) -> String {
    require_actual(u"ConvertCVToRef");
    // Writes the shared scratch keys, so their content lasts only until the next value operation.
    keys_of_cv(cv, kx_, ky_);
    const int32_t nx = data_.x.find(kx_), ny = data_.y.find(ky_);
    // find returns 0 for an unknown key, and a known key may still lack a value index. Both axes
    // must pass both tests before a reference is made.
    if (nx && ny && data_.x.num_to_ind(nx) && data_.y.num_to_ind(ny)) return encode_ref(nx, ny);
    if (except_no_value) errors_.raise_ValueMissing();
    return String();
  });
}

}  // namespace lorvane::report
