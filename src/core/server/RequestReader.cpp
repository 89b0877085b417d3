#include "server/RequestReader.h"

namespace tellmark {

bool RequestReader::Feed(std::string_view bytes) {
    if (overflowed_)
        return false;
    std::size_t i = 0;
    while (i < bytes.size()) {
        // The bytes up to the next CR (or the end) belong to the request in progress; the first
        // byte of each request is the unit's own and not part of the code.
        const std::size_t cr = bytes.find('\r', i);
        const std::size_t end = cr == std::string_view::npos ? bytes.size() : cr;
        const std::size_t count = end - i;
        if (pendingLength_ + count > kMaxRequestLength) {
            overflowed_ = true;
            pendingLength_ = kMaxRequestLength;
            code_.clear();
            code_.shrink_to_fit();
            return false;
        }
        if (count > 0) {
            const std::size_t skip = pendingLength_ == 0 ? 1 : 0;
            code_.append(bytes.substr(i + skip, count - skip));
            pendingLength_ += count;
        }
        if (cr == std::string_view::npos)
            break;
        // A CR that is the very first character ends an empty request.
        queued_.push_back(std::move(code_));
        code_.clear();
        pendingLength_ = 0;
        i = cr + 1;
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
