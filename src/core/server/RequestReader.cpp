#include "server/RequestReader.h"

namespace tellmark {

bool RequestReader::Feed(std::string_view bytes) {
    if (overflowed_)
        return false;
    for (const char c : bytes) {
        if (c == '\r') {
            // A CR that is the very first character ends an empty request.
            queued_.push_back(std::move(code_));
            code_.clear();
            pendingLength_ = 0;
            continue;
        }
        if (pendingLength_ == kMaxRequestLength) {
            overflowed_ = true;
            code_.clear();
            code_.shrink_to_fit();
            return false;
        }
        if (pendingLength_ > 0)
            code_ += c;
        ++pendingLength_;
    }
    return true;
}

std::optional<std::string> RequestReader::Next() {
    if (queued_.empty())
        return std::nullopt;
    std::string code = std::move(queued_.front());
    queued_.pop_front();
    return code;
}

}  // namespace tellmark
