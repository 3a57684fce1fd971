// Which host modes a state switch changes, and to what: the ten mode arguments of emm_utils.
#pragma once

#include <cstdint>

namespace lorvane::hoststate {

inline constexpr int32_t xlCalculationManual = -4135;

struct ModeRequest {
  bool changeCalculation = false;
  int32_t newCalculation = xlCalculationManual;
  bool changeAlerts = false;
  bool newAlerts = false;
  bool changeESC = false;
  bool newESC = false;
  bool changeScreenUpdating = false;
  bool newScreenUpdating = false;
  bool changeEvents = false;
  bool newEvents = false;
};

}  // namespace lorvane::hoststate
