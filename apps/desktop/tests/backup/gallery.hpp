#pragma once
// The backup tab's four tabs in a fixture state, saved as PNG files: used
// by its test and by scripts/screenshots.

#include <QString>
#include <QStringList>

namespace tavix::backup {

/// Writes backup-{backup,restore,history,schedules}-tab.png into `dir`
/// with the theme in use; the files written, empty on failure. Sets the
/// history, schedules and data folders to a temporary one for its life.
QStringList save_backup_gallery(const QString& dir);

}  // namespace tavix::backup
