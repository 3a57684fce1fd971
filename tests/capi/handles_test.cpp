#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "capi/handles.h"
#include "capi_support.h"
#include "lorvane/class_ids.h"

namespace lorvane::capi::testing {
namespace {

lorvane_status call_type_name(lorvane_object* o) {
  lorvane_string name = nullptr;
  lorvane_status s = lorvane_object_type_name(o, &name);
  lorvane_string_free(name);
  return s;
}

lorvane_status call_member(lorvane_object* o) {
  CVariant result;
  return lorvane_object_invoke_name(o, "GetCoordMap", LORVANE_INVOKE_METHOD, nullptr, 0, &result);
}

// Every entry that takes a handle, so that each kind of bad handle is tried on all of them.
lorvane_status each_use(lorvane_object* o, int use) {
  switch (use) {
    case 0:
      return call_type_name(o);
    case 1:
      return call_member(o);
    case 2: {
      lorvane_member_id id = 0;
      return lorvane_object_member_id(o, "SetValue", &id);
    }
    case 3: {
      uint32_t kinds = 0;
      return lorvane_object_member_kinds(o, 1, &kinds, nullptr, nullptr);
    }
    case 4: {
      uint64_t cookie = 0;
      return lorvane_object_connect(
          o, [](void*, const char*, lorvane_variant*, uint32_t) {}, nullptr, &cookie);
    }
    case 5:
      return lorvane_object_disconnect(o, 1);
    case 6: {
      // A handle inside an argument is checked when the argument is read.
      Handle target;
      if (lorvane_create_object("lorvane_1_1.md_report", &target) != LORVANE_OK) return LORVANE_E_FAIL;
      lorvane_variant arg;
      lorvane_variant_init(&arg);
      arg.vt = LORVANE_VT_OBJECT;
      arg.value.object = o;
      CVariant result;
      return lorvane_object_invoke_name(target, "xToLine", LORVANE_INVOKE_METHOD, &arg, 1, &result);
    }
    case 7:
      return lorvane_status(lorvane_object_add_ref(o));
    default:
      return lorvane_status(lorvane_object_release(o));
  }
}
constexpr int kUses = 9;

lorvane_object* released_handle() {
  lorvane_object* o = nullptr;
  EXPECT_EQ(lorvane_create_object("lorvane_1_1.md_report", &o), LORVANE_OK);
  EXPECT_EQ(lorvane_object_release(o), 0u);
  return o;
}

TEST(CapiHandles, DeadAndMadeUpHandlesAreRefusedEverywhere) {
  int on_stack = 0;
  const struct {
    const char* what;
    lorvane_object* handle;
  } cases[] = {
      {"released", released_handle()},
      {"a pointer that was never a handle", reinterpret_cast<lorvane_object*>(&on_stack)},
      {"a small number", reinterpret_cast<lorvane_object*>(uintptr_t(1))},
      {"all bits set", reinterpret_cast<lorvane_object*>(~uintptr_t(0))},
      // Shaped like handles: a slot never made, and the first slot with a generation it never had.
      {"a slot never made",
       reinterpret_cast<lorvane_object*>((uintptr_t(1) << 32) | (uintptr_t(5000000) << 4) | 9)},
      {"a generation never given", reinterpret_cast<lorvane_object*>((uintptr_t(0x7FFFFFF1) << 32) | 9)},
  };
  for (const auto& c : cases) {
    for (int use = 0; use < kUses; ++use) {
      EXPECT_EQ(each_use(c.handle, use), LORVANE_E_HANDLE) << c.what << ", use " << use;
      if (use != 6) {
        EXPECT_EQ(last_error().number, LORVANE_E_HANDLE) << c.what << ", use " << use;
      }
    }
    lorvane_variant v;
    lorvane_variant_init(&v);
    v.vt = LORVANE_VT_OBJECT;
    v.value.object = c.handle;
    EXPECT_EQ(lorvane_variant_clear(&v), LORVANE_E_HANDLE) << c.what;
  }
}

TEST(CapiHandles, ASecondReleaseIsRefusedAndTheCountsStay) {
  const int64_t before = client_holdings();
  lorvane_object* o = nullptr;
  ASSERT_EQ(lorvane_create_object("lorvane_1_1.md_report", &o), LORVANE_OK);
  EXPECT_EQ(lorvane_object_add_ref(o), 2u);
  EXPECT_EQ(lorvane_object_release(o), 1u);
  EXPECT_EQ(call_member(o), LORVANE_OK) << "one reference is still held";
  EXPECT_EQ(lorvane_object_release(o), 0u);
  EXPECT_EQ(lorvane_object_release(o), uint32_t(LORVANE_E_HANDLE));
  EXPECT_EQ(lorvane_object_release(o), uint32_t(LORVANE_E_HANDLE));
  EXPECT_EQ(client_holdings(), before);
  // A new object may take the slot; the old handle still names nothing.
  Handle fresh;
  ASSERT_EQ(lorvane_create_object("lorvane_1_1.md_report", &fresh), LORVANE_OK);
  EXPECT_NE(fresh.p, o);
  EXPECT_EQ(call_member(o), LORVANE_E_HANDLE);
  EXPECT_EQ(call_member(fresh), LORVANE_OK);
}

TEST(CapiHandles, AnObjectHasOneHandleWhileTheClientHoldsIt) {
  Handle app;
  ASSERT_EQ(lorvane_host_application(&app), LORVANE_OK);
  Handle again;
  ASSERT_EQ(lorvane_host_application(&again), LORVANE_OK);
  EXPECT_EQ(app.p, again.p);
  CVariant copy;
  lorvane_variant v;
  lorvane_variant_init(&v);
  v.vt = LORVANE_VT_OBJECT;
  v.value.object = app;
  ASSERT_EQ(lorvane_variant_copy(&copy, &v), LORVANE_OK);
  EXPECT_EQ(copy.v.value.object, app.p);
}

TEST(CapiHandles, AnotherThreadGetsTheWrongThreadStatusAndChangesNothing) {
  Handle report;
  ASSERT_EQ(lorvane_create_object("lorvane_1_1.md_report", &report), LORVANE_OK);
  std::vector<lorvane_status> seen(kUses);
  std::vector<int32_t> recorded(kUses);
  std::thread other([&] {
    for (int use = 0; use < kUses; ++use) {
      seen[size_t(use)] = each_use(report, use);
      recorded[size_t(use)] = last_error().number;
    }
  });
  other.join();
  for (int use = 0; use < kUses; ++use) {
    EXPECT_EQ(seen[size_t(use)], LORVANE_E_WRONG_THREAD) << "use " << use;
    if (use != 6) {
      EXPECT_EQ(recorded[size_t(use)], LORVANE_E_WRONG_THREAD) << "use " << use;
    }
  }
  EXPECT_EQ(-2147417842, LORVANE_E_WRONG_THREAD);
  // Neither the add-ref nor the release of the other thread counted: one reference, still live.
  EXPECT_EQ(call_member(report), LORVANE_OK);
  EXPECT_EQ(lorvane_object_add_ref(report), 2u);
  EXPECT_EQ(lorvane_object_release(report), 1u);
}

TEST(CapiHandles, ReleasedAndMadeUpClassFactoriesAreRefused) {
  lorvane_guid clsid{};
  ASSERT_EQ(lorvane_guid_parse(LORVANE_CLSID_MD_REPORT, &clsid), LORVANE_OK);
  void* raw = nullptr;
  ASSERT_EQ(DllGetClassObject(&clsid, nullptr, &raw), LORVANE_OK);
  auto* factory = static_cast<lorvane_class_factory*>(raw);
  EXPECT_EQ(lorvane_factory_add_ref(factory), 2u);
  EXPECT_EQ(lorvane_factory_release(factory), 1u);
  EXPECT_EQ(lorvane_factory_release(factory), 0u);
  int made_up = 0;
  for (auto* f : {factory, reinterpret_cast<lorvane_class_factory*>(&made_up)}) {
    lorvane_object* o = nullptr;
    EXPECT_EQ(lorvane_factory_create_instance(f, &o), LORVANE_E_HANDLE);
    EXPECT_EQ(o, nullptr);
    EXPECT_EQ(lorvane_factory_lock_server(f, 1), LORVANE_E_HANDLE);
    EXPECT_EQ(lorvane_factory_add_ref(f), uint32_t(LORVANE_E_HANDLE));
    EXPECT_EQ(lorvane_factory_release(f), uint32_t(LORVANE_E_HANDLE));
  }
}

}  // namespace
}  // namespace lorvane::capi::testing
