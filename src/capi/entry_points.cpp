// The entry points of an in-process automation server, in their Linux form: self-registration into the
// registry file, unregistration, class factories by class id, and whether the library may be unloaded.
#include <dlfcn.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_set>

#include "capi/boundary.h"
#include "capi/handles.h"
#include "lorvane/factory.h"
#include "platform/registry.h"
#include "server/class_ids.h"
#include "server/registration.h"

using namespace lorvane;

// Starts with one reference, which belongs to whoever receives the factory from DllGetClassObject.
// The object deletes itself through lorvane_factory_release when refs reaches zero.
struct lorvane_class_factory {
  std::atomic<uint32_t> refs{1};
  String prog_id;
  bool global = false;
};

namespace {

// The class factories handed out and not yet released, so that a released or made-up factory pointer is
// answered with LORVANE_E_HANDLE instead of being followed.
struct LiveFactories {
  std::mutex mutex;
  std::unordered_set<const lorvane_class_factory*> set;
};

LiveFactories& live_factories() {
  static LiveFactories* f = new LiveFactories;  // never destroyed: factories may outlive static objects
  return *f;
}

bool is_live(const lorvane_class_factory* factory) {
  LiveFactories& f = live_factories();
  std::lock_guard lock(f.mutex);
  return f.set.count(factory) != 0;
}

void check_factory(const lorvane_class_factory* factory) {
  if (!is_live(factory))
    throw capi::StatusError{
        LORVANE_E_HANDLE,
        u"the class factory is not a live one (released, or never handed out by the library)"};
}

// IUnknown and IClassFactory: the interfaces a class object answers to.
constexpr lorvane_guid kIidUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr lorvane_guid kIidClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// Locks are counted apart from the handles and factories in capi::client_holdings; DllCanUnloadNow
// requires both to be zero.
std::atomic<int64_t> server_locks{0};

bool same_guid(const lorvane_guid& a, const lorvane_guid& b) {
  return a.data1 == b.data1 && a.data2 == b.data2 && a.data3 == b.data3 &&
         std::memcmp(a.data4, b.data4, 8) == 0;
}

// Accepts 36 characters in 8-4-4-4-12 form, or 38 with braces, in either letter case. out is
// written only once the whole text has parsed, so a refused text leaves it unchanged.
bool parse_guid(const char* text, lorvane_guid& out) {
  if (!text) return false;
  size_t n = std::strlen(text);
  if (n == 38) {
    if (text[0] != '{' || text[37] != '}') return false;
    ++text;
    n = 36;
  }
  if (n != 36) return false;
  uint8_t bytes[16];
  size_t b = 0;
  for (size_t i = 0; i < 36; ++i) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (text[i] != '-') return false;
      continue;
    }
    auto hex = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    // Takes two digits per pass, the second skipped by the extra ++i. Each group has an even
    // number of digits, so a pair never straddles a dash, and the 32 digits fill exactly 16 bytes.
    int hi = hex(text[i]), lo = i + 1 < 36 ? hex(text[i + 1]) : -1;
    if (hi < 0 || lo < 0) return false;
    bytes[b++] = uint8_t(hi * 16 + lo);
    ++i;
  }
  // The first three fields are numbers written high byte first, assembled by shifts so the host's
  // byte order does not matter. 01020304-0506-0708-... gives data1 = 0x01020304, data2 = 0x0506
  // and data3 = 0x0708; the last eight bytes are copied in text order.
  out.data1 = uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
  out.data2 = uint16_t(bytes[4] << 8 | bytes[5]);
  out.data3 = uint16_t(bytes[6] << 8 | bytes[7]);
  std::memcpy(out.data4, bytes + 8, 8);
  return true;
}

// The path of the file this code was loaded from (the shared library, or the program it is linked into).
std::string library_path() {
  // dladdr maps the address of a function in this code to the file that holds it. An empty result
  // means the path is unknown, which DllRegisterServer reports as a failure.
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&DllRegisterServer), &info) || !info.dli_fname) return std::string();
  char resolved[PATH_MAX];
  // An absolute path without symbolic links is preferred; if it cannot be resolved, the loader's
  // own name for the file is used.
  if (realpath(info.dli_fname, resolved)) return resolved;
  return info.dli_fname;
}

lorvane_status registry_failure(const std::string& error) {
  return capi::fail(LORVANE_E_FAIL, utf16(error));
}

}  // namespace

extern "C" {

lorvane_status lorvane_guid_parse(const char* text, lorvane_guid* out) {
  if (!out) return capi::fail(LORVANE_E_POINTER, u"lorvane_guid_parse: out is NULL");
  if (!parse_guid(text, *out)) return capi::fail(LORVANE_E_INVALIDARG, u"not a class id text");
  return LORVANE_OK;
}

lorvane_status DllRegisterServer(void) {
  return capi::guarded([&] {
    std::string path = library_path();
    if (path.empty()) return registry_failure("the library's own path is not known");
    std::string error = server::register_classes(platform::registry_file_path(), path);
    return error.empty() ? LORVANE_OK : registry_failure(error);
  });
}

lorvane_status DllUnregisterServer(void) {
  return capi::guarded([&] {
    std::string error = server::unregister_classes(platform::registry_file_path());
    return error.empty() ? LORVANE_OK : registry_failure(error);
  });
}

lorvane_status DllGetClassObject(const lorvane_guid* clsid, const lorvane_guid* iid, void** out) {
  return capi::guarded([&] {
    if (!clsid || !out) throw capi::StatusError{LORVANE_E_POINTER, u"DllGetClassObject: NULL argument"};
    *out = nullptr;
    const server::ClassId* found = nullptr;
    for (const server::ClassId& c : server::class_ids()) {
      lorvane_guid g{};
      if (parse_guid(utf8(c.class_id).c_str(), g) && same_guid(g, *clsid)) found = &c;
    }
    if (!found) throw capi::StatusError{LORVANE_E_CLASSNOTAVAILABLE, u"Class not available"};
    if (iid && !same_guid(*iid, kIidClassFactory) && !same_guid(*iid, kIidUnknown))
      throw capi::StatusError{LORVANE_E_NOINTERFACE,
                              u"a class object answers only the class factory interface"};
    const server::ClassEntry* entry = server::find_class(found->prog_id);
    if (!entry) throw capi::StatusError{LORVANE_E_CLASSNOTAVAILABLE, u"Class not available"};
    auto made = std::make_unique<lorvane_class_factory>();
    made->prog_id = found->prog_id;
    made->global = entry->kind == server::ClassKind::Global;
    {
      LiveFactories& f = live_factories();
      std::lock_guard lock(f.mutex);
      f.set.insert(made.get());
    }
    auto* factory = made.release();
    capi::count_in();
    *out = factory;
    return LORVANE_OK;
  });
}

lorvane_status DllCanUnloadNow(void) {
  return capi::client_holdings() == 0 && server_locks.load() == 0 ? LORVANE_OK : LORVANE_S_FALSE;
}

lorvane_status lorvane_factory_create_instance(lorvane_class_factory* factory, lorvane_object** out) {
  return capi::guarded([&] {
    if (!factory || !out)
      throw capi::StatusError{LORVANE_E_POINTER, u"lorvane_factory_create_instance: NULL argument"};
    *out = nullptr;
    check_factory(factory);
    *out = nullptr;
    ObjectRef object = factory->global ? global_object(factory->prog_id) : create_object(factory->prog_id);
    *out = capi::hand_out(object.get());
    return LORVANE_OK;
  });
}

lorvane_status lorvane_factory_lock_server(lorvane_class_factory* factory, int lock) {
  if (!factory) return capi::fail(LORVANE_E_POINTER, u"lorvane_factory_lock_server: the factory is NULL");
  if (!is_live(factory)) return capi::fail(LORVANE_E_HANDLE, u"the class factory is not a live one");
  if (lock) {
    server_locks.fetch_add(1);
    return LORVANE_OK;
  }
  int64_t held = server_locks.load();
  while (held > 0 && !server_locks.compare_exchange_weak(held, held - 1)) {
  }
  if (held <= 0) return capi::fail(LORVANE_E_UNEXPECTED, u"the server is not locked");
  return LORVANE_OK;
}

uint32_t lorvane_factory_add_ref(lorvane_class_factory* factory) {
  if (!factory) return 0;
  if (!is_live(factory))
    return uint32_t(capi::fail(LORVANE_E_HANDLE, u"the class factory is not a live one"));
  capi::count_in();
  return factory->refs.fetch_add(1) + 1;
}

uint32_t lorvane_factory_release(lorvane_class_factory* factory) {
  if (!factory) return 0;
  LiveFactories& f = live_factories();
  std::unique_lock lock(f.mutex);
  if (!f.set.count(factory)) {
    lock.unlock();
    return uint32_t(capi::fail(LORVANE_E_HANDLE, u"the class factory is not a live one"));
  }
  capi::count_out();
  uint32_t left = factory->refs.fetch_sub(1) - 1;
  if (left == 0) {
    f.set.erase(factory);
    delete factory;
  }
  return left;
}

}  // extern "C"
