#pragma once
// A connection's peer address as the registered-unit list keys it.
#include <asio/ip/address.hpp>
#include <string>

namespace tellmark {

class PeerAddress {
  public:
    // Dotted decimal for IPv4, also when it arrives as an IPv4-mapped IPv6 address
    // (::ffff:10.0.0.7 gives 10.0.0.7); the usual text form for any other IPv6 address.
    static std::string Text(const asio::ip::address& address);
};

}  // namespace tellmark
