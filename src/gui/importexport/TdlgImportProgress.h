#pragma once
// The progress of an import or an export while it runs off the user-interface thread: what is done,
// the rate, the time left and Cancel. Cancel asks the run to stop at its next stored step; the
// button then says so and waits for the run to end.
#include <QDialog>
#include <QElapsedTimer>

#include <atomic>
#include <cstdint>

class QLabel;
class QProgressBar;
class QPushButton;

namespace tellmark {

class TdlgImportProgress final : public QDialog {
    Q_OBJECT
  public:
    // unit: what the run counts ("lines", "items").
    TdlgImportProgress(QWidget* owner, const QString& caption, const QString& file,
                       const QString& unit);

    // done counted things; position of total (bytes of the file, or items), total 0 when not known.
    void ShowProgress(std::int64_t done, std::uint64_t position, std::uint64_t total);
    // Read by the run's thread.
    bool CancelRequested() const { return cancel_.load(std::memory_order_relaxed); }

    QLabel* lblFile;
    QLabel* lblDone;
    QLabel* lblRate;
    QLabel* lblLeft;
    QProgressBar* pbDone;
    QPushButton* btnCancel;

    void btnCancelClick();
    // Esc cancels as the button does; the dialog closes when the run ends.
    void reject() override;

  private:
    QString unit_;
    QElapsedTimer clock_;
    std::atomic<bool> cancel_{false};
};

}  // namespace tellmark
