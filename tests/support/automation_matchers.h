// Assertions on automation errors.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "lorvane/error.h"
#include "lorvane/string.h"

// Runs `statement` and expects an AutomationError with the given number (and, when given, description).
#define EXPECT_AUTOMATION_ERROR(statement, expected_number)                                        \
  do {                                                                                              \
    try {                                                                                           \
      statement;                                                                                    \
      ADD_FAILURE() << "expected automation error " << (expected_number) << ", nothing was raised"; \
    } catch (const lorvane::AutomationError& e_) {                                                  \
      EXPECT_EQ(e_.number(), (expected_number)) << e_.what();                                       \
    }                                                                                               \
  } while (0)

// Checks the description too, comparing both sides as UTF-8 so that a mismatch prints as readable
// text. When nothing is raised, ADD_FAILURE records the failure and lets the test go on; an
// exception of another type is not caught here and leaves the macro. The do/while (0) wrapper
// makes the whole a single statement that needs its semicolon, even under an unbraced if. A comma
// in an argument must sit inside parentheses, because the preprocessor does not treat braces as
// grouping.
#define EXPECT_AUTOMATION_ERROR_TEXT(statement, expected_number, expected_description)             \
  do {                                                                                              \
    try {                                                                                           \
      statement;                                                                                    \
      ADD_FAILURE() << "expected automation error " << (expected_number) << ", nothing was raised"; \
    } catch (const lorvane::AutomationError& e_) {                                                  \
      EXPECT_EQ(e_.number(), (expected_number)) << e_.what();                                       \
      EXPECT_EQ(lorvane::utf8(e_.description()), lorvane::utf8(expected_description));             \
    }                                                                                               \
  } while (0)
