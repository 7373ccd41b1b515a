#pragma once
// Shared libraries loaded on first use instead of at start-up: those with
// large dependency trees that most sessions never call.

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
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

/// The library named by `Tag` (`Tag::name`, `Tag::major`), opened on the
/// first call and kept; null when it cannot be loaded. Any thread.
template <class Tag>
void* library_of() {
  static void* const library = open_library(Tag::name, Tag::major);
  return library;
}

/// The function `Name::text` of the `Tag` library with the type `F`, bound on
/// the first call and kept; a library without it stops the process with a
/// message. Any thread.
template <class Tag, class Name, class F>
F* bound_function() {
  static F* const f = [] {
    F* bound = nullptr;
    if (!bind_function(library_of<Tag>(), Name::text, bound)) {
      std::fprintf(stderr, "[tavix] %s has no function %s\n", library_file(Tag::name, Tag::major).c_str(), Name::text);
      std::abort();
    }
    return bound;
  }();
  return f;
}

template <class Tag, class Name, class Signature>
struct LazyFunction;

/// A function of the `Tag` library, bound on its first call. Callers check
/// `library_of<Tag>()` before the first call; a library without the
/// function stops the process with a message.
template <class Tag, class Name, class R, class... A>
struct LazyFunction<Tag, Name, R(A...)> {
  static R call(A... args) { return bound_function<Tag, Name, R(A...)>()(args...); }
};

/// The same for a C function with a variable argument list: the arguments
/// after the fixed ones pass through as given.
template <class Tag, class Name, class R, class... A>
struct LazyFunction<Tag, Name, R(A..., ...)> {
  template <class... V>
  R operator()(A... args, V... rest) const {
    return bound_function<Tag, Name, R(A..., ...)>()(args..., rest...);
  }
};

}  // namespace tavix_core

/// Declares `Tag`, the library `lib` at major version `version` (as for
/// open_library), for library_of and TAVIX_LAZY_FUNCTION.
#define TAVIX_LAZY_LIBRARY(Tag, lib, version)     \
  struct Tag {                                    \
    static constexpr const char* name = lib;      \
    static constexpr const char* major = version; \
  }

/// Declares, in the enclosing namespace, `fn` calling the function of that
/// name of the `Tag` library (see LazyFunction), with the signature of the
/// header's declaration of `::fn`. Calls of `fn` in the namespace reach it
/// instead of the global one, so the library need not be linked.
#define TAVIX_LAZY_FUNCTION(Tag, fn)         \
  struct fn##_lazy_name {                    \
    static constexpr const char* text = #fn; \
  };                                         \
  inline constexpr auto fn = &::tavix_core::LazyFunction<Tag, fn##_lazy_name, decltype(::fn)>::call;

/// TAVIX_LAZY_FUNCTION for a C function with a variable argument list
/// (`int f(T*, int, ...)`): declares `fn` as a callable object instead.
#define TAVIX_LAZY_VARIADIC_FUNCTION(Tag, fn) \
  struct fn##_lazy_name {                     \
    static constexpr const char* text = #fn;  \
  };                                          \
  inline constexpr ::tavix_core::LazyFunction<Tag, fn##_lazy_name, decltype(::fn)> fn{};
