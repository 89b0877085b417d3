#pragma once
// The price-check server: IPv4 and IPv6 listeners on all addresses, one worker thread per
// connection, the terminal protocol, the connected-unit list.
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

class TellmarkServer {
public:
    // events may be null. store, connected and events must outlive the server.
    TellmarkServer(SettingsStore& store, ConnectedUnitList& connected, PriceSources sources,
                   ServerEvents* events);
    ~TellmarkServer();  // stops
    TellmarkServer(const TellmarkServer&) = delete;
    TellmarkServer& operator=(const TellmarkServer&) = delete;

    // Attaches the events and listens on port; throws ServerStartError when a listener cannot be
    // opened. Starting an active server does nothing.
    void Start(std::uint16_t port);
    // Detaches the events, closes the listeners and every connection, waits for the workers (with
    // a bound) and empties the connected-unit list.
    void Stop();
    bool Active() const;
    // The port actually listened on (useful with port 0 in tests).
    std::uint16_t Port() const;
    // Workers still running.
    std::size_t WorkerCount() const;

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tellmark
