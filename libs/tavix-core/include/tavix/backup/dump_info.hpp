#pragma once
// What a dump folder holds, read from MySQL Shell's metadata files only (no
// chunk is opened), and the size of a folder tree.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tavix/lib/error.hpp"

namespace tavix_core::backup::dump_info {

/// One table of a dump.
struct DumpTable {
  std::optional<std::uint64_t> rows;   // "tableRows" of "@.done.json"
  std::optional<std::uint64_t> bytes;  // "tableDataBytes" of "@.done.json"
  std::string name;
  friend bool operator==(const DumpTable&, const DumpTable&) = default;
};

/// One database of a dump; tables by bytes descending, then by name.
struct DumpSchema {
  std::string name;
  std::vector<DumpTable> tables;
  std::uint64_t views = 0;
  std::uint64_t routines = 0;  // functions and procedures
  std::uint64_t events = 0;
  std::uint64_t triggers = 0;
  friend bool operator==(const DumpSchema&, const DumpSchema&) = default;
};

/// A dump folder as its metadata describes it. Plain value.
struct DumpInfo {
  std::optional<std::uint64_t> data_bytes;
  std::optional<std::uint64_t> estimated_data_size;
  std::optional<std::uint64_t> estimated_rows;
  std::filesystem::path path;
  std::string origin;
  std::vector<DumpSchema> schemas;
  std::optional<std::string> server_version;
  std::optional<std::string> server_uuid;
  std::optional<std::string> host;
  std::optional<std::string> dumper;
  std::optional<std::string> begin;
  std::optional<std::string> end;
  std::optional<std::string> compression;
  std::uint64_t size_on_disk = 0;
  std::optional<std::uint16_t> port;
  bool complete = false;
  bool users = false;
  bool checksums = false;
  bool native = false;
  bool ddl_only = false;

  /// The databases' names in dump order.
  std::vector<std::string> schema_names() const;
};

/// Reads the folder; fails only with "{} is not a MySQL Shell dump (no
/// readable @.json)". Blocking: run it on the blocking pool.
Result<DumpInfo> inspect(const std::filesystem::path& dir);

/// Total length of the regular files under the folder, subfolders included;
/// links are not followed. Never fails: what cannot be read counts nothing.
std::uint64_t dir_size(const std::filesystem::path& dir);

}  // namespace tavix_core::backup::dump_info
