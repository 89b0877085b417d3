#pragma once
// Splits the bytes that a unit sends into requests, as the unit's terminal profile frames them.
// Standard: one leading character (dropped, whatever it is), the code, and CR; LF is not special.
// NQuire: the code-id (when the unit sends code-ids), the code, and CR, LF or CR LF (one end);
// nothing is dropped but the code-id. Bytes above 127 are kept as they are. Bytes can be fed in
// any pieces: the codes come out the same.
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "server/TerminalProfile.h"

namespace tellmark {

class RequestReader {
  public:
    // The most characters a request may hold before its end, the leading character included.
    static constexpr std::size_t kMaxRequestLength = 4096;

    explicit RequestReader(TerminalProfile profile = {}) : profile_(profile) {}

    // The framing of the bytes fed from now on (a unit's settings changed while it is connected).
    void SetProfile(TerminalProfile profile) {
        profile_ = profile;
        afterCr_ = afterCr_ && profile.kind == TerminalKind::NQuire;
    }
    const TerminalProfile& Profile() const { return profile_; }

    // Parses the bytes; every request completed by them is queued. Returns false once a request
    // has grown past kMaxRequestLength without its end: the connection is then beyond saving and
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
    // Adds count bytes from bytes[i] to the request in progress; false when they overflow it.
    bool Take(std::string_view bytes, std::size_t i, std::size_t count, std::size_t skip);
    void Complete();

    TerminalProfile profile_;
    std::deque<std::string> queued_;
    std::string code_;  // the code of the request in progress
    std::size_t pendingLength_ = 0;
    bool afterCr_ = false;  // NQuire: the last request ended with a CR, so an LF next is its end
    bool overflowed_ = false;
};

}  // namespace tellmark
