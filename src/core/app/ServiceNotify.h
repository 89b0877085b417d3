#pragma once
// Tells the service manager how the service stands, as systemd's notify protocol has it: one
// datagram of "KEY=value" lines to the socket named by $NOTIFY_SOCKET (a path, or an abstract
// name after "@"). Outside such a service manager nothing is sent.
#include <string_view>

namespace tellmark {

// Sends state ("READY=1", "STOPPING=1", "STATUS=..."). Returns true when it was sent, false when
// no service manager asked for it or the socket refused it (the service goes on either way).
bool NotifyServiceManager(std::string_view state);

}  // namespace tellmark
