/*
 * Shows the program's message boxes and its file, folder and font choosers with Qt, each parented
 * to the window the user is working in. The blocking boxes share ShowModal, which pairs each
 * PromptIcon with its icon and caption and returns the button pressed. Notify alone shows a box
 * without waiting.
 */
#include "common/QtUserPrompts.h"

#include <QApplication>
#include <QFileDialog>
#include <QFontDialog>
#include <QMessageBox>
#include <QPushButton>

namespace tellmark {

namespace {

QMessageBox::Icon BoxIcon(PromptIcon icon) {
    switch (icon) {
        case PromptIcon::Information:
            return QMessageBox::Information;
        case PromptIcon::Warning:
            return QMessageBox::Warning;
        case PromptIcon::Error:
            return QMessageBox::Critical;
        case PromptIcon::Question:
            return QMessageBox::Question;
    }
    // Reached only for a value outside the enum; the box then has no icon.
    return QMessageBox::NoIcon;
}

// The caption that goes with each kind of box.
QString BoxCaption(PromptIcon icon) {
    switch (icon) {
        case PromptIcon::Information:
            return QStringLiteral("Information");
        case PromptIcon::Warning:
            return QStringLiteral("Warning");
        case PromptIcon::Error:
            return QStringLiteral("Error");
        case PromptIcon::Question:
            return QStringLiteral("Confirm");
    }
    return {};
}

// Boxes belong to the window the user works in (a modal dialog when one is open).
QWidget* BoxParent() {
    // A modal dialog comes first so that a box raised from it stacks above it; with no modal
    // widget the active window is the parent, which is null when none is active.
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    return QApplication::activeWindow();
}

// exec blocks until the box is closed and returns the standard button pressed; the box is
// destroyed on return.
int ShowModal(PromptIcon icon, const QString& text, QMessageBox::StandardButtons buttons) {
    QMessageBox box(BoxIcon(icon), BoxCaption(icon), text, buttons, BoxParent());
    return box.exec();
}

}  // namespace

void QtUserPrompts::Information(const QString& text) {
    ShowModal(PromptIcon::Information, text, QMessageBox::Ok);
}

void QtUserPrompts::Warning(const QString& text) {
    ShowModal(PromptIcon::Warning, text, QMessageBox::Ok);
}

void QtUserPrompts::Error(const QString& text) {
    ShowModal(PromptIcon::Error, text, QMessageBox::Ok);
}

bool QtUserPrompts::AskYesNo(const QString& text, PromptIcon icon) {
    return ShowModal(icon, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

PromptAnswer QtUserPrompts::AskYesNoToAll(const QString& text, PromptIcon icon) {
    const int result =
        ShowModal(icon, text, QMessageBox::Yes | QMessageBox::No | QMessageBox::YesToAll);
    if (result == QMessageBox::Yes)
        return PromptAnswer::Yes;
    if (result == QMessageBox::YesToAll)
        return PromptAnswer::YesToAll;
    // Closing the box any way other than Yes or Yes to All counts as No.
    return PromptAnswer::No;
}

QString QtUserPrompts::OpenFileName(const QString& caption, const QString& folder,
                                    const QString& filter) {
    return QFileDialog::getOpenFileName(BoxParent(), caption, folder, filter);
}

QString QtUserPrompts::SaveFileName(const QString& caption, const QString& folder,
                                    const QString& filter) {
    // A dialog object rather than getSaveFileName, so that DontConfirmOverwrite can be set:
    // choosing an existing file returns its name without asking, which leaves any overwrite
    // question to the caller.
    QFileDialog dialog(BoxParent(), caption, folder, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    // Cancel, or an accepted dialog with no selection, gives an empty string.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

QString QtUserPrompts::FolderName(const QString& caption, const QString& folder) {
    return QFileDialog::getExistingDirectory(BoxParent(), caption, folder);
}

std::optional<QFont> QtUserPrompts::ChooseFont(const QFont& initial) {
    bool ok = false;
    const QFont font = QFontDialog::getFont(&ok, initial, BoxParent());
    // A cancelled font dialog gives nothing rather than the initial font.
    if (!ok)
        return std::nullopt;
    return font;
}

void QtUserPrompts::Notify(PromptIcon icon, const QString& text) {
    // Not exec(): the caller goes on at once; the box deletes itself when closed.
    auto* box = new QMessageBox(BoxIcon(icon), BoxCaption(icon), text, QMessageBox::Ok,
                                QApplication::activeWindow());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
}

}  // namespace tellmark
