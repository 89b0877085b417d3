#include "server/TellmarkServer.h"

// Placeholder until the Asio server lands: it never listens.

namespace tellmark {

class TellmarkServer::Impl {};

TellmarkServer::TellmarkServer(SettingsStore&, ConnectedUnitList&, PriceSources, ServerEvents*)
    : impl_(std::make_unique<Impl>()) {}
TellmarkServer::~TellmarkServer() = default;
void TellmarkServer::Start(std::uint16_t) { throw ServerStartError("not built yet"); }
void TellmarkServer::Stop() {}
bool TellmarkServer::Active() const { return false; }
std::uint16_t TellmarkServer::Port() const { return 0; }
std::size_t TellmarkServer::WorkerCount() const { return 0; }

}  // namespace tellmark
