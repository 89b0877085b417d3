#pragma once
#include <QFont>

namespace tellmark {

// The window font: the named family at the given size where the machine has it, otherwise the
// system's sans-serif font at that size (Verdana and Tahoma are missing on most Linux desktops).
QFont WindowFont(const QString& family, int pointSize);

}  // namespace tellmark
