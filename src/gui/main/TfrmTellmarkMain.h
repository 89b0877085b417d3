#pragma once
// The main window: the scan log, the start/stop button, the connected-unit list and the menus.
// It owns the system (TellmarkService: the held settings, the two unit lists and the server), and
// it is the only window that lives for the whole process.
#include <QMainWindow>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/StatusLine.h"
#include "app/TellmarkService.h"
#include "common/UserPrompts.h"
#include "main/ServerEventQueue.h"

class QAction;
class QLabel;
class QPlainTextEdit;
class QPrinter;
class QPushButton;
class QSettings;
class QSplitter;
class QTextDocument;
class QTreeWidget;

namespace tellmark {

class TfrmTellmarkMain final : public QMainWindow {
    Q_OBJECT
  public:
    struct Setup {
        // The settings file, read when the window is first shown.
        std::filesystem::path settingsPath;
        // The program's data folder, which the preferences offer for the items table when the
        // settings name none (empty: the settings file's folder).
        std::filesystem::path dataFolder;
        // Every message box and file dialog goes here; must outlive the window.
        UserPrompts* prompts = nullptr;
        // The four price sources (default: MakePriceSources).
        TellmarkService::SourceMaker makeSources;
        // The printer of File, Print (default: the system's default printer, or null when there
        // is none).
        std::function<std::unique_ptr<QPrinter>()> makePrinter;
        // The printer of File, Print to PDF or Printer (default: the one chosen in the platform's
        // print dialog over parent, or null when it was cancelled).
        std::function<std::unique_ptr<QPrinter>(QWidget* parent)> choosePrinter;
        // Where the window keeps what it remembers between runs: its geometry, the splitter, the
        // export's folder (default: Qt's settings for Tellmark in the user's configuration
        // folder; never the settings file, which holds the store's configuration).
        QString windowStatePath;
    };

    explicit TfrmTellmarkMain(Setup setup, QWidget* parent = nullptr);
    ~TfrmTellmarkMain() override;

    // Controls.
    // The scan log on the left and the panel with the connection list on the right, the user
    // moving the border between them.
    QSplitter* splMain;
    QPlainTextEdit* reScanDisplay;
    // The print list: a document used only to print, filled by File, Print.
    QTextDocument* rePrintList;
    QPushButton* btnActivateServer;
    QLabel* lblConnectionList;
    QTreeWidget* lvConnectedUnits;
    QPushButton* btnExit;
    QAction* miPrint;
    QAction* miPrintTo;
    QAction* miExport;
    QAction* miExit;
    QAction* miClearDisplay;
    QAction* miPreferences;
    QAction* miAbout;
    // The status line: server state and port, units, scans, found and not found.
    QLabel* lblServerState;
    QLabel* lblUnits;
    QLabel* lblScans;
    QLabel* lblFound;

    // State shared with the server.
    SettingsStore& Settings() { return service_->Settings(); }
    ConnectedUnitList& ConnectedUnits() { return service_->ConnectedUnits(); }
    TellmarkServer& Server() { return service_->Server(); }
    // Where the server's events enter the window (workers call it).
    ServerEvents& Events();
    // The scan log: every appended line, oldest first, as the server handed it over.
    const std::vector<std::string>& ScanLog() const { return scanLog_; }
    // The start-up steps have run (they run once, just after the window is first shown).
    bool StartupDone() const { return startupDone_; }
    // Appends whatever the workers have queued now, without waiting for the gathering interval.
    void FlushServerEvents();

    // Handlers.
    void FormShow();
    void btnActivateServerClick();
    void miPrintClick();
    void miPrintToClick();
    void miExportClick();
    void miClearDisplayClick();
    void miPreferencesClick();
    void miAboutClick();
    void AddConnectionColumns();
    void RefreshConnectionList();

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // A handler as a slot that shows any error it lets through in an error box.
    template <class Handler>
    auto Guarded(Handler handler) {
        return [this, handler] { RunCommand(prompts_, [&] { (this->*handler)(); }); };
    }
    void BuildControls();
    void BuildMenus();
    void BuildStatusLine();
    void ShowStatusLine();
    // Shares the connection list's width among its columns in their present proportions.
    void FitConnectionColumns();
    std::unique_ptr<QSettings> WindowState() const;
    void RestoreWindowState();
    void SaveWindowState();
    // File, Print and File, Print to PDF or Printer: the selection, then the printer that
    // printer gives (nothing is printed when it gives none).
    void PrintScanLog(const std::function<std::unique_ptr<QPrinter>()>& printer);
    void StartProcedure();
    void StopProcedure();
    void StopFinished();
    void ShowServerState(bool active);
    void ShowStopping();
    void AppendScanLines(std::vector<std::string>&& lines);
    void ServeBatch(ServerEventQueue::Batch&& batch);
    void ClearScanLog();

    Setup setup_;
    UserPrompts& prompts_;
    std::unique_ptr<ServerEventQueue> events_;
    // Destroyed (and so stopped) before the queue that its server posts to.
    std::unique_ptr<TellmarkService> service_;
    std::vector<std::string> scanLog_;
    StatusLine status_;
    // The connection list's columns as shares of its width; a column the user resizes keeps its
    // new share.
    std::vector<double> columnShares_;
    bool fittingColumns_ = false;
    bool shown_ = false;
    bool startupDone_ = false;
};

}  // namespace tellmark
