#pragma once
// What the server hands to the user interface. Called on connection workers: an implementation
// only queues the work for its own thread and never waits for it.
#include <string>

#include "settings/tTellmarkUnit.h"

namespace tellmark {

class ServerEvents {
  public:
    virtual ~ServerEvents() = default;
    // slConnectedUnits changed: RefreshConnectionList is due.
    virtual void ConnectedUnitsChanged() {}
    // A registered unit's connection opened, or ended (not for the connections a stop closes).
    virtual void UnitConnected(const tTellmarkUnit& /*unit*/) {}
    virtual void UnitDisconnected(const tTellmarkUnit& /*unit*/) {}
    // One scan-log line, after the answer was written.
    virtual void ScanLogged(const std::string& /*line*/) {}
    // A message for the operator raised while serving a request (shown in a message box).
    virtual void OperatorMessage(const std::string& /*text*/) {}
};

}  // namespace tellmark
