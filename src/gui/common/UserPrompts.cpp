#include "common/UserPrompts.h"

#include "app/SystemMessage.h"

namespace tellmark {

QString MessageText(const QString& text) {
    return MessageText(text.toStdString());
}

QString MessageText(const std::string& text) {
    // A few messages break their lines the other way round, with CR LF.
    return QString::fromStdString(PlainLineBreaks(text))
        .replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

}  // namespace tellmark
