#pragma once
// What a backup covers and how it is dumped or loaded: scopes, dump and
// restore options, credentials, with their JSON forms.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tavix/config/connection_config.hpp"
#include "tavix/json/value.hpp"
#include "tavix/lib/error.hpp"

namespace tavix_core::backup::types {

/// Compression of the dump files. JSON "zstd", "gzip", "none".
enum class Compression : std::uint8_t { Zstd = 0, Gzip = 1, None = 2 };
/// What a dump holds. JSON "all", "ddlonly", "dataonly".
enum class Content : std::uint8_t { All = 0, DdlOnly = 1, DataOnly = 2 };

/// What a backup covers: the whole server, some databases, or some tables of
/// one database. Plain value.
struct Scope {
  struct Instance {
    friend bool operator==(const Instance&, const Instance&) = default;
  };
  struct Schemas {
    std::vector<std::string> schemas;
    friend bool operator==(const Schemas&, const Schemas&) = default;
  };
  struct Tables {
    std::string schema;
    std::vector<std::string> tables;
    friend bool operator==(const Tables&, const Tables&) = default;
  };
  std::variant<Instance, Schemas, Tables> member;

  static Scope instance() { return {Instance{}}; }
  static Scope of_schemas(std::vector<std::string> schemas) { return {Schemas{std::move(schemas)}}; }
  static Scope of_tables(std::string schema, std::vector<std::string> tables) {
    return {Tables{std::move(schema), std::move(tables)}};
  }

  /// "Full instance", the one database's name, "{n} databases", "{db}.{table}"
  /// or "{db} ({n} tables)".
  std::string label() const;
  /// The folder-name piece: `slug` of "instance", the one database, "schemas",
  /// "{db}.{table}" or "{db}-tables".
  std::string slug() const;

  /// {"kind": ..., fields in order}.
  json::Value to_json() const;
  /// "kind" anywhere; every field of the member required; other keys ignored.
  static Result<Scope> from_json(const json::Value& v);

  friend bool operator==(const Scope&, const Scope&) = default;
};

/// The dump settings of one backup. Plain value; the defaults are those of
/// a missing JSON key.
struct DumpOptions {
  std::uint32_t threads = 0;            // 0: automatic
  std::string bytes_per_chunk = "64M";  // blank: not passed
  Compression compression = Compression::Zstd;
  std::optional<std::int32_t> level;
  bool consistent = true;
  bool skip_consistency_checks = false;
  bool checksum = true;
  bool users = true;
  bool routines = true;
  bool events = true;
  bool triggers = true;
  Content content = Content::All;
  std::vector<std::string> include_tables;
  std::vector<std::string> exclude_tables;
  std::vector<std::string> exclude_schemas;
  std::string max_rate;  // blank: no limit
  bool full_verify = false;

  /// All seventeen keys, in field order.
  json::Value to_json() const;
  /// Every key optional; wrong types and unknown enumeration texts fail.
  static Result<DumpOptions> from_json(const json::Value& v);

  friend bool operator==(const DumpOptions&, const DumpOptions&) = default;
};

/// When a load builds secondary indexes: 0 off, 1 fulltext, 2 all.
enum class DeferIndexes : std::uint8_t { Off = 0, Fulltext = 1, All = 2 };
/// What a restore does with databases that exist: keep them (load under new
/// names), merge into them, or replace them through a temporary copy.
enum class RestoreMode : std::uint8_t { Keep = 0, Merge = 1, Replace = 2 };

/// The settings of one restore. Plain value.
struct RestoreOptions {
  std::string name;                  // target database of a one-database dump; blank keeps the dump's names
  std::vector<std::string> schemas;  // databases to load; empty loads all
  std::uint32_t threads = 0;         // 0: automatic
  bool skip_binlog = true;
  bool load_users = false;
  bool load_ddl = true;
  bool load_data = true;
  bool ignore_version = false;
  bool analyze = false;
  bool reset_progress = false;
  bool dry_run = false;
  bool checksum = true;
  bool verify_rows = true;
  DeferIndexes defer_indexes = DeferIndexes::Fulltext;
  RestoreMode mode = RestoreMode::Keep;

  friend bool operator==(const RestoreOptions&, const RestoreOptions&) = default;
};

/// A connection profile and its password (may be empty).
struct Credentials {
  config::ConnectionConfig profile;
  std::string password;
};

/// What one backup run dumps, from which server, into which folder.
struct BackupRequest {
  Credentials credentials;
  /// The folder the dump folder is created in.
  std::filesystem::path destination;
  DumpOptions options;
  Scope scope;
  /// The built-in engine instead of MySQL Shell (not available).
  bool native = false;
};

/// What one restore loads, from which dump folder, into which server.
struct RestoreRequest {
  Credentials credentials;
  std::filesystem::path dump;
  RestoreOptions options;
  /// The user typed the confirmation that unlocks a read-only or Production profile.
  bool unlocked = false;
  /// Restore even when the dump failed verification.
  bool restore_anyway = false;
  /// The built-in engine instead of MySQL Shell (not available).
  bool native = false;
};

/// One table's row-count check.
struct TableCheck {
  std::string schema;
  std::string table;
  std::optional<std::uint64_t> expected;
  std::optional<std::uint64_t> found;
  std::string note;
  bool ok = true;

  friend bool operator==(const TableCheck&, const TableCheck&) = default;
};

/// The folder-name form of a text: characters other than ASCII letters,
/// digits, "_", "-" and "." become "_"; "_" and "." trimmed at both ends;
/// empty gives "dump"; at most 60 characters.
std::string slug(std::string_view text);

std::string_view text(Compression c);
std::string_view text(Content c);
json::Value to_json(Compression c);
json::Value to_json(Content c);
/// Exactly one of the member texts; anything else fails.
Result<Compression> compression_from_json(const json::Value& v);
Result<Content> content_from_json(const json::Value& v);

}  // namespace tavix_core::backup::types
