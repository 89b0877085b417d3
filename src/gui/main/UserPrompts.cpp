/*
 * Turns text for a message box into a QString, replacing each "\n\r" pair with a single "\n".
 */
#include "main/UserPrompts.h"

namespace tellmark {

QString MessageText(const QString& text) {
    QString out = text;
    out.replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
    return out;
}

QString MessageText(const std::string& text) {
    return MessageText(QString::fromStdString(text));
}

}  // namespace tellmark
