/*
 * Builds and runs the main window: a splitter with the read-only scan log on the left and, on the
 * right, the start/stop button, the list of connected units and Exit, under File, Tools and Help
 * menus and above a status line. Worker events arrive as batches from a ServerEventQueue, and
 * ServeBatch applies them on this thread. Scan lines go both to the view and to scanLog_, which
 * print, export and the close and clear questions read. Start-up work waits for the first show.
 * Stopping waits off this thread and reports back through StopFinished.
 */
#include "main/TfrmTellmarkMain.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QSplitter>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTextDocument>
#include <QTextOption>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "app/StartChecks.h"
#include "common/UserPrompts.h"
#include "common/WindowFont.h"
#include "main/TTellmarkAboutBox.h"
#include "main/TdlgPrintItems.h"
#include "main/TellmarkIcon.h"
#include "platform/IniFile.h"
#include "prefs/TfrmProperties.h"
#include "scanlog/ScanLogExport.h"
#include "scanlog/ScanLogSelection.h"
#include "server/TellmarkServer.h"

namespace tellmark {

namespace {

// Client area and panel sizes in pixels. The right panel's width includes the splitter handle that
// sits on its left.
constexpr int kClientWidth = 627;
constexpr int kClientHeight = 315;
constexpr int kRightPanelWidth = 356;  // with the splitter's handle on its left
constexpr int kSplitterHandle = 5;
// Below these the log shows too little of a line and the list too little of a unit.
constexpr int kMinLogWidth = 200;
constexpr int kMinPanelWidth = 260;
constexpr int kMinListHeight = 96;
// The initial widths of IP Address, Unit Location and Store Name. They are used only as
// proportions of their sum, 330.
constexpr int kConnectionColumnWidths[] = {100, 130, 100};

// Keys of what the window remembers between runs.
const QString kGeometryKey = QStringLiteral("MainWindow/geometry");
const QString kSplitterKey = QStringLiteral("MainWindow/splitter");
const QString kExportFolderKey = QStringLiteral("Export/folder");

const QString kCloseQuestion = QStringLiteral(
    "There are items in the Scanned Item Display. \n\rDo you wish to export or print them "
    "before\n\rclosing the program?");
const QString kClearQuestion = QStringLiteral(
    "Do you want to export or print the items \n\rin display before closing the program?");
const QString kNoItemsToPrint = QStringLiteral("There are no items to print.");
const QString kNoItemsToExport = QStringLiteral("There are no items to export.");
const QString kExportComplete = QStringLiteral("Export Complete");
const QString kNoDefaultPrinter = QStringLiteral(
    "There is no default printer currently selected.\n\rFile|Print to PDF or Printer lets you "
    "choose a printer or a PDF file.");
const QString kPrinterError = QStringLiteral("Printing failed: the printer reported an error.");

// Null when the system has no default printer; miPrintClick reports that as kNoDefaultPrinter.
std::unique_ptr<QPrinter> DefaultPrinter() {
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull())
        return nullptr;
    return std::make_unique<QPrinter>(info, QPrinter::HighResolution);
}

// Falls back to the home folder when the platform reports no documents location.
QString DocumentsFolder() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return documents.isEmpty() ? QDir::homePath() : documents;
}

// The platform's print dialog; with no printer installed it offers a PDF file in the documents.
std::unique_ptr<QPrinter> ChoosePrinter(QWidget* parent) {
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    if (QPrinterInfo::availablePrinters().isEmpty()) {
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(
            QDir(DocumentsFolder()).filePath(QStringLiteral("Scan log.pdf")));
    }
    QPrintDialog dialog(printer.get(), parent);
    // Cancel in the print dialog gives null, and PrintScanLog then stops without printing.
    if (dialog.exec() != QDialog::Accepted)
        return nullptr;
    return printer;
}

// Joins with a newline and adds none after the last line, so appendPlainText adds one block per
// line with no blank line after the batch.
QString JoinLines(const std::vector<std::string>& lines) {
    QStringList list;
    list.reserve(static_cast<qsizetype>(lines.size()));
    for (const auto& line : lines)
        list << QString::fromStdString(line);
    return list.join(QLatin1Char('\n'));
}

}  // namespace

// setup_.prompts must be non-null, because prompts_ binds to it before the body runs. Printer
// factories left empty fall back to the default printer and to the print dialog.
TfrmTellmarkMain::TfrmTellmarkMain(Setup setup, QWidget* parent)
    : QMainWindow(parent), setup_(std::move(setup)), prompts_(*setup_.prompts) {
    if (!setup_.makePrinter)
        setup_.makePrinter = DefaultPrinter;
    if (!setup_.choosePrinter)
        setup_.choosePrinter = ChoosePrinter;

    // The queue is made before the service that is given its pointer. Its handler captures this,
    // so each batch is served through RunCommand while the window exists.
    events_ = std::make_unique<ServerEventQueue>([this](ServerEventQueue::Batch&& batch) {
        RunCommand(prompts_, [&] { ServeBatch(std::move(batch)); });
    });
    service_ = std::make_unique<TellmarkService>(events_.get(), setup_.makeSources);

    setWindowTitle(QStringLiteral("Tellmark"));
    setWindowIcon(TellmarkIcon());
    setFont(WindowFont(QStringLiteral("Verdana"), 8));
    // BuildStatusLine must run before BuildControls: BuildControls calls ShowServerState, which
    // writes to the status labels.
    BuildStatusLine();
    BuildControls();
    BuildMenus();

    // Client area 627 by 315 between the menu bar and the status line, centred on the screen;
    // or as the user left the window last time.
    resize(kClientWidth,
           kClientHeight + menuBar()->sizeHint().height() + statusBar()->sizeHint().height());
    // With no primary screen, the window keeps whatever position the platform gives it.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(0, 0), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    // A saved geometry and splitter state, when present, override the size and centring set just
    // above.
    RestoreWindowState();
}

TfrmTellmarkMain::~TfrmTellmarkMain() {
    // Stop before the queue goes: the server waits for its workers (and for a stop still under
    // way) here.
    service_.reset();
}

ServerEvents& TfrmTellmarkMain::Events() {
    return *events_;
}

void TfrmTellmarkMain::FlushServerEvents() {
    events_->DrainNow();
}

void TfrmTellmarkMain::BuildControls() {
    splMain = new QSplitter(Qt::Horizontal, this);
    splMain->setObjectName(QStringLiteral("splMain"));
    // Neither side can collapse to zero width, so the minimum widths set below hold while the user
    // drags the handle.
    splMain->setChildrenCollapsible(false);
    splMain->setHandleWidth(kSplitterHandle);
    setCentralWidget(splMain);

    // Left: the scan log.
    reScanDisplay = new QPlainTextEdit(splMain);
    reScanDisplay->setObjectName(QStringLiteral("reScanDisplay"));
    reScanDisplay->setReadOnly(true);
    reScanDisplay->setUndoRedoEnabled(false);
    reScanDisplay->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    reScanDisplay->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    reScanDisplay->setMinimumWidth(kMinLogWidth);

    // rePrintList is never shown: PrintScanLog fills it and sends it to the printer. It wraps
    // anywhere when a line has no word boundary that fits, so long scan lines stay within the
    // page.
    rePrintList = new QTextDocument(this);
    rePrintList->setObjectName(QStringLiteral("rePrintList"));
    rePrintList->setUndoRedoEnabled(false);
    QTextOption wrap = rePrintList->defaultTextOption();
    wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    rePrintList->setDefaultTextOption(wrap);

    // Right: the start/stop button, the connection list and Exit.
    auto* right = new QWidget(splMain);
    right->setMinimumWidth(kMinPanelWidth);

    btnActivateServer = new QPushButton(right);
    btnActivateServer->setObjectName(QStringLiteral("btnActivateServer"));
    btnActivateServer->setCheckable(true);
    btnActivateServer->setFlat(true);
    btnActivateServer->setFixedSize(122, 28);
    connect(btnActivateServer, &QPushButton::clicked, this,
            Guarded(&TfrmTellmarkMain::btnActivateServerClick));
    // The button starts unchecked, as Start Server, and the status line shows the server as
    // stopped, with port 0.
    ShowServerState(false);

    lblConnectionList = new QLabel(QStringLiteral("Connection List"), right);

    lvConnectedUnits = new QTreeWidget(right);
    lvConnectedUnits->setObjectName(QStringLiteral("lvConnectedUnits"));
    lvConnectedUnits->setMinimumHeight(kMinListHeight);
    lvConnectedUnits->setRootIsDecorated(false);
    lvConnectedUnits->setItemsExpandable(false);
    lvConnectedUnits->setUniformRowHeights(true);
    lvConnectedUnits->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvConnectedUnits->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvConnectedUnits->setMouseTracking(true);  // hot tracking
    lvConnectedUnits->header()->setStretchLastSection(false);
    lvConnectedUnits->header()->setSectionsMovable(false);
    // Grid lines between rows and columns.
    lvConnectedUnits->setStyleSheet(
        QStringLiteral("QTreeWidget::item { border-right: 1px solid palette(midlight);"
                       " border-bottom: 1px solid palette(midlight); }"));
    // The columns fill the list's width whatever its size; one that the user resizes keeps its
    // new share of it.
    lvConnectedUnits->viewport()->installEventFilter(this);
    // Records each column's share of the total width after any resize, except while
    // FitConnectionColumns sets the widths itself; otherwise its rounded widths would overwrite
    // the shares. With widths of 100, 130 and 100, the shares are about 0.303, 0.394 and 0.303. If
    // all columns are at zero width, the shares stay empty and fitting stops until
    // AddConnectionColumns runs again.
    connect(lvConnectedUnits->header(), &QHeaderView::sectionResized, this, [this] {
        if (fittingColumns_)
            return;
        const QHeaderView* header = lvConnectedUnits->header();
        double total = 0;
        for (int i = 0; i < header->count(); ++i)
            total += header->sectionSize(i);
        columnShares_.clear();
        for (int i = 0; i < header->count() && total > 0; ++i)
            columnShares_.push_back(header->sectionSize(i) / total);
    });

    btnExit = new QPushButton(QStringLiteral("Exit"), right);
    btnExit->setObjectName(QStringLiteral("btnExit"));
    btnExit->setFixedSize(129, 28);
    connect(btnExit, &QPushButton::clicked, this, &QWidget::close);

    auto* top = new QHBoxLayout;
    top->addStretch();
    top->addWidget(btnActivateServer);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(btnExit);

    auto* panel = new QVBoxLayout(right);
    // The 5-pixel handle sits on the panel's left, so 10 - 5 leaves 5 pixels of margin inside the
    // panel, 10 from the log's edge.
    panel->setContentsMargins(10 - kSplitterHandle, 8, 11, 8);
    panel->setSpacing(4);
    panel->addLayout(top);
    panel->addSpacing(4);
    panel->addWidget(lblConnectionList);
    panel->addWidget(lvConnectedUnits, 1);
    panel->addLayout(bottom);

    // As the window changes size, the log and the panel keep their shares of its width.
    splMain->addWidget(reScanDisplay);
    splMain->addWidget(right);
    // 627 - 356 = 271 for the log and 356 - 5 = 351 for the panel. With the 5-pixel handle, the
    // two sides fill the 627-pixel client width.
    splMain->setSizes({kClientWidth - kRightPanelWidth, kRightPanelWidth - kSplitterHandle});
}

void TfrmTellmarkMain::BuildStatusLine() {
    lblServerState = new QLabel(this);
    lblUnits = new QLabel(this);
    lblScans = new QLabel(this);
    lblFound = new QLabel(this);
    lblScans->setToolTip(QStringLiteral("Scans since Tellmark started"));
    // The server's state on the left; the counts on the right, where they stay whole. In the
    // narrowest window the state gives way first: the start/stop button shows it too.
    lblServerState->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    statusBar()->addWidget(lblServerState, 1);
    statusBar()->addPermanentWidget(lblUnits);
    statusBar()->addPermanentWidget(lblScans);
    statusBar()->addPermanentWidget(lblFound);
    statusBar()->setSizeGripEnabled(true);
    ShowStatusLine();
}

// Only redraws the labels from status_. Callers change status_ first and then call this to show
// the change.
void TfrmTellmarkMain::ShowStatusLine() {
    lblServerState->setText(QString::fromStdString(status_.ServerText()));
    lblUnits->setText(QString::fromStdString(status_.UnitsText()));
    lblScans->setText(QString::fromStdString(status_.ScansText()));
    lblFound->setText(QString::fromStdString(status_.FoundText()));
}

bool TfrmTellmarkMain::eventFilter(QObject* watched, QEvent* event) {
    // Refits on every resize of the list's viewport, including when a vertical scroll bar appears
    // and narrows it.
    if (watched == lvConnectedUnits->viewport() && event->type() == QEvent::Resize)
        FitConnectionColumns();
    return QMainWindow::eventFilter(watched, event);
}

void TfrmTellmarkMain::FitConnectionColumns() {
    QHeaderView* header = lvConnectedUnits->header();
    const int count = header->count();
    // Does nothing until there is one share for each column, that is, before AddConnectionColumns
    // or after a resize left every column at zero width.
    if (count == 0 || static_cast<int>(columnShares_.size()) != count)
        return;
    const int width = lvConnectedUnits->viewport()->width();
    fittingColumns_ = true;
    int used = 0;
    for (int i = 0; i < count - 1; ++i) {
        // Each share is rounded to the nearest pixel, and the last column takes the rest, so the
        // widths add up to the viewport width. For a width of 330, the first two columns get 100
        // and 130, and the last gets 100.
        const int column = static_cast<int>(columnShares_[i] * width + 0.5);
        lvConnectedUnits->setColumnWidth(i, column);
        used += column;
    }
    // Clamped at zero in case the rounded widths of the others exceed a very narrow viewport.
    lvConnectedUnits->setColumnWidth(count - 1, std::max(width - used, 0));
    fittingColumns_ = false;
}

// Makes a new QSettings on each call, on the user-scope Tellmark INI file or, when set, on
// setup_.windowStatePath. Each caller reads or writes through its own object.
std::unique_ptr<QSettings> TfrmTellmarkMain::WindowState() const {
    if (setup_.windowStatePath.isEmpty()) {
        return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                           QStringLiteral("Tellmark"), QStringLiteral("Tellmark"));
    }
    return std::make_unique<QSettings>(setup_.windowStatePath, QSettings::IniFormat);
}

void TfrmTellmarkMain::RestoreWindowState() {
    const auto state = WindowState();
    // An empty value means nothing was saved yet; the size and position from the constructor then
    // stay.
    const QByteArray geometry = state->value(kGeometryKey).toByteArray();
    if (!geometry.isEmpty())
        restoreGeometry(geometry);
    const QByteArray splitter = state->value(kSplitterKey).toByteArray();
    if (!splitter.isEmpty())
        splMain->restoreState(splitter);
}

void TfrmTellmarkMain::SaveWindowState() {
    const auto state = WindowState();
    state->setValue(kGeometryKey, saveGeometry());
    state->setValue(kSplitterKey, splMain->saveState());
}

void TfrmTellmarkMain::BuildMenus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    miPrint =
        file->addAction(QStringLiteral("&Print"), this, Guarded(&TfrmTellmarkMain::miPrintClick));
    miPrint->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    miPrintTo = file->addAction(QStringLiteral("Print &to PDF or Printer..."), this,
                                Guarded(&TfrmTellmarkMain::miPrintToClick));
    miPrintTo->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P));
    miExport =
        file->addAction(QStringLiteral("&Export"), this, Guarded(&TfrmTellmarkMain::miExportClick));
    miExport->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    file->addSeparator();
    // Exit, like the Exit button, goes through close, so closeEvent's question, stop and state
    // saving apply to both.
    miExit = file->addAction(QStringLiteral("E&xit"), this, &QWidget::close);
    miExit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

    QMenu* tools = menuBar()->addMenu(QStringLiteral("&Tools"));
    miClearDisplay = tools->addAction(QStringLiteral("&Clear Display"), this,
                                      Guarded(&TfrmTellmarkMain::miClearDisplayClick));
    miPreferences = tools->addAction(QStringLiteral("&Preferences"), this,
                                     Guarded(&TfrmTellmarkMain::miPreferencesClick));

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    miAbout =
        help->addAction(QStringLiteral("&About"), this, Guarded(&TfrmTellmarkMain::miAboutClick));
    miAbout->setShortcut(QKeySequence(Qt::Key_F1));
}

void TfrmTellmarkMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // shown_ limits the start-up to the first show; later shows, such as after a restore from
    // minimised, skip it.
    if (shown_)
        return;
    shown_ = true;
    // After the window is on the screen, so that start-up messages appear over it.
    QTimer::singleShot(0, this, Guarded(&TfrmTellmarkMain::FormShow));
}

void TfrmTellmarkMain::FormShow() {
    // Guards against a second start-up in case the queued call runs again.
    if (startupDone_)
        return;
    startupDone_ = true;

    ClearScanLog();

    // Each message from loading the settings is shown as its own error, and start-up goes on after
    // them.
    for (const std::string& message : service_->LoadSettings(setup_.settingsPath))
        prompts_.Error(MessageText(message));

    AddConnectionColumns();
    status_.unitsRegistered = Settings().UnitCount();
    ShowStatusLine();

    // With auto-start, the button is checked first, so btnActivateServerClick takes the start
    // branch as if the user had clicked it.
    if (Settings().Settings().AutoStartServer) {
        btnActivateServer->setChecked(true);
        btnActivateServerClick();
    }
}

void TfrmTellmarkMain::btnActivateServerClick() {
    // When clicked fires, the checkable button has already toggled, so checked means the user
    // asked to start.
    if (btnActivateServer->isChecked()) {
        StartProcedure();
    } else {
        StopProcedure();
    }
}

void TfrmTellmarkMain::StartProcedure() {
    const StartOutcome outcome = service_->Start();
    // After a failed start, the message is shown and the button goes back to unchecked, Start
    // Server.
    if (!outcome.started) {
        prompts_.Error(MessageText(outcome.message));
        ShowServerState(false);
        return;
    }
    ShowServerState(true);
}

void TfrmTellmarkMain::StopProcedure() {
    // Every connection ends and the list empties at once; the wait for the workers runs off this
    // thread, the button showing the stopping state until it is over.
    const bool stopping = Server().BeginStop([this] {
        QMetaObject::invokeMethod(this, &TfrmTellmarkMain::StopFinished, Qt::QueuedConnection);
    });
    RefreshConnectionList();
    // When BeginStop reports no stop under way, there is nothing to wait for, and the stopped
    // state is shown at once.
    if (stopping)
        ShowStopping();
    else
        ShowServerState(false);
}

void TfrmTellmarkMain::StopFinished() {
    ShowServerState(false);
}

void TfrmTellmarkMain::ShowStopping() {
    // First resets style, text and status to stopped, then overrides text, enabled state and
    // status for the stopping phase. StopFinished's ShowServerState(false) later re-enables the
    // button.
    ShowServerState(false);
    btnActivateServer->setText(QStringLiteral("Stopping..."));
    btnActivateServer->setEnabled(false);
    status_.server = StatusLine::Server::Stopping;
    ShowStatusLine();
}

void TfrmTellmarkMain::ShowServerState(bool active) {
    btnActivateServer->setEnabled(true);
    btnActivateServer->setChecked(active);
    btnActivateServer->setText(active ? QStringLiteral("Server Active")
                                      : QStringLiteral("Start Server"));
    // A flat button still shows its edge, looks pressed while the server is active and greyed
    // while it stops.
    btnActivateServer->setStyleSheet(
        QStringLiteral("QPushButton { border: 1px solid palette(mid); border-radius: 2px;"
                       " background: palette(button); color: %1; }"
                       " QPushButton:checked { background: palette(midlight);"
                       " border-color: palette(dark); }"
                       " QPushButton:disabled { color: palette(mid); }")
            .arg(active ? QStringLiteral("blue") : QStringLiteral("black")));
    status_.server = active ? StatusLine::Server::Active : StatusLine::Server::Stopped;
    // The port is read from the server only while it is active; it is 0 otherwise.
    status_.port = active ? Server().Port() : 0;
    ShowStatusLine();
}

void TfrmTellmarkMain::closeEvent(QCloseEvent* event) {
    // A No, or an empty scan log, lets the close go on without keeping the lines.
    if (!scanLog_.empty() &&
        prompts_.AskYesNo(MessageText(kCloseQuestion), PromptIcon::Information)) {
        // Yes: stay open so that the user can print or export first.
        event->ignore();
        return;
    }
    // A stop still under way goes on; the window's end waits for it.
    if (Server().Active())
        StopProcedure();
    // Saved on every close that goes through, so that geometry and splitter state are kept for the
    // next run.
    SaveWindowState();
    event->accept();
}

void TfrmTellmarkMain::AddConnectionColumns() {
    // Setting the column count to 0 drops the old columns before setHeaderLabels creates three, so
    // repeated calls do not add columns.
    lvConnectedUnits->clear();
    lvConnectedUnits->setColumnCount(0);
    lvConnectedUnits->setHeaderLabels({QStringLiteral("IP Address"),
                                       QStringLiteral("Unit Location"),
                                       QStringLiteral("Store Name")});
    // 100, 130 and 100 pixels, or in these proportions the whole width of the list.
    const double total =
        kConnectionColumnWidths[0] + kConnectionColumnWidths[1] + kConnectionColumnWidths[2];
    columnShares_.clear();
    for (int width : kConnectionColumnWidths)
        columnShares_.push_back(width / total);
    FitConnectionColumns();
}

void TfrmTellmarkMain::RefreshConnectionList() {
    lvConnectedUnits->clear();
    for (const std::string& address : ConnectedUnits().Items()) {
        auto* row = new QTreeWidgetItem(lvConnectedUnits);
        // An address that is not registered in the settings still gets a row, with empty texts,
        // and counts as connected.
        if (const auto unit = Settings().FindUnit(address)) {
            const QString texts[] = {QString::fromStdString(unit->IpAddress),
                                     QString::fromStdString(unit->UnitLocation),
                                     QString::fromStdString(unit->StoreName)};
            for (int column = 0; column < 3; ++column) {
                row->setText(column, texts[column]);
                row->setToolTip(column, texts[column]);  // whole, where the column cuts it
            }
        }
    }
    lvConnectedUnits->viewport()->update();
    // The connected count is the number of rows shown, one for each address that ConnectedUnits
    // lists.
    status_.unitsConnected = static_cast<std::size_t>(lvConnectedUnits->topLevelItemCount());
    status_.unitsRegistered = Settings().UnitCount();
    ShowStatusLine();
}

void TfrmTellmarkMain::ServeBatch(ServerEventQueue::Batch&& batch) {
    // Within one batch, the scan lines come first, then the list refresh, then each operator
    // message as its own notice.
    if (!batch.scanLines.empty()) {
        status_.CountScans(batch.scanLines);
        ShowStatusLine();
        AppendScanLines(std::move(batch.scanLines));
    }
    if (batch.connectedUnitsChanged)
        RefreshConnectionList();
    for (const auto& message : batch.operatorMessages) {
        prompts_.Notify(PromptIcon::Information, MessageText(message));
    }
}

void TfrmTellmarkMain::AppendScanLines(std::vector<std::string>&& lines) {
    // One append for the whole batch: a burst of scans costs one layout pass, not one per line.
    reScanDisplay->appendPlainText(JoinLines(lines));
    // scanLog_ keeps the same lines in the same order as the view. Print, export and the close and
    // clear questions read this vector, not the widget's text.
    scanLog_.insert(scanLog_.end(), std::make_move_iterator(lines.begin()),
                    std::make_move_iterator(lines.end()));
}

void TfrmTellmarkMain::ClearScanLog() {
    scanLog_.clear();
    reScanDisplay->clear();
}

void TfrmTellmarkMain::miPrintClick() {
    // A missing or invalid printer gives an error and null, so PrintScanLog stops without
    // printing.
    PrintScanLog([this]() {
        std::unique_ptr<QPrinter> printer = setup_.makePrinter();
        if (!printer || !printer->isValid()) {
            prompts_.Error(MessageText(kNoDefaultPrinter));
            return std::unique_ptr<QPrinter>();
        }
        return printer;
    });
}

void TfrmTellmarkMain::miPrintToClick() {
    PrintScanLog([this] { return setup_.choosePrinter(this); });
}

void TfrmTellmarkMain::PrintScanLog(const std::function<std::unique_ptr<QPrinter>()>& printerFor) {
    rePrintList->clear();
    int printType = 0;
    {
        // The dialog's scope ends before any message or printer dialog appears. Cancel returns at
        // once, and printType is set only by OK.
        TdlgPrintItems dialog(this, false, printType);
        if (dialog.exec() != QDialog::Accepted)
            return;
    }
    const auto lines = SelectScanLogLines(scanLog_, printType, ScanLogOutput::Print);
    // An empty selection, from an empty log or from no line matching the choice, is reported
    // instead of printing a blank page.
    if (lines.empty()) {
        prompts_.Information(kNoItemsToPrint);
        return;
    }
    // The font is read now, so that a font changed in the preferences applies to this print.
    const HeldSettings settings = Settings().Settings();
    QFont font(QString::fromStdString(settings.FontName));
    // A font size of zero or less from the settings falls back to 10 points.
    font.setPointSize(settings.FontSize > 0 ? settings.FontSize : 10);
    rePrintList->setDefaultFont(font);
    rePrintList->setPlainText(JoinLines(lines));

    std::unique_ptr<QPrinter> printer = printerFor();
    if (!printer)
        return;
    printer->setDocName(QString());
    // Laid out in pages of the printer's page size (at screen resolution; print() scales each
    // page to the printer), so long lines wrap at the page width and no page numbers are added.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const qreal dpi = screen != nullptr ? screen->logicalDotsPerInchY() : 96.0;
    rePrintList->setDocumentMargin(dpi / 4);
    // A quarter-inch margin in screen pixels. The page size in points, which are 1/72 inch, times
    // dpi/72 gives screen pixels: at 96 dpi, 595 by 842 points become about 793 by 1123.
    rePrintList->setPageSize(printer->pageRect(QPrinter::Point).size() * (dpi / 72.0));
    rePrintList->print(printer.get());
    // Only the Error and Aborted printer states are reported as a failure.
    if (printer->printerState() == QPrinter::Error ||
        printer->printerState() == QPrinter::Aborted) {
        prompts_.Error(kPrinterError);
    }
}

void TfrmTellmarkMain::miExportClick() {
    int printType = 0;
    {
        // Same dialog and numbering as printing, worded for export. The selection is made with
        // ScanLogOutput::Export, so its lines may differ from those printed.
        TdlgPrintItems dialog(this, true, printType);
        if (dialog.exec() != QDialog::Accepted)
            return;
    }
    const auto lines = SelectScanLogLines(scanLog_, printType, ScanLogOutput::Export);
    if (lines.empty()) {
        prompts_.Information(kNoItemsToExport);
        return;
    }
    // The dialog opens in the folder of the last export, at first in the user's documents.
    const QString folder = WindowState()->value(kExportFolderKey, DocumentsFolder()).toString();
    const QString name =
        prompts_.SaveFileName(QStringLiteral("Export"), folder, QStringLiteral("txt (*.txt)"));
    if (name.isEmpty())
        return;
    // The folder is remembered as soon as a name is chosen, even if the write below then fails.
    WindowState()->setValue(kExportFolderKey, QFileInfo(name).absolutePath());
    try {
        // The name is encoded in the file system's encoding and passed through ExportFilePath. Any
        // std::exception from the write is shown as an error, and the completion message is
        // skipped.
        AppendScanLogFile(ExportFilePath(QFile::encodeName(name).toStdString()), lines);
    } catch (const std::exception& e) {
        prompts_.Error(QString::fromLocal8Bit(e.what()));
        return;
    }
    prompts_.Information(kExportComplete);
}

void TfrmTellmarkMain::miClearDisplayClick() {
    // Yes keeps the log so that it can be printed or exported first; No, or an empty log, clears
    // it.
    if (!scanLog_.empty() && prompts_.AskYesNo(MessageText(kClearQuestion)))
        return;
    ClearScanLog();
}

void TfrmTellmarkMain::miPreferencesClick() {
    {
        TfrmProperties::Setup setup;
        setup.settingsPath = setup_.settingsPath;
        setup.dataFolder = setup_.dataFolder;
        setup.prompts = &prompts_;
        setup.held = &Settings();
        // The preferences get the held settings and the prompts by pointer. Both stay valid while
        // the dialog lives in this scope.
        TfrmProperties preferences(this, std::move(setup));
        preferences.exec();
    }
    // Whichever button closed the preferences: the units that they registered meanwhile are in
    // the file.
    Settings().ReloadUnits(IniFile(setup_.settingsPath));
    RefreshConnectionList();
}

void TfrmTellmarkMain::miAboutClick() {
    TTellmarkAboutBox about(this, setup_.settingsPath);
    about.exec();
}

}  // namespace tellmark
