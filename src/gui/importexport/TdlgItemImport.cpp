/*
 * Shows the modal dialog that chooses which item fields go into an import or export file, in what
 * order, with which delimiter and import option. The dialog is set up and run in order: Open
 * builds the controls, Setup picks import or export mode and fills the table's fields, and the
 * first show loads the saved setup from the settings file. Every button, menu and list handler
 * runs through RunCommand, so an exception becomes an error box. Begin reads the controls into an
 * ImportSetup and hands it to RunImport or RunExport on a worker thread, with TdlgImportProgress
 * showing progress. While a run is on, running_ makes Close and Esc do nothing.
 */
#include "importexport/TdlgItemImport.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>
#include <thread>

#include "common/WindowFont.h"
#include "importexport/ImportErrorLog.h"
#include "importexport/ImportMessages.h"
#include "importexport/ItemExport.h"
#include "importexport/TdlgImportProgress.h"
#include "importexport/UiImportHost.h"
#include "platform/AsciiCase.h"
#include "platform/IniFile.h"
#include "tables/ItemsTable.h"

namespace tellmark {

namespace {

// The entry that Add Skip and the list's menu put into the file's field list; it is never taken
// from the available list.
const QString kSkip = QString::fromUtf8(kSkipField.data(), static_cast<int>(kSkipField.size()));
const QString kExcelFilter = QStringLiteral("Excel File (*.csv)");
const QString kTextFilter = QStringLiteral("Text File (*.txt)");

QPushButton* Button(const QString& caption, const char* name, QWidget* parent) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    return button;
}

// Button ids are the positions 0 to n−1, so checkedId() is the index stored in ImportSetup; no
// button is checked until Choose runs, and checkedId() is −1 until then.
QGroupBox* RadioGroup(const QString& title, const QStringList& items, const char* name,
                      QButtonGroup*& buttons, QWidget* parent) {
    auto* group = new QGroupBox(title, parent);
    group->setObjectName(QLatin1String(name));
    buttons = new QButtonGroup(group);
    auto* layout = new QVBoxLayout(group);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setSpacing(2);
    for (int i = 0; i < items.size(); ++i) {
        auto* radio = new QRadioButton(items[i], group);
        buttons->addButton(radio, i);
        layout->addWidget(radio);
    }
    return group;
}

}  // namespace

TdlgItemImport::TdlgItemImport(QWidget* owner, UserPrompts& prompts, std::string settingsPath)
    // A system menu and a close button, no minimise or maximise box.
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      prompts_(prompts),
      settingsPath_(std::move(settingsPath)) {
    BuildControls();
}

// Builds the dialog on the stack, switches it to the mode, and blocks in exec() until it closes;
// the result of the dialog is not returned.
void TdlgItemImport::Open(QWidget* owner, UserPrompts& prompts, const std::string& settingsPath,
                          ItemsTableLink& table, bool isExport) {
    TdlgItemImport dialog(owner, prompts, settingsPath);
    dialog.Setup(nullptr, &table, false, isExport);
    dialog.exec();
}

void TdlgItemImport::BuildControls() {
    setWindowTitle(QStringLiteral("Item Import"));
    setFont(WindowFont(QStringLiteral("Verdana"), 8));
    setModal(true);
    // Wraps a member handler with no arguments so that it runs inside RunCommand; an exception it
    // throws becomes an error box and never reaches Qt's event loop.
    const auto guarded = [this](void (TdlgItemImport::*handler)()) {
        return [this, handler] { RunCommand(prompts_, [this, handler] { (this->*handler)(); }); };
    };

    lblAvailable = new QLabel(QStringLiteral("Fields In Table"), this);
    lstAvailable = new QListWidget(this);
    lstAvailable->setObjectName(QStringLiteral("lstAvailable"));
    lstAvailable->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lblSelected = new QLabel(QStringLiteral("Fields In Import File"), this);
    lblSelected->setObjectName(QStringLiteral("lblSelected"));
    lstSelected = new QListWidget(this);
    lstSelected->setObjectName(QStringLiteral("lstSelected"));
    lstSelected->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // With these filters, focus entering one list clears the other's selection (eventFilter), so
    // the add and remove buttons act on only one side at a time.
    lstAvailable->installEventFilter(this);
    lstSelected->installEventFilter(this);
    // Mouse presses go to the list's viewport, not to the list widget, so the right click for the
    // skip menu is caught there.
    lstSelected->viewport()->installEventFilter(this);
    connect(lstAvailable, &QListWidget::itemDoubleClicked, this,
            guarded(&TdlgItemImport::lstAvailableDblClick));

    btnAddOne = Button(QStringLiteral(">"), "btnAddOne", this);
    QPalette red = btnAddOne->palette();
    red.setColor(QPalette::ButtonText, Qt::red);
    btnAddOne->setPalette(red);
    btnAddAll = Button(QStringLiteral(">>"), "btnAddAll", this);
    btnSkipField = Button(QStringLiteral("Add Skip"), "btnSkipField", this);
    btnSubOne = Button(QStringLiteral("<"), "btnSubOne", this);
    btnSubAll = Button(QStringLiteral("<<"), "btnSubAll", this);
    connect(btnAddOne, &QPushButton::clicked, this, guarded(&TdlgItemImport::btnAddOneClick));
    connect(btnAddAll, &QPushButton::clicked, this, guarded(&TdlgItemImport::btnAddAllClick));
    connect(btnSkipField, &QPushButton::clicked, this, guarded(&TdlgItemImport::btnSkipFieldClick));
    connect(btnSubOne, &QPushButton::clicked, this, guarded(&TdlgItemImport::btnSubOneClick));
    connect(btnSubAll, &QPushButton::clicked, this, guarded(&TdlgItemImport::btnSubAllClick));

    btnUp = new QToolButton(this);
    btnUp->setObjectName(QStringLiteral("btnUp"));
    btnUp->setIcon(style()->standardIcon(QStyle::SP_ArrowUp));
    btnUp->setToolTip(QStringLiteral("Move the field up"));
    btnDown = new QToolButton(this);
    btnDown->setObjectName(QStringLiteral("btnDown"));
    btnDown->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
    btnDown->setToolTip(QStringLiteral("Move the field down"));
    // One handler serves both arrows; it tells up from down by comparing the sender with btnUp.
    for (QToolButton* arrow : {btnUp, btnDown}) {
        connect(arrow, &QToolButton::clicked, this,
                [this, arrow] { RunCommand(prompts_, [this, arrow] { btnUpClick(arrow); }); });
    }

    // Ids 0, 1 and 2 are comma, semicolon and tab; DelimiterChar turns the id into the character
    // and gives 0 for no choice.
    rgpDelimiter = RadioGroup(
        QStringLiteral(" Delimiter "),
        {QStringLiteral("Comma ( , )"), QStringLiteral("Semi-colon ( ; )"), QStringLiteral("Tab")},
        "rgpDelimiter", rgpDelimiterButtons, this);
    // Ids 0, 1 and 2 are the three options, stored as ImportOpts and passed to ConfirmationText
    // before an import.
    rgpOptions = RadioGroup(QStringLiteral(" Import Options "),
                            {QStringLiteral("Overwrite/Replace"), QStringLiteral("Append w. Skip"),
                             QStringLiteral("Append w. Update")},
                            "rgpOptions", rgpOptionsButtons, this);
    cbxSkipFirstLine = new QCheckBox(QStringLiteral("Skip First Line"), this);
    cbxSkipFirstLine->setObjectName(QStringLiteral("cbxSkipFirstLine"));
    cbxQuotes = new QCheckBox(QStringLiteral("Text Has Quotes"), this);
    cbxQuotes->setObjectName(QStringLiteral("cbxQuotes"));
    lblImportFile = new QLabel(QStringLiteral("Import File"), this);
    edtImportFile = new QLineEdit(this);
    edtImportFile->setObjectName(QStringLiteral("edtImportFile"));

    btnResetTemplate = Button(QStringLiteral("Reset Defaults"), "btnResetTemplate", this);
    btnExport_Import = Button(QStringLiteral("Import Table"), "btnExport_Import", this);
    btnSaveSetup = Button(QStringLiteral("Save Setup"), "btnSaveSetup", this);
    btnDoImport = Button(QStringLiteral("Begin Import"), "btnDoImport", this);
    btnHelp = Button(QStringLiteral("Help"), "btnHelp", this);
    btnHelp->setIcon(style()->standardIcon(QStyle::SP_MessageBoxQuestion));
    btnClose = Button(QStringLiteral("Close"), "btnClose", this);
    btnClose->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    // Close does not become the default button when it takes focus, so Enter does not press it.
    btnClose->setAutoDefault(false);
    connect(btnResetTemplate, &QPushButton::clicked, this,
            guarded(&TdlgItemImport::btnResetTemplateClick));
    connect(btnSaveSetup, &QPushButton::clicked, this, guarded(&TdlgItemImport::btnSaveSetupClick));
    // The file and start buttons run the handler of the mode (Setup).
    connect(btnExport_Import, &QPushButton::clicked, this, [this] {
        RunCommand(prompts_, [this] { bIsExport ? SelectExportFile() : btnExport_ImportClick(); });
    });
    connect(btnDoImport, &QPushButton::clicked, this, [this] {
        RunCommand(prompts_, [this] { bIsExport ? btnDoExportClick() : btnDoImportClick(); });
    });
    connect(btnHelp, &QPushButton::clicked, this, guarded(&TdlgItemImport::btnHelpClick));
    connect(btnClose, &QPushButton::clicked, this, guarded(&TdlgItemImport::btnCloseClick));

    menuSkipField = new QMenu(this);
    menuSkipField->setObjectName(QStringLiteral("menuSkipField"));
    connect(menuSkipField->addAction(QStringLiteral("Insert Skip Field at Position")),
            &QAction::triggered, this, guarded(&TdlgItemImport::SkipFieldAtPosition1Click));
    connect(menuSkipField->addAction(QStringLiteral("Insert Skip Field at End")),
            &QAction::triggered, this, guarded(&TdlgItemImport::SkipFieldAtEnd1Click));

    // Both filters are offered, joined with Qt's ";;" separator; the text filter is preselected
    // until Setup reads the saved choice.
    dlgSaveFilter = kExcelFilter + QStringLiteral(";;") + kTextFilter;
    dlgSaveStartFilter = kTextFilter;

    // The available list, the list buttons, the file list with its arrows; below them the
    // delimiter, the options, the check boxes and the file; the action buttons at the right edge.
    auto* listButtons = new QVBoxLayout;
    listButtons->addStretch();
    for (QPushButton* b : {btnAddOne, btnAddAll, btnSkipField, btnSubOne, btnSubAll}) {
        b->setFixedWidth(72);
        listButtons->addWidget(b);
    }
    listButtons->addStretch();
    auto* arrows = new QVBoxLayout;
    arrows->addStretch();
    arrows->addWidget(btnUp);
    arrows->addWidget(btnDown);
    arrows->addStretch();
    auto* available = new QVBoxLayout;
    available->addWidget(lblAvailable);
    available->addWidget(lstAvailable);
    auto* selected = new QGridLayout;
    selected->addWidget(lblSelected, 0, 0);
    selected->addWidget(lstSelected, 1, 0);
    selected->addLayout(arrows, 1, 1);
    auto* lists = new QHBoxLayout;
    lists->addLayout(available, 1);
    lists->addLayout(listButtons);
    lists->addLayout(selected, 1);

    // The check boxes side by side above the file box, which takes the rest of the width.
    auto* checks = new QHBoxLayout;
    checks->addWidget(cbxSkipFirstLine);
    checks->addSpacing(12);
    checks->addWidget(cbxQuotes);
    checks->addStretch();
    auto* file = new QVBoxLayout;
    file->addLayout(checks);
    file->addStretch();
    file->addWidget(lblImportFile);
    file->addWidget(edtImportFile);
    auto* settings = new QHBoxLayout;
    settings->addWidget(rgpDelimiter);
    settings->addWidget(rgpOptions);
    settings->addSpacing(4);
    settings->addLayout(file, 1);

    auto* left = new QVBoxLayout;
    left->addLayout(lists, 1);
    left->addLayout(settings);
    auto* actions = new QVBoxLayout;
    for (QPushButton* b :
         {btnResetTemplate, btnExport_Import, btnSaveSetup, btnDoImport, btnHelp, btnClose}) {
        b->setMinimumWidth(104);
        actions->addWidget(b);
    }
    actions->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->addLayout(left, 1);
    layout->addSpacing(6);
    layout->addLayout(actions);
    // The starting size grows to the layout's minimum when the fonts need more room.
    resize(QSize(712, 317).expandedTo(minimumSizeHint()));
}

// Must run before exec(): it sets the mode the file and Begin buttons follow, fills the available
// list and reads the preselected filter.
void TdlgItemImport::Setup(QObject*, ItemsTableLink* tmpTable, bool, bool IsExport) {
    bIsExport = IsExport;
    if (bIsExport) {
        setWindowTitle(QStringLiteral("Table Export"));
        lblSelected->setText(QStringLiteral("Fields To Export"));
        btnExport_Import->setText(QStringLiteral("Export File"));
        btnDoImport->setText(QStringLiteral("Begin Export"));
        rgpOptions->hide();
        // Export mode unchecks and hides the two boxes, but FormShow later sets them from the
        // saved setup.
        cbxSkipFirstLine->setChecked(false);
        cbxSkipFirstLine->hide();
        cbxQuotes->setChecked(false);
        cbxQuotes->hide();
    }
    tblItems = tmpTable;
    // Every field but the first (Number), in table order.
    lstAvailable->clear();
    for (std::size_t f = 1; f < kItemFieldCount; ++f)
        lstAvailable->addItem(QLatin1String(ItemFieldName(static_cast<ItemField>(f))));
    // Without a table link, only the lists and filter are set, and RunImport and RunExport later
    // return at once.
    if (tblItems)
        tblItems->SetIndexName("");  // the primary index, Number then Barcode; it stays so
    // A settings file that asks for CSV preselects the Excel filter, otherwise the text filter.
    dlgSaveStartFilter = ReadCsvFilter(IniFile(settingsPath_)) ? kExcelFilter : kTextFilter;
}

// shown_ limits FormShow to the first show; a later show would otherwise reload the settings and
// drop the user's edits.
void TdlgItemImport::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (shown_)
        return;
    shown_ = true;
    RunCommand(prompts_, [this] { FormShow(); });
}

void TdlgItemImport::FormShow() {
    LoadImportSetup();
}

// choice is a button id. An id with no button, such as −1 or 3, unchecks all of them. An exclusive
// group ignores unchecking its checked button, so exclusivity is turned off around the loop.
void TdlgItemImport::Choose(QButtonGroup* group, int choice) {
    if (QAbstractButton* button = group->button(choice)) {
        button->setChecked(true);
        return;
    }
    // No choice: every button off.
    group->setExclusive(false);
    for (QAbstractButton* button : group->buttons())
        button->setChecked(false);
    group->setExclusive(true);
}

// Clears the file list first so that the saved entries are not added after old ones; tellmark::
// calls the free function that reads the file, not this member.
void TdlgItemImport::LoadImportSetup() {
    lstSelected->clear();
    try {
        const ImportSetup setup = tellmark::LoadImportSetup(IniFile(settingsPath_));
        for (const auto& entry : setup.SelectedList)
            lstSelected->addItem(QString::fromStdString(entry));
        edtImportFile->setText(QString::fromStdString(setup.ImpFileName));
        Choose(rgpDelimiterButtons, setup.Delimiter);
        Choose(rgpOptionsButtons, setup.ImportOpts);
        // Hidden in export mode, but loaded all the same, so that a save from there writes them
        // back as they were.
        cbxSkipFirstLine->setChecked(setup.SkipFirstLine);
        cbxQuotes->setChecked(setup.TextHasQuotes);
    } catch (const std::exception&) {
        // The controls keep what they got so far.
    }
}

// A group with no checked button gives −1, which btnDoImportClick rejects for the delimiter and
// the option.
ImportSetup TdlgItemImport::CurrentSetup() const {
    ImportSetup setup;
    for (int i = 0; i < lstSelected->count(); ++i)
        setup.SelectedList.push_back(lstSelected->item(i)->text().toStdString());
    setup.ImpFileName = edtImportFile->text().toStdString();
    setup.Delimiter = rgpDelimiterButtons->checkedId();
    setup.ImportOpts = rgpOptionsButtons->checkedId();
    setup.SkipFirstLine = cbxSkipFirstLine->isChecked();
    setup.TextHasQuotes = cbxQuotes->isChecked();
    return setup;
}

// The setup read from the controls is written through an IniFile on the settings path; a failure
// is swallowed and the dialog goes on.
void TdlgItemImport::btnSaveSetupClick() {
    try {
        IniFile ini(settingsPath_);
        SaveImportSetup(ini, CurrentSetup());
    } catch (const std::exception&) {
        // Nothing is saved, and nothing said.
    }
}

// The radio groups take the choices of a default-built ImportSetup; the available list is left as
// Setup filled it.
void TdlgItemImport::btnResetTemplateClick() {
    lstSelected->clear();
    const ImportSetup defaults;
    Choose(rgpDelimiterButtons, defaults.Delimiter);
    Choose(rgpOptionsButtons, defaults.ImportOpts);
    cbxSkipFirstLine->setChecked(false);
    cbxQuotes->setChecked(false);
    edtImportFile->clear();
}

// Compares ignoring ASCII case, so "desc" matches "Desc"; the add buttons use it to avoid adding a
// field twice.
bool TdlgItemImport::SelectedHolds(const QString& name) const {
    const std::string wanted = name.toStdString();
    for (int i = 0; i < lstSelected->count(); ++i) {
        if (EqualNoCase(lstSelected->item(i)->text().toStdString(), wanted))
            return true;
    }
    return false;
}

// With nothing selected, the first field is taken. Each selected field not yet listed is added,
// then the row after the last selected one becomes the only selection. For example, with five
// fields and rows 1 and 2 selected, both are added and row 3 is selected; with row 4 selected, row
// 4 stays.
void TdlgItemImport::btnAddOneClick() {
    if (lstAvailable->count() == 0)
        return;
    if (lstAvailable->selectedItems().isEmpty())
        lstAvailable->item(0)->setSelected(true);
    int last = -1;
    for (int i = 0; i < lstAvailable->count(); ++i) {
        QListWidgetItem* item = lstAvailable->item(i);
        if (!item->isSelected())
            continue;
        last = i;
        if (!SelectedHolds(item->text()))
            lstSelected->addItem(item->text());
        item->setSelected(false);
    }
    // The next press takes the next field.
    const int next = last + 1 < lstAvailable->count() ? last + 1 : lstAvailable->count() - 1;
    lstAvailable->setCurrentRow(next, QItemSelectionModel::ClearAndSelect);
    UpdateButtons();
}

// Adds in table order and skips fields already listed, so a second press adds nothing.
void TdlgItemImport::btnAddAllClick() {
    for (int i = 0; i < lstAvailable->count(); ++i) {
        const QString name = lstAvailable->item(i)->text();
        if (!SelectedHolds(name))
            lstSelected->addItem(name);
    }
    lstAvailable->clearSelection();
    UpdateButtons();
}

void TdlgItemImport::lstAvailableDblClick() {
    if (QListWidgetItem* item = lstAvailable->currentItem())
        lstSelected->addItem(item->text());
}

// Skip entries are not checked against the list, so any number can be added.
void TdlgItemImport::btnSkipFieldClick() {
    lstSelected->addItem(kSkip);
}

void TdlgItemImport::SkipFieldAtEnd1Click() {
    lstSelected->addItem(kSkip);
}

// Inserts before the current row; with no current row, −1 becomes 0 and the skip goes to the top.
void TdlgItemImport::SkipFieldAtPosition1Click() {
    lstSelected->insertItem(std::max(lstSelected->currentRow(), 0), kSkip);
}

// position is in screen coordinates, as popup needs.
void TdlgItemImport::lstSelectedMouseDown(const QPoint& position) {
    // Import mode only: the options group shows there.
    if (rgpOptions->isVisibleTo(this))
        menuSkipField->popup(position);
}

// Walks backwards so that taking a row does not shift rows not yet visited; takeItem hands the
// item over, so it is deleted here.
void TdlgItemImport::RemoveSelected() {
    for (int i = lstSelected->count() - 1; i >= 0; --i) {
        if (lstSelected->item(i)->isSelected())
            delete lstSelected->takeItem(i);
    }
}

// Remembers the first selected row and, after removal, selects whatever now holds it, or the last
// row. For example, with four entries and rows 2 and 3 removed, two remain and min(2, 1) selects
// row 1.
void TdlgItemImport::btnSubOneClick() {
    if (lstSelected->count() == 0)
        return;
    int first = -1;
    for (int i = 0; i < lstSelected->count() && first < 0; ++i) {
        if (lstSelected->item(i)->isSelected())
            first = i;
    }
    RemoveSelected();
    lstSelected->setFocus();
    if (lstSelected->count() > 0) {
        const int row = first < 0 ? 0 : std::min(first, lstSelected->count() - 1);
        lstSelected->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
    }
    UpdateButtons();
}

void TdlgItemImport::btnSubAllClick() {
    lstSelected->clear();
    UpdateButtons();
}

// Moves the current entry one row, up for btnUp and down for btnDown; the first row going up, the
// last going down, or no current row does nothing.
void TdlgItemImport::btnUpClick(QObject* Sender) {
    const int row = lstSelected->currentRow();
    const int to = row + (Sender == btnUp ? -1 : 1);
    if (row < 0 || to < 0 || to >= lstSelected->count())
        return;
    QListWidgetItem* item = lstSelected->takeItem(row);
    lstSelected->insertItem(to, item);
    lstSelected->setCurrentRow(to, QItemSelectionModel::ClearAndSelect);
}

void TdlgItemImport::UpdateButtons() {
    btnAddOne->setEnabled(lstAvailable->count() > 0);
    btnAddAll->setEnabled(lstAvailable->count() > 0);
    btnSubOne->setEnabled(lstSelected->count() > 0);
    btnSubAll->setEnabled(lstSelected->count() > 0);
}

void TdlgItemImport::lstAvailableEnter() {
    lstSelected->clearSelection();
}

void TdlgItemImport::lstSelectedEnter() {
    lstAvailable->clearSelection();
}

// Focus-in events are passed on after clearing the other list; only a right press on the file
// list's viewport is consumed.
bool TdlgItemImport::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn) {
        if (watched == lstAvailable)
            RunCommand(prompts_, [this] { lstAvailableEnter(); });
        else if (watched == lstSelected)
            RunCommand(prompts_, [this] { lstSelectedEnter(); });
    } else if (watched == lstSelected->viewport() && event->type() == QEvent::MouseButtonPress) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::RightButton) {
            const QPoint at = mouse->globalPosition().toPoint();
            RunCommand(prompts_, [this, at] { lstSelectedMouseDown(at); });
            // Returning true keeps the list from handling the press.
            return true;  // the current entry stays
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Returns whether the box now holds a chosen name. The picker opens in the folder of the current
// name, or in its default place when the box is empty. A failing dialog shows the mode's error and
// a cancel leaves the box unchanged.
bool TdlgItemImport::ChooseFile() {
    QString name;
    try {
        const QFileInfo current(edtImportFile->text());
        name = prompts_.SaveFileName(QString(),
                                     edtImportFile->text().isEmpty() ? QString() : current.path(),
                                     dlgSaveFilter, dlgSaveStartFilter);
    } catch (const std::exception&) {
        prompts_.Error(bIsExport ? kErrorSelectingExportFile : kErrorSelectingImportFile);
        return false;
    }
    if (name.isEmpty())
        return false;
    // A name typed without an extension takes the dialog's default one.
    if (QFileInfo(name).suffix().isEmpty())
        name += QStringLiteral(".txt");
    edtImportFile->setText(name);
    return true;
}

void TdlgItemImport::btnExport_ImportClick() {
    ChooseFile();
}

void TdlgItemImport::SelectExportFile() {
    ChooseFile();
}

// The order is: check the delimiter and option, confirm with the option's text, ask for a file
// only if the box is empty, then run; a No or a cancelled picker stops before anything is read.
void TdlgItemImport::btnDoImportClick() {
    const ImportSetup setup = CurrentSetup();
    if (DelimiterChar(setup.Delimiter) == 0 || setup.ImportOpts < 0) {
        prompts_.Error(kNoDelimiterOrOption);
        return;
    }
    if (!prompts_.AskYesNo(QString::fromStdString(ConfirmationText(setup.ImportOpts)),
                           PromptIcon::Error))
        return;
    if (edtImportFile->text().isEmpty() && !ChooseFile())
        return;
    RunImport();
}

// An export needs only a file name; an empty box opens the picker and a cancel ends it.
void TdlgItemImport::btnDoExportClick() {
    if (edtImportFile->text().isEmpty() && !ChooseFile())
        return;
    RunExport(edtImportFile->text());
}

// Runs work on a worker thread inside a local event loop, so the progress dialog keeps painting
// while this dialog is disabled. running_ makes reject ignore Close and Esc for the whole run.
void TdlgItemImport::RunWithProgress(TdlgImportProgress& progress,
                                     const std::function<void()>& work) {
    running_ = true;
    setEnabled(false);
    QEventLoop loop;
    std::exception_ptr failure;
    // A worker exception is stored as an exception_ptr and rethrown on this thread after the join,
    // where the button's RunCommand shows it.
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        // Queued into the loop, so a run that ends before exec() still ends the loop once the loop
        // starts.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    // The progress dialog appears only when the run lasts longer than kProgressAfterMs; progress
    // is the timer's context, so the timer goes with it.
    QTimer::singleShot(kProgressAfterMs, &progress, [&progress] { progress.show(); });
    loop.exec();
    worker.join();
    // What the run handed over last (progress, a refresh of the table) before its objects go.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    progress.accept();
    setEnabled(true);
    running_ = false;
    // Rethrown only after re-enabling, so the dialog stays usable behind the error box.
    if (failure)
        std::rethrow_exception(failure);
}

// The host and UiTableLink carry the run's prompts, progress and table calls to this thread.
// result is written on the worker and read only after the join.
void TdlgItemImport::RunImport() {
    if (!tblItems)
        return;
    ImportRun run;
    run.setup = CurrentSetup();
    run.errorLog = ErrorLogPath(settingsPath_);
    TdlgImportProgress progress(this, QStringLiteral("Importing Items"), edtImportFile->text(),
                                QStringLiteral("lines"));
    UiImportHost host(this, prompts_, progress);
    UiTableLink table(this, *tblItems);
    ImportResult result;
    RunWithProgress(progress, [&] { result = tellmark::RunImport(run, table, host); });
    if (result.ClosesDialog())
        accept();
}

// The chosen path replaces the saved file name in the setup, and the folder comes from the table
// link.
void TdlgItemImport::RunExport(const QString& path) {
    if (!tblItems)
        return;
    ExportRun run;
    run.setup = CurrentSetup();
    run.setup.ImpFileName = path.toStdString();
    run.folder = tblItems->Folder();
    TdlgImportProgress progress(this, QStringLiteral("Exporting Items"), path,
                                QStringLiteral("items"));
    UiImportHost host(this, prompts_, progress);
    ExportResult result;
    RunWithProgress(progress, [&] { result = tellmark::RunExport(run, host); });
    // An export that ended or failed closes the dialog after its message; a stopped one keeps it
    // open and reports how many items the file holds, for example "the first 1200 items".
    switch (result.end) {
        case ExportResult::End::Exported:
            prompts_.Information(MessageText(ExportedText(result.valuesThatDoNotReadBack)));
            accept();
            break;
        case ExportResult::End::Failed:
            prompts_.Error(QString::fromUtf8(kCannotExport));
            accept();
            break;
        case ExportResult::End::Cancelled:
            prompts_.Information(QStringLiteral("The export was stopped: the file holds the "
                                                "first %1 items.")
                                     .arg(result.records));
            break;
    }
}

void TdlgItemImport::btnHelpClick() {}

// Goes through reject so that, like Esc, it does nothing during a run.
void TdlgItemImport::btnCloseClick() {
    reject();
}

// Also covers Esc and the title-bar close button; while running_ is set, the dialog stays open.
void TdlgItemImport::reject() {
    if (!running_)
        QDialog::reject();
}

}  // namespace tellmark
