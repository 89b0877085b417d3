// The scan log under load, through the main window's own path (server events -> queue -> batch
// append). Prints ratios only:
//   - a burst of 10,000 scans appended one line per hand-over against the same burst gathered
//     into batches as the window's queue does;
//   - appending a small batch to a log that already holds 100,000 lines against appending it to
//     an empty log (near 1 means the log stays responsive however long it gets).
#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <string>

#include "main/TfrmTellmarkMain.h"
#include "testkit/gui/ScriptedUserPrompts.h"

using namespace tellmark;

namespace {

std::string Line(int i) {
    return std::to_string(100000 + i) + ", Item not found, Main Street";
}

// Appends n lines, handing over `batch` lines at a time and letting the window paint after each.
double Append(TfrmTellmarkMain& w, int first, int n, int batch) {
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < n; i += batch) {
        for (int k = i; k < i + batch && k < n; ++k)
            w.Events().ScanLogged(Line(first + k));
        w.FlushServerEvents();
        w.repaint();
        QCoreApplication::processEvents();
    }
    return static_cast<double>(timer.nsecsElapsed());
}

void Clear(TfrmTellmarkMain& w) {
    w.miClearDisplay->trigger();  // scripted prompts answer No: cleared
    QCoreApplication::processEvents();
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    ScriptedUserPrompts prompts;
    TfrmTellmarkMain::Setup setup;
    setup.settingsPath = "/nonexistent/tellmark-bench.INI";
    setup.prompts = &prompts;
    TfrmTellmarkMain w(std::move(setup));
    w.show();
    w.FormShow();
    QCoreApplication::processEvents();

    // 10,000 scans: one line per hand-over against batches of 500 (a 50 ms gathering interval at
    // 10,000 scans a second).
    const double perLine = Append(w, 0, 10000, 1);
    Clear(w);
    const double batched = Append(w, 0, 10000, 500);
    Clear(w);
    std::printf("burst of 10000: one line per append / batched append = %.1f\n", perLine / batched);

    // Small batches (10 lines) into an empty log and into one of 100,000 lines.
    const double intoEmpty = Append(w, 0, 1000, 10);
    Clear(w);
    Append(w, 0, 100000, 1000);
    const double intoFull = Append(w, 100000, 1000, 10);
    std::printf("1000 lines in batches of 10: log of 100000 lines / empty log = %.2f\n",
                intoFull / intoEmpty);
    std::printf("(log holds %zu lines)\n", w.ScanLog().size());
    return 0;
}
