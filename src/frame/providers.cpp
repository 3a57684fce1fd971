/*
 * Holds the process-wide factories for companion and host objects, and caches one utility and one
 * application object per thread. Installing a factory raises a generation number, and a thread
 * drops its cached objects when it next asks for one and finds the number changed.
 */
#include "frame/providers.h"

#include <mutex>

#include "runtime/runtime_error.h"

namespace lorvane::frame {

namespace {

struct Factories {
  std::mutex lock;
  CompanionFactory companion;
  HostApplicationFactory host;
  uint64_t generation = 0;
};

Factories& factories() {
  static Factories f;
  return f;
}

struct ThreadObjects {
  // Starts at the largest value, unlike the shared counter's 0, so a thread's first call takes the
  // reset branch and adopts the current generation.
  uint64_t generation = ~uint64_t{0};
  ObjectRef utility;
  ObjectRef application;
};

ThreadObjects& thread_objects() {
  thread_local ThreadObjects t;
  uint64_t g;
  {
    std::lock_guard<std::mutex> guard(factories().lock);
    g = factories().generation;
  }
  if (t.generation != g) {
    t.utility.reset();
    t.application.reset();
    t.generation = g;
  }
  return t;
}

}  // namespace

void set_companion_factory(CompanionFactory factory) {
  std::lock_guard<std::mutex> guard(factories().lock);
  factories().companion = std::move(factory);
  ++factories().generation;
}

void set_host_application_factory(HostApplicationFactory factory) {
  std::lock_guard<std::mutex> guard(factories().lock);
  factories().host = std::move(factory);
  ++factories().generation;
}

ObjectRef create_companion(StringView class_name) {
  CompanionFactory f;
  {
    std::lock_guard<std::mutex> guard(factories().lock);
    // The factory is copied under the lock but called outside it, so it may itself use these
    // functions without deadlocking on the non-recursive mutex.
    f = factories().companion;
  }
  if (!f) runtime::raise_runtime_error(runtime::kCantCreateObject);
  ObjectRef o = f(class_name);
  if (!o) runtime::raise_runtime_error(runtime::kCantCreateObject);
  return o;
}

ObjectRef companion_utility() {
  ThreadObjects& t = thread_objects();
  // If creation raises, the slot stays empty and the next call tries again.
  if (!t.utility) t.utility = create_companion(u"korvo_utils");
  return t.utility;
}

ObjectRef host_application() {
  ThreadObjects& t = thread_objects();
  if (!t.application) {
    HostApplicationFactory f;
    {
      std::lock_guard<std::mutex> guard(factories().lock);
      f = factories().host;
    }
    if (!f) runtime::raise_runtime_error(runtime::kCantCreateObject);
    t.application = f();
    if (!t.application) runtime::raise_runtime_error(runtime::kCantCreateObject);
  }
  return t.application;
}

}  // namespace lorvane::frame
