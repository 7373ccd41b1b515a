/*
 * Maps the listed error kinds to string literals, so the returned view stays valid; a value
 * outside them gives "?".
 */
#include "tavix/lib/error.hpp"

namespace tavix_core {

std::string_view kind_name(Error::Kind kind) {
  switch (kind) {
    case Error::Kind::Friendly:
      return "Friendly";
    case Error::Kind::Server:
      return "Server";
    case Error::Kind::Io:
      return "Io";
    case Error::Kind::ReadOnly:
      return "ReadOnly";
    case Error::Kind::Message:
      return "Message";
  }
  return "?";
}

}  // namespace tavix_core
