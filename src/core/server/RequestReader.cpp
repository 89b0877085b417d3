#include "server/RequestReader.h"

#include "server/NQuireCodeId.h"

namespace tellmark {

bool RequestReader::Take(std::string_view bytes, std::size_t i, std::size_t count,
                         std::size_t skip) {
    if (pendingLength_ + count > kMaxRequestLength) {
        overflowed_ = true;
        pendingLength_ = kMaxRequestLength;
        code_.clear();
        code_.shrink_to_fit();
        return false;
    }
    if (count > skip)
        code_.append(bytes.substr(i + skip, count - skip));
    pendingLength_ += count;
    return true;
}

void RequestReader::Complete() {
    if (profile_.kind == TerminalKind::NQuire && profile_.codeId) {
        const std::size_t idLength = code_.size() - NQuireCodeId::Strip(code_).size();
        code_.erase(0, idLength);
    }
    queued_.push_back(std::move(code_));
    code_.clear();
    pendingLength_ = 0;
}

bool RequestReader::Feed(std::string_view bytes) {
    if (overflowed_)
        return false;
    const bool standard = profile_.kind == TerminalKind::Standard;
    std::size_t i = 0;
    while (i < bytes.size()) {
        if (afterCr_) {
            afterCr_ = false;
            if (bytes[i] == '\n') {
                ++i;
                continue;
            }
        }
        // The bytes up to the next end (or the end of the bytes) belong to the request in
        // progress; in the standard framing the first byte of each request is the unit's own and
        // not part of the code.
        const std::size_t end = standard ? bytes.find('\r', i) : bytes.find_first_of("\r\n", i);
        const std::size_t stop = end == std::string_view::npos ? bytes.size() : end;
        const std::size_t skip = standard && pendingLength_ == 0 ? 1 : 0;
        if (!Take(bytes, i, stop - i, skip))
            return false;
        if (end == std::string_view::npos)
            break;
        // In the standard framing a CR that is the very first character ends an empty request.
        Complete();
        afterCr_ = !standard && bytes[end] == '\r';
        i = end + 1;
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
