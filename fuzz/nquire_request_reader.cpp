// Feeds the request reader, framing as an NQuire unit frames its scans, arbitrary bytes in
// arbitrary pieces, taking codes out in between, and checks it against a plain model: a request
// ends at CR, LF or a CR LF pair; nothing is dropped but the code-id (when the unit sends them,
// the longest that the code starts with); the reader stops at the first request longer than the
// bound.
#include "RequestStream.h"

using fuzzing::Model;
using tellmark::RequestReader;

namespace {

// The unit's code-ids, the two-character one first.
const char* const kCodeIds[] = {"FF", "A", "F", "E", "#", "P", "*", "%", "i",
                                "c",  "q", "R", "B", "s", "u", "r", "z"};

std::string WithoutCodeId(const std::string& code) {
    for (const char* id : kCodeIds) {
        const std::string prefix = id;
        if (code.compare(0, prefix.size(), prefix) == 0)
            return code.substr(prefix.size());
    }
    return code;
}

Model Expect(const std::string& stream, bool codeIds) {
    Model model;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = stream.find_first_of("\r\n", start);
        const std::string piece =
            stream.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (piece.size() > RequestReader::kMaxRequestLength) {
            model.overflow = true;
            return model;
        }
        if (end == std::string::npos) {
            model.pending = piece;
            return model;
        }
        model.codes.push_back(codeIds ? WithoutCodeId(piece) : piece);
        start = end + 1;
        if (stream[end] == '\r' && start < stream.size() && stream[start] == '\n')
            ++start;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const bool codeIds = input.ConsumeBool();
    RequestReader reader({tellmark::TerminalKind::NQuire, codeIds});
    fuzzing::FeedAndCheck(
        input, reader, {"\r", "\n", "\r\n", "FF"},
        [codeIds](const std::string& stream) { return Expect(stream, codeIds); },
        RequestReader::kMaxRequestLength, "\r\n");
    return 0;
}
