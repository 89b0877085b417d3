#include "server/TellmarkServer.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sys/socket.h>

#include <array>
#include <asio.hpp>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "server/PeerAddress.h"
#include "server/RequestReader.h"
#include "server/ScanLogLine.h"
#include "server/TerminalAnswer.h"
#include "server/TerminalProfile.h"
#include "settings/ConnectedUnitList.h"
#include "settings/SettingsStore.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TELLMARK_SANITIZED_STACKS 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TELLMARK_SANITIZED_STACKS 1
#endif

namespace tellmark {

namespace {

using asio::ip::tcp;

// The system's error numbers in the generic category, which compares with std::errc (Asio's own
// system category does not).
std::error_code Portable(const std::error_code& code) {
    if (code.category() == asio::system_category())
        return {code.value(), std::generic_category()};
    return code;
}

// A worker spends its life blocked in a read; a small stack keeps an idle connection cheap. The
// look-ups run on it too, so it is not made smaller than this. Sanitizers need far more stack.
#ifdef TELLMARK_SANITIZED_STACKS
constexpr std::size_t kWorkerStackSize = 1024 * 1024;
#else
constexpr std::size_t kWorkerStackSize = 256 * 1024;
#endif
constexpr auto kWorkerWait = std::chrono::seconds(10);
constexpr std::size_t kReadChunk = 4096;

void TuneConnection(int fd, const ServerOptions& options) {
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
#ifdef TCP_KEEPIDLE
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &options.keepAliveIdleSeconds,
                 sizeof options.keepAliveIdleSeconds);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &options.keepAliveIntervalSeconds,
                 sizeof options.keepAliveIntervalSeconds);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &options.keepAliveProbes,
                 sizeof options.keepAliveProbes);
#endif
    // Every answer goes out in one write; there is nothing to gain from holding it back.
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

struct Connection {
    explicit Connection(tcp::socket s) : socket(std::move(s)), fd(socket.native_handle()) {}
    tcp::socket socket;  // used only by the connection's worker
    int fd;              // for the stop's shutdown while the worker blocks in a read
};

// One start-to-stop period of the server. Workers hold it by shared_ptr, so a worker that outlives
// a stop's bounded wait never touches freed state.
class Run : public std::enable_shared_from_this<Run> {
  public:
    Run(SettingsStore& store, ConnectedUnitList& connected, PriceSources sources,
        ServerEvents* events, ServerOptions options)
        : store_(store),
          connected_(connected),
          sources_(std::move(sources)),
          options_(options),
          events_(events) {}

    void Listen(std::uint16_t port);
    void StartAccepting();
    // The stop in two halves: Halt detaches the events, closes the listeners and ends every
    // connection, without waiting; AwaitWorkers waits for the workers, at most kWorkerWait.
    void Halt();
    void AwaitWorkers();
    std::uint16_t Port() const { return port_; }
    std::size_t Running() const {
        std::lock_guard lock(mu_);
        return running_;
    }

  private:
    struct WorkerStart {
        std::shared_ptr<Run> run;
        std::unique_ptr<Connection> connection;
    };

    void OpenListeners(std::uint16_t port);
    void Accept(tcp::acceptor& acceptor, asio::steady_timer& retry);
    void Spawn(tcp::socket socket);
    void Reap();
    static void* WorkerMain(void* arg);
    void Serve(Connection& connection);
    void ServeRequests(Connection& connection, const std::string& peer);
    void Finish(std::unique_ptr<Connection> connection);

    SettingsStore& store_;
    ConnectedUnitList& connected_;
    const PriceSources sources_;
    const ServerOptions options_;

    // Held by a worker while it uses the store, the connected list or the events; the stop takes
    // it to detach them, after which no worker touches them again.
    std::mutex gate_;
    ServerEvents* events_;   // guarded by gate_
    bool detached_ = false;  // guarded by gate_

    // The connections' sockets belong to a context that never runs: workers use them with
    // blocking calls only, and their readiness must not wake the listener thread. It outlives
    // ctx_, whose pending accept holds a socket of it.
    asio::io_context blocking_;
    asio::io_context ctx_;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work_;
    std::optional<tcp::acceptor> v4_;
    std::optional<tcp::acceptor> v6_;
    std::optional<asio::steady_timer> retry4_;  // one per listener: a wait for the other's
    std::optional<asio::steady_timer> retry6_;  // retry must not cancel its own
    std::thread listener_;                      // runs ctx_: accepts and reaps finished workers
    std::uint16_t port_ = 0;

    mutable std::mutex mu_;  // guards what follows
    std::condition_variable idle_;
    std::set<Connection*> live_;
    std::vector<pthread_t> finished_;  // ended workers still to be joined
    std::size_t running_ = 0;
    bool stopping_ = false;
    bool abandoned_ = false;  // the stop gave up waiting: late workers detach themselves
};

void Run::Listen(std::uint16_t port) {
    // With port 0 the IPv4 listener picks the port and the IPv6 listener must get the same one;
    // another program may hold it for IPv6, so try a few ports.
    for (int attempt = 0;; ++attempt) {
        try {
            OpenListeners(port);
            return;
        } catch (const std::system_error& e) {
            std::error_code ignored;
            if (v4_)
                v4_->close(ignored);
            if (v6_)
                v6_->close(ignored);
            v4_.reset();
            v6_.reset();
            if (port == 0 && attempt < 10 && e.code() == asio::error::address_in_use)
                continue;
            throw ServerStartError(Portable(e.code()));
        }
    }
}

void Run::OpenListeners(std::uint16_t port) {
    v4_.emplace(ctx_);
    v4_->open(tcp::v4());
    v4_->set_option(tcp::acceptor::reuse_address(true));
    v4_->bind(tcp::endpoint(asio::ip::address_v4::any(), port));
    v4_->listen(TellmarkServer::ListenBacklog());
    port_ = v4_->local_endpoint().port();

    std::error_code ec;
    v6_.emplace(ctx_);
    v6_->open(tcp::v6(), ec);
    if (ec == asio::error::address_family_not_supported) {
        v6_.reset();  // no IPv6 on this system
        return;
    }
    if (ec)
        throw std::system_error(ec);
    v6_->set_option(asio::ip::v6_only(true));
    v6_->set_option(tcp::acceptor::reuse_address(true));
    v6_->bind(tcp::endpoint(asio::ip::address_v6::any(), port_), ec);
    if (ec == std::errc::address_not_available) {
        v6_.reset();  // IPv6 switched off
        return;
    }
    if (ec)
        throw std::system_error(ec);
    v6_->listen(TellmarkServer::ListenBacklog());
}

void Run::StartAccepting() {
    work_.emplace(ctx_.get_executor());
    retry4_.emplace(ctx_);
    retry6_.emplace(ctx_);
    Accept(*v4_, *retry4_);
    if (v6_)
        Accept(*v6_, *retry6_);
    listener_ = std::thread([this] { ctx_.run(); });
}

void Run::Accept(tcp::acceptor& acceptor, asio::steady_timer& retry) {
    auto accepted = [this, &acceptor, &retry](std::error_code ec, tcp::socket socket) {
        if (ec == asio::error::operation_aborted)
            return;
        if (!ec) {
            Spawn(std::move(socket));
            Accept(acceptor, retry);
        } else if (ec == asio::error::connection_aborted) {
            Accept(acceptor, retry);
        } else {
            // Out of descriptors or memory: wait a little instead of spinning on the failure.
            retry.expires_after(std::chrono::milliseconds(100));
            retry.async_wait([this, &acceptor, &retry](std::error_code wait) {
                if (!wait)
                    Accept(acceptor, retry);
            });
        }
    };
    acceptor.async_accept(blocking_, std::move(accepted));
}

void Run::Spawn(tcp::socket socket) {
    // A peer that is not registered is closed here, on the listener thread: starting a worker only
    // to close it is slow enough that a flood of strangers' connections would fill the listen
    // backlog and hold up real units. The worker checks again, since registrations change.
    {
        std::error_code ec;
        const tcp::endpoint endpoint = socket.remote_endpoint(ec);
        if (ec || !store_.IsRegistered(PeerAddress::Text(endpoint.address())))
            return;  // the socket closes as it goes out of scope
    }
    auto start = std::make_unique<WorkerStart>();
    try {
        start->run = shared_from_this();
        start->connection = std::make_unique<Connection>(std::move(socket));
    } catch (const std::exception&) {
        return;  // the socket closes: the peer sees its connection end
    }
    Connection* connection = start->connection.get();

    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0)
        return;
    pthread_attr_setstacksize(&attr, kWorkerStackSize);
    std::lock_guard lock(mu_);
    // Under mu_, so that the worker cannot finish before it is counted.
    pthread_t thread;
    if (pthread_create(&thread, &attr, &Run::WorkerMain, start.get()) == 0) {
        start.release();  // the worker owns it now
        live_.insert(connection);
        ++running_;
    }
    pthread_attr_destroy(&attr);
}

void Run::Reap() {
    std::vector<pthread_t> done;
    {
        std::lock_guard lock(mu_);
        done.swap(finished_);
    }
    for (pthread_t thread : done)
        pthread_join(thread, nullptr);
}

void* Run::WorkerMain(void* arg) {
    std::unique_ptr<WorkerStart> start(static_cast<WorkerStart*>(arg));
    std::shared_ptr<Run> run = std::move(start->run);
    std::unique_ptr<Connection> connection = std::move(start->connection);
    start.reset();
    try {
        run->Serve(*connection);
    } catch (...) {
        // Nothing may leave a thread; the connection simply ends.
    }
    run->Finish(std::move(connection));
    return nullptr;
}

void Run::Serve(Connection& connection) {
    std::error_code ec;
    const tcp::endpoint endpoint = connection.socket.remote_endpoint(ec);
    if (ec)
        return;
    const std::string peer = PeerAddress::Text(endpoint.address());

    // Connect event: a peer that is not registered is closed at once, listed and logged nowhere.
    std::optional<tTellmarkUnit> unit;
    {
        std::lock_guard gate(gate_);
        if (detached_ || !(unit = store_.FindUnit(peer)))
            return;
        if (connected_.Add(peer) && events_)
            events_->ConnectedUnitsChanged();
        if (events_)
            events_->UnitConnected(*unit);
    }
    TuneConnection(connection.fd, options_);

    try {
        ServeRequests(connection, peer);
    } catch (...) {
        // Out of memory while serving: the connection ends like any failed request.
    }

    // Disconnect event (not for the connections that a stop closes).
    std::lock_guard gate(gate_);
    if (detached_)
        return;
    if (connected_.Remove(peer) && events_)
        events_->ConnectedUnitsChanged();
    if (events_)
        events_->UnitDisconnected(*unit);
}

void Run::ServeRequests(Connection& connection, const std::string& peer) {
    RequestReader reader;
    std::array<char, kReadChunk> buffer;
    // Copies of the unit's record (with its terminal profile) and of the held settings, taken
    // again whenever the store has changed since (and only then).
    std::optional<tTellmarkUnit> unit;
    std::optional<TerminalProfile> profile;
    HeldSettings settings;
    std::uint64_t unitSeen = 0;
    std::uint64_t settingsSeen = 0;
    for (;;) {
        // The unit's record is taken before the request is read; a unit removed meanwhile is
        // served no more.
        {
            std::lock_guard gate(gate_);
            if (detached_)
                return;
            if (const std::uint64_t version = store_.Version(); version != unitSeen) {
                unit = store_.FindUnit(peer);
                unitSeen = version;
                profile = unit ? TerminalProfile::Of(*unit) : std::nullopt;
                if (profile)
                    reader.SetProfile(*profile);
            }
        }
        // Nor is one whose terminal is not known (the start refuses it; a reload may bring it).
        if (!unit || !profile)
            return;

        while (!reader.HasRequest()) {
            if (reader.Overflowed())
                return;  // closed with no answer and no log line
            std::error_code ec;
            const std::size_t n = connection.socket.read_some(asio::buffer(buffer), ec);
            if (ec)
                return;
            reader.Feed(std::string_view(buffer.data(), n));
        }
        const std::string code = *reader.Next();

        {
            std::lock_guard gate(gate_);
            if (detached_)
                return;
            if (const std::uint64_t version = store_.Version(); version != settingsSeen) {
                settings = store_.Settings();
                settingsSeen = version;
            }
        }
        LookupResult result;
        try {
            result = DispatchLookup(sources_, *unit, code, settings);
        } catch (...) {
            return;  // the request fails: no answer, no log line, the connection closes
        }
        if (!result.operatorMessage.empty()) {
            std::lock_guard gate(gate_);
            if (!detached_ && events_)
                events_->OperatorMessage(result.operatorMessage);
        }

        std::error_code ec;
        asio::write(connection.socket,
                    asio::buffer(TerminalAnswer::Build(result, settings, profile->kind)), ec);
        if (ec)
            return;

        const std::string line = ScanLogLine::Format(code, result, *unit);
        std::lock_guard gate(gate_);
        if (detached_)
            return;
        if (events_)
            events_->ScanLogged(line);
    }
}

void Run::Finish(std::unique_ptr<Connection> connection) {
    {
        // Out of the stop's reach before the descriptor is closed and its number reused.
        std::lock_guard lock(mu_);
        live_.erase(connection.get());
    }
    std::error_code ignored;
    connection->socket.shutdown(tcp::socket::shutdown_both, ignored);
    connection->socket.close(ignored);
    connection.reset();

    std::lock_guard lock(mu_);
    --running_;
    if (abandoned_) {
        pthread_detach(pthread_self());
    } else {
        finished_.push_back(pthread_self());
        if (!stopping_)
            asio::post(ctx_, [this] { Reap(); });
    }
    idle_.notify_all();
}

void Run::Halt() {
    // Detach the events first: nothing runs for the connections that the stop closes.
    {
        std::lock_guard gate(gate_);
        detached_ = true;
        events_ = nullptr;
    }
    {
        std::lock_guard lock(mu_);
        stopping_ = true;
    }
    // Close the listeners.
    ctx_.stop();
    if (listener_.joinable())
        listener_.join();
    std::error_code ignored;
    if (v4_)
        v4_->close(ignored);
    if (v6_)
        v6_->close(ignored);
    // End every connection: a worker blocked in a read wakes up and ends.
    std::lock_guard lock(mu_);
    for (Connection* connection : live_)
        ::shutdown(connection->fd, SHUT_RDWR);
}

void Run::AwaitWorkers() {
    std::vector<pthread_t> done;
    {
        std::unique_lock lock(mu_);
        idle_.wait_for(lock, kWorkerWait, [this] { return running_ == 0; });
        done.swap(finished_);
        if (running_ != 0)
            abandoned_ = true;
    }
    for (pthread_t thread : done)
        pthread_join(thread, nullptr);
}

}  // namespace

class TellmarkServer::Impl {
  public:
    Impl(SettingsStore& s, ConnectedUnitList& c, PriceSources p, ServerEvents* e, ServerOptions o)
        : store(s), connected(c), sources(std::move(p)), events(e), options(o) {}

    SettingsStore& store;
    ConnectedUnitList& connected;
    const PriceSources sources;
    ServerEvents* const events;
    const ServerOptions options;

    // Under control: ends the active run up to the wait for its workers, which it returns.
    std::shared_ptr<Run> Halt() {
        std::shared_ptr<Run> halted;
        {
            std::lock_guard lock(state);
            halted = run;
        }
        halted->Halt();
        connected.Clear();
        active = false;
        return halted;
    }
    // Under control: waits for the end of a stop begun with BeginStop.
    void FinishStop() {
        if (stopper.joinable())
            stopper.join();
    }

    std::mutex control;  // serialises Start, Stop and BeginStop
    mutable std::mutex state;
    std::shared_ptr<Run> run;  // guarded by state; kept after a stop for WorkerCount
    std::atomic<bool> active{false};
    std::atomic<bool> stopping{false};
    std::atomic<std::uint16_t> port{0};
    std::thread stopper;  // under control: the wait of a stop begun with BeginStop
};

TellmarkServer::TellmarkServer(SettingsStore& store, ConnectedUnitList& connected,
                               PriceSources sources, ServerEvents* events, ServerOptions options)
    : impl_(std::make_unique<Impl>(store, connected, std::move(sources), events, options)) {}

TellmarkServer::~TellmarkServer() {
    Stop();
}

void TellmarkServer::Start(std::uint16_t port) {
    std::lock_guard control(impl_->control);
    impl_->FinishStop();
    if (impl_->active)
        return;
    auto run = std::make_shared<Run>(impl_->store, impl_->connected, impl_->sources, impl_->events,
                                     impl_->options);
    run->Listen(port);
    try {
        run->StartAccepting();
    } catch (const std::exception& e) {
        throw ServerStartError(e.what());
    }
    {
        std::lock_guard state(impl_->state);
        impl_->run = run;
    }
    impl_->port = run->Port();
    impl_->active = true;
}

void TellmarkServer::Stop() {
    std::lock_guard control(impl_->control);
    impl_->FinishStop();
    if (!impl_->active)
        return;
    impl_->Halt()->AwaitWorkers();
}

bool TellmarkServer::BeginStop(std::function<void()> done) {
    std::lock_guard control(impl_->control);
    if (!impl_->active)
        return false;
    impl_->FinishStop();  // an earlier stop is over: Start waited for it
    std::shared_ptr<Run> run = impl_->Halt();
    impl_->stopping = true;
    auto wait = [impl = impl_.get(), run, done = std::move(done)] {
        run->AwaitWorkers();
        impl->stopping = false;
        if (done)
            done();
    };
    try {
        impl_->stopper = std::thread(wait);
    } catch (const std::system_error&) {
        wait();  // no thread to be had: the caller waits after all
    }
    return true;
}

bool TellmarkServer::Active() const {
    return impl_->active;
}

bool TellmarkServer::Stopping() const {
    return impl_->stopping;
}

std::uint16_t TellmarkServer::Port() const {
    return impl_->port;
}

int TellmarkServer::ListenBacklog() {
    int backlog = 0;
    if (FILE* f = std::fopen("/proc/sys/net/core/somaxconn", "r")) {
        if (std::fscanf(f, "%d", &backlog) != 1)
            backlog = 0;
        std::fclose(f);
    }
    return backlog > 0 ? backlog : SOMAXCONN;
}

std::size_t TellmarkServer::WorkerCount() const {
    std::lock_guard state(impl_->state);
    return impl_->run ? impl_->run->Running() : 0;
}

}  // namespace tellmark
