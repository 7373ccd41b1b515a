#pragma once
// Shared libraries loaded on first use instead of at start-up: those with
// large dependency trees that most sessions never call.

#include <dlfcn.h>

namespace tavix_core {

/// The library of `soname` ("libcurl.so.4"), loaded now and kept for the
/// life of the process; null when it cannot be loaded. Any thread.
inline void* open_library(const char* soname) { return dlopen(soname, RTLD_NOW | RTLD_LOCAL); }

/// Points `f` at the function `name` of `library`; false when it has none.
template <class F>
bool bind_function(void* library, const char* name, F& f) {
  f = library ? reinterpret_cast<F>(dlsym(library, name)) : nullptr;
  return f != nullptr;
}

}  // namespace tavix_core
