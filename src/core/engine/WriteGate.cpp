#include "engine/WriteGate.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace tellmark {

namespace {

// One gate per table. A thread that is running takes a free gate at once (a gate handed to a
// sleeping thread would stay idle until that thread is scheduled), so that writers follow each
// other quickly; but a writer that has waited kPatience is not overtaken any more: from then on
// only such long waiters may take the gate, so that no writer is starved out of its lock wait.
struct WriteGates {
    static constexpr auto kPatience = std::chrono::milliseconds(100);
    struct Gate {
        std::mutex mutex;
        std::condition_variable freed;
        std::condition_variable left;  // the gate was left: for LetWaitersIn
        bool held = false;
        int waiting = 0;   // threads in Enter that wait for the gate
        int starving = 0;  // waiters past their patience
    };
    std::mutex mutex;
    std::unordered_map<std::string, std::unique_ptr<Gate>> gates;  // never shrinks
    // Never destroyed: the checkpoint thread may still use a gate while the process exits.
    static WriteGates& Instance() {
        static WriteGates& instance = *new WriteGates;
        return instance;
    }
    Gate& For(const std::string& key) {
        std::lock_guard lock(mutex);
        auto& gate = gates[key];
        if (!gate)
            gate = std::make_unique<Gate>();
        return *gate;
    }
};

}  // namespace

bool WriteGate::Enter(const std::string& key, std::chrono::steady_clock::time_point deadline) {
    auto& gate = WriteGates::Instance().For(key);
    std::unique_lock lock(gate.mutex);
    const auto patient = std::chrono::steady_clock::now() + WriteGates::kPatience;
    bool starving = false;
    bool waiting = false;
    for (;;) {
        if (!gate.held && (starving || gate.starving == 0)) {
            gate.held = true;
            if (starving)
                --gate.starving;
            if (waiting)
                --gate.waiting;
            return true;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            if (starving)
                --gate.starving;
            if (waiting)
                --gate.waiting;
            return false;
        }
        if (!waiting) {
            waiting = true;
            ++gate.waiting;
        }
        if (!starving && now >= patient) {
            starving = true;
            ++gate.starving;
        }
        gate.freed.wait_until(lock, starving ? deadline : std::min(deadline, patient));
    }
}

void WriteGate::Leave(const std::string& key) {
    auto& gate = WriteGates::Instance().For(key);
    bool all;
    {
        std::lock_guard lock(gate.mutex);
        gate.held = false;
        all = gate.starving > 0;
    }
    // With long waiters about, every waiter must look: the one woken might not be allowed in.
    if (all)
        gate.freed.notify_all();
    else
        gate.freed.notify_one();
    gate.left.notify_all();
}

void WriteGate::LetWaitersIn(const std::string& key,
                             std::chrono::steady_clock::time_point deadline) {
    auto& gate = WriteGates::Instance().For(key);
    std::unique_lock lock(gate.mutex);
    while (gate.waiting > 0 || gate.held) {
        if (gate.left.wait_until(lock, deadline) == std::cv_status::timeout)
            return;
    }
}

}  // namespace tellmark
