#pragma once
// The code-ids that an NQuire price checker sends before each code: one or two characters, fixed
// per symbology.
#include <string_view>
#include <vector>

namespace tellmark {

class NQuireCodeId {
  public:
    struct Symbology {
        std::string_view name;    // as tellmark-scan takes it, such as "ean13"
        std::string_view codeId;  // such as "F"
    };

    // Every symbology the unit reads, with its code-id.
    static const std::vector<Symbology>& Symbologies();
    // The symbology of that name (compared without regard to case), or nullptr.
    static const Symbology* Find(std::string_view name);
    // The code without the code-id it starts with; the longest code-id that matches wins (EAN-8's
    // "FF" over EAN-13's "F"). A code that starts with no code-id is left as it is.
    static std::string_view Strip(std::string_view code);
};

}  // namespace tellmark
