/*
 * Runs a job on a worker thread while a nested event loop keeps the window painting and a
 * window-modal progress dialog polls the job's RunProgress. The caller's widget is disabled for
 * the run, re-enabled after the join, and the error text and cancel flag come back in
 * ProgressOutcome.
 */
#include "common/RunWithProgress.h"

#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>
#include <QWidget>

#include <exception>
#include <thread>

namespace tellmark {

ProgressOutcome RunWithProgress(QWidget* part, const QString& label,
                                const std::function<void(RunProgress&)>& work) {
    RunProgress progress;
    ProgressOutcome outcome;
    QEventLoop wait;
    QProgressDialog dialog(label, QStringLiteral("Cancel"), 0, 1000, part->window());
    dialog.setObjectName(QStringLiteral("dlgProgress"));
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setMinimumDuration(400);
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    dialog.setValue(0);
    // Cancel only sets the flag; the dialog stays up and the button is removed, so the work
    // decides when to stop and a second press is impossible.
    QObject::connect(&dialog, &QProgressDialog::canceled, &dialog, [&] {
        progress.Cancel();
        dialog.setLabelText(QStringLiteral("Cancelling..."));
        dialog.setCancelButton(nullptr);
    });
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &dialog,
                     [&] { dialog.setValue(static_cast<int>(progress.Fraction() * 999)); });
    tick.start(100);
    part->setEnabled(false);
    std::thread worker([&] {
        try {
            work(progress);
        } catch (const std::exception& e) {
            outcome.error = e.what();
        } catch (...) {
            outcome.error = "Unexpected error.";
        }
        // Queued into the loop, so the quit waits in the event queue even if the work ends before
        // wait.exec() starts; the loop then ends as soon as it runs.
        QMetaObject::invokeMethod(&wait, &QEventLoop::quit, Qt::QueuedConnection);
    });
    wait.exec();
    worker.join();
    tick.stop();
    part->setEnabled(true);
    outcome.cancelled = progress.Cancelled();
    return outcome;
}

}  // namespace tellmark
