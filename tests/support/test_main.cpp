#include <gtest/gtest.h>

#include "server/install.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  lorvane::server::install();
  return RUN_ALL_TESTS();
}
