#include "scanlog/ScanLogSelection.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <unordered_set>

namespace tellmark {

namespace {

// Decodes UTF-8 into wide characters. A byte that does not start a valid sequence stands for
// itself (as in Latin-1), so no input is ever lost from the comparison.
std::wstring Widen(std::string_view text) {
    std::wstring out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b0 = static_cast<unsigned char>(text[i]);
        std::size_t len = 0;
        char32_t cp = 0;
        if (b0 < 0x80) {
            len = 1;
            cp = b0;
        } else if ((b0 & 0xE0) == 0xC0) {
            len = 2;
            cp = b0 & 0x1F;
        } else if ((b0 & 0xF0) == 0xE0) {
            len = 3;
            cp = b0 & 0x0F;
        } else if ((b0 & 0xF8) == 0xF0) {
            len = 4;
            cp = b0 & 0x07;
        }
        bool valid = len != 0 && i + len <= text.size();
        for (std::size_t k = 1; valid && k < len; ++k) {
            const auto b = static_cast<unsigned char>(text[i + k]);
            if ((b & 0xC0) != 0x80)
                valid = false;
            cp = (cp << 6) | (b & 0x3F);
        }
        if (!valid) {
            out.push_back(static_cast<wchar_t>(b0));
            ++i;
            continue;
        }
        out.push_back(static_cast<wchar_t>(cp));
        i += len;
    }
    return out;
}

std::wstring Lowered(std::string_view text) {
    std::wstring wide = Widen(text);
    for (wchar_t& c : wide)
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return wide;
}

// The code of a line: the text before its first comma, or empty for a line without one.
std::string CodeOf(const std::string& line) {
    const auto comma = line.find(',');
    return comma == std::string::npos ? std::string() : line.substr(0, comma);
}

// Keeps the first of every group of lines that are equal without regard to case.
std::vector<std::string> EachOnce(std::vector<std::string> lines) {
    std::unordered_set<std::wstring> seen;
    std::vector<std::string> out;
    out.reserve(lines.size());
    for (auto& line : lines) {
        if (seen.insert(Lowered(line)).second)
            out.push_back(std::move(line));
    }
    return out;
}

std::vector<std::string> Sorted(std::vector<std::string> lines) {
    // Lower each line once, then sort the keys; stable, so equal keys keep their log order.
    std::vector<std::pair<std::wstring, std::string>> keyed;
    keyed.reserve(lines.size());
    for (auto& line : lines)
        keyed.emplace_back(Lowered(line), std::move(line));
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        return std::wcscoll(a.first.c_str(), b.first.c_str()) < 0;
    });
    std::vector<std::string> out;
    out.reserve(keyed.size());
    for (auto& entry : keyed)
        out.push_back(std::move(entry.second));
    return out;
}

}  // namespace

int CompareScanLogText(std::string_view a, std::string_view b) {
    return std::wcscoll(Lowered(a).c_str(), Lowered(b).c_str());
}

std::vector<std::string> SelectScanLogLines(const std::vector<std::string>& log, int selection,
                                            ScanLogOutput output) {
    if (selection < kSelectAll || selection > kSelectUniqueNotFound)
        return {};
    const bool notFound = selection == kSelectNotFound || selection == kSelectUniqueNotFound;
    const bool unique = selection == kSelectUnique || selection == kSelectUniqueNotFound;

    std::vector<std::string> taken;
    taken.reserve(log.size());
    for (const auto& line : log) {
        if (!notFound) {
            taken.push_back(line);
        } else if (output == ScanLogOutput::Print) {
            taken.push_back(CodeOf(line));
        } else if (line.find(kItemNotFound) != std::string::npos) {
            taken.push_back(line);
        }
    }
    if (unique)
        taken = EachOnce(std::move(taken));
    // Print always sorts; export sorts only when it takes each line once.
    if (output == ScanLogOutput::Print || unique)
        taken = Sorted(std::move(taken));
    return taken;
}

}  // namespace tellmark
