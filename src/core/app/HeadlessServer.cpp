#include "app/HeadlessServer.h"

#include <pthread.h>
#include <signal.h>

#include <condition_variable>
#include <deque>
#include <iostream>
#include <mutex>
#include <thread>

#include "app/CommandLine.h"
#include "app/ServiceNotify.h"
#include "app/SystemMessage.h"
#include "app/TellmarkService.h"
#include "server/ServerEvents.h"

namespace tellmark {

namespace {

// A scan-log line on one line of output: a line break that a code carried is written escaped.
std::string OneLine(const std::string& line) {
    std::string out;
    out.reserve(line.size());
    for (char c : line) {
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else {
            out += c;
        }
    }
    return out;
}

std::string UnitColumns(const tTellmarkUnit& unit) {
    return unit.IpAddress + ", " + unit.UnitLocation + ", " + unit.StoreName;
}

// The server's events as output: workers only queue their lines; one writer thread writes them,
// so a slow reader of the output never holds up an answer.
class OutputQueue final : public ServerEvents {
  public:
    OutputQueue(std::ostream& out, std::ostream& err)
        : out_(out), err_(err), writer_([this] { Run(); }) {}

    ~OutputQueue() override {
        {
            std::lock_guard lock(mu_);
            closing_ = true;
        }
        ready_.notify_one();
        writer_.join();
    }

    void ScanLogged(const std::string& line) override { Queue(false, OneLine(line)); }
    // Which units are online: the columns of the window's connection list.
    void UnitConnected(const tTellmarkUnit& unit) override {
        Queue(true, OneLine("Unit connected: " + UnitColumns(unit)));
    }
    void UnitDisconnected(const tTellmarkUnit& unit) override {
        Queue(true, OneLine("Unit disconnected: " + UnitColumns(unit)));
    }
    void OperatorMessage(const std::string& text) override { Queue(true, PlainLineBreaks(text)); }

    // Writes a message at once from the calling thread, in turn with the writer thread.
    void Message(const std::string& text) {
        std::lock_guard lock(streamMu_);
        Write(err_, text);
    }

    // Returns once every line queued so far is written.
    void Drain() {
        std::unique_lock lock(mu_);
        drained_.wait(lock, [this] { return queue_.empty() && !writing_; });
    }

  private:
    struct Item {
        bool toErr;
        std::string text;
    };

    void Queue(bool toErr, std::string text) {
        {
            std::lock_guard lock(mu_);
            queue_.push_back({toErr, std::move(text)});
        }
        ready_.notify_one();
    }

    // A line that the stream refused (a full disk under a redirected output) is lost, but the
    // refusal must not stick to the stream: the next line is written once there is room again.
    static void Write(std::ostream& os, const std::string& text) {
        os.clear();
        os << text << '\n';
        os.flush();
    }

    void Run() {
        std::unique_lock lock(mu_);
        for (;;) {
            ready_.wait(lock, [this] { return closing_ || !queue_.empty(); });
            if (queue_.empty())
                return;  // closing with nothing left
            Item item = std::move(queue_.front());
            queue_.pop_front();
            writing_ = true;
            lock.unlock();
            {
                std::lock_guard streamLock(streamMu_);
                Write(item.toErr ? err_ : out_, item.text);
            }
            lock.lock();
            writing_ = false;
            if (queue_.empty())
                drained_.notify_all();
        }
    }

    std::ostream& out_;
    std::ostream& err_;
    std::mutex streamMu_;
    std::mutex mu_;
    std::condition_variable ready_;
    std::condition_variable drained_;
    std::deque<Item> queue_;
    bool writing_ = false;
    bool closing_ = false;
    std::thread writer_;  // last: starts once the rest is built
};

}  // namespace

class HeadlessServer::Impl {
  public:
    Impl(std::filesystem::path settingsPath, std::ostream& out, std::ostream& err)
        : settingsPath(std::move(settingsPath)), output(out, err), service(&output) {}

    std::filesystem::path settingsPath;
    OutputQueue output;  // outlives the service, whose server holds it as its events
    TellmarkService service;
};

HeadlessServer::HeadlessServer(std::filesystem::path settingsPath, std::ostream& out,
                               std::ostream& err)
    : impl_(std::make_unique<Impl>(std::move(settingsPath), out, err)) {}

HeadlessServer::~HeadlessServer() {
    Stop();
}

bool HeadlessServer::Start() {
    for (const std::string& message : impl_->service.LoadSettings(impl_->settingsPath))
        impl_->output.Message(PlainLineBreaks(message));
    if (impl_->service.SettingsFile().Unreadable())
        return false;  // said above; the start would only say it again

    const StartOutcome outcome = impl_->service.Start();
    if (!outcome.started) {
        impl_->output.Message(PlainLineBreaks(outcome.message));
        return false;
    }
    impl_->output.Message("Tellmark serving on port " + std::to_string(Port()) + " (settings " +
                          impl_->settingsPath.string() +
                          "); Ctrl+C or SIGTERM stops it, SIGHUP reloads the settings.");
    return true;
}

void HeadlessServer::Reload() {
    impl_->output.Message(PlainLineBreaks(impl_->service.ReloadSettings(impl_->settingsPath)));
}

void HeadlessServer::Stop() {
    TellmarkServer& server = impl_->service.Server();
    const bool wasActive = server.Active();
    server.Stop();
    impl_->output.Drain();
    if (wasActive)
        impl_->output.Message("Tellmark stopped.");
}

bool HeadlessServer::Active() const {
    return impl_->service.Server().Active();
}

std::uint16_t HeadlessServer::Port() const {
    return impl_->service.Server().Port();
}

int RunHeadless(const CommandLine& cmd) {
    // Blocked before any thread starts, so that every thread inherits the mask and the signals
    // wait for sigwait below instead of interrupting a worker.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // A closed standard output must not end the server.
    signal(SIGPIPE, SIG_IGN);

    HeadlessServer server(cmd.settingsPath, std::cout, std::cerr);
    if (!server.Start())
        return 1;
    // Under systemd (Type=notify) the start is done once the port is open.
    NotifyServiceManager("READY=1\nSTATUS=Serving on port " + std::to_string(server.Port()));
    for (;;) {
        int received = 0;
        if (sigwait(&signals, &received) != 0)
            continue;
        if (received != SIGHUP)
            break;
        server.Reload();
    }
    NotifyServiceManager("STOPPING=1");
    server.Stop();
    return 0;
}

}  // namespace tellmark
