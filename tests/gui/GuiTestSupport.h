#pragma once
// Helpers shared by the window tests: a window over a scripted prompt and a settings file of its
// own, answering a modal dialog once it is shown, and a plain-socket price-check unit.
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>

#include "main/TfrmTellmarkMain.h"
#include "prefs/TdlgAddUnit.h"
#include "testkit/gui/ScriptedUserPrompts.h"

namespace tellmark::test {

// Runs act on the next modal dialog of type Dialog as soon as it is open.
template <class Dialog>
void WhenShown(std::function<void(Dialog*)> act) {
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            act(dialog);
        }
    });
    timer->start();
}

// Fills the unit dialog's boxes once it is open and presses OK.
inline void AnswerUnitDialog(const QString& location, const QString& address,
                             const QString& connectTo, const QString& store) {
    WhenShown<TdlgAddUnit>([=](TdlgAddUnit* d) {
        d->edtUnitLocation->setText(location);
        d->edtIPAddress->setText(address);
        d->cbConnectTo->setEditText(connectTo);
        d->edtStoreName->setText(store);
        QTest::mouseClick(d->btnOK, Qt::LeftButton);
    });
}

// A main window with its own settings file (written from ini's bytes, or absent when ini is
// null), its own file for what it remembers between runs, and scripted prompts; every price source
// answers "not found" unless makeSources says otherwise. adjust may change the rest of the setup.
struct WindowFixture {
    QTemporaryDir dir;
    ScriptedUserPrompts prompts;
    std::unique_ptr<TfrmTellmarkMain> window;

    explicit WindowFixture(const QByteArray& ini = QByteArray(),
                           std::function<std::unique_ptr<QPrinter>()> makePrinter = {},
                           TellmarkService::SourceMaker makeSources = {},
                           const std::function<void(TfrmTellmarkMain::Setup&)>& adjust = {}) {
        if (!ini.isNull()) {
            QFile file(dir.filePath(QStringLiteral("tellmark.INI")));
            if (file.open(QIODevice::WriteOnly))
                file.write(ini);
        }
        TfrmTellmarkMain::Setup setup = BaseSetup();
        setup.makeSources = makeSources ? std::move(makeSources) : [] { return PriceSources{}; };
        setup.makePrinter = std::move(makePrinter);
        if (adjust)
            adjust(setup);
        window = std::make_unique<TfrmTellmarkMain>(std::move(setup));
        window->show();
    }

    // A new window over the same files, as at the next run; the present one is closed first.
    void Reopen() {
        window->close();
        TfrmTellmarkMain::Setup setup = BaseSetup();
        setup.makeSources = [] { return PriceSources{}; };
        window = std::make_unique<TfrmTellmarkMain>(std::move(setup));
        window->show();
    }

    TfrmTellmarkMain::Setup BaseSetup() {
        TfrmTellmarkMain::Setup setup;
        setup.settingsPath = dir.filePath(QStringLiteral("tellmark.INI")).toStdString();
        setup.prompts = &prompts;
        setup.windowStatePath = dir.filePath(QStringLiteral("window-state.ini"));
        return setup;
    }

    // Waits for the start-up steps that run just after the first showing.
    bool Started() {
        return QTest::qWaitFor([this] { return window->StartupDone(); });
    }

    // Lines as the server hands them over, appended at once.
    void Log(std::initializer_list<const char*> lines) {
        for (const char* line : lines)
            window->Events().ScanLogged(line);
        window->FlushServerEvents();
    }
};

// A price-check unit on a plain blocking socket, usable from any thread.
class Unit {
  public:
    // Connects from the loopback address `from` (bound before connecting) to 127.0.0.1:port.
    Unit(const char* from, std::uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // A missing answer fails the test instead of hanging it.
        timeval timeout{30, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, from, &local.sin_addr);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local);
        sockaddr_in remote{};
        remote.sin_family = AF_INET;
        remote.sin_port = htons(port);
        ::inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&remote), sizeof remote) == 0;
    }
    ~Unit() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Unit(const Unit&) = delete;
    Unit& operator=(const Unit&) = delete;

    bool Connected() const { return connected_; }

    // Sends one scan (a leading character, the code, CR) and reads the answer: the clear command
    // and `lines` line commands. Returns the answer's bytes, or empty when the connection ended.
    std::string Scan(const std::string& code, int lines = 3) {
        const std::string request = "X" + code + "\r";
        if (::send(fd_, request.data(), request.size(), MSG_NOSIGNAL) !=
            static_cast<ssize_t>(request.size())) {
            return {};
        }
        std::string answer;
        int crlf = 0;
        char c = 0;
        while (crlf < lines + 1) {
            if (::recv(fd_, &c, 1, 0) != 1)
                return {};
            answer.push_back(c);
            if (c == '\n' && answer.size() >= 2 && answer[answer.size() - 2] == '\r')
                ++crlf;
        }
        return answer;
    }

  private:
    int fd_ = -1;
    bool connected_ = false;
};

}  // namespace tellmark::test
