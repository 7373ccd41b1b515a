#pragma once
// What the table designers know of the server and the current schema:
// character sets, collations, storage engines and the schema's defaults.
// Plain values; the design loader fills them.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tavix/ddl/server_info.hpp"

namespace tavix_core::ddl {

/// One character set of the server.
struct Charset {
  std::string name;
  std::string default_collation;
  /// Bytes per character at most.
  std::uint32_t maxlen = 0;
  std::string description;

  friend bool operator==(const Charset&, const Charset&) = default;
};

/// One collation of the server.
struct Collation {
  std::string name;
  std::string charset;
  /// The default collation of its character set.
  bool is_default = false;

  friend bool operator==(const Collation&, const Collation&) = default;
};

/// One storage engine as the server lists it.
struct Engine {
  std::string name;
  std::string support;
  std::string comment;

  /// `support` is "YES" or "DEFAULT", ASCII case ignored.
  bool usable() const;

  friend bool operator==(const Engine&, const Engine&) = default;
};

/// The server's lists and the schema's defaults (empty when unknown).
struct ServerMeta {
  std::vector<Charset> charsets;
  std::vector<Collation> collations;
  std::vector<Engine> engines;
  std::string default_engine;
  std::string default_charset;
  std::string default_collation;
  ServerInfo server;

  /// The collations of that character set (ASCII case ignored), in list order.
  std::vector<const Collation*> collations_for(std::string_view charset) const;

  /// The default collation of the first character set of that name (ASCII
  /// case ignored); empty when there is none.
  std::string default_collation_for(std::string_view charset) const;

  /// Bytes per character of that character set: the listed row's, else 3
  /// for utf8 / utf8mb3, 1 for ascii, latin1 and binary, 4 for anything else.
  std::uint32_t maxlen(std::string_view charset) const;

  friend bool operator==(const ServerMeta&, const ServerMeta&) = default;
};

}  // namespace tavix_core::ddl
