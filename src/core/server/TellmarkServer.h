#pragma once
// The price-check server: IPv4 and IPv6 listeners on all addresses, one worker thread per
// connection, the terminal protocol, the connected-unit list. Start and Stop are called from one
// thread (the user interface's); Active, Port and WorkerCount from any.
//
// Events reach ServerEvents on connection workers: a unit's connection listed or unlisted
// (ConnectedUnitsChanged) and one scan-log line per answered request (ScanLogged). None fires for
// an address that is not registered, nor for the connections that a stop closes.
#include <cstdint>
#include <memory>
#include <stdexcept>

#include "server/PriceSource.h"
#include "server/ServerEvents.h"

namespace tellmark {

class SettingsStore;
class ConnectedUnitList;

class ServerStartError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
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
    // IPv6, on every IPv6 address (IPv6 only); port 0 picks a free port, the same for both. Throws
    // ServerStartError when a listener cannot be opened. Starting an active server does nothing.
    // A start after a stop listens again, on the port given for it.
    void Start(std::uint16_t port);
    // Detaches the events, closes the listeners and every connection, waits for the workers (at
    // most 10 s; a worker stuck in a look-up beyond that ends later on its own without touching
    // the store, the list or the events) and empties the connected-unit list. Fires no event: the
    // caller rebuilds its connection view itself.
    void Stop();
    bool Active() const;
    // The port actually listened on by the current or the last start (useful with port 0).
    std::uint16_t Port() const;
    // Connection workers still running (ended ones are reaped as they end).
    std::size_t WorkerCount() const;

  private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tellmark
