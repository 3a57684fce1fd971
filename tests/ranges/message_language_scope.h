// Fixes the library's message language for the life of a test and puts the previous mode back.
#pragma once

#include <string>

#include "frame/conf_lorvane.h"

namespace lorvane::ranges {

class MessageLanguageScope {
 public:
  explicit MessageLanguageScope(int32_t lang_id) : conf_(frame::conf_lorvane::shared_instance()) {
    mode_ = conf_.LangMode();
    fixed_ = std::stoi(utf8(conf_.LMFixed_LangID()));
    conf_.LMFixed_LangID_set(lang_id).LangMode_set(frame::conf_lorvaneLMFixed);
  }
  ~MessageLanguageScope() { conf_.LMFixed_LangID_set(fixed_).LangMode_set(mode_); }

 private:
  frame::conf_lorvane& conf_;
  int32_t mode_;
  int32_t fixed_;
};

}  // namespace lorvane::ranges
