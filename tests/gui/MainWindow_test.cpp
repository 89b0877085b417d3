// The main window: start-up, the start/stop button through every outcome, closing, about box.
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSplitter>
#include <QTest>
#include <QTreeWidget>

#include <netinet/in.h>
#include <sys/socket.h>

#include "GuiTestSupport.h"
#include "main/RunWindowed.h"
#include "main/TTellmarkAboutBox.h"
#include "main/TdlgPrintItems.h"
#include "platform/Version.h"
#include "server/TellmarkServer.h"

using namespace tellmark;
using tellmark::test::WindowFixture;
using Kind = ScriptedUserPrompts::Kind;

namespace {

const QString kMissingPollingPath = QStringLiteral(
    "Missing Kestrel Polling path!!\n\nYou must enter the Kestrel Polling path in \nPreferences "
    "before activating the server.");
const QString kMissingPort = QStringLiteral(
    "Missing Server Port\n\nYou must enter the Server Port in\nProperties before activating the "
    "server.");
const QString kMissingItems = QStringLiteral(
    "Items table does not exist.\n\nYou must go to Tools|Preferences|Price/Ticket Option\nand "
    "set up your items table.");

// A listening socket on an ephemeral loopback port, to make a port busy.
struct BusyPort {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    std::uint16_t port = 0;
    BusyPort() {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd, 1);
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~BusyPort() { ::close(fd); }
};

// The colour the button's caption is painted in.
QColor CaptionColour(TfrmTellmarkMain& w) {
    w.btnActivateServer->ensurePolished();
    return w.btnActivateServer->palette().color(QPalette::ButtonText);
}

// The connection list's columns fill its width in the proportions given, with no horizontal
// scroll bar.
void ExpectColumnsFill(TfrmTellmarkMain& w, const std::vector<int>& proportions) {
    QTreeWidget* list = w.lvConnectedUnits;
    const int width = list->viewport()->width();
    int sum = 0;
    int total = 0;
    for (std::size_t i = 0; i < proportions.size(); ++i) {
        sum += list->columnWidth(static_cast<int>(i));
        total += proportions[i];
    }
    QCOMPARE(sum, width);
    for (std::size_t i = 0; i < proportions.size(); ++i) {
        const int expected = proportions[i] * width / total;
        QVERIFY2(std::abs(list->columnWidth(static_cast<int>(i)) - expected) <= 2,
                 qPrintable(QStringLiteral("column %1: %2, not about %3")
                                .arg(i)
                                .arg(list->columnWidth(static_cast<int>(i)))
                                .arg(expected)));
    }
    QVERIFY(!list->horizontalScrollBar()->isVisible());
}

// Stopped, once a stop under way is over (its wait for the workers runs off the window's thread).
void ExpectStopped(TfrmTellmarkMain& w) {
    QTRY_VERIFY(w.btnActivateServer->isEnabled());
    QVERIFY(!w.btnActivateServer->isChecked());
    QCOMPARE(w.btnActivateServer->text(), QStringLiteral("Start Server"));
    QCOMPARE(CaptionColour(w), QColor(Qt::black));
    QVERIFY(!w.Server().Active());
}

}  // namespace

class MainWindowTest : public QObject {
    Q_OBJECT
  private slots:
    void layoutAtDefaultSize();
    void layoutFollowsTheWindowAndIsRemembered();
    void desktopShortcutsAndIcon();
    void firstStartWithoutSettingsFile();
    void failedStartShowsCheckAndReleasesButton_data();
    void failedStartShowsCheckAndReleasesButton();
    void startAndStop();
    void autoStartWithMissingPort();
    void autoStartServes();
    void missingPollingDataPathAtStartUp();
    void unreadableSettingsFile();
    void closingWithScanLog();
    void aboutBox();
    void noDisplay();
};

void MainWindowTest::layoutAtDefaultSize() {
    WindowFixture f;
    QVERIFY(f.Started());
    TfrmTellmarkMain& w = *f.window;
    QCOMPARE(w.windowTitle(), QStringLiteral("Tellmark"));
    QCOMPARE(w.centralWidget()->size(), QSize(627, 315));
    QVERIFY(w.reScanDisplay->isReadOnly());
    QCOMPARE(w.lvConnectedUnits->columnCount(), 3);
    QCOMPARE(w.lvConnectedUnits->headerItem()->text(1), QStringLiteral("Unit Location"));
    // 100, 130 and 100 pixels, stretched to the list's width.
    ExpectColumnsFill(w, {100, 130, 100});
    // Nothing of the right panel is cut off or overlaps: every control lies inside the client
    // area, to the right of the scan log, one below the other.
    const QRect client = w.centralWidget()->rect();
    auto inClient = [&](QWidget* c) {
        return QRect(c->mapTo(w.centralWidget(), QPoint(0, 0)), c->size());
    };
    const QRect log = inClient(w.reScanDisplay);
    const QRect button = inClient(w.btnActivateServer);
    const QRect label = inClient(w.lblConnectionList);
    const QRect list = inClient(w.lvConnectedUnits);
    const QRect exit = inClient(w.btnExit);
    for (const QRect& r : {log, button, label, list, exit})
        QVERIFY(client.contains(r));
    QCOMPARE(log.width(), 627 - 356);
    QVERIFY(button.right() > list.right() - 10 && exit.right() > list.right() - 10);
    QVERIFY(button.bottom() < label.top());
    QVERIFY(label.bottom() < list.top());
    QVERIFY(list.bottom() < exit.top());
    QVERIFY(log.right() < list.left());
    QVERIFY(w.lblConnectionList->sizeHint().width() <= label.width());
    QVERIFY(w.btnActivateServer->sizeHint().width() <= 122 + 8);
}

void MainWindowTest::layoutFollowsTheWindowAndIsRemembered() {
    // Twenty registered units, all connected: more rows than the list shows at its smallest.
    QByteArray ini;
    for (int i = 1; i <= 20; ++i)
        ini += QStringLiteral("[PEER 10.0.0.%1]\nUnitLocation=Aisle %1\nStoreName=Main Street\n")
                   .arg(i)
                   .toUtf8();
    WindowFixture f(ini);
    QVERIFY(f.Started());
    TfrmTellmarkMain& w = *f.window;
    for (int i = 1; i <= 20; ++i)
        w.ConnectedUnits().Add("10.0.0." + std::to_string(i));
    w.RefreshConnectionList();
    QCOMPARE(w.lvConnectedUnits->topLevelItemCount(), 20);
    const QSize normal = w.size();

    // At its smallest the log still shows a good part of a line and the list a few rows whole.
    w.resize(1, 1);
    QTRY_COMPARE(w.size(), w.minimumSize().expandedTo(w.minimumSizeHint()));
    QVERIFY(w.width() <= normal.width() && w.height() <= normal.height());
    QVERIFY(w.reScanDisplay->width() >= 200);
    QVERIFY(w.lvConnectedUnits->height() >= 96);
    QTRY_VERIFY(w.lvConnectedUnits->verticalScrollBar()->isVisible());
    ExpectColumnsFill(w, {100, 130, 100});

    // Large: the list grows both ways, its columns with it.
    w.resize(1280, 800);
    QTRY_COMPARE(w.size(), QSize(1280, 800));
    QVERIFY(w.lvConnectedUnits->height() > 500);
    QVERIFY(w.lvConnectedUnits->width() > 335);
    QVERIFY(w.reScanDisplay->width() > 627 - 356);
    ExpectColumnsFill(w, {100, 130, 100});

    // A column that the user widens keeps its larger share when the list changes size.
    w.lvConnectedUnits->setColumnWidth(0, 2 * w.lvConnectedUnits->columnWidth(0));
    w.resize(1200, 800);
    QTRY_COMPARE(w.size(), QSize(1200, 800));
    ExpectColumnsFill(w, {200, 130, 100});

    // The user moves the splitter; the next run finds the window as it was left.
    w.splMain->setSizes({900, 295});
    const QList<int> sizes = w.splMain->sizes();
    f.Reopen();
    QVERIFY(f.Started());
    QTRY_COMPARE(f.window->size(), QSize(1200, 800));
    QCOMPARE(f.window->splMain->sizes(), sizes);
}

void MainWindowTest::desktopShortcutsAndIcon() {
    WindowFixture f;
    QVERIFY(f.Started());
    TfrmTellmarkMain& w = *f.window;
    QVERIFY(!w.windowIcon().isNull());
    // A key as the user presses it, with the window active again after the last dialog.
    auto press = [&w](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        w.activateWindow();
        if (!QTest::qWaitForWindowActive(&w))
            return false;
        QTest::keyClick(&w, key, modifiers);
        return true;
    };

    // F1: the about box, with the same icon.
    bool iconShown = false;
    tellmark::test::WhenShown<TTellmarkAboutBox>([&](TTellmarkAboutBox* about) {
        iconShown = !about->imgProgramIcon->pixmap().isNull() && !about->windowIcon().isNull();
        about->btnOK->click();
    });
    QVERIFY(press(Qt::Key_F1));
    QVERIFY(iconShown);

    // Ctrl+E exports and Ctrl+P prints (each asks for its selection first, here cancelled).
    int selections = 0;
    for (const auto key : {Qt::Key_E, Qt::Key_P}) {
        tellmark::test::WhenShown<TdlgPrintItems>([&](TdlgPrintItems* d) {
            ++selections;
            d->btnCancel->click();
        });
        QVERIFY(press(key, Qt::ControlModifier));
    }
    QCOMPARE(selections, 2);

    // Ctrl+Q closes the window, with the closing question while the log holds lines.
    f.Log({"5, A, S"});
    f.prompts.Answer(PromptAnswer::Yes);
    QVERIFY(press(Qt::Key_Q, Qt::ControlModifier));
    QVERIFY(w.isVisible());
    QCOMPARE(f.prompts.Texts(Kind::YesNo).size(), 1);
    f.prompts.Answer(PromptAnswer::No);
    QVERIFY(press(Qt::Key_Q, Qt::ControlModifier));
    QVERIFY(!w.isVisible());
}

void MainWindowTest::firstStartWithoutSettingsFile() {
    WindowFixture f;
    QVERIFY(f.Started());
    QVERIFY(f.prompts.AskedSoFar().empty());
    ExpectStopped(*f.window);

    f.window->btnActivateServer->click();
    QCOMPARE(f.prompts.Texts(Kind::Error), QStringList{kMissingPollingPath});
    ExpectStopped(*f.window);
}

void MainWindowTest::failedStartShowsCheckAndReleasesButton_data() {
    QTest::addColumn<QString>("source");  // kestrel, ticket or prize
    QTest::addColumn<QString>("port");    // "busy" for a port that is already listened on
    QTest::addColumn<QString>("message");

    QTest::newRow("items table missing") << "ticket"
                                         << "0" << kMissingItems;
    QTest::newRow("polling path missing") << "kestrel"
                                          << "0" << kMissingPollingPath;
    QTest::newRow("port missing") << "prize"
                                  << "" << kMissingPort;
    QTest::newRow("port not a number") << "prize"
                                       << "9101x"
                                       << "Error opening server.\n\nPort 9101x: Not a number.";
    QTest::newRow("port out of range")
        << "prize"
        << "70000"
        << "Error opening server.\n\nPort 70000: Out of range (0 to 65535).";
    QTest::newRow("negative port")
        << "prize"
        << "-1"
        << "Error opening server.\n\nPort -1: Out of range (0 to 65535).";
    QTest::newRow("port in use") << "prize"
                                 << "busy"
                                 << "Error opening server.\n\nPort %1: Address already in use.";
}

void MainWindowTest::failedStartShowsCheckAndReleasesButton() {
    QFETCH(QString, source);
    QFETCH(QString, port);
    QFETCH(QString, message);
    BusyPort busy;
    WindowFixture f;
    QVERIFY(f.Started());
    f.window->Settings().Update([&](HeldSettings& s) {
        s.UseKestrelPrice = source == "kestrel";
        s.UseTicketOption = source == "ticket";
        s.TicketDataPath = f.dir.path().toStdString();  // no TMItems.dat there
        s.ServerPort = port == "busy" ? std::to_string(busy.port) : port.toStdString();
    });
    f.window->btnActivateServer->click();
    if (port == "busy")
        message = message.arg(busy.port);
    QCOMPARE(f.prompts.Texts(Kind::Error), QStringList{message});
    ExpectStopped(*f.window);
}

void MainWindowTest::startAndStop() {
    WindowFixture f;
    QVERIFY(f.Started());
    TfrmTellmarkMain& w = *f.window;
    w.Settings().Update([](HeldSettings& s) {
        s.UseKestrelPrice = false;
        s.ServerPort = "0";
    });
    w.btnActivateServer->click();
    QVERIFY(f.prompts.AskedSoFar().empty());
    QVERIFY(w.Server().Active());
    QVERIFY(w.btnActivateServer->isChecked());
    QCOMPARE(w.btnActivateServer->text(), QStringLiteral("Server Active"));
    QCOMPARE(CaptionColour(w), QColor(Qt::blue));

    w.btnActivateServer->click();
    ExpectStopped(w);
    QVERIFY(f.prompts.AskedSoFar().empty());

    // The items table present: the item-table source starts too.
    QFile items(f.dir.filePath(QStringLiteral("TMItems.dat")));
    QVERIFY(items.open(QIODevice::WriteOnly));
    items.close();
    w.Settings().Update([&](HeldSettings& s) {
        s.UseTicketOption = true;
        s.TicketDataPath = f.dir.path().toStdString();
    });
    w.btnActivateServer->click();
    QVERIFY(w.Server().Active());
    // Removing the file does not prevent stopping.
    QVERIFY(items.remove());
    w.btnActivateServer->click();
    ExpectStopped(w);
    QVERIFY(f.prompts.AskedSoFar().empty());
}

void MainWindowTest::autoStartWithMissingPort() {
    WindowFixture f("[Server]\nAutoStartServer=1\nUseKestrelPrice=0\n");
    QVERIFY(f.Started());
    QCOMPARE(f.prompts.Texts(Kind::Error), QStringList{kMissingPort});
    ExpectStopped(*f.window);
}

void MainWindowTest::autoStartServes() {
    WindowFixture f("[Server]\nAutoStartServer=1\nUseKestrelPrice=0\nPort=0\n");
    QVERIFY(f.Started());
    QVERIFY(f.prompts.AskedSoFar().empty());
    QVERIFY(f.window->Server().Active());
    QCOMPARE(f.window->btnActivateServer->text(), QStringLiteral("Server Active"));
}

void MainWindowTest::missingPollingDataPathAtStartUp() {
    // The polling program's folder exists but holds no KestrelPolling.txt.
    QTemporaryDir polling;
    const QByteArray ini = "[KestrelPolling]\nPath=" + polling.path().toUtf8() + "\n";
    WindowFixture f(ini.constData());
    QVERIFY(f.Started());
    QCOMPARE(f.prompts.Texts(Kind::Error),
             QStringList{QStringLiteral("Missing Kestrel Polling Data Path.\n\nYou must run "
                                        "Kestrel Polling before\nrunning the Tellmark program.")});
    ExpectStopped(*f.window);  // and the start-up went on
    QCOMPARE(f.window->lvConnectedUnits->columnCount(), 3);
}

void MainWindowTest::unreadableSettingsFile() {
    // Settings that would start the server at once, in a file that is not text: it is not read,
    // so nothing starts, and the start-up and the start say why.
    const QByteArray bytes =
        QByteArray("[Server]\nAutoStartServer=1\nUseKestrelPrice=0\nPort=0\n") + '\0' + '\x01';
    WindowFixture f(bytes);
    QVERIFY(f.Started());
    const QString path = f.dir.filePath(QStringLiteral("tellmark.INI"));
    const QString message = QStringLiteral("Unable to read the settings file\n") + path +
                            QStringLiteral(
                                "\nNot a text file.\n\nTellmark neither uses nor "
                                "changes this file. Correct it and start Tellmark again.");
    QCOMPARE(f.prompts.Texts(Kind::Error), QStringList{message});
    ExpectStopped(*f.window);
    f.window->btnActivateServer->click();
    QCOMPARE(f.prompts.Texts(Kind::Error), (QStringList{message, message}));
    ExpectStopped(*f.window);
    QVERIFY(f.window->close());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), bytes);
}

void MainWindowTest::closingWithScanLog() {
    WindowFixture f;
    QVERIFY(f.Started());
    TfrmTellmarkMain& w = *f.window;
    w.Settings().Update([](HeldSettings& s) {
        s.UseKestrelPrice = false;
        s.ServerPort = "0";
    });

    // An empty log closes without a question.
    QVERIFY(w.close());
    QVERIFY(f.prompts.AskedSoFar().empty());
    w.show();

    w.btnActivateServer->click();
    QVERIFY(w.Server().Active());
    f.Log({"5, A, S"});

    f.prompts.Answer(PromptAnswer::Yes);
    QVERIFY(!w.close());
    QVERIFY(w.isVisible());
    QVERIFY(w.Server().Active());
    QCOMPARE(w.ScanLog().size(), std::size_t{1});
    const auto asked = f.prompts.AskedSoFar();
    QCOMPARE(asked.size(), std::size_t{1});
    QCOMPARE(asked[0].kind, Kind::YesNo);
    QCOMPARE(asked[0].icon, PromptIcon::Information);
    QCOMPARE(asked[0].text,
             QStringLiteral("There are items in the Scanned Item Display. \nDo you wish to "
                            "export or print them before\nclosing the program?"));

    f.prompts.Answer(PromptAnswer::No);
    QVERIFY(w.close());
    QVERIFY(!w.isVisible());
    QVERIFY(!w.Server().Active());
    QCOMPARE(f.prompts.Unanswered(), 0);
}

void MainWindowTest::aboutBox() {
    WindowFixture f;
    QVERIFY(f.Started());
    QString caption, product, version, settings;
    tellmark::test::WhenShown<TTellmarkAboutBox>([&](TTellmarkAboutBox* about) {
        caption = about->windowTitle();
        product = about->lblProductName->text();
        version = about->lblVersion->text();
        settings = about->lblSettingsFile->text();
        about->btnOK->click();
    });
    f.window->miAbout->trigger();
    QCOMPARE(caption, QStringLiteral("About"));
    QCOMPARE(product, QStringLiteral("Tellmark"));
    QCOMPARE(version, QStringLiteral("Version: ") + QString::fromStdString(GetVersion()));
    QVERIFY(QRegularExpression(QStringLiteral("^Version: \\d+\\.\\d+\\.\\d+\\.\\d+$"))
                .match(version)
                .hasMatch());
    // The settings file that the window reads.
    QCOMPARE(settings,
             QStringLiteral("Settings: ") + f.dir.filePath(QStringLiteral("tellmark.INI")));
}

void MainWindowTest::noDisplay() {
    // Without any display the program says so and points to --headless, before touching Qt.
    const QByteArray saved = qgetenv("QT_QPA_PLATFORM");
    const QByteArray display = qgetenv("DISPLAY");
    const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
    qunsetenv("QT_QPA_PLATFORM");
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    int argc = 1;
    char name[] = "tellmark";
    char* argv[] = {name, nullptr};
    const int rc = RunWindowed(argc, argv, CommandLine{});
    qputenv("QT_QPA_PLATFORM", saved);
    if (!display.isEmpty())
        qputenv("DISPLAY", display);
    if (!wayland.isEmpty())
        qputenv("WAYLAND_DISPLAY", wayland);
    QCOMPARE(rc, 2);
}

QTEST_MAIN(MainWindowTest)
#include "MainWindow_test.moc"
