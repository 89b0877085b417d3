// Feeds the request reader arbitrary bytes in arbitrary pieces, taking codes out in between, and
// checks it against a plain model of the protocol: split the stream at every CR, drop the first
// character of each piece, and stop at the first piece longer than the bound.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "server/RequestReader.h"

using tellmark::RequestReader;

namespace {

void Check(bool condition) {
    if (!condition)
        std::abort();
}

struct Model {
    std::vector<std::string> codes;
    std::string pending;  // the piece after the last CR
    bool overflow = false;
};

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
    std::string stream;
    std::vector<std::string> codes;
    bool failed = false;

    // Three times the bound is room enough for every case; more only slows the search down.
    while (input.remaining_bytes() > 0 && stream.size() < 3 * RequestReader::kMaxRequestLength) {
        std::string chunk;
        switch (input.ConsumeIntegralInRange<int>(0, 3)) {
            case 0:  // a run of one byte, to reach the bound with short inputs
                chunk.assign(input.ConsumeIntegralInRange<std::size_t>(0, 5000),
                             static_cast<char>(input.ConsumeIntegral<std::uint8_t>()));
                break;
            case 1:
                chunk = "\r";
                break;
            default:
                chunk =
                    input.ConsumeBytesAsString(input.ConsumeIntegralInRange<std::size_t>(0, 64));
                break;
        }
        stream += chunk;
        const bool ok = reader.Feed(chunk);
        Check(ok == !reader.Overflowed());
        Check(!failed || !ok);  // an overflow is for good
        failed = !ok;
        Check(reader.PendingLength() <= RequestReader::kMaxRequestLength);
        if (input.ConsumeBool()) {
            while (auto code = reader.Next())
                codes.push_back(*code);
            Check(!reader.HasRequest() && reader.QueuedCount() == 0);
        }
    }
    while (auto code = reader.Next())
        codes.push_back(*code);

    const Model model = Expect(stream);
    Check(codes == model.codes);
    Check(reader.Overflowed() == model.overflow);
    if (!model.overflow)
        Check(reader.PendingLength() == model.pending.size());
    for (const std::string& code : codes) {
        Check(code.find('\r') == std::string::npos);
        Check(code.size() < RequestReader::kMaxRequestLength);
    }
    return 0;
}
