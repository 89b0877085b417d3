#pragma once
// Tellmark's own icon, for the windows' title bars, the task bar and the about box.
#include <QIcon>

namespace tellmark {

// The icon drawn from its SVG at the sizes that title bars, task bars and dialogs ask for.
QIcon TellmarkIcon();

}  // namespace tellmark
