/*
 * Keeps one process-wide count of what the client holds. hand_out and take_back change it together
 * with the object's own reference count, while count_in and count_out change it alone, for things
 * that are not library objects.
 */
#include "capi/handles.h"

#include <atomic>

namespace lorvane::capi {

namespace {
std::atomic<int64_t> holdings{0};
}

lorvane_object* hand_out(Object* object) noexcept {
  if (!object) return nullptr;
  object->add_ref();
  holdings.fetch_add(1, std::memory_order_relaxed);
  return reinterpret_cast<lorvane_object*>(object);
}

void take_back(lorvane_object* handle) noexcept {
  if (!handle) return;
  holdings.fetch_sub(1, std::memory_order_acq_rel);
  object_of_handle(handle)->release();
}

void count_in() noexcept {
  holdings.fetch_add(1, std::memory_order_relaxed);
}

void count_out() noexcept {
  holdings.fetch_sub(1, std::memory_order_acq_rel);
}

int64_t client_holdings() noexcept {
  return holdings.load(std::memory_order_acquire);
}

}  // namespace lorvane::capi
