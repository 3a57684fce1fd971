// Switches the calling thread's message language for a test and puts the configuration back after it.
#pragma once

#include <string>

#include "frame/conf_lorvane.h"

namespace lorvane::frame::testing {

class MessageLanguageGuard {
 public:
  MessageLanguageGuard() {
    conf_lorvane& c = conf_lorvane::shared_instance();
    mode_ = c.LangMode();
    fixed_ = c.LMFixed_LangID();
  }
  ~MessageLanguageGuard() {
    conf_lorvane& c = conf_lorvane::shared_instance();
    try {
      c.LMFixed_LangID_set(std::stoi(utf8(fixed_))).LangMode_set(mode_);
    } catch (...) {
      c.LMFixed_LangID_set(1033).LangMode_set(conf_lorvaneLMFixed);
    }
  }
  MessageLanguageGuard(const MessageLanguageGuard&) = delete;
  MessageLanguageGuard& operator=(const MessageLanguageGuard&) = delete;

  // Fixed mode with the given identifier.
  void use(int32_t lang_id) {
    conf_lorvane::shared_instance().LMFixed_LangID_set(lang_id).LangMode_set(conf_lorvaneLMFixed);
  }
  void russian() { use(1049); }
  void english() { use(1033); }

 private:
  int32_t mode_;
  String fixed_;
};

}  // namespace lorvane::frame::testing
