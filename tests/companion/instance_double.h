// A small class of another library that follows the instance protocol, for the copy and line tests: it
// holds a number and a value (which may hold companion objects or other instances).
#pragma once

#include "companion/instance_factory.h"
#include "lorvane/dispatch.h"
#include "lorvane/factory.h"

namespace lorvane::companion::testing {

inline constexpr char16_t kInstanceProgId[] = u"test_1_1.instance_double";

class InstanceDouble final : public Object {
 public:
  int32_t number = 0;
  Variant payload;
  int rst_calls = 0;
  // Fails in ikline_st (a writer that breaks half-way).
  bool fail_writing = false;

  String type_name() const override { return u"instance_double"; }
  void invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) override {
    static const DispatchTable<InstanceDouble> table = [] {
      DispatchTable<InstanceDouble> t;
      for (auto marker : {u"iknewinstance", u"ikcopy1ex", u"ikline"})
        t.method(marker, {}, [](InstanceDouble&, CallFrame&) {});
      t.method(u"iknewinstance_get", {{u"odest"}}, [](InstanceDouble&, CallFrame& f) {
        f.arg(0) = Variant(make_object<InstanceDouble>().get());
      });
      t.method(u"ikcopy1ex_from", {{u"se"}, {u"oorig"}}, [](InstanceDouble& self, CallFrame& f) {
        auto& orig = dynamic_cast<InstanceDouble&>(object_of(f.arg(1)));
        self.number = orig.number;
        self.payload = call(f.arg(0), u"ikcopy_value", {orig.payload});
      });
      t.method(u"ikline_st", {{u"se"}}, [](InstanceDouble& self, CallFrame& f) {
        call(f.arg(0), u"ikline_put", {Variant(self.number)});
        if (self.fail_writing) throw AutomationError(5, u"instance_double", u"cannot write");
        Variant p = self.payload;
        call(f.arg(0), u"ikline_put", {p});
      });
      t.method(u"ikline_rst", {{u"se"}}, [](InstanceDouble& self, CallFrame& f) {
        ++self.rst_calls;
        Variant n, p;
        call(f.arg(0), u"ikline_get", {n});
        call(f.arg(0), u"ikline_get", {p});
        self.number = n.long_value();
        self.payload = p;
      });
      return t;
    }();
    table.invoke(*this, member, kind, args, result);
  }
};

// Makes the double creatable by its ProgID for the duration of a test.
class InstanceDoubleFactory {
 public:
  InstanceDoubleFactory() : saved_(instance_factory()) {
    InstanceFactory f;
    f.create = [saved = saved_](StringView prog_id) -> ObjectRef {
      if (prog_id == kInstanceProgId) return ObjectRef(make_object<InstanceDouble>().get());
      return saved.create ? saved.create(prog_id) : ObjectRef();
    };
    f.prog_id_of = [saved = saved_](const Object& o) -> String {
      if (dynamic_cast<const InstanceDouble*>(&o)) return kInstanceProgId;
      return saved.prog_id_of ? saved.prog_id_of(o) : String();
    };
    set_instance_factory(std::move(f));
  }
  ~InstanceDoubleFactory() { set_instance_factory(saved_); }

 private:
  InstanceFactory saved_;
};

}  // namespace lorvane::companion::testing
