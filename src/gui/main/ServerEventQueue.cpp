/*
 * Gathers events reported from any thread into one batch and hands it to the handler on the
 * queue's own thread. The first push after a drain posts a queued start of the single-shot timer,
 * later pushes only add to the batch, and Drain swaps the batch out under the mutex. DrainNow
 * skips the wait.
 */
#include "main/ServerEventQueue.h"

namespace tellmark {

ServerEventQueue::ServerEventQueue(BatchHandler handler, QObject* parent)
    : QObject(parent), handler_(std::move(handler)) {
    gather_.setSingleShot(true);
    gather_.setInterval(kGatherMs);
    connect(&gather_, &QTimer::timeout, this, &ServerEventQueue::Drain);
}

void ServerEventQueue::ConnectedUnitsChanged() {
    Push([](Batch& b) { b.connectedUnitsChanged = true; });
}

void ServerEventQueue::ScanLogged(const std::string& line) {
    Push([&line](Batch& b) { b.scanLines.push_back(line); });
}

void ServerEventQueue::OperatorMessage(const std::string& text) {
    Push([&text](Batch& b) { b.operatorMessages.push_back(text); });
}

void ServerEventQueue::Push(const std::function<void(Batch&)>& add) {
    bool wake = false;
    {
        std::lock_guard lock(mu_);
        add(pending_);
        // Only the first push since the last drain wakes the timer.
        wake = !scheduled_;
        scheduled_ = true;
    }
    if (wake) {
        // Posting an event never waits for the receiving thread.
        QMetaObject::invokeMethod(
            this, [this] { gather_.start(); }, Qt::QueuedConnection);
    }
}

void ServerEventQueue::Drain() {
    Batch batch;
    {
        std::lock_guard lock(mu_);
        std::swap(batch, pending_);
        scheduled_ = false;
    }
    if (!batch.empty() && handler_)
        handler_(std::move(batch));
}

void ServerEventQueue::DrainNow() {
    gather_.stop();
    Drain();
}

}  // namespace tellmark
