#pragma once
// The price-check server: IPv4 and IPv6 listeners on all addresses, one worker thread per
// connection, the terminal protocol, the connected-unit list. Start, Stop and BeginStop are called
// from one thread (the user interface's); Active, Stopping, Port and WorkerCount from any.
//
// Events reach ServerEvents on connection workers: a unit's connection listed or unlisted
// (ConnectedUnitsChanged), a look-up's message for the operator (OperatorMessage, before the
// request's answer) and one scan-log line per answered request (ScanLogged). None fires for an
// address that is not registered, nor for the connections that a stop closes, nor after a stop
// has detached the events.
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>

#include "server/PriceSource.h"
#include "server/ServerEvents.h"

namespace tellmark {

class SettingsStore;
class ConnectedUnitList;

// A listener that could not be opened; what() is the system's reason ("Address already in use").
class ServerStartError : public std::runtime_error {
  public:
    explicit ServerStartError(std::error_code code)
        : std::runtime_error(code.message()), code_(code) {}
    explicit ServerStartError(const std::string& what) : std::runtime_error(what) {}
    // The system's error, when it gave one.
    std::error_code code() const { return code_; }

  private:
    std::error_code code_;
};

// How the server notices a unit that vanished without closing its connection (switched off, cable
// pulled): TCP keep-alive probes start after idle seconds of silence and follow every interval
// seconds; after that many unanswered probes the connection ends, as if the unit had closed it.
// The defaults notice it after about two minutes.
struct ServerOptions {
    int keepAliveIdleSeconds = 60;
    int keepAliveIntervalSeconds = 10;
    int keepAliveProbes = 6;
};

class TellmarkServer {
  public:
    // events may be null. store, connected and events must outlive the server.
    TellmarkServer(SettingsStore& store, ConnectedUnitList& connected, PriceSources sources,
                   ServerEvents* events, ServerOptions options = {});
    ~TellmarkServer();  // stops
    TellmarkServer(const TellmarkServer&) = delete;
    TellmarkServer& operator=(const TellmarkServer&) = delete;

    // Attaches the events and listens on port on every IPv4 address and, where the system has
    // IPv6, on every IPv6 address (IPv6 only), each with the listen backlog ListenBacklog(); port
    // 0 picks a free port, the same for both. Throws
    // ServerStartError when a listener cannot be opened. Starting an active server does nothing.
    // A start after a stop listens again, on the port given for it; a stop begun with BeginStop
    // is waited for first.
    void Start(std::uint16_t port);
    // Detaches the events, closes the listeners and every connection, empties the connected-unit
    // list and waits for the workers (at most 10 s; a worker stuck in a look-up beyond that ends
    // later on its own without touching the store, the list or the events). Fires no event: the
    // caller rebuilds its connection view itself.
    void Stop();
    // The same stop for a caller that must not wait (the user interface): everything up to the
    // wait is done when it returns, Active is false and the list empty; the wait for the workers
    // runs on a thread of its own, which calls done (unless empty) once it is over. done must
    // not call Start or Stop. Returns false, and calls nothing, when the server is not active.
    bool BeginStop(std::function<void()> done);
    bool Active() const;
    // A stop begun with BeginStop is still waiting for the workers.
    bool Stopping() const;
    // The port actually listened on by the current or the last start (useful with port 0).
    std::uint16_t Port() const;
    // Connection workers still running (ended ones are reaped as they end).
    std::size_t WorkerCount() const;

    // The listen backlog: the system's largest (net.core.somaxconn), so that units reconnecting
    // all at once after a restart do not find the queue full (a SYN dropped there is sent again
    // only after a second or more).
    static int ListenBacklog();

  private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tellmark
