#pragma once
// A dump folder as a clickable card, and the rows that choose which
// databases of an opened dump are restored.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QString>

#include "backup/render.hpp"
#include "tavix/backup/dump_info.hpp"

namespace tavix::backup {

/// "dump-card-0" without a path, else "dump-card-{position + 1}"; a click
/// on a card with a path calls `on_open` with it.
render::Box* dump_card(std::size_t position, std::optional<std::filesystem::path> path, const QString& title,
                       const QString& subtitle, std::optional<std::uint64_t> bytes, bool complete, bool current,
                       std::function<void(std::filesystem::path)> on_open, QWidget* parent = nullptr);

/// "{name} ({size of its tables})"; empty parentheses when a table's size
/// is unknown.
std::string dump_schema_label(const tavix_core::backup::dump_info::DumpSchema& schema);

/// One "inc-{position}" row per database of the dump, checked when chosen;
/// a click calls `on_toggle` with the name.
std::vector<render::CheckBox*> dump_details(const tavix_core::backup::dump_info::DumpInfo& dump,
                                            const std::set<std::string>& chosen,
                                            std::function<void(std::string)> on_toggle, QWidget* parent = nullptr);

}  // namespace tavix::backup
