#include <string>
#include <vector>

#include "capi/boundary.h"
#include "capi/handles.h"
#include "capi/variant_convert.h"
#include "lorvane/events.h"

using namespace lorvane;

namespace {

EventSource& events_of(lorvane_object* object) {
  auto* raiser = dynamic_cast<EventRaiser*>(&capi::resolve(object));
  if (!raiser) throw capi::StatusError{LORVANE_E_NOINTERFACE, u"the object raises no events"};
  return raiser->events();
}

// Hands one raised event to a C callback: its arguments as by-reference variants, what the callback
// assigns goes back to the raiser.
void deliver(lorvane_event_callback callback, void* context, StringView event, Arguments& args) {
  std::string name = utf8(event);
  size_t n = args.positional_count();
  std::vector<lorvane_variant> values(n);
  std::vector<lorvane_variant> slots(n);
  // Clears the values on every way out, including a conversion that throws. The slots are left
  // alone because they only point into values, which is sized beforehand so that those addresses
  // stay put.
  struct Cleanup {
    std::vector<lorvane_variant>& v;
    ~Cleanup() {
      for (auto& x : v) lorvane_variant_clear(&x);
    }
  } cleanup{values};
  for (size_t i = 0; i < n; ++i) {
    capi::to_c(args.positional(i), values[i]);
    lorvane_variant_set_byref(&slots[i], &values[i]);
  }
  callback(context, name.c_str(), slots.data(), uint32_t(n));
  // Every argument is written back, whether or not the callback changed it.
  for (size_t i = 0; i < n; ++i) args.positional_ref(i).assign(capi::to_runtime(values[i]));
}

}  // namespace

extern "C" {

lorvane_status lorvane_object_connect(lorvane_object* object, lorvane_event_callback callback, void* context,
                                      uint64_t* cookie) {
  return capi::guarded([&] {
    if (!callback || !cookie)
      throw capi::StatusError{LORVANE_E_POINTER, u"lorvane_object_connect: NULL argument"};
    EventSource& source = events_of(object);
    const uint64_t made = source.subscribe(
        [callback, context](StringView event, Arguments& args) { deliver(callback, context, event, args); });
    try {
      capi::note_connection(object, made);
    } catch (...) {
      source.unsubscribe(made);
      throw;
    }
    *cookie = made;
    return LORVANE_OK;
  });
}

lorvane_status lorvane_object_disconnect(lorvane_object* object, uint64_t cookie) {
  return capi::guarded([&] {
    if (!events_of(object).unsubscribe(cookie))
      throw capi::StatusError{LORVANE_E_NOCONNECTION, u"no connection with this cookie"};
    capi::forget_connection(object, cookie);
    return LORVANE_OK;
  });
}

}  // extern "C"
