#include "companion/conf_korvo.h"
#include "companion/instance_factory.h"
#include "companion/korvo_copy_context.h"
#include "companion/korvo_filist.h"
#include "companion/korvo_hash.h"
#include "companion/korvo_kvt.h"
#include "companion/korvo_line.h"
#include "companion/korvo_nlist.h"
#include "companion/korvo_params.h"
#include "companion/korvo_raster_server.h"
#include "companion/korvo_rlist.h"
#include "companion/korvo_utils.h"
#include "companion/korvo_value.h"
#include "lorvane/dispatch.h"
#include "lorvane/factory.h"
#include "server/registrations.h"

namespace lorvane::server {

namespace {

template <class T>
void add(std::vector<ClassEntry>& table) {
  table.push_back(ClassEntry{String(u"korvo_1_1.") + T::kClassName, ClassKind::Companion,
                             [] { return ObjectRef(make_object<T>().get()); }});
}

// The ProgID of an object's class: the creatable or companion entry whose class part is its type name.
String prog_id_for(const Object& object) {
  String type = DispatchBinder::fold(object.type_name());
  for (const ClassEntry& e : class_table()) {
    if (e.kind == ClassKind::Global) continue;
    size_t dot = e.prog_id.find(u'.');
    if (dot != String::npos && DispatchBinder::fold(StringView(e.prog_id).substr(dot + 1)) == type)
      return e.prog_id;
  }
  return String();
}

}  // namespace

void register_companion_classes(std::vector<ClassEntry>& table) {
  using namespace companion;
  add<KorvoHash>(table);
  add<KorvoNodeList>(table);
  add<KorvoFreeIndexList>(table);
  add<KorvoKvt>(table);
  add<Korvo>(table);
  add<KorvoUtils>(table);
  add<KorvoParams>(table);
  add<KorvoRangeList>(table);
  add<KorvoRasterServer>(table);
  add<KorvoCopyContext>(table);
  add<KorvoLine>(table);
  // Every conf_korvo shares the thread's state; creating one gives a new instance, as a client expects.
  add<ConfKorvo>(table);
  set_instance_factory(
      InstanceFactory{[](StringView prog_id) { return create_object(prog_id); }, prog_id_for});
}

}  // namespace lorvane::server
