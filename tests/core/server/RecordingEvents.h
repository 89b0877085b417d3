#pragma once
// What the server tests need from the server's events: the scan-log lines, the operator messages,
// the number of connection-list changes and the units' connects and disconnects, recorded as the
// workers hand them over.
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/ServerEvents.h"

namespace tellmark::test {

class RecordingEvents : public ServerEvents {
  public:
    void ConnectedUnitsChanged() override {
        std::lock_guard lock(mu_);
        ++changes_;
    }
    void ScanLogged(const std::string& line) override {
        std::lock_guard lock(mu_);
        lines_.push_back(line);
    }
    void UnitConnected(const tTellmarkUnit& unit) override {
        std::lock_guard lock(mu_);
        comings_.push_back("+" + unit.IpAddress);
    }
    void UnitDisconnected(const tTellmarkUnit& unit) override {
        std::lock_guard lock(mu_);
        comings_.push_back("-" + unit.IpAddress);
    }
    // "+address" for every connect event, "-address" for every disconnect event, in order.
    std::vector<std::string> Comings() const {
        std::lock_guard lock(mu_);
        return comings_;
    }
    void OperatorMessage(const std::string& text) override {
        std::lock_guard lock(mu_);
        messages_.push_back(text);
    }
    std::vector<std::string> Lines() const {
        std::lock_guard lock(mu_);
        return lines_;
    }
    std::vector<std::string> Messages() const {
        std::lock_guard lock(mu_);
        return messages_;
    }
    int Changes() const {
        std::lock_guard lock(mu_);
        return changes_;
    }

  private:
    mutable std::mutex mu_;
    std::vector<std::string> lines_;
    std::vector<std::string> comings_;
    std::vector<std::string> messages_;
    int changes_ = 0;
};

// Polls a condition that a worker makes true; bounded so that a fault fails instead of hanging.
inline bool Eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace tellmark::test
