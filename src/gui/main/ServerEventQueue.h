#pragma once
// The server's events on their way to the user-interface thread.
//
// Workers call the ServerEvents methods; each only appends to a locked queue and, when the queue
// was idle, posts one wake-up to the user-interface thread. There the queue waits a short
// interval, so that a burst of scans is gathered, and hands everything pending over as one batch.
// A worker never waits for the user-interface thread: the lock is held only to append.
#include <QObject>
#include <QTimer>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "server/ServerEvents.h"

namespace tellmark {

class ServerEventQueue final : public QObject, public ServerEvents {
    Q_OBJECT
  public:
    struct Batch {
        std::vector<std::string> scanLines;  // in the order the workers handed them over
        bool connectedUnitsChanged = false;
        std::vector<std::string> operatorMessages;
        bool empty() const {
            return scanLines.empty() && !connectedUnitsChanged && operatorMessages.empty();
        }
    };
    using BatchHandler = std::function<void(Batch&&)>;

    // Gathering interval: lines that arrive within it are appended to the log in one go.
    static constexpr int kGatherMs = 50;

    // Create on the user-interface thread; handler runs there.
    explicit ServerEventQueue(BatchHandler handler, QObject* parent = nullptr);

    // ServerEvents, called on workers.
    void ConnectedUnitsChanged() override;
    void ScanLogged(const std::string& line) override;
    void OperatorMessage(const std::string& text) override;

    // Hands over what is pending now, without waiting for the interval (user-interface thread).
    void DrainNow();

  private:
    // Appends under the lock; wakes the user-interface thread when nothing was scheduled.
    void Push(const std::function<void(Batch&)>& add);
    void Drain();

    BatchHandler handler_;
    QTimer gather_;
    std::mutex mu_;
    Batch pending_;
    bool scheduled_ = false;
};

}  // namespace tellmark
