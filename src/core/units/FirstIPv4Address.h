#pragma once
#include <string>

namespace tellmark {

// This computer's address as the units reach it: the first IPv4 address of an interface that is
// up, outside the loopback range 127.0.0.0/8, in dotted decimal; empty when there is none. (The
// host name often resolves to 127.0.1.1, which no unit can use.)
std::string FirstIPv4Address();

}  // namespace tellmark
