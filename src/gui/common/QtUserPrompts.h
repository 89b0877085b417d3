/*
 * Declares the desktop's UserPrompts: Qt boxes and dialogs behind the interface, with no state of
 * its own. It overrides all ten pure virtuals and is final.
 */
#pragma once
// The message boxes and file dialogs of the desktop.
#include "common/UserPrompts.h"

namespace tellmark {

class QtUserPrompts final : public UserPrompts {
  public:
    void Information(const QString& text) override;
    void Warning(const QString& text) override;
    void Error(const QString& text) override;
    // The overrides carry no default arguments, so a call through a QtUserPrompts reference must
    // pass the icon; the Question default applies only through a UserPrompts reference.
    bool AskYesNo(const QString& text, PromptIcon icon) override;
    PromptAnswer AskYesNoToAll(const QString& text, PromptIcon icon) override;
    QString OpenFileName(const QString& caption, const QString& folder,
                         const QString& filter) override;
    QString SaveFileName(const QString& caption, const QString& folder,
                         const QString& filter) override;
    QString FolderName(const QString& caption, const QString& folder) override;
    std::optional<QFont> ChooseFont(const QFont& initial) override;
    void Notify(PromptIcon icon, const QString& text) override;
};

}  // namespace tellmark
