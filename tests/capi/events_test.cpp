#include <gtest/gtest.h>

#include <pthread.h>

#include <string>
#include <vector>

#include "capi_support.h"

namespace lorvane::capi::testing {
namespace {

void record_event(void* context, const char* name, lorvane_variant*, uint32_t) {
  static_cast<std::vector<std::string>*>(context)->push_back(name);
}

lorvane_status set_mode(lorvane_object* conf, int32_t mode) {
  lorvane_variant arg = long_value(mode);
  return lorvane_object_invoke_name(conf, "LangMode_set", LORVANE_INVOKE_METHOD, &arg, 1, nullptr);
}

// The shared configuration (conf_lorvane.cam) raises LangModeChanged whichever instance changes the mode.
TEST(CapiEvents, LangModeChangedReachesTheCallbackUntilDisconnected) {
  Handle mine;
  ASSERT_EQ(lorvane_create_object("lorvane_1_1.conf_lorvane", &mine), LORVANE_OK);
  CVariant cam;
  ASSERT_EQ(lorvane_object_invoke_name(mine, "cam", LORVANE_INVOKE_GET, nullptr, 0, &cam), LORVANE_OK);
  ASSERT_EQ(cam.v.vt, LORVANE_VT_OBJECT);
  // Borrowed from cam without a reference of its own, so cam has to keep the object until the last
  // use of conf.
  lorvane_object* conf = cam.v.value.object;
  std::vector<std::string> seen;
  uint64_t cookie = 0;
  ASSERT_EQ(lorvane_object_connect(conf, record_event, &seen, &cookie), LORVANE_OK);
  ASSERT_EQ(set_mode(mine, 1), LORVANE_OK) << last_error().description;
  EXPECT_EQ(seen, std::vector<std::string>{"LangModeChanged"});
  ASSERT_EQ(lorvane_object_disconnect(conf, cookie), LORVANE_OK);
  ASSERT_EQ(set_mode(conf, 1), LORVANE_OK);
  EXPECT_EQ(seen.size(), 1u);
  EXPECT_EQ(lorvane_object_disconnect(conf, cookie), LORVANE_E_NOCONNECTION);
}

TEST(CapiEvents, ObjectsWithoutEventsRefuseAConnection) {
  Handle report;
  ASSERT_EQ(lorvane_create_object("lorvane_1_1.md_report", &report), LORVANE_OK);
  uint64_t cookie = 0;
  std::vector<std::string> seen;
  EXPECT_EQ(lorvane_object_connect(report, record_event, &seen, &cookie), LORVANE_E_NOINTERFACE);
  // A null callback is reported as a bad pointer even on an object without events, so that check
  // comes first.
  EXPECT_EQ(lorvane_object_connect(report, nullptr, &seen, &cookie), LORVANE_E_POINTER);
}

// The shared configuration outlives the client's handle on it: the connection must not.
TEST(CapiEvents, TheConnectionEndsWithTheClientsLastReference) {
  Handle mine;
  ASSERT_EQ(lorvane_create_object("lorvane_1_1.conf_lorvane", &mine), LORVANE_OK);
  lorvane_object* conf = nullptr;
  {
    CVariant cam;
    ASSERT_EQ(lorvane_object_invoke_name(mine, "cam", LORVANE_INVOKE_GET, nullptr, 0, &cam), LORVANE_OK);
    conf = cam.v.value.object;
    lorvane_object_add_ref(conf);
  }
  std::vector<std::string> seen;
  uint64_t cookie = 0;
  ASSERT_EQ(lorvane_object_connect(conf, record_event, &seen, &cookie), LORVANE_OK);
  ASSERT_EQ(set_mode(mine, 1), LORVANE_OK);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(DllCanUnloadNow(), LORVANE_S_FALSE);
  EXPECT_EQ(lorvane_object_release(conf), 0u);
  ASSERT_EQ(set_mode(mine, 2), LORVANE_OK);
  ASSERT_EQ(set_mode(mine, 1), LORVANE_OK);
  EXPECT_EQ(seen.size(), 1u) << "an event reached the callback of a released handle";
  EXPECT_EQ(lorvane_object_disconnect(conf, cookie), LORVANE_E_HANDLE);
}

// The shared configuration instance that raises LangModeChanged (cam), with a new reference.
lorvane_object* shared_conf(lorvane_object* any) {
  CVariant cam;
  if (lorvane_object_invoke_name(any, "cam", LORVANE_INVOKE_GET, nullptr, 0, &cam) != LORVANE_OK)
    return nullptr;
  lorvane_object* o = cam.v.value.object;
  lorvane_object_add_ref(o);
  return o;
}

// A handler that sets the mode again from inside LangModeChanged: without a limit each level raises the
// event anew until the stack is gone.
struct Reentry {
  lorvane_object* conf = nullptr;
  int depth = 0;
  int deepest = 0;
  lorvane_status refused = LORVANE_OK;
  ErrorRecord error;
};

void call_back_in(void* context, const char*, lorvane_variant*, uint32_t) {
  auto* r = static_cast<Reentry*>(context);
  ++r->depth;
  if (r->depth > r->deepest) r->deepest = r->depth;
  lorvane_status s = set_mode(r->conf, r->depth % 2 + 1);
  if (s != LORVANE_OK && r->refused == LORVANE_OK) {
    r->refused = s;
    r->error = last_error();
  }
  --r->depth;
}

// Whatever the mode was, one of the two changes it and raises the event.
lorvane_status set_both_modes(lorvane_object* conf) {
  lorvane_status s = set_mode(conf, 1);
  return s != LORVANE_OK ? s : set_mode(conf, 2);
}

TEST(CapiEvents, AHandlerCallingBackIntoTheRaiserStopsAtALimit) {
  Handle made;
  ASSERT_EQ(lorvane_create_object("lorvane_1_1.conf_lorvane", &made), LORVANE_OK);
  Handle conf;
  conf.p = shared_conf(made);
  ASSERT_NE(conf.p, nullptr);
  Reentry r;
  r.conf = conf;
  uint64_t cookie = 0;
  ASSERT_EQ(lorvane_object_connect(conf, call_back_in, &r, &cookie), LORVANE_OK);
  // Run on a thread with a small stack too: the limit must hold where the stack ends first.
  for (size_t stack : {size_t(0), size_t(512 * 1024)}) {
    r = Reentry();
    r.conf = conf.p;
    lorvane_status outer = LORVANE_E_FAIL;
    if (stack == 0) {
      outer = set_both_modes(conf);
    } else {
      // A worker thread cannot call the handle: it gets its own instance and connection.
      pthread_attr_t attr;
      pthread_attr_init(&attr);
      pthread_attr_setstacksize(&attr, stack);
      struct Job {
        Reentry* r;
        lorvane_status* outer;
      } job{&r, &outer};
      pthread_t t;
      ASSERT_EQ(pthread_create(
                    &t, &attr,
                    [](void* p) -> void* {
                      auto* j = static_cast<Job*>(p);
                      lorvane_object* made = nullptr;
                      if (lorvane_create_object("lorvane_1_1.conf_lorvane", &made) != LORVANE_OK)
                        return nullptr;
                      lorvane_object* own = shared_conf(made);
                      lorvane_object_release(made);
                      *j->r = Reentry();
                      j->r->conf = own;
                      uint64_t c = 0;
                      lorvane_object_connect(own, call_back_in, j->r, &c);
                      *j->outer = set_both_modes(own);
                      lorvane_object_disconnect(own, c);
                      lorvane_object_release(own);
                      return nullptr;
                    },
                    &job),
                0);
      pthread_join(t, nullptr);
      pthread_attr_destroy(&attr);
    }
    EXPECT_EQ(outer, LORVANE_OK) << "the outermost call completes; stack " << stack;
    EXPECT_EQ(r.refused, LORVANE_E_EXCEPTION) << "stack " << stack;
    EXPECT_EQ(r.error.number, 28);
    EXPECT_NE(r.error.description.find("Out of stack space"), std::string::npos) << r.error.description;
    EXPECT_GT(r.deepest, 10);
    EXPECT_LE(r.deepest, 200);
    EXPECT_EQ(r.depth, 0);
  }
  EXPECT_EQ(lorvane_object_disconnect(conf, cookie), LORVANE_OK);
}

}  // namespace
}  // namespace lorvane::capi::testing
