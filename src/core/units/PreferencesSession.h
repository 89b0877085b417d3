#pragma once
// What the preferences do with the settings file while they are open: the reading when they are
// shown (with the random-prize reset written at once), the units in their list, and the Close that
// writes every setting and the whole list in one write and hands the settings over to the running
// server. The window shows and edits; every rule is here.
//
// Messages hold their line breaks as the system writes them (LF CR pairs).
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "settings/PreferenceValues.h"
#include "units/ConnectionList.h"

namespace tellmark {

class SettingsStore;

namespace PreferenceMessages {
inline constexpr const char* kPortNotWhole =
    "The Server Port must be a whole number\n\rfrom 0 to 65535, or empty.";
inline constexpr const char* kRangeNotWhole =
    "The Start Range and the End Range\n\rmust be whole numbers.";
}  // namespace PreferenceMessages

class PreferencesSession {
  public:
    // dataFolder is the folder that the items table's DataPath shows when the file names none:
    // the program's data folder (an installed program's own), or when empty the settings file's
    // folder, which stands for the executable's.
    explicit PreferencesSession(std::filesystem::path settingsFile,
                                std::filesystem::path dataFolder = {});

    // Reads the settings and the units as the preferences read them when shown. When
    // Server/RanGen does not offer the random prize, its switch and range are written off at once.
    // Returns the messages for the operator: a file that cannot be read (it is then never
    // written), a write that failed.
    std::vector<std::string> Open();

    // The values as read by Open; the preferences' controls start from them.
    const PreferenceValues& Values() const { return values_; }
    // slConnections.
    ConnectionList& Connections() { return connections_; }

    // Close: every setting and the whole unit list in one write of the file, then the hand-over
    // to the held settings under their lock, as one change. The message when the file cannot be
    // read or written; then nothing is written and nothing handed over.
    std::optional<std::string> Close(const PreferenceValues& values, SettingsStore& held);

  private:
    std::filesystem::path settingsFile_;
    std::filesystem::path dataFolder_;
    PreferenceValues values_;
    ConnectionList connections_;
};

// The typed texts of the port and the random-prize range as Close takes them: the range as whole
// numbers (empty gives 0), the port empty or a port number. The message of the first that is not.
struct CloseTexts {
    std::string port;
    std::string ranGenStart;
    std::string ranGenEnd;
};
enum class CloseField { Port, RanGenStart, RanGenEnd };
struct CloseProblem {
    std::string message;
    CloseField field;
};
std::optional<CloseProblem> CheckCloseTexts(const CloseTexts& texts);

}  // namespace tellmark
