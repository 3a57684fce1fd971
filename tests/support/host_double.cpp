/*
 * Answers late-bound calls on in-process objects and writes what reached them into a log shared by
 * pointer, so lines from several objects stand in one call order. The application object reads and
 * writes a fixed map of properties, the protectable object goes through a dispatch table, and the
 * range keeps nothing but a path that grows as children are fetched. Reads leave no line; puts on
 * the application and on ranges do, and so do protection calls.
 */
#include "host_double.h"

#include "lorvane/dispatch.h"
#include "lorvane/error.h"
#include "runtime/convert.h"

namespace lorvane::testing {

namespace {

std::string text_of(const Variant& v) {
  if (v.is(VarType::Boolean)) return v.boolean() ? "True" : "False";
  return utf8(runtime::to_text(v));
}

}  // namespace

FakeApplication::FakeApplication(std::shared_ptr<HostLog> log) : log_(std::move(log)) {
  props_["Calculation"] = Variant(int32_t(-4105));
  props_["DisplayAlerts"] = Variant(true);
  props_["EnableCancelKey"] = Variant(int32_t(1));
  props_["ScreenUpdating"] = Variant(true);
  props_["EnableEvents"] = Variant(true);
  props_["ReferenceStyle"] = Variant(int32_t(1));
}

void FakeApplication::invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) {
  std::string name = utf8(member);
  // The lookup is case-sensitive and the constructor seeds every key, so a put cannot create a
  // property: a name outside the seeded six raises member-not-found.
  auto it = props_.find(name);
  if (it == props_.end()) raise_member_not_found();
  if (kind == InvokeKind::PropertyPut) {
    it->second = args.positional(args.positional_count() - 1);
    log_->push_back(name + "=" + text_of(it->second));
    return;
  }
  result = it->second;
}

FakeProtectable::FakeProtectable(String type, std::string label, std::shared_ptr<HostLog> log)
    : type_(std::move(type)), label_(std::move(label)), log_(std::move(log)) {}

void FakeProtectable::invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) {
  static const DispatchTable<FakeProtectable> table = [] {
    DispatchTable<FakeProtectable> t;
    t.method(u"Unprotect", {{u"Password", true}}, [](FakeProtectable& self, CallFrame& f) {
      String pw = f.given(0) ? runtime::to_text(f.arg(0)) : String();
      // Logged before the password is compared, so a rejected attempt shows in the log too. An
      // omitted password counts as the empty string, and an unprotected object accepts whatever is
      // given.
      self.log_->push_back(self.label_ + ".Unprotect(" + utf8(pw) + ")");
      if (self.protected_ && pw != self.password_) {
        throw AutomationError(
            1004, u"lorvane_host",
            u"The password you supplied is not correct. Verify that the CAPS LOCK key is off and be "
            u"sure to use the correct capitalization.");
      }
      self.protected_ = false;
    });
    t.method(u"Protect",
             {{u"Password", true},
              {u"DrawingObjects", true},
              {u"Contents", true},
              {u"Scenarios", true},
              {u"Structure", true},
              {u"Windows", true}},
             [](FakeProtectable& self, CallFrame& f) {
               String pw = f.given(0) ? runtime::to_text(f.arg(0)) : String();
               self.log_->push_back(self.label_ + ".Protect(" + utf8(pw) + ")");
               static const char* names[] = {"Password",  "DrawingObjects", "Contents",
                                             "Scenarios", "Structure",      "Windows"};
               self.last_protect_options.clear();
               // Starts at 1 because index 0 is the password; names must keep the order of the
               // parameters above. Omitted options add nothing: Structure given as True alone
               // leaves just "Structure=True".
               for (size_t i = 1; i < 6; ++i) {
                 if (f.given(i))
                   self.last_protect_options.push_back(std::string(names[i]) + "=" + text_of(f.arg(i)));
               }
               self.protected_ = true;
               self.password_ = pw;
             });
    t.get(u"Visible", [](FakeProtectable& self, CallFrame& f) { f.result() = self.visible; });
    return t;
  }();
  table.invoke(*this, member, kind, args, result);
}

RecordingRange::RecordingRange(std::shared_ptr<HostLog> log, std::string label)
    : log_(std::move(log)), label_(std::move(label)) {}

void RecordingRange::invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) {
  std::string name = utf8(member);
  // The root has an empty label and so no leading dot, while a child labelled Font logs Size as
  // "Font.Size".
  std::string prefix = label_.empty() ? "" : label_ + ".";
  if (kind == InvokeKind::PropertyPut) {
    log_->push_back(prefix + name + "=" + text_of(args.positional(args.positional_count() - 1)));
    return;
  }
  if (name == "Font" || name == "Interior" || name == "Borders") {
    result = Variant(static_cast<Object*>(make_object<RecordingRange>(log_, prefix + name).get()));
    return;
  }
  if (name == "Item" && label_ == "Borders" && args.positional_count() == 1) {
    std::string index = text_of(args.positional(0));
    result = Variant(static_cast<Object*>(make_object<RecordingRange>(log_, "Borders(" + index + ")").get()));
    return;
  }
  // Recorded values are not stored, so reading back a property such as Size after a put also ends
  // here.
  raise_member_not_found();
}

}  // namespace lorvane::testing
