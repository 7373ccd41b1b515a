/*
 * Turns errno values and getaddrinfo codes into text for the error conversions. Both look in a
 * fixed table first and ask the system only for numbers not listed. The friendly rules search for
 * some of these wordings, so changing one can turn a friendly sentence back into a raw error.
 */
#include <netdb.h>

#include <cerrno>
#include <system_error>

#include "tavix/lib/error_convert.hpp"

namespace tavix_core {

namespace {

struct Wording {
  int number;
  std::string_view text;
};

// glibc's English wording. Fixed here because strerror follows LC_MESSAGES,
// and the sentences look for these words.
constexpr Wording kOsWordings[] = {
    {ECONNREFUSED, "Connection refused"},
    {ETIMEDOUT, "Connection timed out"},
    {EHOSTUNREACH, "No route to host"},
    {ENETUNREACH, "Network is unreachable"},
    {ECONNRESET, "Connection reset by peer"},
    {ECONNABORTED, "Software caused connection abort"},
    {EHOSTDOWN, "Host is down"},
    {EADDRNOTAVAIL, "Cannot assign requested address"},
    {EPIPE, "Broken pipe"},
    {ENOENT, "No such file or directory"},
    {EACCES, "Permission denied"},
};

// Kept apart from the errno table because getaddrinfo codes are a separate number range, negative
// in glibc.
constexpr Wording kResolverWordings[] = {
    {EAI_NONAME, "Name or service not known"},
    {EAI_AGAIN, "Temporary failure in name resolution"},
    {EAI_FAIL, "Non-recoverable failure in name resolution"},
};

}  // namespace

std::string os_error_text(int os_errno) {
  for (const auto& w : kOsWordings) {
    if (w.number == os_errno) return std::string(w.text);
  }
  return std::system_category().message(os_errno);
}

std::string resolver_error_text(int gai_code) {
  for (const auto& w : kResolverWordings) {
    if (w.number == gai_code) return std::string(w.text);
  }
  return gai_strerror(gai_code);
}

std::string with_os_error(std::string text, int os_errno) {
  // 0 or less stands for no OS error, so nothing is appended; 111 on Linux adds ": Connection
  // refused".
  if (os_errno <= 0) return text;
  text += ": ";
  text += os_error_text(os_errno);
  return text;
}

}  // namespace tavix_core
