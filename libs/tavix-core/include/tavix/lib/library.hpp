#pragma once
// Shared libraries loaded on first use instead of at start-up: those with
// large dependency trees that most sessions never call.

#include <dlfcn.h>

#include <string>

namespace tavix_core {

/// The platform's file name of library `name` at major version `major`:
/// "libcurl.so.4" here, "libcurl.4.dylib" on macOS.
inline std::string library_file(const char* name, const char* major) {
#ifdef __APPLE__
  return std::string("lib") + name + "." + major + ".dylib";
#else
  return std::string("lib") + name + ".so." + major;
#endif
}

/// The library `name` at major version `major`, loaded now and kept for the
/// life of the process; null when it cannot be loaded. Any thread.
inline void* open_library(const char* name, const char* major) {
  return dlopen(library_file(name, major).c_str(), RTLD_NOW | RTLD_LOCAL);
}

/// Points `f` at the function `name` of `library`; false when it has none.
template <class F>
bool bind_function(void* library, const char* name, F& f) {
  f = library ? reinterpret_cast<F>(dlsym(library, name)) : nullptr;
  return f != nullptr;
}

}  // namespace tavix_core
