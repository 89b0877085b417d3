#pragma once
// Splits the bytes that a unit sends into requests. A request is one leading character (dropped,
// whatever it is), the code, and CR; LF is not special. Bytes above 127 are kept as they are.
// Bytes can be fed in any pieces: the codes come out the same.
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace tellmark {

class RequestReader {
  public:
    // The most characters a request may hold before its CR, the leading character included.
    static constexpr std::size_t kMaxRequestLength = 4096;

    // Parses the bytes; every request completed by them is queued. Returns false once a request
    // has grown past kMaxRequestLength without its CR: the connection is then beyond saving and
    // every later byte is ignored. The requests completed before the overflow stay queued.
    bool Feed(std::string_view bytes);

    // The code of the oldest queued request, removed from the queue.
    std::optional<std::string> Next();
    bool HasRequest() const { return !queued_.empty(); }
    std::size_t QueuedCount() const { return queued_.size(); }
    bool Overflowed() const { return overflowed_; }
    // Characters of the request in progress (leading character included).
    std::size_t PendingLength() const { return pendingLength_; }

  private:
    std::deque<std::string> queued_;
    std::string code_;  // the code of the request in progress
    std::size_t pendingLength_ = 0;
    bool overflowed_ = false;
};

}  // namespace tellmark
