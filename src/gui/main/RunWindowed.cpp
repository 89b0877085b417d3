#include "main/RunWindowed.h"

#include <QApplication>

#include <iostream>

#include "common/QtUserPrompts.h"
#include "main/TellmarkIcon.h"
#include "main/TfrmTellmarkMain.h"

namespace tellmark {

namespace {

bool HasDisplay() {
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        if (!qEnvironmentVariableIsEmpty(name))
            return true;
    }
    return false;
}

}  // namespace

int RunWindowed(int& argc, char** argv, const CommandLine& cmd) {
    if (!HasDisplay()) {
        std::cerr << "tellmark: no display is available (DISPLAY, WAYLAND_DISPLAY and "
                     "QT_QPA_PLATFORM are unset).\n"
                     "Run 'tellmark --headless' to serve without a window.\n";
        return 2;
    }
    // QApplication also sets the C library's locale from the environment (setlocale), which the
    // scan log's sorting and the export's character set follow.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tellmark"));
    QApplication::setWindowIcon(TellmarkIcon());
    // The desktop entry that the packages install, so that the desktop shows its name and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("tellmark"));
    QApplication::setQuitOnLastWindowClosed(true);

    QtUserPrompts prompts;
    TfrmTellmarkMain::Setup setup;
    setup.settingsPath = cmd.settingsPath;
    setup.dataFolder = cmd.dataFolder;
    setup.prompts = &prompts;
    TfrmTellmarkMain window(std::move(setup));
    window.show();
    return QApplication::exec();
}

}  // namespace tellmark
