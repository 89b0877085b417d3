// A stand-in for Corvane's automation object, for the tests and the demo. It answers the price
// check yPriceCheck('code','location') from the price file "CorvanePrices.txt" in the folder of
// the executable path it is given. One line per location and code, fields separated by "|":
//
//     # location|code|price|description|on-sale flag|sale price
//     MAIN|0123|$4.99|WIDGET|F
//     MAIN|0456|$9.99|GADGET|T|$7.49
//
// Blank lines and lines starting with "#" are skipped. The answer is "0|price|description|F",
// "0|price|description|T|sale price", or "1|not found". A malformed expression, a price file that
// cannot be read or a line with too few fields make the call fail.
#include <atomic>
#include <cstring>
#include <fstream>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "automation/AutomationAbi.h"

namespace {

// {69528DF1-F98D-4E10-979B-CC4EADF666CE}
constexpr tmGuid kClassId = {{0x69, 0x52, 0x8D, 0xF1, 0xF9, 0x8D, 0x4E, 0x10, 0x97, 0x9B, 0xCC,
                              0x4E, 0xAD, 0xF6, 0x66, 0xCE}};
// {AC979F08-8B8E-44A9-A757-42A909382E4C}
constexpr tmGuid kInterfaceId = {{0xAC, 0x97, 0x9F, 0x08, 0x8B, 0x8E, 0x44, 0xA9, 0xA7, 0x57, 0x42,
                                  0xA9, 0x09, 0x38, 0x2E, 0x4C}};
// Looked up in the folder of the executable path given to the price check, not in the current
// directory.
constexpr const char* kPriceFileName = "CorvanePrices.txt";
// Place of the price check in the method table: places 1 to 3 are QueryInterface, AddRef and
// Release, so kFurther holds places 4 to 20, which is 17 entries.
constexpr std::uint32_t kPriceCheckPlace = 20;

// Raised in tmAutomationCreateInstance and lowered when a Release brings an object's count to
// zero.
std::atomic<long> gLiveObjects{0};

// base comes first, so the tmObject pointer handed to callers is the object's own address, and the
// methods cast it back to reach references. An object starts with one reference, the caller's.
struct CorvaneObject {
    tmObject base;
    std::atomic<std::uint32_t> references{1};
};

// ---- the expression: yPriceCheck('code','location') ----

class ExpressionReader {
  public:
    explicit ExpressionReader(std::string_view text) : text_(text) {}

    void SkipBlanks() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t'))
            ++pos_;
    }
    // Compares ASCII letters without regard to case and consumes the word only on a full match; it
    // matches a prefix, so in yPriceCheckX( it is the following Char('(') that rejects the text.
    bool Word(std::string_view word) {
        SkipBlanks();
        if (text_.size() - pos_ < word.size())
            return false;
        for (std::size_t i = 0; i < word.size(); ++i) {
            const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
            if (lower(text_[pos_ + i]) != lower(word[i]))
                return false;
        }
        pos_ += word.size();
        return true;
    }
    bool Char(char c) {
        SkipBlanks();
        if (pos_ >= text_.size() || text_[pos_] != c)
            return false;
        ++pos_;
        return true;
    }
    // A literal in single quotes, a doubled quote standing for one quote.
    std::optional<std::string> Literal() {
        // Blanks inside the quotes are kept, since only Char and Word skip them; 'O''NEIL' gives
        // O'NEIL, and the position ends just after the closing quote.
        if (!Char('\''))
            return std::nullopt;
        std::string value;
        while (pos_ < text_.size()) {
            const char c = text_[pos_++];
            if (c != '\'') {
                value += c;
            } else if (pos_ < text_.size() && text_[pos_] == '\'') {
                value += '\'';
                ++pos_;
            } else {
                return value;
            }
        }
        return std::nullopt;  // no closing quote
    }
    bool AtEnd() {
        SkipBlanks();
        return pos_ == text_.size();
    }

  private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

struct PriceCheck {
    std::string code;
    std::string location;
};

// Accepts yPriceCheck('code','location') with blanks allowed between tokens and nothing but blanks
// after the closing parenthesis; any other shape gives nullopt, which PriceCheckMethod returns as
// TM_E_INVALIDARG.
std::optional<PriceCheck> ParseExpression(std::string_view text) {
    ExpressionReader reader(text);
    if (!reader.Word("yPriceCheck") || !reader.Char('('))
        return std::nullopt;
    auto code = reader.Literal();
    if (!code || !reader.Char(','))
        return std::nullopt;
    auto location = reader.Literal();
    if (!location || !reader.Char(')') || !reader.AtEnd())
        return std::nullopt;
    return PriceCheck{std::move(*code), std::move(*location)};
}

// ---- the price file ----

std::vector<std::string> SplitFields(const std::string& line) {
    // Each bar starts a new field, so empty fields are kept and n bars give n+1 fields: "A||B"
    // gives A, empty, B. For the last field, npos minus start still makes substr take the rest of
    // the line.
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const auto bar = line.find('|', start);
        fields.push_back(line.substr(start, bar - start));
        if (bar == std::string::npos)
            return fields;
        start = bar + 1;
    }
}

// The answer for the price check, or nothing when the file cannot be read or is malformed.
std::optional<std::string> Answer(const std::string& folder, const PriceCheck& check) {
    // Read afresh on each call, so edits to the file show at the next price check.
    std::ifstream in(folder + "/" + kPriceFileName, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string line;
    while (std::getline(in, line)) {
        // Drops the carriage return of CRLF line ends so that the last field compares equal.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line.front() == '#')
            continue;
        const auto f = SplitFields(line);
        // Checked before the match, so one short line anywhere ahead of the matching one fails the
        // whole call.
        if (f.size() < 5)
            return std::nullopt;
        // The first line whose location and code both match exactly, case included, answers; later
        // duplicates are never read.
        if (f[0] != check.location || f[1] != check.code)
            continue;
        if (f[4] == "T") {
            if (f.size() < 6)
                return std::nullopt;
            // MAIN|0456|$9.99|GADGET|T|$7.49 gives 0|$9.99|GADGET|T|$7.49; any flag other than T
            // is answered as F.
            return "0|" + f[2] + "|" + f[3] + "|T|" + f[5];
        }
        return "0|" + f[2] + "|" + f[3] + "|F";
    }
    // Reaching the end without a match gives "not found"; only a read error fails the call.
    if (in.bad())
        return std::nullopt;
    return std::string("1|not found");
}

// ---- the methods ----

std::string_view TextOf(const tmVariant* v) {
    // The view is only valid while the variant keeps its string; callers must have checked that
    // the type is TM_VT_STRING.
    return std::string_view(v->value.string, tmStringLength(v->value.string));
}

tmResult PriceCheckMethod(tmObject*, tmVariant* exePath, tmVariant* expression, tmVariant* result) {
    if (!exePath || !expression || !result)
        return TM_E_INVALIDARG;
    if (exePath->type != TM_VT_STRING || expression->type != TM_VT_STRING)
        return TM_E_INVALIDARG;
    try {
        const auto check = ParseExpression(TextOf(expression));
        if (!check)
            return TM_E_INVALIDARG;
        const std::string path(TextOf(exePath));
        const auto slash = path.rfind('/');
        // The folder is everything before the last slash, so /opt/corvane/corvane.exe gives
        // /opt/corvane; a path without a slash uses the current directory.
        const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
        const auto answer = Answer(folder, *check);
        if (!answer)
            return TM_E_FAIL;
        // Allocated before result is cleared, so on out of memory the caller's result is left as
        // it was.
        tmString text = tmStringAlloc(answer->data(), static_cast<std::uint32_t>(answer->size()));
        if (!text)
            return TM_E_OUTOFMEMORY;
        tmVariantClear(result);
        result->type = TM_VT_STRING;
        result->value.string = text;
        return TM_OK;
    } catch (const std::bad_alloc&) {
        return TM_E_OUTOFMEMORY;
    } catch (...) {
        return TM_E_FAIL;
    }
}

// Declared ahead because kMethods takes its address before the definition.
tmResult QueryInterfaceMethod(tmObject* self, const tmGuid* interfaceId, tmObject** out);

std::uint32_t AddRefMethod(tmObject* self) {
    return ++reinterpret_cast<CorvaneObject*>(self)->references;
}

std::uint32_t ReleaseMethod(tmObject* self) {
    auto* object = reinterpret_cast<CorvaneObject*>(self);
    // The object frees itself when the last reference goes; after a Release that returns zero, the
    // pointer must not be used.
    const std::uint32_t left = --object->references;
    if (left == 0) {
        delete object;
        --gLiveObjects;
    }
    return left;
}

// Places 4 to 20; only the price check is offered.
const tmMethod kFurther[kPriceCheckPlace - 3] = {nullptr,
                                                 nullptr,
                                                 nullptr,
                                                 nullptr,
                                                 nullptr,
                                                 nullptr,
                                                 nullptr,
                                                 nullptr,
                                                 nullptr,
                                                 nullptr,
                                                 nullptr,
                                                 nullptr,
                                                 nullptr,
                                                 nullptr,
                                                 nullptr,
                                                 nullptr,
                                                 reinterpret_cast<tmMethod>(&PriceCheckMethod)};

const tmMethodTable kMethods = {&QueryInterfaceMethod, &AddRefMethod, &ReleaseMethod,
                                kPriceCheckPlace, kFurther};

tmResult QueryInterfaceMethod(tmObject* self, const tmGuid* interfaceId, tmObject** out) {
    if (!out || !interfaceId)
        return TM_E_INVALIDARG;
    *out = nullptr;
    // Both ids give back the same object with one more reference, which the caller must release.
    if (!tmGuidEqual(interfaceId, &kInterfaceId) && !tmGuidEqual(interfaceId, &TM_IID_OBJECT)) {
        return TM_E_NOINTERFACE;
    }
    AddRefMethod(self);
    *out = self;
    return TM_OK;
}

}  // namespace

// Exported with C linkage and default visibility so that the built library can be searched for it
// by name.
extern "C" __attribute__((visibility("default"))) tmResult tmAutomationCreateInstance(
    const tmGuid* classId, const tmGuid* interfaceId, tmObject** out) {
    if (!out || !classId || !interfaceId)
        return TM_E_INVALIDARG;
    *out = nullptr;
    if (!tmGuidEqual(classId, &kClassId))
        return TM_E_CLASSNOTAVAILABLE;
    if (!tmGuidEqual(interfaceId, &kInterfaceId) && !tmGuidEqual(interfaceId, &TM_IID_OBJECT)) {
        return TM_E_NOINTERFACE;
    }
    auto* object = new (std::nothrow) CorvaneObject;
    if (!object)
        return TM_E_OUTOFMEMORY;
    // No AddRef here: the one reference the object starts with passes to the caller through out.
    object->base.methods = &kMethods;
    ++gLiveObjects;
    *out = &object->base;
    return TM_OK;
}

// Objects of this library not yet released (for the tests).
extern "C" __attribute__((visibility("default"))) long corvaneSubstituteLiveObjects() {
    // Zero once every object obtained from this library has been released.
    return gLiveObjects.load();
}
