/*
 * Reads the file's bytes once, then walks its lines a single time to record each header's name and
 * the byte range of the lines under it. Find maps a section name through the upper-cased index to
 * that range, and FindKey scans only those lines. The Read methods then turn the raw value into
 * text or an integer through the shared ini helpers, so the values match what those helpers give
 * elsewhere.
 */
#include "platform/IniSnapshot.h"

#include "platform/AsciiCase.h"
#include "platform/IniFile.h"
#include "platform/IniSyntax.h"

namespace tellmark {

IniSnapshot::IniSnapshot(const std::filesystem::path& path)
    : bytes_(ini::ReadFileBytes(path).value_or(std::string())) {
    ini::ForEachLine(
        bytes_, 0, bytes_.size(),
        [this](std::string_view text, std::size_t start, std::size_t next) {
            const ini::ParsedLine p = ini::ParseLine(text);
            if (p.kind == ini::LineKind::kSection) {
                // The previous section ends where this header's line starts. The last section
                // keeps bytes_.size() as its end.
                if (!sections_.empty())
                    sections_.back().lines.end = start;
                sections_.push_back(Section{std::string(p.name), {next, bytes_.size()}});
                // try_emplace keeps the first index for a repeated name. For headers [A] then [a],
                // sections_ holds both but first_["A"] stays 0, so ReadSections lists both while
                // reads search only the first.
                first_.try_emplace(UpperAscii(p.name), sections_.size() - 1);
            }
            return true;
        });
}

IniSnapshot::IniSnapshot(const IniFile& file) : IniSnapshot(file.Path()) {}

std::optional<std::string_view> IniSnapshot::Find(std::string_view section,
                                                  std::string_view key) const {
    const auto it = first_.find(UpperAscii(section));
    if (it == first_.end())
        return std::nullopt;
    return ini::FindKey(bytes_, sections_[it->second].lines, key);
}

std::string IniSnapshot::ReadString(std::string_view section, std::string_view key,
                                    std::string_view def) const {
    return ini::TextValue(Find(section, key), def);
}

int IniSnapshot::ReadInteger(std::string_view section, std::string_view key, int def) const {
    return ini::IntegerValue(Find(section, key), def);
}

bool IniSnapshot::ReadBool(std::string_view section, std::string_view key, bool def) const {
    // Any nonzero integer is true. A value that is no integer, such as "yes", falls back to def
    // through its 1 or 0 default.
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

std::vector<std::string> IniSnapshot::ReadSections() const {
    std::vector<std::string> names;
    names.reserve(sections_.size());
    for (const Section& s : sections_)
        names.push_back(s.name);
    return names;
}

}  // namespace tellmark
