/*
 * Carries a run's host calls from the worker thread to the user-interface thread. Warnings,
 * messages, questions and the table's index go through Blocking, which runs them on ui's thread
 * and waits, so the run has the answer before it goes on. Progress is queued without waiting, and
 * an update is dropped when the last one posted is under 100 ms old. UiTableLink queues refreshes
 * the same way, and an atomic flag keeps at most one of them waiting in the queue.
 */
#include "importexport/UiImportHost.h"

#include <QMetaObject>
#include <QThread>

#include "importexport/TdlgImportProgress.h"

namespace tellmark {

namespace {

// The minimum gap between two posted progress updates; updates that come sooner are dropped, not
// queued, so at most ten a second reach the dialog.
constexpr auto kProgressEvery = std::chrono::milliseconds(100);

// Runs work on the thread of ui and waits for it (at once when that is this thread).
template <class Work>
void Blocking(QObject* ui, Work&& work) {
    // A BlockingQueuedConnection to ui's own thread could not be served while that thread waits,
    // so that case runs work directly; otherwise the caller waits until ui's event loop has run
    // it, which is why the lambdas may capture locals by reference.
    if (QThread::currentThread() == ui->thread())
        work();
    else
        QMetaObject::invokeMethod(ui, std::forward<Work>(work), Qt::BlockingQueuedConnection);
}

}  // namespace

UiImportHost::UiImportHost(QObject* ui, UserPrompts& prompts, TdlgImportProgress& progress)
    : ui_(ui), prompts_(prompts), progress_(progress) {}

void UiImportHost::Warning(const std::string& text) {
    Blocking(ui_, [&] { prompts_.Warning(MessageText(text)); });
}

void UiImportHost::Message(const std::string& text) {
    Blocking(ui_, [&] { prompts_.Message(MessageText(text)); });
}

LineAnswer UiImportHost::AskContinue(const std::string& text) {
    PromptAnswer answer = PromptAnswer::No;
    // answer is written on the user-interface thread and read here only after Blocking has
    // returned; it stays No if the prompt never sets it.
    Blocking(ui_, [&] { answer = prompts_.AskYesNoToAll(MessageText(text), PromptIcon::Warning); });
    switch (answer) {
        case PromptAnswer::Yes:
            return LineAnswer::Yes;
        case PromptAnswer::YesToAll:
            return LineAnswer::YesToAll;
        case PromptAnswer::No:
            // No, and any value outside the three cases, end at the final return as No.
            break;
    }
    return LineAnswer::No;
}

void UiImportHost::Progress(const ImportProgress& progress) {
    PostProgress(progress.lines, progress.bytesRead, progress.fileSize);
}

void UiImportHost::Progress(std::int64_t records, std::int64_t total) {
    // Export progress counts records, so records is both the count done and the position against
    // total: 250 of 1000 records is posted as done 250, position 250, total 1000.
    PostProgress(records, static_cast<std::uint64_t>(records), static_cast<std::uint64_t>(total));
}

void UiImportHost::PostProgress(std::int64_t done, std::uint64_t position, std::uint64_t total) {
    const auto now = std::chrono::steady_clock::now();
    // A call 40 ms after the last posted one returns here and its numbers are lost; the next call
    // after the gap carries newer totals. lastProgress_ starts at the clock's zero, so the first
    // call is not held back.
    if (now - lastProgress_ < kProgressEvery)
        return;
    lastProgress_ = now;
    // The lambda takes a pointer and the numbers by value, because it runs later on the dialog's
    // thread, after this call has returned; the run does not wait for it.
    TdlgImportProgress* progress = &progress_;
    QMetaObject::invokeMethod(
        progress,
        [progress, done, position, total] { progress->ShowProgress(done, position, total); },
        Qt::QueuedConnection);
}

bool UiImportHost::CancelRequested() {
    // Asked straight from the run's thread, without a trip to the user-interface thread.
    return progress_.CancelRequested();
}

UiTableLink::UiTableLink(QObject* ui, ItemsTableLink& table)
    : ui_(ui), table_(table), folder_(table.Folder()) {}

std::string UiTableLink::IndexName() const {
    std::string name;
    Blocking(ui_, [&] { name = table_.IndexName(); });
    return name;
}

void UiTableLink::SetIndexName(const std::string& name) {
    Blocking(ui_, [&] { table_.SetIndexName(name); });
}

void UiTableLink::Refresh() {
    // exchange gives the previous flag: while a refresh is still queued a further call adds
    // nothing, so a burst of calls from the run yields one table refresh.
    if (refreshPending_.exchange(true))
        return;
    QMetaObject::invokeMethod(
        ui_,
        [this] {
            // The flag is cleared before refreshing, so a Refresh asked for while this one runs
            // queues another rather than being lost.
            refreshPending_ = false;
            table_.Refresh();
        },
        Qt::QueuedConnection);
}

}  // namespace tellmark
