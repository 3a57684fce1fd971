#include "livehost/connection.h"

#include <com/sun/star/bridge/UnoUrlResolver.hpp>
#include <com/sun/star/bridge/XUnoUrlResolver.hpp>
#include <com/sun/star/connection/NoConnectException.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <cppuhelper/bootstrap.hxx>
#include <cstdlib>
#include <mutex>
#include <rtl/bootstrap.hxx>

#include "livehost/live_error.h"
#include "livehost/live_objects.h"
#include "livehost/uno_bridge.h"
#include "livehost/uno_text.h"

#ifndef LORVANE_OFFICE_PROGRAM_DIR
#define LORVANE_OFFICE_PROGRAM_DIR "/usr/lib/libreoffice/program"
#endif

namespace lorvane::livehost {

using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;

std::string office_program_folder() {
  const char* dir = std::getenv("LORVANE_OFFICE_PROGRAM");
  return dir && *dir ? dir : LORVANE_OFFICE_PROGRAM_DIR;
}

std::string default_connection() {
  const char* c = std::getenv("LORVANE_OFFICE");
  return c && *c ? c : "pipe,name=lorvane";
}

namespace {

// The process's own UNO environment, made once: enough to reach an office over a bridge.
Reference<css::uno::XComponentContext> local_context() {
  static std::mutex lock;
  // Never destroyed: an office stopped at exit still needs it, after other statics are gone.
  static auto* held = new Reference<css::uno::XComponentContext>();
  Reference<css::uno::XComponentContext>& context = *held;
  std::lock_guard<std::mutex> guard(lock);
  if (!context.is()) {
    // The URE's own registries plus the office's API types, which the bridge needs to carry its calls.
    const std::string program = "file://" + office_program_folder();
    rtl::Bootstrap::set(ou(u"URE_MORE_TYPES"),
                        rtl::OUString::createFromAscii((program + "/types/offapi.rdb").c_str()));
    rtl::Bootstrap::set(ou(u"URE_MORE_SERVICES"), rtl::OUString());
    context = cppu::defaultBootstrap_InitialComponentContext(
        rtl::OUString::createFromAscii((program + "/unorc").c_str()));
  }
  return context;
}

}  // namespace

// Raised when no office answers; the tests and the tools recognise it to tell the user what to start.
static void raise_unreachable(const std::string& connection, const rtl::OUString& why) {
  raise_host_error(u"No office answers on " + utf16(connection) + u" (start one with soffice --accept=\"" +
                   utf16(connection) + u";urp;\")" + (why.isEmpty() ? String() : u": " + str(why)));
}

Reference<css::uno::XComponentContext> office_context(const std::string& connection) {
  Reference<css::bridge::XUnoUrlResolver> resolver = css::bridge::UnoUrlResolver::create(local_context());
  const std::string url = "uno:" + connection + ";urp;StarOffice.ComponentContext";
  return Reference<css::uno::XComponentContext>(
      resolver->resolve(rtl::OUString::createFromAscii(url.c_str())), UNO_QUERY_THROW);
}

ObjectRef connect(const std::string& connection, bool hidden_documents) {
  Reference<css::uno::XComponentContext> remote;
  try {
    Reference<css::bridge::XUnoUrlResolver> resolver = css::bridge::UnoUrlResolver::create(local_context());
    const std::string url = "uno:" + connection + ";urp;StarOffice.ComponentContext";
    remote.set(resolver->resolve(rtl::OUString::createFromAscii(url.c_str())), UNO_QUERY_THROW);
  } catch (const css::uno::Exception& e) {
    raise_unreachable(connection, e.Message);
  }
  auto app = std::make_shared<AppState>();
  app->context = remote;
  try {
    app->desktop = css::frame::Desktop::create(remote);
  } catch (const css::uno::Exception& e) {
    raise_unreachable(connection, e.Message);
  }
  app->hidden_documents = hidden_documents;
  return application_object(app);
}

}  // namespace lorvane::livehost
