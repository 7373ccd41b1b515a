#pragma once
// The derived texts of the Back Up form: the scope label and size, the
// estimate, the options summary, the free-space hint and the status rule.
// Plain functions over the form; the widget draws what they give.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "backup/model/backup_view.hpp"

namespace tavix::backup {

/// "Everything", a database's name, "{} databases", "{db} · {n} table{s}";
/// none when nothing is chosen.
std::optional<std::string> scope_label(const BackupForm& form);
/// The bytes of what is chosen (Everything: the non-system databases).
std::uint64_t selected_bytes(const BackupForm& form);
/// "{label} · {size} → ~{dump} · ~{time}"; empty without a label.
std::string estimate(const BackupForm& form);
/// "{compression} · {n} threads · {consistency}{ · checksums}{ · schema only}".
/// `processors` is the online count, 0 when unknown (threads 0 uses it).
std::string options_summary(const types::DumpOptions& options, unsigned processors);
/// The same with this machine's processors.
std::string options_summary(const types::DumpOptions& options);
/// The destination hint: the preflight's free-space title first when it has one.
std::string folder_hint(const std::optional<preflight::Preflight>& preflight);

/// Block 4's status: the hint, the problem rows, or the ready line.
enum class FormStatus : std::uint8_t { PickSomething, Problems, Ready };
FormStatus form_status(const BackupForm& form);
/// Whether any check of the preflight blocks.
bool has_blocking(const std::optional<preflight::Preflight>& preflight);

/// The Include boxes: enabled for the scope, and shown checked.
struct IncludeBox {
  const char* id;
  const char* label;
  bool checked;
  bool enabled;
};
std::vector<IncludeBox> include_boxes(const BackupForm& form);

}  // namespace tavix::backup
