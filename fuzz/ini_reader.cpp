// Feeds bytes as a settings file: lists the sections, reads every known key of the first sections
// as text, integer and boolean, loads the held settings and the units, then writes a value taken
// from the input, checks that it reads back as written and that no other section changed, writes
// an integer and reads it back, and erases the section again.
#include <fuzzer/FuzzedDataProvider.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/IniFile.h"
#include "settings/HeldSettings.h"
#include "settings/UnitList.h"

namespace {

namespace fs = std::filesystem;

fs::path g_folder;
fs::path g_file;

const char* const kKeys[] = {"Path",         "Port",     "UseKestrelPrice", "FontSize",
                             "FontName",     "MFG",      "RomVersion",      "IsCorvane",
                             "UnitLocation", "DataPath", "IPAddress"};

void RemoveFolder() {
    std::error_code ec;
    fs::remove_all(g_folder, ec);
}

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "ini_reader: %s\n", what);
    std::abort();
}

bool EqualNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
        char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] - 'A' + 'a') : b[i];
        if (x != y)
            return false;
    }
    return true;
}

// Every known key of the first sections other than skip, as text.
std::map<std::pair<std::string, std::string>, std::string> Snapshot(
    const tellmark::IniFile& ini, const std::vector<std::string>& sections,
    const std::string& skip) {
    std::map<std::pair<std::string, std::string>, std::string> out;
    for (std::size_t i = 0; i < sections.size() && i < 8; ++i) {
        if (EqualNoCase(sections[i], skip))
            continue;
        for (const char* key : kKeys) {
            out[{sections[i], key}] = ini.ReadString(sections[i], key, "\x01none");
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string pattern = std::string(base) + "/ini_reader-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        Fail("cannot create a working folder");
    g_folder = pattern;
    g_file = g_folder / "Tellmark.INI";
    std::atexit(RemoveFolder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    {
        std::ofstream out(g_file, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    tellmark::IniFile ini(g_file);

    const std::vector<std::string> sections = ini.ReadSections();
    for (std::size_t i = 0; i < sections.size() && i < 8; ++i) {
        for (const char* key : kKeys) {
            std::string text = ini.ReadString(sections[i], key, "");
            (void)ini.ReadInteger(sections[i], key, -1);
            (void)ini.ReadBool(sections[i], key, false);
            if (text.size() > size)
                Fail("a value longer than the file");
        }
    }
    (void)tellmark::ReadHeldSettings(ini);
    tellmark::UnitList units = tellmark::LoadUnits(ini);
    if (units.size() > sections.size())
        Fail("more units than sections");

    // What to write comes from the input too (the numbers from its end, the value from its
    // start), so that the fuzzer steers it.
    FuzzedDataProvider fdp(data, size);
    const std::size_t pick = fdp.ConsumeIntegral<std::uint16_t>();
    const int number = fdp.ConsumeIntegral<int>();
    const std::string value = fdp.ConsumeRandomLengthString(64);
    const bool existing = !sections.empty() && (pick & 1) != 0;
    const std::string section = existing ? sections[(pick >> 1) % sections.size()] : "Fuzz";
    const std::string key = kKeys[(pick >> 4) % std::size(kKeys)];

    const auto before = Snapshot(ini, sections, section);
    try {
        ini.WriteString(section, key, value);
    } catch (const std::invalid_argument&) {
        return 0;  // a section name from the file that a write cannot hold
    }
    std::string expected = value;
    for (char& c : expected) {
        if (c == '\r' || c == '\n')
            c = ' ';
    }
    if (ini.ReadString(section, key, "\x01none") != expected)
        Fail("text did not read back");
    if (Snapshot(ini, sections, section) != before)
        Fail("a write changed another section");
    std::vector<std::string> after = ini.ReadSections();
    std::vector<std::string> expectedSections = sections;
    bool listed = false;
    for (const std::string& s : sections)
        listed = listed || EqualNoCase(s, section);
    if (!listed)
        expectedSections.push_back(section);
    if (after != expectedSections)
        Fail("a write changed the list of sections");

    ini.WriteInteger(section, key, number);
    if (ini.ReadInteger(section, key, number == 0 ? 1 : 0) != number) {
        Fail("integer did not read back");
    }

    ini.EraseSection(section);
    if (ini.ReadString(section, key, "\x01none") != "\x01none")
        Fail("erased key still reads");
    for (const std::string& s : ini.ReadSections()) {
        if (EqualNoCase(s, section))
            Fail("erased section still listed");
    }
    if (Snapshot(ini, sections, section) != before)
        Fail("erasing changed another section");
    return 0;
}
