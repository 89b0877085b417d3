#pragma once
// Every message box and file dialog of the windows goes through this interface, so that a test
// can answer them ahead of time and see what was asked. QtUserPrompts shows the real boxes;
// ScriptedUserPrompts answers from a script.
#include <QFont>
#include <QString>

#include <exception>
#include <optional>
#include <string>

namespace tellmark {

enum class PromptIcon { Information, Warning, Error, Question };
enum class PromptAnswer { Yes, No, YesToAll };

class UserPrompts {
  public:
    virtual ~UserPrompts() = default;

    // Modal boxes with one OK button.
    virtual void Information(const QString& text) = 0;
    virtual void Warning(const QString& text) = 0;
    virtual void Error(const QString& text) = 0;
    // Modal box with Yes and No; true for Yes. The icon is the question mark unless a message
    // asks for another one (the closing question is an information box).
    virtual bool AskYesNo(const QString& text, PromptIcon icon = PromptIcon::Question) = 0;
    // Modal box with Yes, No and Yes to All.
    virtual PromptAnswer AskYesNoToAll(const QString& text,
                                       PromptIcon icon = PromptIcon::Question) = 0;
    // File dialogs; filter in Qt's form ("txt (*.txt)"). An empty name when cancelled.
    virtual QString OpenFileName(const QString& caption, const QString& folder,
                                 const QString& filter) = 0;
    // The name is used as typed: no extension is added and an existing file is not questioned
    // (callers that replace files ask themselves).
    virtual QString SaveFileName(const QString& caption, const QString& folder,
                                 const QString& filter) = 0;
    // The folder picker, opened at folder; an empty name when cancelled.
    virtual QString FolderName(const QString& caption, const QString& folder) = 0;
    // The font dialog, starting from initial; nothing when cancelled.
    virtual std::optional<QFont> ChooseFont(const QFont& initial) = 0;
    // A box with an OK button that the caller does not wait for: for messages raised while the
    // server is serving, shown from the user-interface thread.
    virtual void Notify(PromptIcon icon, const QString& text) = 0;
};

// A message of the system as box text: each line-feed/carriage-return pair (the order in which
// most messages hold them), and each carriage-return/line-feed pair, is one line break.
QString MessageText(const std::string& text);
inline QString MessageText(const char* text) {
    return MessageText(std::string(text));
}
QString MessageText(const QString& text);

// Runs a user command; an error that the command does not handle itself is shown in an error box
// with its text, and the window stays usable. Every handler of a window's buttons and menu items
// runs through it, so that no exception crosses Qt's event loop.
template <class Command>
void RunCommand(UserPrompts& prompts, Command&& command) {
    try {
        command();
    } catch (const std::exception& e) {
        prompts.Error(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        prompts.Error(QStringLiteral("Unexpected error."));
    }
}

}  // namespace tellmark
