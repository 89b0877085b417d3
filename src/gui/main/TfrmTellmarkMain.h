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

#include "app/TellmarkService.h"
#include "main/ServerEventQueue.h"
#include "main/UserPrompts.h"

class QAction;
class QLabel;
class QPlainTextEdit;
class QPrinter;
class QPushButton;
class QTextDocument;
class QTreeWidget;

namespace tellmark {

class TfrmTellmarkMain final : public QMainWindow {
    Q_OBJECT
  public:
    struct Setup {
        // The settings file, read when the window is first shown.
        std::filesystem::path settingsPath;
        // Every message box and file dialog goes here; must outlive the window.
        UserPrompts* prompts = nullptr;
        // The four price sources (default: MakePriceSources).
        TellmarkService::SourceMaker makeSources;
        // The printer of File, Print (default: the system's default printer, or null when there
        // is none).
        std::function<std::unique_ptr<QPrinter>()> makePrinter;
    };

    explicit TfrmTellmarkMain(Setup setup, QWidget* parent = nullptr);
    ~TfrmTellmarkMain() override;

    // Controls.
    QPlainTextEdit* reScanDisplay;
    // The print list: a document used only to print, filled by File, Print.
    QTextDocument* rePrintList;
    QPushButton* btnActivateServer;
    QLabel* lblConnectionList;
    QTreeWidget* lvConnectedUnits;
    QPushButton* btnExit;
    QAction* miPrint;
    QAction* miExport;
    QAction* miExit;
    QAction* miClearDisplay;
    QAction* miAbout;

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
    void miExportClick();
    void miClearDisplayClick();
    void miAboutClick();
    void AddConnectionColumns();
    void RefreshConnectionList();

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    // A handler as a slot that shows any error it lets through in an error box.
    template <class Handler>
    auto Guarded(Handler handler) {
        return [this, handler] { RunCommand(prompts_, [&] { (this->*handler)(); }); };
    }
    void BuildControls();
    void BuildMenus();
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
    bool shown_ = false;
    bool startupDone_ = false;
};

}  // namespace tellmark
