#pragma once
// The import's and the export's questions, messages and progress, asked from the thread the run
// works on and answered on the user-interface thread: a question waits for its answer there (the
// run holds no transaction meanwhile), progress is handed over without waiting, at most a few
// times a second.
#include <QObject>

#include <atomic>
#include <chrono>

#include "common/UserPrompts.h"
#include "importexport/ItemExport.h"
#include "importexport/ItemImport.h"

namespace tellmark {

class TdlgImportProgress;

class UiImportHost final : public ImportHost, public ExportHost {
  public:
    // ui: an object of the user-interface thread that lives as long as the run.
    UiImportHost(QObject* ui, UserPrompts& prompts, TdlgImportProgress& progress);

    void Warning(const std::string& text) override;
    void Message(const std::string& text) override;
    LineAnswer AskContinue(const std::string& text) override;
    void Progress(const ImportProgress& progress) override;
    void Progress(std::int64_t records, std::int64_t total) override;
    bool CancelRequested() override;

  private:
    template <class Show>
    void OnUiThread(Show show);
    void PostProgress(std::int64_t done, std::uint64_t position, std::uint64_t total);

    QObject* ui_;
    UserPrompts& prompts_;
    TdlgImportProgress& progress_;
    std::chrono::steady_clock::time_point lastProgress_{};
};

// The items page's table as the run's thread reaches it: its index is read and set on the
// user-interface thread, and a refresh is handed over without waiting (one at a time).
class UiTableLink final : public ItemsTableLink {
  public:
    UiTableLink(QObject* ui, ItemsTableLink& table);

    std::string Folder() const override { return folder_; }
    std::string IndexName() const override;
    void SetIndexName(const std::string& name) override;
    void Refresh() override;

  private:
    QObject* ui_;
    ItemsTableLink& table_;
    std::string folder_;
    std::atomic<bool> refreshPending_{false};
};

}  // namespace tellmark
