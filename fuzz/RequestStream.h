#pragma once
// What the request reader's fuzz targets share: feeding a reader arbitrary bytes in arbitrary
// pieces, taking codes out in between, and checking the whole against a plain model of the
// framing.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "server/RequestReader.h"

namespace fuzzing {

using tellmark::RequestReader;

inline void Check(bool condition) {
    if (!condition)
        std::abort();
}

// What the bytes should give: the codes, and the request still in progress or the overflow.
struct Model {
    std::vector<std::string> codes;
    std::string pending;  // the request after the last end
    bool overflow = false;
};

// Feeds the reader the input's pieces: runs of one byte (to reach the bound with short inputs),
// the given ends and other special pieces, and short runs of any bytes (twice as likely as each of
// the others). Checks the reader against the model of the whole stream fed, and every code for
// its length and for the ends it must not hold.
template <typename Expect>
void FeedAndCheck(FuzzedDataProvider& input, RequestReader& reader,
                  const std::vector<std::string>& specials, Expect expect, std::size_t longestCode,
                  const char* ends) {
    std::string stream;
    std::vector<std::string> codes;
    bool failed = false;
    const int kinds = static_cast<int>(specials.size()) + 3;

    // Three times the bound is room enough for every case; more only slows the search down.
    while (input.remaining_bytes() > 0 && stream.size() < 3 * RequestReader::kMaxRequestLength) {
        std::string chunk;
        const int kind = input.ConsumeIntegralInRange<int>(0, kinds - 1);
        if (kind == 0) {
            chunk.assign(input.ConsumeIntegralInRange<std::size_t>(0, 5000),
                         static_cast<char>(input.ConsumeIntegral<std::uint8_t>()));
        } else if (kind <= static_cast<int>(specials.size())) {
            chunk = specials[static_cast<std::size_t>(kind - 1)];
        } else {
            chunk = input.ConsumeBytesAsString(input.ConsumeIntegralInRange<std::size_t>(0, 64));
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

    const Model model = expect(stream);
    Check(codes == model.codes);
    Check(reader.Overflowed() == model.overflow);
    if (!model.overflow)
        Check(reader.PendingLength() == model.pending.size());
    for (const std::string& code : codes) {
        Check(code.find_first_of(ends) == std::string::npos);
        Check(code.size() <= longestCode);
    }
}

}  // namespace fuzzing
