#pragma once
// Answers message boxes and file dialogs from a script given ahead of time and records every
// question, for tests of the windows. A question with no scripted answer gets No (or an empty
// file name) and is counted in Unanswered().
#include <deque>
#include <vector>

#include "common/UserPrompts.h"

namespace tellmark {

class ScriptedUserPrompts final : public UserPrompts {
  public:
    enum class Kind {
        Information,
        Warning,
        Error,
        YesNo,
        YesNoToAll,
        OpenFile,
        SaveFile,
        Folder,
        Font,
        Notify
    };
    struct Asked {
        Kind kind;
        PromptIcon icon;
        // The message, the caption of a file dialog, or the font a font dialog starts from.
        QString text;
        QString folder = {};  // the folder that a file dialog opened in
    };

    // Answers for the next questions, in order (Yes/No boxes take Yes, No; Yes to All boxes all
    // three).
    void Answer(PromptAnswer answer) { answers_.push_back(answer); }
    // The next file dialog's or folder picker's result (empty: cancelled).
    void AnswerFile(const QString& name) { files_.push_back(name); }
    // The next font dialog's result (nothing: cancelled).
    void AnswerFont(std::optional<QFont> font) { fonts_.push_back(std::move(font)); }

    const std::vector<Asked>& AskedSoFar() const { return asked_; }
    // The texts of the boxes asked so far of the given kind.
    QStringList Texts(Kind kind) const;
    int Unanswered() const { return unanswered_; }
    void ClearAsked() { asked_.clear(); }

    void Information(const QString& text) override;
    void Warning(const QString& text) override;
    void Error(const QString& text) override;
    bool AskYesNo(const QString& text, PromptIcon icon) override;
    PromptAnswer AskYesNoToAll(const QString& text, PromptIcon icon) override;
    QString OpenFileName(const QString& caption, const QString& folder,
                         const QString& filter) override;
    QString SaveFileName(const QString& caption, const QString& folder,
                         const QString& filter) override;
    QString FolderName(const QString& caption, const QString& folder) override;
    std::optional<QFont> ChooseFont(const QFont& initial) override;
    void Notify(PromptIcon icon, const QString& text) override;

  private:
    PromptAnswer NextAnswer();
    QString NextFile();

    std::vector<Asked> asked_;
    std::deque<PromptAnswer> answers_;
    std::deque<QString> files_;
    std::deque<std::optional<QFont>> fonts_;
    int unanswered_ = 0;
};

}  // namespace tellmark
