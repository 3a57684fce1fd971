#include "capi/boundary.h"
#include "capi/handles.h"
#include "capi/strings.h"
#include "lorvane/factory.h"
#include "server/class_ids.h"

using namespace lorvane;

namespace {

// hand_out adds a reference for the caller, so the handle stays valid after the ObjectRef drops
// its own.
lorvane_status hand_out_to(lorvane_object** out, const ObjectRef& object) {
  *out = capi::hand_out(object.get());
  return LORVANE_OK;
}

// The out pointer is set to NULL before any other work, so a failed call leaves NULL there and not
// an old handle.
void require_out(lorvane_object** out) {
  if (!out) throw capi::StatusError{LORVANE_E_POINTER, u"the out pointer is NULL"};
  *out = nullptr;
}

String name_text(const char* name) {
  if (!name) throw capi::StatusError{LORVANE_E_POINTER, u"the name is NULL"};
  return utf16(name);
}

}  // namespace

extern "C" {

uint32_t lorvane_object_add_ref(lorvane_object* object) {
  if (!object) return 0;
  uint32_t count = 0;
  lorvane_status s = capi::guarded([&] {
    count = capi::add_ref(object);
    return LORVANE_OK;
  });
  return s == LORVANE_OK ? count : uint32_t(s);
}

uint32_t lorvane_object_release(lorvane_object* object) {
  if (!object) return 0;
  uint32_t left = 0;
  lorvane_status s = capi::guarded([&] {
    left = capi::take_back(object);
    return LORVANE_OK;
  });
  return s == LORVANE_OK ? left : uint32_t(s);
}

lorvane_status lorvane_object_type_name(lorvane_object* object, lorvane_string* out) {
  return capi::guarded([&] {
    if (!object || !out)
      throw capi::StatusError{LORVANE_E_POINTER, u"lorvane_object_type_name: NULL argument"};
    *out = nullptr;
    *out = capi::new_string_or_throw(capi::resolve(object).type_name());
    return LORVANE_OK;
  });
}

lorvane_status lorvane_create_object(const char* prog_id, lorvane_object** out) {
  return capi::guarded([&] {
    require_out(out);
    // The version-dependent ProgID names the same class.
    return hand_out_to(out, create_object(server::version_independent_prog_id(name_text(prog_id))));
  });
}

lorvane_status lorvane_global_object(const char* class_name, lorvane_object** out) {
  return capi::guarded([&] {
    require_out(out);
    return hand_out_to(out, global_object(name_text(class_name)));
  });
}

lorvane_status lorvane_host_application(lorvane_object** out) {
  return capi::guarded([&] {
    require_out(out);
    return hand_out_to(out, host_application());
  });
}

}  // extern "C"
