// A small stand-in for the host's Application, Workbook and Worksheet: the mode properties, protection
// with passwords and sheet visibility, each change written to a shared log. Combine with failing_host.h to
// make any of its members fail on command.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "lorvane/object.h"
#include "lorvane/string.h"
#include "lorvane/variant.h"

namespace lorvane::testing {

using HostLog = std::vector<std::string>;

class FakeApplication final : public Object {
 public:
  explicit FakeApplication(std::shared_ptr<HostLog> log);
  String type_name() const override { return u"Application"; }
  void invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) override;

  // Calculation, DisplayAlerts, EnableCancelKey, ScreenUpdating, EnableEvents, ReferenceStyle.
  Variant& property(const std::string& name) { return props_.at(name); }

 private:
  std::shared_ptr<HostLog> log_;
  std::map<std::string, Variant> props_;
};

// A workbook or a worksheet: Unprotect(Password) fails with the host's wrong-password error when the
// password differs; Protect records its password and options.
class FakeProtectable final : public Object {
 public:
  FakeProtectable(String type, std::string label, std::shared_ptr<HostLog> log);
  String type_name() const override { return type_; }
  void invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) override;

  void protect(String password) {
    protected_ = true;
    password_ = std::move(password);
  }
  bool is_protected() const { return protected_; }
  const String& password() const { return password_; }
  Variant visible = Variant(int32_t(-1));  // worksheets: xlSheetVisible
  // Named options of the last Protect call ("Structure=True", ...), in call order.
  std::vector<std::string> last_protect_options;

 private:
  String type_;
  std::string label_;
  std::shared_ptr<HostLog> log_;
  bool protected_ = false;
  String password_;
};

// A range that only records what is set on it: Font, Interior and Borders (with Borders.Item(i)) are
// recording children; every put lands in the log as "Font.Size=8", "Borders(8).Weight=1", "WrapText=True".
class RecordingRange final : public Object {
 public:
  explicit RecordingRange(std::shared_ptr<HostLog> log, std::string label = "");
  String type_name() const override { return u"Range"; }
  void invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) override;

 private:
  std::shared_ptr<HostLog> log_;
  std::string label_;
};

}  // namespace lorvane::testing
