#pragma once
// Where a request opens a view: the command palette's mode and the backup
// tab's page. The values are the numbers the views have always used.

#include <cstdint>

namespace tavix::app {

/// What the command palette lists.
enum class PaletteMode : std::uint8_t { Everything = 0, Tables = 1, Databases = 2 };

/// The backup tab's inner pages, in their order.
enum class BackupPage : std::uint8_t { BackUp = 0, Restore = 1, History = 2, Schedules = 3 };

}  // namespace tavix::app
