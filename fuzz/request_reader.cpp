// Feeds the request reader arbitrary bytes in arbitrary pieces, taking codes out in between, and
// checks it against a plain model of the protocol: split the stream at every CR, drop the first
// character of each piece, and stop at the first piece longer than the bound.
#include "RequestStream.h"

using fuzzing::Model;
using tellmark::RequestReader;

namespace {

Model Expect(const std::string& stream) {
    Model model;
    std::size_t start = 0;
    for (;;) {
        const std::size_t cr = stream.find('\r', start);
        const std::string piece =
            stream.substr(start, cr == std::string::npos ? std::string::npos : cr - start);
        if (piece.size() > RequestReader::kMaxRequestLength) {
            model.overflow = true;
            return model;
        }
        if (cr == std::string::npos) {
            model.pending = piece;
            return model;
        }
        model.codes.push_back(piece.empty() ? std::string() : piece.substr(1));
        start = cr + 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    RequestReader reader;
    // The leading character is never part of a code.
    fuzzing::FeedAndCheck(input, reader, {"\r"}, Expect, RequestReader::kMaxRequestLength - 1,
                          "\r");
    return 0;
}
