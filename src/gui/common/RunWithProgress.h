#pragma once
// Long work of a window: it runs on a thread of its own while the window shows a progress dialog
// with Cancel and repaints and keeps its timers (the scan log goes on); the part of the window
// that started it takes no input meanwhile. The dialog appears only when the work takes longer
// than a moment.
#include <QString>

#include <functional>
#include <string>

#include "platform/RunProgress.h"

class QWidget;

namespace tellmark {

struct ProgressOutcome {
    bool cancelled = false;  // Cancel was pressed
    std::string error;       // what the work threw; empty when it ended normally
};

// Runs work(progress) on a new thread and waits for it in a local event loop, with `part`
// disabled. The dialog (over part's window) shows the label and progress's share done; Cancel
// calls progress.Cancel() and waits for the work to stop. The work must close what it opened on
// its thread (Database::CloseThreadConnections).
ProgressOutcome RunWithProgress(QWidget* part, const QString& label,
                                const std::function<void(RunProgress&)>& work);

}  // namespace tellmark
