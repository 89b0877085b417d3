/*
 * Stands in for user prompts in tests. Every call is recorded in asked_ with its kind, icon and
 * text. Answers are taken in order from the queued answers, file names and fonts. When a queue is
 * empty, the call counts as unanswered and gets No, an empty name or no font.
 */
#include "testkit/gui/ScriptedUserPrompts.h"

#include <QStringList>

namespace tellmark {

// Returns the texts of the recorded prompts of one kind, in the order they were asked.
QStringList ScriptedUserPrompts::Texts(Kind kind) const {
    QStringList out;
    for (const auto& a : asked_) {
        if (a.kind == kind)
            out << a.text;
    }
    return out;
}

PromptAnswer ScriptedUserPrompts::NextAnswer() {
    if (answers_.empty()) {
        // No is the fallback, so a yes/no prompt with no scripted reply is declined.
        ++unanswered_;
        return PromptAnswer::No;
    }
    const PromptAnswer answer = answers_.front();
    answers_.pop_front();
    return answer;
}

QString ScriptedUserPrompts::NextFile() {
    if (files_.empty()) {
        ++unanswered_;
        return {};
    }
    QString name = files_.front();
    files_.pop_front();
    return name;
}

void ScriptedUserPrompts::Information(const QString& text) {
    asked_.push_back({Kind::Information, PromptIcon::Information, text});
}

void ScriptedUserPrompts::Warning(const QString& text) {
    asked_.push_back({Kind::Warning, PromptIcon::Warning, text});
}

void ScriptedUserPrompts::Error(const QString& text) {
    asked_.push_back({Kind::Error, PromptIcon::Error, text});
}

bool ScriptedUserPrompts::AskYesNo(const QString& text, PromptIcon icon) {
    asked_.push_back({Kind::YesNo, icon, text});
    return NextAnswer() == PromptAnswer::Yes;
}

PromptAnswer ScriptedUserPrompts::AskYesNoToAll(const QString& text, PromptIcon icon) {
    asked_.push_back({Kind::YesNoToAll, icon, text});
    return NextAnswer();
}

QString ScriptedUserPrompts::OpenFileName(const QString& caption, const QString& folder,
                                          const QString&) {
    // The folder is kept along with the caption; the filter argument is ignored.
    asked_.push_back({Kind::OpenFile, PromptIcon::Question, caption, folder});
    return NextFile();
}

QString ScriptedUserPrompts::SaveFileName(const QString& caption, const QString& folder,
                                          const QString&) {
    asked_.push_back({Kind::SaveFile, PromptIcon::Question, caption, folder});
    return NextFile();
}

// Folder prompts draw from the same queue as file prompts.
QString ScriptedUserPrompts::FolderName(const QString& caption, const QString&) {
    asked_.push_back({Kind::Folder, PromptIcon::Question, caption});
    return NextFile();
}

std::optional<QFont> ScriptedUserPrompts::ChooseFont(const QFont& initial) {
    // The initial font's family is recorded as the prompt text.
    asked_.push_back({Kind::Font, PromptIcon::Question, initial.family()});
    if (fonts_.empty()) {
        ++unanswered_;
        return std::nullopt;
    }
    std::optional<QFont> font = fonts_.front();
    fonts_.pop_front();
    return font;
}

void ScriptedUserPrompts::Notify(PromptIcon icon, const QString& text) {
    asked_.push_back({Kind::Notify, icon, text});
}

}  // namespace tellmark
