#pragma once
// The import setup: the six values that steer an import or an export, as the dialog holds them
// and as the settings file keeps them in its section ImportSetup. Import and export share them.
#include <string>
#include <string_view>
#include <vector>

namespace tellmark {

class IniFile;

// The entry of a field list that passes a column over (spelled exactly so).
inline constexpr std::string_view kSkipField = "Skip Field";

// Delimiter: 0 comma, 1 semicolon, 2 tab. ImportOpts: the three options below. A negative value
// (only from a hand-edited settings file) is no choice.
inline constexpr int kOverwriteReplace = 0;
inline constexpr int kAppendSkip = 1;
inline constexpr int kAppendUpdate = 2;

struct ImportSetup {
    std::vector<std::string> SelectedList;  // the file's columns, in file order
    std::string ImpFileName;
    int Delimiter = 0;
    int ImportOpts = kAppendUpdate;
    bool SkipFirstLine = false;
    bool TextHasQuotes = false;

    bool operator==(const ImportSetup&) const = default;
};

// The delimiter's character; 0 for no choice.
char DelimiterChar(int delimiter);

// SelectedList as the settings file keeps it: the entries joined by ";", and back: every ";" ends
// an entry (an empty one too), and the text after the last ";" is an entry when it is not empty.
std::string JoinSelectedList(const std::vector<std::string>& entries);
std::vector<std::string> SplitSelectedList(std::string_view text);

// Reads section ImportSetup; absent keys and values that are not numbers take the defaults of a
// fresh ImportSetup. A value above 2 is the last choice, a negative one no choice (-1).
ImportSetup LoadImportSetup(const IniFile& ini);
// Writes the setup to section ImportSetup in one write of the file (flags as "1" or "0"); throws
// as IniFile::Apply does.
void SaveImportSetup(IniFile& ini, const ImportSetup& setup);

// Key CSV of section ReportExport: the file dialog starts on the "Excel File" filter (*.csv)
// when on, on "Text File" (*.txt) otherwise. Only read.
bool ReadCsvFilter(const IniFile& ini);

}  // namespace tellmark
