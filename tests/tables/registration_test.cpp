// The table classes as clients obtain them: by ProgID, and the global utilities without an instance.
#include <gtest/gtest.h>

#include "lorvane/factory.h"
#include "runtime/convert.h"
#include "support/automation_matchers.h"

namespace lorvane::tables {
namespace {

TEST(TableRegistrationTest, CreatableClassesAndTheGlobalUtilities) {
  for (StringView name : {u"RangeIterator", u"riuKey", u"riuColumn"}) {
    ObjectRef o = create_object(u"lorvane_1_1." + String(name));
    ASSERT_TRUE(o);
    EXPECT_EQ(o->type_name(), name);
  }
  ObjectRef u1 = global_object(u"RangeIteratorUtils");
  ObjectRef u2 = global_object(u"lorvane_1_1.RangeIteratorUtils");
  EXPECT_EQ(u1.get(), u2.get());
  EXPECT_EQ(u1->type_name(), u"RangeIteratorUtils");
  EXPECT_AUTOMATION_ERROR(create_object(u"lorvane_1_1.RangeIteratorUtils"), 429);
}

}  // namespace
}  // namespace lorvane::tables
