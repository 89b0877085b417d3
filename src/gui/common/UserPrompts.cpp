/*
 * Turns system message text into box text through PlainText; the QString overload goes through
 * std::string.
 */
#include "common/UserPrompts.h"

#include "app/SystemMessage.h"

namespace tellmark {

QString MessageText(const QString& text) {
    return MessageText(text.toStdString());
}

QString MessageText(const std::string& text) {
    return QString::fromStdString(PlainText(text));
}

}  // namespace tellmark
