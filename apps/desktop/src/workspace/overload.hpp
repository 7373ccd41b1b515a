#pragma once
// A visitor made of lambdas, one per variant alternative.

namespace tavix::app {

template <class... F>
struct Overload : F... {
  using F::operator()...;
};
template <class... F>
Overload(F...) -> Overload<F...>;

}  // namespace tavix::app
