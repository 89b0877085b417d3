/*
 * Reads and writes the ImportSetup section of the settings file and converts values between their
 * stored and used forms. The delimiter index becomes a character, and SelectedList becomes one
 * ";"-joined string and back. Loading clamps the delimiter and the import option to a choice of
 * three. Saving gathers all six keys in one IniBatch and applies it once.
 */
#include "importexport/ImportSetup.h"

#include "platform/IniBatch.h"
#include "platform/IniFile.h"

namespace tellmark {

namespace {

constexpr const char* kSection = "ImportSetup";

// A stored choice of three: above 2 the last, negative none.
int Choice(int value) {
    // For example, 5 gives 2, -3 gives -1 and 1 stays 1.
    return value > 2 ? 2 : value < 0 ? -1 : value;
}

}  // namespace

char DelimiterChar(int delimiter) {
    switch (delimiter) {
        case 0:
            return ',';
        case 1:
            return ';';
        case 2:
            return '\t';
        default:
            // Any index but 0..2, including -1 for no choice, gives 0. RunExport treats 0 as "no
            // delimiter is chosen".
            return 0;
    }
}

std::string JoinSelectedList(const std::vector<std::string>& entries) {
    std::string text;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i)
            text += ';';
        text += entries[i];
    }
    return text;
}

std::vector<std::string> SplitSelectedList(std::string_view text) {
    std::vector<std::string> entries;
    std::size_t start = 0;
    // Each ";" ends an entry. For example, "a;;b;" gives "a", "" and "b": the empty text after the
    // last ";" is dropped. An empty text gives no entries.
    for (std::size_t semi; (semi = text.find(';', start)) != std::string_view::npos;
         start = semi + 1)
        entries.emplace_back(text.substr(start, semi - start));
    if (start < text.size())
        entries.emplace_back(text.substr(start));
    return entries;
}

ImportSetup LoadImportSetup(const IniFile& ini) {
    // A fresh ImportSetup supplies the fallbacks, so absent keys read as its member defaults.
    const ImportSetup defaults;
    ImportSetup setup;
    // SelectedList and ImpFileName are stored as read, unchecked; only the two choices are
    // clamped.
    setup.SelectedList = SplitSelectedList(ini.ReadString(kSection, "SelectedList", ""));
    setup.ImpFileName = ini.ReadString(kSection, "ImpFileName", "");
    setup.Delimiter = Choice(ini.ReadInteger(kSection, "Delimiter", defaults.Delimiter));
    setup.ImportOpts = Choice(ini.ReadInteger(kSection, "ImportOpts", defaults.ImportOpts));
    setup.SkipFirstLine = ini.ReadBool(kSection, "SkipFirstLine", defaults.SkipFirstLine);
    setup.TextHasQuotes = ini.ReadBool(kSection, "TextHasQuotes", defaults.TextHasQuotes);
    return setup;
}

void SaveImportSetup(IniFile& ini, const ImportSetup& setup) {
    // All six keys go into one batch, so that Apply writes the file once rather than once for each
    // key.
    IniBatch batch;
    batch.WriteString(kSection, "SelectedList", JoinSelectedList(setup.SelectedList))
        .WriteString(kSection, "ImpFileName", setup.ImpFileName)
        .WriteInteger(kSection, "Delimiter", setup.Delimiter)
        .WriteInteger(kSection, "ImportOpts", setup.ImportOpts)
        .WriteBool(kSection, "SkipFirstLine", setup.SkipFirstLine)
        .WriteBool(kSection, "TextHasQuotes", setup.TextHasQuotes);
    ini.Apply(batch);
}

bool ReadCsvFilter(const IniFile& ini) {
    // An absent key reads as off, which means the "Text File" filter.
    return ini.ReadBool("ReportExport", "CSV", false);
}

}  // namespace tellmark
