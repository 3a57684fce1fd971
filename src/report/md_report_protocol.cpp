// The companion's instance protocol: new instances, deep copies through xuget_data, and lines.
#include "frame/companion_api.h"
#include "frame/error_description.h"
#include "frame/providers.h"
#include "lorvane/dispatch.h"
#include "report/md_report.h"
#include "report/report_items.h"

namespace lorvane::report {

namespace co = frame::companion;
using frame::localized;
using frame::ReportOperation;
using frame::StructureChange;

namespace {

String invalid_state_text(const InvalidReportState& e) {
  return localized(u"Некорректные данные отчёта: ", u"Inconsistent report data: ") + utf16(e.what());
}

}  // namespace

// The new report is in its default state and carries nothing over from this one. Filling it is a
// separate step, ikcopy1ex_from, called on the receiving instance.
void md_report::iknewinstance_get(Variant& odest) {
  errors_.run(u"iknewinstance_get", [&](ReportOperation&) {
    require_actual(u"iknewinstance_get");
    Ref<md_report> fresh = make_object<md_report>();
    odest = Variant(static_cast<Object*>(fresh.get()));
  });
}

// Callers enter with a StructureChange section open and actual_ already false, so a failed restore
// leaves the report unusable and not half valid.
void md_report::become(ReportItems& items, ReportOperation& op) {
  try {
    ReportItems::restore(*this, items);
  } catch (const InvalidReportState& e) {
    // Ends the section the caller opened, so the critical error raised next comes from outside it
    // and carries the text of what was inconsistent.
    op.end_structure_change();
    errors_.raise_CriticalExecutionError(op.procedure(), invalid_state_text(e));
  }
}

void md_report::xuget_data(Variant* const dest[30]) {
  errors_.run(u"xuget_data", [&](ReportOperation&) {
    require_actual(u"xuget_data");
    // The flag goes to False before any other destination is touched, which tells a caller whose
    // call then fails that its variables may already be overwritten. It stays False on success
    // too: the receiver declares itself usable only after its own checks.
    Variant* is_actual = dest[29];
    *is_actual = Variant(false);
    // Old contents are dropped before the copies are built, so the two are not held at the same
    // time.
    for (int i = 0; i < 29; ++i) {
      Variant& d = *dest[i];
      if (d.is_array()) {
        d.array_mut().erase();
      } else if (d.is_object()) {
        d = Variant::nothing();
      }
    }
    ReportItems items;
    ReportItems::materialise(*this, items);
    for (int i = 0; i < 29; ++i) {
      // Translates a parameter position into the item number that ReportItems uses.
      const int item = kUgetDataOrder[i];
      if (item == kItemHeading) {
        // Declared as an array of strings: the lines, or an erased array when there is no heading.
        Array lines(VarType::String);
        if (heading_.is_array()) {
          const Array& h = heading_.array();
          // Lines are copied by linear position into a vector that starts at 1, whatever lower
          // bound the heading has.
          lines = Array::vector(VarType::String, 1, int32_t(h.size()));
          for (size_t k = 0; k < h.size(); ++k) lines.mutable_data()[k] = h.linear(k);
        }
        *dest[i] = Variant(std::move(lines));
        continue;
      }
      *dest[i] = std::move(items.item[item]);
    }
  });
}

void md_report::ikcopy1ex_from(Variant& se, Variant& oorig) {
  errors_.run(u"ikcopy1ex_from", [&](ReportOperation& op) {
    const bool was_actual = actual_;
    ReportItems items;
    // Starts with this report's own state. If the source fails before clearing the flag, a usable
    // receiver stays usable; if it fails after, the catch below marks the receiver as not actual.
    Variant is_actual(actual_);
    Variant heading;
    try {
      Arguments args;
      for (int i = 0; i < 30; ++i) {
        const int item = kUgetDataOrder[i];
        args.by_ref(item == 0 ? is_actual : item == kItemHeading ? heading : items.item[item]);
      }
      Variant result;
      Object& source = object_of(oorig);
      ObjectRef hold(&source);
      try {
        source.invoke(u"xuget_data", InvokeKind::Method, args, result);
      } catch (...) {
        if (is_actual.is(VarType::Boolean) && !is_actual.boolean()) actual_ = false;
        throw;
      }
      actual_ = false;  // the transfer has started
      items.item[kItemHeading] = heading;
      for (int item : {kItemHashKeyX, kItemHashKeyY, kItemListKeyX, kItemListKeyY, kItemVMFreeIndX,
                       kItemVMFreeIndY, kItemHashFormats}) {
        // A free list that the source left unset is replaced by a new companion one, so that the
        // call below is given an object.
        if ((item == kItemVMFreeIndX || item == kItemVMFreeIndY) && !items.item[item].is_object()) {
          ObjectRef fl = frame::create_companion(co::kFreeListClass);
          items.item[item] = Variant(fl.get());
        }
        call(se, co::kCopyShowLink, {items.item[item]});
      }
      // The error base is not among the thirty xuget_data arguments, so it is read as a property.
      items.item[kItemErrorCodeBase] = get(oorig, u"ErrorCodeBase");
    } catch (...) {
      // A report that was usable and lost that state midway has its error rethrown inside an open
      // section, as a critical failure; in other cases the error passes on unchanged.
      if (was_actual && !actual_) {
        StructureChange section(op);
        throw;
      }
      throw;
    }
    StructureChange section(op);
    become(items, op);
    section.close();
    actual_ = true;
  });
}

void md_report::ikline_st(Variant& se) {
  errors_.run(u"ikline_st", [&](ReportOperation&) {
    require_actual(u"ikline_st");
    ReportItems items;
    ReportItems::materialise(*this, items);
    // The ascending item order is the layout of the line: ikline_rst reads the same items back in
    // the same order, so both loops must change together.
    for (int i = 1; i <= kLineItemCount; ++i) call(se, co::kLinePut, {items.item[i]});
  });
}

void md_report::ikline_rst(Variant& se) {
  errors_.run(u"ikline_rst", [&](ReportOperation& op) {
    // Remembered before the reset, since it decides below how a read error is treated. There is no
    // require_actual here because a new, still unusable instance may be the one being filled.
    const bool was_actual = actual_;
    actual_ = false;
    cs_ = CoordSystem();
    data_ = ReportData();
    heading_.clear();
    names_x_.assign(1, String());
    names_y_.assign(1, String());
    formats_.clear();
    ReportItems items;
    {
      // Reading fails critically only for a report that was usable before.
      StructureChange section(op);
      if (!was_actual) section.close();
      for (int i = 1; i <= kLineItemCount; ++i) call(se, co::kLineGet, {items.item[i]});
      section.close();
    }
    // A line that does not describe a consistent report leaves this one unusable.
    StructureChange section(op);
    become(items, op);
    section.close();
    actual_ = true;
  });
}

}  // namespace lorvane::report
