#pragma once
// The system assembled once, for the main window and headless mode alike: the held settings with
// the registered units, the connected-unit list, the price sources and the server, whose events go
// to the caller's sink; the start-up reading of the settings file and the start with its checks.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/StartChecks.h"
#include "server/PriceSource.h"
#include "server/ServerEvents.h"
#include "server/TellmarkServer.h"
#include "settings/ConnectedUnitList.h"
#include "settings/SettingsFileStatus.h"
#include "settings/SettingsStore.h"

namespace tellmark {

class TellmarkService {
  public:
    using SourceMaker = std::function<PriceSources()>;

    // events receives the server's events (may be null) and must outlive the service. Without
    // makeSources the price sources are the real ones (MakePriceSources).
    explicit TellmarkService(ServerEvents* events, const SourceMaker& makeSources = {},
                             ServerOptions options = {});
    // Stops the server and stores the changes that the engine keeps for later.
    ~TellmarkService();
    TellmarkService(const TellmarkService&) = delete;
    TellmarkService& operator=(const TellmarkService&) = delete;

    // Reads the settings file into the held settings, as at start-up. Returns the messages for
    // the operator (LF CR line breaks): the settings file unreadable (then nothing is read from
    // it and the held settings keep their defaults), or the polling program's data path missing.
    // The start-up goes on after them.
    std::vector<std::string> LoadSettings(const std::filesystem::path& settingsPath);
    // Reads the settings file again as the start-up does and hands the settings and the units
    // over, as one change, as the preferences' Close does: a running server takes them with
    // the next request of every connection. A file that is missing or cannot be read changes
    // nothing (the units would all be gone). Returns the message for the operator (LF CR line
    // breaks), which names a unit whose terminal is not known: it is not served.
    std::string ReloadSettings(const std::filesystem::path& settingsPath);
    // What LoadSettings found the settings file to be.
    const SettingsFileStatus& SettingsFile() const { return settingsFile_; }
    // The start checks in order, then the server's start on the port of the held settings. With
    // a settings file that could not be read, the server does not start on defaults: the outcome
    // is that file's message.
    StartOutcome Start();

    SettingsStore& Settings() { return store_; }
    ConnectedUnitList& ConnectedUnits() { return connected_; }
    TellmarkServer& Server() { return server_; }

  private:
    SettingsFileStatus settingsFile_;
    SettingsStore store_;
    ConnectedUnitList connected_;
    // Last: destroyed, and so stopped, first, before the settings and the list that it uses.
    TellmarkServer server_;
};

}  // namespace tellmark
