/*
 * Tests event delivery through the C interface. A callback appends each event name it receives to
 * a vector handed over as its context pointer, and the tests compare that vector after changing
 * the mode. Connecting yields a cookie, which disconnecting needs and accepts only once.
 */
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace lorvane::capi::testing
