#pragma once
// Which scan-log lines a print or an export takes, and in which order.
//
// The four selections (the value the selection dialog stores):
//   0 all lines, 1 each line once, 2 the not-found selection, 3 the not-found selection each once.
// Print and export differ: the print's not-found selections take the code (the text before the
// first comma) of every line and always sort; the export's take the whole lines that contain
// kItemNotFound (with case) and keep the log order for values 0 and 2.
#include <string>
#include <string_view>
#include <vector>

namespace tellmark {

enum class ScanLogOutput { Print, Export };

// What the scan-log line of a code that no source found holds between its code and its store
// name: the server writes it, the export's not-found selections look for it.
inline constexpr std::string_view kItemNotFound = "Item not found";

inline constexpr int kSelectAll = 0;
inline constexpr int kSelectUnique = 1;
inline constexpr int kSelectNotFound = 2;
inline constexpr int kSelectUniqueNotFound = 3;

// The lines that the output takes from log (oldest first) for the selection value.
// A value outside 0..3 selects nothing.
std::vector<std::string> SelectScanLogLines(const std::vector<std::string>& log, int selection,
                                            ScanLogOutput output);

// Case-insensitive, locale-aware comparison of two UTF-8 lines: both are lowered character by
// character (towlower of the C library's current LC_CTYPE) and the lowered texts are compared
// with wcscoll (the current LC_COLLATE; plain code-point order in the "C" locale). A Qt program
// runs in the user's locale from the start (QApplication sets it), headless mode sets it itself.
// Returns <0, 0 or >0.
int CompareScanLogText(std::string_view a, std::string_view b);

}  // namespace tellmark
