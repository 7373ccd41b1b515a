#pragma once
// The UI thread's slot holding the workspace, so that saved queries can open
// tabs in it.

#include <QPointer>
#include <QWidget>

namespace tavix::saved {

/// A weak handle of the workspace; `Workspace` stores itself here on
/// construction, replacing any earlier one. UI thread.
inline thread_local QPointer<QWidget> WORKSPACE;

}  // namespace tavix::saved
