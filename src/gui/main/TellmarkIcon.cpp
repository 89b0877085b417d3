#include "main/TellmarkIcon.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace tellmark {

QIcon TellmarkIcon() {
    // Drawn here rather than left to an icon-engine plug-in, which not every system has.
    QSvgRenderer svg(QStringLiteral(":/icons/tellmark.svg"));
    QIcon icon;
    if (!svg.isValid())
        return icon;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        svg.render(&painter);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace tellmark
