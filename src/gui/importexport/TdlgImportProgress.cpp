/*
 * Builds and updates the modal import/export progress dialog: the file name, a bar out of 1000,
 * and done, rate and time-left labels. ShowProgress turns the run's counts and the dialog's own
 * elapsed clock into those texts. Cancel, Esc and the close request only raise an atomic flag,
 * which the run's thread polls through CancelRequested; the dialog is closed by its owner's accept
 * once the run has ended.
 */
#include "importexport/TdlgImportProgress.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/WindowFont.h"

namespace tellmark {

// CustomizeWindowHint with only the title hint shows a title bar with no close, minimise or
// maximise buttons.
TdlgImportProgress::TdlgImportProgress(QWidget* owner, const QString& caption, const QString& file,
                                       const QString& unit)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint), unit_(unit) {
    setWindowTitle(caption);
    setFont(WindowFont(QStringLiteral("Verdana"), 8));
    setModal(true);

    // The path wraps inside a minimum width of 360, so a long name makes the dialog taller rather
    // than wider.
    lblFile = new QLabel(file, this);
    lblFile->setObjectName(QStringLiteral("lblFile"));
    lblFile->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblFile->setMinimumWidth(360);
    lblFile->setWordWrap(true);
    pbDone = new QProgressBar(this);
    pbDone->setObjectName(QStringLiteral("pbDone"));
    pbDone->setRange(0, 1000);
    pbDone->setValue(0);
    lblDone = new QLabel(this);
    lblDone->setObjectName(QStringLiteral("lblDone"));
    lblRate = new QLabel(this);
    lblRate->setObjectName(QStringLiteral("lblRate"));
    lblLeft = new QLabel(this);
    lblLeft->setObjectName(QStringLiteral("lblLeft"));
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnCancel, &QPushButton::clicked, this, &TdlgImportProgress::btnCancelClick);

    auto* figures = new QGridLayout;
    figures->setHorizontalSpacing(12);
    figures->addWidget(new QLabel(QStringLiteral("Done:"), this), 0, 0);
    figures->addWidget(lblDone, 0, 1);
    figures->addWidget(new QLabel(QStringLiteral("Rate:"), this), 1, 0);
    figures->addWidget(lblRate, 1, 1);
    figures->addWidget(new QLabel(QStringLiteral("Time left:"), this), 2, 0);
    figures->addWidget(lblLeft, 2, 1);
    figures->setColumnStretch(1, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnCancel);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 12, 14, 10);
    layout->addWidget(lblFile);
    layout->addSpacing(4);
    layout->addWidget(pbDone);
    layout->addSpacing(4);
    layout->addLayout(figures);
    layout->addSpacing(6);
    layout->addLayout(buttons);
    clock_.start();
    // Fills the labels before the size is taken: "0 lines", two dashes and a busy bar, because
    // total is 0.
    ShowProgress(0, 0, 0);
    // The size is fixed from these first texts; later figures must fit the label widths they got
    // here.
    setFixedSize(sizeHint());
}

void TdlgImportProgress::ShowProgress(std::int64_t done, std::uint64_t position,
                                      std::uint64_t total) {
    const QLocale locale;
    lblDone->setText(locale.toString(static_cast<qlonglong>(done)) + ' ' + unit_);
    const double seconds = static_cast<double>(clock_.elapsed()) / 1000;
    // The rate waits for half a second and for a first count; for example, 5000 lines after 2.5 s
    // shows "2000 lines a second" in the locale's digit grouping.
    if (seconds < 0.5 || done == 0) {
        lblRate->setText(QStringLiteral("-"));
    } else {
        lblRate->setText(
            locale.toString(static_cast<qlonglong>(static_cast<double>(done) / seconds)) + ' ' +
            unit_ + QStringLiteral(" a second"));
    }
    if (total == 0) {
        // A range of 0 to 0 is QProgressBar's busy form; the next call with a known total sets 0
        // to 1000 again.
        pbDone->setRange(0, 0);  // busy, with nothing to measure against
        lblLeft->setText(QStringLiteral("-"));
        return;
    }
    // Capped at 1, so a position past the total still shows a full bar; 250 of 1000 gives 0.25 and
    // a bar value of 250.
    const double fraction =
        std::min(1.0, static_cast<double>(position) / static_cast<double>(total));
    pbDone->setRange(0, 1000);
    pbDone->setValue(static_cast<int>(fraction * 1000));
    // Up to one thousandth done, the estimate would be huge or a division by zero, so a dash is
    // shown instead.
    if (seconds < 0.5 || fraction <= 0.001) {
        lblLeft->setText(QStringLiteral("-"));
        return;
    }
    // Scales the elapsed time by the part still to go and rounds to whole seconds: 30 s at 0.25
    // gives 30 × 0.75 / 0.25 = 90, shown as "1:30".
    const auto left = static_cast<qlonglong>(seconds * (1 - fraction) / fraction + 0.5);
    // From an hour on, hours are added and minutes padded: 3725 s shows "1:02:05".
    lblLeft->setText(left >= 3600 ? QStringLiteral("%1:%2:%3")
                                        .arg(left / 3600)
                                        .arg(left / 60 % 60, 2, 10, QLatin1Char('0'))
                                        .arg(left % 60, 2, 10, QLatin1Char('0'))
                                  : QStringLiteral("%1:%2").arg(left / 60).arg(left % 60, 2, 10,
                                                                               QLatin1Char('0')));
}

void TdlgImportProgress::btnCancelClick() {
    // The flag is atomic because the run's thread reads it; the disabled button makes further
    // presses do nothing.
    cancel_ = true;
    btnCancel->setEnabled(false);
    btnCancel->setText(QStringLiteral("Stopping..."));
}

// Replacing QDialog::reject keeps Esc from closing the dialog while the run still uses it.
void TdlgImportProgress::reject() {
    btnCancelClick();
}

}  // namespace tellmark
