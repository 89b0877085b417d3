/*
 * Runs the modal preferences dialog over a settings session. The constructor builds the pages, the
 * first show opens the session and spreads its values over the boxes, and Close checks the typed
 * numbers, then passes the boxes' values and the held settings to the session, accepting only when
 * both steps succeed. The Tellmark page lists the units of slConnections(), with columns chosen by
 * the price-source mode that the radio buttons show. Add and Edit run TdlgAddUnit and pass the
 * result to RegisterUnit, which is given the settings file path. Ping runs the echo on a worker
 * thread while a local event loop keeps the window painted.
 */
#include "prefs/TfrmProperties.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <thread>

#include "common/WindowFont.h"
#include "prefs/TdlgAddUnit.h"
#include "settings/HeldSettings.h"
#include "settings/SettingsStore.h"
#include "units/FindKestrelPolling.h"
#include "units/FirstIPv4Address.h"
#include "units/UnitPing.h"
#include "units/UnitRegistration.h"

namespace tellmark {

namespace {

// Indexes into pcPages that follow the order of addTab in BuildControls; pages 1 and 2 have no
// special handling in pcPagesChange.
constexpr int kServerPage = 0;
constexpr int kTellmarkPage = 3;
constexpr int kTicketOptionPage = 4;

const QString kUnableToFindKestrel = QStringLiteral("Unable to find Kestrel Polling.");
const QString kServerAddressHint = QStringLiteral(
    "This field displays the IP address of the PC running the Tellmark software.  This is a "
    "viewable field only - it can not be edited.");
const QString kRemoveZerosHint =
    QStringLiteral("Remove leading zeros from the scanned barcode before look up the price.");

// Short converters between std::string and QString, used wherever values pass to or from the core.
QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

std::string S(const QString& s) {
    return s.toStdString();
}

// A folder box: a text box with an ellipsis button instead of a drop-down list.
QHBoxLayout* FolderBox(QWidget* parent, QLineEdit*& box, QToolButton*& button, const char* name) {
    box = new QLineEdit(parent);
    box->setObjectName(QLatin1String(name));
    button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name) + QStringLiteral("Button"));
    button->setText(QStringLiteral("..."));
    auto* row = new QHBoxLayout;
    row->setSpacing(2);
    row->addWidget(box, 1);
    row->addWidget(button);
    return row;
}

QRadioButton* Radio(QWidget* parent, const char* name, const char* caption) {
    auto* rb = new QRadioButton(QLatin1String(caption), parent);
    rb->setObjectName(QLatin1String(name));
    return rb;
}

}  // namespace

TfrmProperties::TfrmProperties(QWidget* owner, Setup setup)
    : QDialog(owner),
      setup_(std::move(setup)),
      prompts_(*setup_.prompts),
      session_(setup_.settingsPath, setup_.dataFolder),
      ping_(std::make_unique<UnitPing>()) {
    setWindowTitle(QStringLiteral("Preferences"));
    setFont(WindowFont(QStringLiteral("Verdana"), 8));
    setModal(true);
    BuildControls();
}

TfrmProperties::~TfrmProperties() = default;

void TfrmProperties::BuildControls() {
    pcPages = new QTabWidget(this);
    pcPages->setObjectName(QStringLiteral("pcPages"));
    tsServer = BuildServerPage();
    tsKestrel = BuildKestrelPage();
    tsCorvane = BuildCorvanePage();
    tsTellmark = BuildTellmarkPage();
    tsTicketOption = BuildTicketOptionPage();
    pcPages->addTab(tsServer, QStringLiteral("Server"));
    pcPages->addTab(tsKestrel, QStringLiteral("Kestrel Polling"));
    pcPages->addTab(tsCorvane, QStringLiteral("Corvane"));
    pcPages->addTab(tsTellmark, QStringLiteral("Tellmark"));
    pcPages->addTab(tsTicketOption, QStringLiteral("Price/Ticket Option"));
    // A tab change goes through RunCommand, so an error from pcPagesChange is shown instead of
    // escaping the slot.
    connect(pcPages, &QTabWidget::currentChanged, this,
            [this](int index) { RunCommand(prompts_, [&] { pcPagesChange(index); }); });

    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnClose = new QPushButton(QStringLiteral("Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    // No button in the dialog is auto-default, so pressing Enter in a text box presses neither
    // Close nor Cancel.
    btnClose->setAutoDefault(false);
    btnCancel->setAutoDefault(false);
    connect(btnCancel, &QPushButton::clicked, this, Guarded(&TfrmProperties::btnCancelClick));
    connect(btnClose, &QPushButton::clicked, this, Guarded(&TfrmProperties::btnCloseClick));

    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(btnCancel);
    bottom->addWidget(btnClose);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(pcPages, 1);
    layout->addLayout(bottom);

    resize(560, 390);
}

QWidget* TfrmProperties::BuildServerPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsServer"));

    // The price-source group goes on the left; the server address, port, auto-start and print font
    // go on the right, and each side takes half the width.
    grpPriceSource = new QGroupBox(QStringLiteral(" Price Source "), page);
    rbCorvanePrice = Radio(grpPriceSource, "rbCorvanePrice", "Select Price From Corvane");
    rbKestrelPrice = Radio(grpPriceSource, "rbKestrelPrice", "Select Price From Kestrel Polling");
    rbTicketOption = Radio(grpPriceSource, "rbTicketOption", "File Import Price/Ticket Option");
    rbRandomGen = Radio(grpPriceSource, "rbRandomGen", "Random Number Generator");
    // The four sources share one exclusive group, so checking one unchecks the others; each click
    // recomputes DBConnection.
    auto* sources = new QButtonGroup(page);
    for (QRadioButton* rb : {rbCorvanePrice, rbKestrelPrice, rbTicketOption, rbRandomGen}) {
        sources->addButton(rb);
        connect(rb, &QRadioButton::clicked, this, Guarded(&TfrmProperties::rbConnectionTypeClick));
    }
    lblStart = new QLabel(QStringLiteral("Start Range"), grpPriceSource);
    edtRanGenStart = new QLineEdit(grpPriceSource);
    edtRanGenStart->setObjectName(QStringLiteral("edtRanGenStart"));
    lblEnd = new QLabel(QStringLiteral("End Range"), grpPriceSource);
    edtRanGenEnd = new QLineEdit(grpPriceSource);
    edtRanGenEnd->setObjectName(QStringLiteral("edtRanGenEnd"));
    for (QLineEdit* e : {edtRanGenStart, edtRanGenEnd})
        e->setFixedWidth(70);
    // The range row is indented under the random-generator choice, and ShowValues hides it
    // together with that choice.
    auto* range = new QHBoxLayout;
    range->setContentsMargins(20, 0, 0, 0);
    range->addWidget(lblStart);
    range->addWidget(edtRanGenStart);
    range->addSpacing(8);
    range->addWidget(lblEnd);
    range->addWidget(edtRanGenEnd);
    range->addStretch();
    auto* sourceLayout = new QVBoxLayout(grpPriceSource);
    for (QRadioButton* rb : {rbCorvanePrice, rbKestrelPrice, rbTicketOption, rbRandomGen})
        sourceLayout->addWidget(rb);
    sourceLayout->addLayout(range);
    sourceLayout->addStretch();

    edtServerIPAddress = new QLineEdit(page);
    edtServerIPAddress->setObjectName(QStringLiteral("edtServerIPAddress"));
    // Read-only: FormShow fills it from FirstIPv4Address, and ValuesShown never reads it.
    edtServerIPAddress->setReadOnly(true);
    edtServerIPAddress->setToolTip(kServerAddressHint);
    edtPort = new QLineEdit(page);
    edtPort->setObjectName(QStringLiteral("edtPort"));
    chkAutoStart = new QCheckBox(QStringLiteral("Auto Start Server"), page);
    chkAutoStart->setObjectName(QStringLiteral("chkAutoStart"));
    auto* server = new QFormLayout;
    server->addRow(QStringLiteral("Server IP Address"), edtServerIPAddress);
    server->addRow(QStringLiteral("Server Port"), edtPort);
    server->addRow(QString(), chkAutoStart);

    grpPrintFont = new QGroupBox(QStringLiteral(" Print Font "), page);
    edtFontName = new QLineEdit(grpPrintFont);
    edtFontName->setObjectName(QStringLiteral("edtFontName"));
    // Both font boxes are read-only, so only Select Font changes them.
    edtFontName->setReadOnly(true);
    edtFontSize = new QLineEdit(grpPrintFont);
    edtFontSize->setObjectName(QStringLiteral("edtFontSize"));
    edtFontSize->setReadOnly(true);
    edtFontSize->setFixedWidth(50);
    btnSelectFont = new QPushButton(QStringLiteral("Select Font"), grpPrintFont);
    btnSelectFont->setObjectName(QStringLiteral("btnSelectFont"));
    btnSelectFont->setAutoDefault(false);
    connect(btnSelectFont, &QPushButton::clicked, this,
            Guarded(&TfrmProperties::btnSelectFontClick));
    auto* fontSize = new QHBoxLayout;
    fontSize->addWidget(edtFontSize);
    fontSize->addStretch();
    fontSize->addWidget(btnSelectFont);
    auto* font = new QFormLayout(grpPrintFont);
    font->addRow(QStringLiteral("Font Name"), edtFontName);
    font->addRow(QStringLiteral("Font Size"), fontSize);

    auto* right = new QVBoxLayout;
    right->addLayout(server);
    right->addSpacing(10);
    right->addWidget(grpPrintFont);
    right->addStretch();

    auto* layout = new QHBoxLayout(page);
    layout->addWidget(grpPriceSource, 1);
    layout->addSpacing(6);
    layout->addLayout(right, 1);
    return page;
}

QWidget* TfrmProperties::BuildKestrelPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsKestrel"));
    // In the polling folder row, the ellipsis picks a folder, Find searches for one, and leaving
    // the box after editing it rereads KestrelDataPath from that folder.
    QHBoxLayout* box = FolderBox(page, cbPollingLocation, btnPollingLocation, "cbPollingLocation");
    btnFindKestrel = new QPushButton(QStringLiteral("Find"), page);
    btnFindKestrel->setObjectName(QStringLiteral("btnFindKestrel"));
    btnFindKestrel->setAutoDefault(false);
    box->addSpacing(6);
    box->addWidget(btnFindKestrel);
    connect(btnPollingLocation, &QToolButton::clicked, this,
            Guarded(&TfrmProperties::cbPollingLocationDropDown));
    connect(btnFindKestrel, &QPushButton::clicked, this,
            Guarded(&TfrmProperties::btnFindKestrelClick));
    connect(cbPollingLocation, &QLineEdit::editingFinished, this,
            Guarded(&TfrmProperties::cbPollingLocationExit));

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(QStringLiteral("Kestrel Polling Location"), page));
    layout->addLayout(box);
    layout->addStretch();
    return page;
}

QWidget* TfrmProperties::BuildCorvanePage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsCorvane"));
    QHBoxLayout* box = FolderBox(page, cbCorvanePath, btnCorvanePath, "cbCorvanePath");
    connect(btnCorvanePath, &QToolButton::clicked, this,
            Guarded(&TfrmProperties::cbCorvanePathDropDown));
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(QStringLiteral("Corvane Exe Path"), page));
    layout->addLayout(box);
    layout->addStretch();
    return page;
}

QWidget* TfrmProperties::BuildTellmarkPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsTellmark"));
    lvUnits = new QTreeWidget(page);
    lvUnits->setObjectName(QStringLiteral("lvUnits"));
    lvUnits->setRootIsDecorated(false);
    lvUnits->setItemsExpandable(false);
    lvUnits->setUniformRowHeights(true);
    lvUnits->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvUnits->setSelectionMode(QAbstractItemView::SingleSelection);
    lvUnits->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Columns keep the widths that SetupConnectionList sets, and headers can be neither moved nor
    // clicked, so the column order always matches the texts that UpdateConnectionList builds.
    lvUnits->header()->setStretchLastSection(false);
    lvUnits->header()->setSectionsMovable(false);
    lvUnits->header()->setSectionsClickable(false);
    // Grid lines between rows and columns; the selected row in the selection's colours.
    lvUnits->setStyleSheet(
        QStringLiteral("QTreeWidget::item { border-right: 1px solid palette(midlight);"
                       " border-bottom: 1px solid palette(midlight); }"
                       " QTreeWidget::item:selected { background: palette(highlight);"
                       " color: palette(highlighted-text); }"));

    btnAddUnit = new QPushButton(QStringLiteral("Add Unit"), page);
    btnAddUnit->setObjectName(QStringLiteral("btnAddUnit"));
    btnEditUnit = new QPushButton(QStringLiteral("Edit Unit"), page);
    btnEditUnit->setObjectName(QStringLiteral("btnEditUnit"));
    btnRemoveUnit = new QPushButton(QStringLiteral("Remove Unit"), page);
    btnRemoveUnit->setObjectName(QStringLiteral("btnRemoveUnit"));
    btnPingUnit = new QPushButton(page);
    btnPingUnit->setObjectName(QStringLiteral("btnPingUnit"));
    // Sets the idle caption and colour before the button is laid out.
    ShowPingState(false);
    connect(btnAddUnit, &QPushButton::clicked, this, Guarded(&TfrmProperties::btnAddUnitClick));
    connect(btnEditUnit, &QPushButton::clicked, this, Guarded(&TfrmProperties::btnEditUnitClick));
    connect(btnRemoveUnit, &QPushButton::clicked, this,
            Guarded(&TfrmProperties::btnRemoveUnitClick));
    connect(btnPingUnit, &QPushButton::clicked, this, Guarded(&TfrmProperties::btnPingUnitClick));

    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {btnAddUnit, btnEditUnit, btnRemoveUnit}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    btnPingUnit->setAutoDefault(false);
    // Wide enough for the longer idle caption plus 30 pixels, so switching to "Pinging Unit" does
    // not resize the button.
    btnPingUnit->setMinimumWidth(
        btnPingUnit->fontMetrics().horizontalAdvance(QStringLiteral("Ping Selected Unit")) + 30);
    buttons->addWidget(btnPingUnit);

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(lvUnits, 1);
    layout->addLayout(buttons);
    return page;
}

QWidget* TfrmProperties::BuildTicketOptionPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsTicketOption"));
    // A nested tab widget: Options holds the display choice, the data folder, the caption and the
    // zero removal; Item Data sits beside it.
    pcTicketOptions = new QTabWidget(page);
    pcTicketOptions->setObjectName(QStringLiteral("pcTicketOptions"));

    tsTicketOptions = new QWidget;
    tsTicketOptions->setObjectName(QStringLiteral("tsTicketOptions"));
    auto* display = new QGroupBox(tsTicketOptions);
    rbTicket = Radio(display, "rbTicket", "Display Price As Ticket Amount");
    rbPrice = Radio(display, "rbPrice", "Display Price");
    auto* displayLayout = new QVBoxLayout(display);
    displayLayout->addWidget(rbTicket);
    displayLayout->addWidget(rbPrice);
    QHBoxLayout* data =
        FolderBox(tsTicketOptions, cbDataLocation, btnDataLocation, "cbDataLocation");
    connect(btnDataLocation, &QToolButton::clicked, this,
            Guarded(&TfrmProperties::cbDataLocationDropDown));
    edtTicketCaption = new QLineEdit(tsTicketOptions);
    edtTicketCaption->setObjectName(QStringLiteral("edtTicketCaption"));
    chkRemoveZeros = new QCheckBox(QStringLiteral("Remove Leading Barcode Zeros"), tsTicketOptions);
    chkRemoveZeros->setObjectName(QStringLiteral("chkRemoveZeros"));
    chkRemoveZeros->setToolTip(kRemoveZerosHint);
    auto* options = new QFormLayout;
    options->addRow(QStringLiteral("Data Location"), data);
    options->addRow(QStringLiteral("Display Price/Ticket Caption As"), edtTicketCaption);
    options->addRow(QString(), chkRemoveZeros);
    auto* optionsLayout = new QVBoxLayout(tsTicketOptions);
    optionsLayout->addWidget(display);
    optionsLayout->addLayout(options);
    optionsLayout->addStretch();

    // The Item Data page: an empty page until the items table's maintenance fills it.
    tsItemData = new QWidget;
    tsItemData->setObjectName(QStringLiteral("tsItemData"));
    new QVBoxLayout(tsItemData);

    pcTicketOptions->addTab(tsTicketOptions, QStringLiteral("Options"));
    pcTicketOptions->addTab(tsItemData, QStringLiteral("Item Data"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(pcTicketOptions);
    return page;
}

void TfrmProperties::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (shown_)
        return;
    // FormShow runs only once, on the first show; a later show leaves the boxes as the user left
    // them.
    shown_ = true;
    RunCommand(prompts_, [this] { FormShow(); });
}

void TfrmProperties::FormShow() {
    // Open returns messages to show; they are shown only after every box has been filled.
    const std::vector<std::string> messages = session_.Open();
    const PreferenceValues& values = session_.Values();
    ShowValues(values);
    // These three values have no box. They are kept here and given back unchanged by ValuesShown,
    // except that KestrelDataPath is reread from the polling folder box when that box is left or a
    // unit is registered.
    aPluTable = Q(values.PluTable);
    aScanTable = Q(values.ScanTable);
    KestrelDataPath = Q(values.KestrelDataPath);
    pcPages->setCurrentIndex(kServerPage);
    // The unit list's columns and rows follow the mode that the radio buttons now show, so these
    // calls must come after ShowValues.
    SetupConnectionList();
    UpdateConnectionList();
    // DBConnection starts from the stored values' mode, and each later click on a source
    // recomputes it from the buttons.
    DBConnection = static_cast<int>(ModeOf(values));
    edtServerIPAddress->setText(Q(FirstIPv4Address()));
    for (const std::string& message : messages)
        prompts_.Error(MessageText(message));
}

// Spreads the stored values over the boxes; the values that have no box are handled in FormShow
// and ValuesShown.
void TfrmProperties::ShowValues(const PreferenceValues& v) {
    cbPollingLocation->setText(Q(v.PollingPath));
    edtPort->setText(Q(v.ServerPort));
    // None of the four may be checked: the group lets go of its button only while not exclusive.
    QButtonGroup* sources = rbCorvanePrice->group();
    sources->setExclusive(false);
    rbCorvanePrice->setChecked(v.UseCorvanePrice);
    rbKestrelPrice->setChecked(v.UseKestrelPrice);
    rbTicketOption->setChecked(v.UseTicketOption);
    rbRandomGen->setChecked(v.UseRanGenOption);
    sources->setExclusive(true);
    chkAutoStart->setChecked(v.AutoStartServer);
    edtRanGenStart->setText(QString::number(v.RanGenStart));
    edtRanGenEnd->setText(QString::number(v.RanGenEnd));
    // When RanGen is off in the stored values, the random-generator choice and its range are
    // hidden and disabled, but ValuesShown still reads the range boxes.
    for (QWidget* w : {static_cast<QWidget*>(rbRandomGen), static_cast<QWidget*>(edtRanGenStart),
                       static_cast<QWidget*>(edtRanGenEnd)}) {
        w->setEnabled(v.RanGen);
        w->setVisible(v.RanGen);
    }
    lblStart->setVisible(v.RanGen);
    lblEnd->setVisible(v.RanGen);
    edtFontName->setText(Q(v.FontName));
    edtFontSize->setText(QString::number(v.FontSize));
    cbCorvanePath->setText(Q(v.CorvanePath));
    cbDataLocation->setText(Q(v.TicketDataPath));
    // DisplayInfo 0 means Ticket and any other value checks Price; ValuesShown writes Price back
    // as 1, so a stored 2 is saved as 1.
    rbTicket->setChecked(v.DisplayInfo == 0);
    rbPrice->setChecked(v.DisplayInfo != 0);
    edtTicketCaption->setText(Q(v.TicketCaption));
    chkRemoveZeros->setChecked(v.RemoveZeros);
}

// Collects the boxes into a PreferenceValues. A number box whose text does not parse as a whole
// number, such as "12a" or an empty box, gives 0.
PreferenceValues TfrmProperties::ValuesShown() const {
    PreferenceValues v;
    v.PollingPath = S(cbPollingLocation->text());
    v.PluTable = S(aPluTable);
    v.ScanTable = S(aScanTable);
    v.KestrelDataPath = S(KestrelDataPath);
    v.ServerPort = S(edtPort->text());
    v.UseCorvanePrice = rbCorvanePrice->isChecked();
    v.UseKestrelPrice = rbKestrelPrice->isChecked();
    v.UseTicketOption = rbTicketOption->isChecked();
    v.UseRanGenOption = rbRandomGen->isChecked();
    // RanGen has no box; it is copied from the opened session's values, so this dialog never
    // changes it.
    v.RanGen = session_.Values().RanGen;
    v.RanGenStart = ParseWholeNumber(S(edtRanGenStart->text())).value_or(0);
    v.RanGenEnd = ParseWholeNumber(S(edtRanGenEnd->text())).value_or(0);
    v.AutoStartServer = chkAutoStart->isChecked();
    v.FontName = S(edtFontName->text());
    v.FontSize = ParseWholeNumber(S(edtFontSize->text())).value_or(0);
    v.CorvanePath = S(cbCorvanePath->text());
    v.TicketDataPath = S(cbDataLocation->text());
    v.DisplayInfo = rbTicket->isChecked() ? 0 : 1;
    v.TicketCaption = S(edtTicketCaption->text());
    v.RemoveZeros = chkRemoveZeros->isChecked();
    return v;
}

void TfrmProperties::rbConnectionTypeClick() {
    // Checking the random prize selects the item-table mode too, as the show sequence does.
    DBConnection = static_cast<int>(ModeOf(ValuesShown()));
}

void TfrmProperties::pcPagesChange(int index) {
    // Entering the Tellmark page rebuilds its columns and rows from the current radio selection,
    // so a source changed on the Server page shows at once, before anything is saved.
    if (index == kTellmarkPage) {
        SetupConnectionList();
        UpdateConnectionList();
    } else if (index == kTicketOptionPage) {
        // The ticket page stays open only in item-table mode; in any other mode the tab change is
        // undone by going back to the Server page.
        if (DBConnection == static_cast<int>(SourceMode::Items)) {
            pcTicketOptions->setCurrentWidget(tsTicketOptions);
            OpenItemsTable();
        } else {
            pcPages->setCurrentIndex(kServerPage);
        }
    }
}

void TfrmProperties::OpenItemsTable() {}

void TfrmProperties::FormClose() {}

// The picker starts from the box's current text; an empty answer, as when the picker is cancelled,
// leaves the box unchanged.
void TfrmProperties::PickFolder(QLineEdit* box) {
    const QString folder = prompts_.FolderName(QStringLiteral("Select Folder"), box->text());
    if (!folder.isEmpty())
        box->setText(folder);
}

void TfrmProperties::cbPollingLocationDropDown() {
    PickFolder(cbPollingLocation);
}

void TfrmProperties::cbCorvanePathDropDown() {
    PickFolder(cbCorvanePath);
}

void TfrmProperties::cbDataLocationDropDown() {
    PickFolder(cbDataLocation);
}

void TfrmProperties::cbPollingLocationExit() {
    // An empty folder box leaves KestrelDataPath as it was.
    if (!cbPollingLocation->text().isEmpty())
        KestrelDataPath = Q(ReadKestrelDataPath(S(cbPollingLocation->text())));
}

void TfrmProperties::btnFindKestrelClick() {
    if (const auto folder = FindKestrelPolling()) {
        // Setting the text this way does not fire editingFinished, so KestrelDataPath is reread
        // later, in Register.
        cbPollingLocation->setText(QString::fromStdString(folder->string()));
    } else {
        prompts_.Information(kUnableToFindKestrel);
    }
}

void TfrmProperties::btnSelectFontClick() {
    // The font dialog starts from Tahoma 8, not from the font shown in the boxes; when no font
    // comes back, both boxes stay unchanged.
    if (const auto font = prompts_.ChooseFont(QFont(QStringLiteral("Tahoma"), 8))) {
        edtFontName->setText(font->family());
        edtFontSize->setText(QString::number(font->pointSize()));
    }
}

// Clears the rows and columns, then sets the columns for the mode that the buttons show: IP
// address and unit location always, then two more for Corvane or polling and one more for items.
// Polling, for example, gives four columns of widths 104, 150, 123 and 113.
void TfrmProperties::SetupConnectionList() {
    lvUnits->clear();
    lvUnits->setColumnCount(0);
    QStringList captions{QStringLiteral("IP Address"), QStringLiteral("Unit Location")};
    QList<int> widths{104, 150};
    switch (ModeOf(ValuesShown())) {
        case SourceMode::Corvane:
            captions << QStringLiteral("Corvane Location") << QStringLiteral("Store Name");
            widths << 113 << 123;
            break;
        case SourceMode::Polling:
            captions << QStringLiteral("Store Location") << QStringLiteral("Machine ID");
            widths << 123 << 113;
            break;
        case SourceMode::Items:
            captions << QStringLiteral("Store Location");
            widths << 123;
            break;
    }
    lvUnits->setHeaderLabels(captions);
    for (int i = 0; i < widths.size(); ++i)
        lvUnits->setColumnWidth(i, widths[i]);
}

// Rows follow the order of slConnections(), so a row index is also that unit's index there. The
// texts must line up with the captions that SetupConnectionList sets for the same mode; polling
// puts StoreName under Store Location.
void TfrmProperties::UpdateConnectionList() {
    lvUnits->clear();
    const SourceMode mode = ModeOf(ValuesShown());
    for (const tTellmarkUnit& unit : slConnections().Units()) {
        QStringList texts{Q(unit.IpAddress), Q(unit.UnitLocation)};
        if (mode == SourceMode::Corvane)
            texts << Q(unit.CorvaneLocation) << Q(unit.StoreName);
        else if (mode == SourceMode::Polling)
            texts << Q(unit.StoreName) << Q(unit.MachineID);
        else
            texts << Q(unit.StoreName);
        lvUnits->addTopLevelItem(new QTreeWidgetItem(texts));
    }
}

// Selection is single, so the first selected row is the only one; -1 means no row is selected.
int TfrmProperties::SelectedRow() const {
    for (int row = 0; row < lvUnits->topLevelItemCount(); ++row) {
        if (lvUnits->topLevelItem(row)->isSelected())
            return row;
    }
    return -1;
}

void TfrmProperties::btnAddUnitClick() {
    // Polling mode needs a folder before the dialog opens, because the dialog lists machines from
    // it.
    if (ModeOf(ValuesShown()) == SourceMode::Polling && cbPollingLocation->text().isEmpty()) {
        prompts_.Error(MessageText(UnitMessages::kMissingKestrelPath));
        return;
    }
    UnitForm form;
    {
        // Scoped so the dialog is destroyed before registration runs; any result other than
        // Accepted returns with nothing registered.
        TdlgAddUnit dialog(this, prompts_, cbPollingLocation->text(), DBConnection);
        if (dialog.exec() != QDialog::Accepted)
            return;
        form = dialog.Form();
    }
    Register(form, std::nullopt);
}

void TfrmProperties::btnEditUnitClick() {
    const int row = SelectedRow();
    if (row < 0) {
        prompts_.Error(MessageText(UnitMessages::kNoUnitToEdit));
        return;
    }
    // A copy of the selected unit; the row doubles as its index in slConnections() because the
    // rows follow that list's order.
    const tTellmarkUnit unit = slConnections()[static_cast<std::size_t>(row)];
    UnitForm form;
    {
        TdlgAddUnit dialog(this, prompts_, cbPollingLocation->text(), DBConnection, unit);
        if (dialog.exec() != QDialog::Accepted)
            return;
        form = dialog.Form();
    }
    // Passing the row as replacing makes RegisterUnit work on that unit rather than add a new one.
    Register(form, static_cast<std::size_t>(row));
}

void TfrmProperties::Register(const UnitForm& form, std::optional<std::size_t> replacing) {
    // The database of the polling folder in the box now, whose machines the dialog listed (the
    // folder picker and Find change the box without leaving it).
    cbPollingLocationExit();
    // The mode is read from the buttons as they stand now, not from DBConnection, and the data
    // path is the one just reread from the folder box.
    const RegistrationSetting setting{ModeOf(ValuesShown()), S(KestrelDataPath)};
    const RegistrationOutcome outcome =
        RegisterUnit(slConnections(), form, setting, setup_.settingsPath, replacing);
    // On failure the list shown is not rebuilt, and only the outcome's message appears.
    if (!outcome.ok) {
        prompts_.Error(MessageText(outcome.message));
        return;
    }
    UpdateConnectionList();
}

void TfrmProperties::btnRemoveUnitClick() {
    const int row = SelectedRow();
    if (row < 0) {
        prompts_.Error(MessageText(UnitMessages::kNoUnitToRemove));
        return;
    }
    // Removes the unit at once, with no confirmation, then rebuilds the list.
    slConnections().Remove(static_cast<std::size_t>(row));
    UpdateConnectionList();
}

void TfrmProperties::ShowPingState(bool pinging) {
    // pinging_ records the state; while a ping runs, the button stays drawn pressed and its
    // caption turns red.
    pinging_ = pinging;
    btnPingUnit->setText(pinging ? QStringLiteral("Pinging Unit")
                                 : QStringLiteral("Ping Selected Unit"));
    btnPingUnit->setDown(pinging);
    QPalette palette = btnPingUnit->palette();
    palette.setColor(QPalette::ButtonText, pinging ? Qt::red : Qt::black);
    btnPingUnit->setPalette(palette);
}

void TfrmProperties::btnPingUnitClick() {
    const int row = SelectedRow();
    if (row < 0) {
        prompts_.Error(MessageText(UnitMessages::kNoUnitToPing));
        return;
    }
    // Column 0 holds the IP address in every mode, so the address comes from the list's text.
    const std::string address = S(lvUnits->topLevelItem(row)->text(0));
    ShowPingState(true);
    // The echo and its wait run on a thread of their own; meanwhile the window repaints but takes
    // no input, and closing the dialog cancels the wait.
    std::optional<PingOutcome> outcome;
    std::string error;
    QEventLoop wait;
    // outcome and error are written only by the worker and read only after join. Exceptions are
    // caught inside the worker because one escaping a std::thread ends the program.
    std::thread worker([&] {
        try {
            outcome = ping_->Run(address);
        } catch (const std::exception& e) {
            error = e.what();
        }
        // The quit is queued to wait's thread, so it takes effect inside exec even if the worker
        // finishes before exec starts.
        QMetaObject::invokeMethod(&wait, &QEventLoop::quit, Qt::QueuedConnection);
    });
    wait.exec(QEventLoop::ExcludeUserInputEvents);
    // join follows exec, so the worker has finished before outcome and error are read.
    worker.join();
    ShowPingState(false);
    if (!error.empty()) {
        prompts_.Error(MessageText(error));
    } else if (outcome && *outcome != PingOutcome::Cancelled) {
        prompts_.Information(QString::fromLatin1(PingMessage(*outcome)));
    }
}

void TfrmProperties::btnCloseClick() {
    // The port and the two range texts are checked before anything is saved; a problem names the
    // first box that failed.
    if (const auto problem = CheckCloseTexts(
            {S(edtPort->text()), S(edtRanGenStart->text()), S(edtRanGenEnd->text())})) {
        prompts_.Error(MessageText(problem->message));
        QLineEdit* field = problem->field == CloseField::Port          ? edtPort
                           : problem->field == CloseField::RanGenStart ? edtRanGenStart
                                                                       : edtRanGenEnd;
        // Focus moves only to a visible box; when RanGen hides the range boxes, only the message
        // is shown.
        if (field->isVisible()) {
            pcPages->setCurrentIndex(kServerPage);
            field->setFocus();
        }
        return;
    }
    // Close hands the shown values and the held settings to the session; a failure message keeps
    // the dialog open, and setup_.held must be non-null.
    if (const auto failure = session_.Close(ValuesShown(), *setup_.held)) {
        prompts_.Error(MessageText(*failure));
        return;
    }
    accept();
}

void TfrmProperties::btnCancelClick() {
    reject();
}

void TfrmProperties::closeEvent(QCloseEvent* event) {
    // The title bar's close saves nothing, and ends a ping under way.
    ping_->Cancel();
    QDialog::closeEvent(event);
}

// accept and reject both end in done, so every way of closing except the title bar's cancels the
// ping and runs FormClose before the dialog closes.
void TfrmProperties::done(int result) {
    ping_->Cancel();
    RunCommand(prompts_, [this] { FormClose(); });
    QDialog::done(result);
}

}  // namespace tellmark
