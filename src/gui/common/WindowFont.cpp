/*
 * Falls back to a generic sans-serif font at the same size, with the style hint, when the family
 * is not installed.
 */
#include "common/WindowFont.h"

#include <QFontDatabase>

namespace tellmark {

QFont WindowFont(const QString& family, int pointSize) {
    if (QFontDatabase::hasFamily(family))
        return QFont(family, pointSize);
    QFont font(QStringLiteral("Sans Serif"), pointSize);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

}  // namespace tellmark
