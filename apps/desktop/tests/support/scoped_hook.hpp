#pragma once
// A process-wide hook set for one scope: the old value comes back on every
// exit, a failed ASSERT's early return included, so no hook outlives the
// locals it captured.

#include <utility>

namespace tavix_test {

template <class Hook>
class ScopedHook {
 public:
  template <class Value>
  ScopedHook(Hook& hook, Value&& value) : hook_(hook), old_(hook) {
    hook_ = std::forward<Value>(value);
  }
  /// Keeps the hook's value as it is now, for the scope to change freely.
  explicit ScopedHook(Hook& hook) : hook_(hook), old_(hook) {}
  ~ScopedHook() { hook_ = std::move(old_); }
  ScopedHook(const ScopedHook&) = delete;
  ScopedHook& operator=(const ScopedHook&) = delete;

 private:
  Hook& hook_;
  Hook old_;
};

template <class Hook, class Value>
ScopedHook(Hook&, Value&&) -> ScopedHook<Hook>;

}  // namespace tavix_test
