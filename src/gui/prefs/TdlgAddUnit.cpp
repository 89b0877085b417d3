/*
 * Builds and runs the modal dialog that collects one unit's fields, either in add mode or, through
 * the second constructor, in edit mode starting from a stored unit's values. The constructors only
 * build the controls and keep the values. The layout that depends on the mode waits for the first
 * show, when FormShow relabels or hides the connect-to and store-name rows by DBConnectType, fills
 * the machine list in polling mode and copies the kept values into the boxes. OK runs
 * CheckUnitForm over Form(): a failure shows its message and focuses the field it names, and a
 * pass accepts the dialog, after which the caller reads Form().
 */
#include "prefs/TdlgAddUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "common/WindowFont.h"
#include "server/TerminalProfile.h"

namespace tellmark {

namespace {

// The price-source modes as the ints held in DBConnectType, so FormShow compares against them
// directly; any other value gets the store-name layout.
constexpr int kPolling = static_cast<int>(SourceMode::Polling);
constexpr int kCorvane = static_cast<int>(SourceMode::Corvane);

}  // namespace

TdlgAddUnit::TdlgAddUnit(QWidget* owner, UserPrompts& prompts, const QString& KestrelPath,
                         int ConnectType)
    // Stays on top and has no buttons in its title bar: it closes through OK or Cancel.
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowStaysOnTopHint),
      DBConnectType(ConnectType),
      TheKestrelPath(KestrelPath),
      prompts_(prompts) {
    // Only the controls are built here; relabelling and hiding by DBConnectType wait for FormShow
    // on the first show.
    BuildControls();
}

TdlgAddUnit::TdlgAddUnit(QWidget* owner, UserPrompts& prompts, const QString& KestrelPath,
                         int ConnectType, const tTellmarkUnit& unit)
    : TdlgAddUnit(owner, prompts, KestrelPath, ConnectType) {
    // The unit's values are only kept in fields here; they reach the boxes in FormShow, after the
    // mode has set up which rows exist.
    bEditMode = true;
    aUnitLocation = QString::fromStdString(unit.UnitLocation);
    aIPAddress = QString::fromStdString(unit.IpAddress);
    aMachID = QString::fromStdString(unit.MachineID);
    aCorvaneLoc = QString::fromStdString(unit.CorvaneLocation);
    aStoreName = QString::fromStdString(unit.StoreName);
    aTerminal = QString::fromStdString(unit.Terminal);
    // In add mode bCodeId keeps its initial true, which matches the checkbox starting checked.
    bCodeId = unit.CodeId;
}

void TdlgAddUnit::BuildControls() {
    setWindowTitle(QStringLiteral("Add Unit"));
    setFont(WindowFont(QStringLiteral("Verdana"), 8));
    setModal(true);

    lblUnitLocation = new QLabel(QStringLiteral("Unit Location"), this);
    edtUnitLocation = new QLineEdit(this);
    edtUnitLocation->setObjectName(QStringLiteral("edtUnitLocation"));

    lblIPAddress = new QLabel(QStringLiteral("IP Address"), this);
    edtIPAddress = new QLineEdit(this);
    edtIPAddress->setObjectName(QStringLiteral("edtIPAddress"));
    // Four groups of one to three digits separated by dots, and nothing else.
    edtIPAddress->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]{1,3}\\.[0-9]{1,3}\\.[0-9]{1,3}\\.[0-9]{1,3}")),
        edtIPAddress));
    edtIPAddress->setPlaceholderText(QStringLiteral("0.0.0.0"));

    lblConnectTo = new QLabel(QStringLiteral("Machine ID"), this);
    lblConnectTo->setObjectName(QStringLiteral("lblConnectTo"));
    cbConnectTo = new QComboBox(this);
    cbConnectTo->setObjectName(QStringLiteral("cbConnectTo"));
    // Editable, so a machine id or code can be typed as well as picked; NoInsert keeps typed text
    // out of the list, so the list holds only what FormShow adds.
    cbConnectTo->setEditable(true);
    cbConnectTo->setInsertPolicy(QComboBox::NoInsert);

    lblStoreName = new QLabel(QStringLiteral("Store Name"), this);
    lblStoreName->setObjectName(QStringLiteral("lblStoreName"));
    edtStoreName = new QLineEdit(this);
    edtStoreName->setObjectName(QStringLiteral("edtStoreName"));

    lblTerminal = new QLabel(QStringLiteral("Terminal"), this);
    cbTerminal = new QComboBox(this);
    cbTerminal->setObjectName(QStringLiteral("cbTerminal"));
    // The terminal kinds come from TerminalProfile::Names(); index 0 is where edit mode falls back
    // when the stored terminal is not among them.
    for (const std::string& name : TerminalProfile::Names())
        cbTerminal->addItem(QString::fromStdString(name));
    chkCodeId = new QCheckBox(QStringLiteral("Sends Code-ID"), this);
    chkCodeId->setObjectName(QStringLiteral("chkCodeId"));
    chkCodeId->setToolTip(
        QStringLiteral("The NQuire sends the code-id of the symbology before each code."));
    // Checked by default. cbTerminalChange only enables or disables the box and never changes
    // whether it is checked.
    chkCodeId->setChecked(true);
    connect(cbTerminal, &QComboBox::currentIndexChanged, this, &TdlgAddUnit::cbTerminalChange);
    // Called once directly because the signal fires only on later changes; this sets the enabled
    // state for the first terminal in the list.
    cbTerminalChange();

    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // OK goes through RunCommand, so an exception from the checks is shown through the prompts
    // instead of escaping the slot; Cancel rejects without any checks.
    connect(btnOK, &QPushButton::clicked, this,
            [this] { RunCommand(prompts_, [this] { btnOKClick(); }); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* fields = new QGridLayout;
    fields->setHorizontalSpacing(10);
    fields->setVerticalSpacing(6);
    fields->addWidget(lblUnitLocation, 0, 0);
    fields->addWidget(edtUnitLocation, 0, 1);
    fields->addWidget(lblIPAddress, 1, 0);
    fields->addWidget(edtIPAddress, 1, 1);
    fields->addWidget(lblConnectTo, 2, 0);
    fields->addWidget(cbConnectTo, 2, 1);
    fields->addWidget(lblStoreName, 3, 0);
    fields->addWidget(edtStoreName, 3, 1);
    auto* terminal = new QHBoxLayout;
    terminal->addWidget(cbTerminal);
    terminal->addSpacing(8);
    terminal->addWidget(chkCodeId);
    terminal->addStretch();
    fields->addWidget(lblTerminal, 4, 0);
    fields->addLayout(terminal, 4, 1);
    fields->setColumnMinimumWidth(1, 200);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 12, 14, 10);
    layout->addLayout(fields);
    layout->addStretch();
    layout->addSpacing(8);
    layout->addLayout(buttons);

    // The tab order follows the grid's rows, with the code-id box right after the terminal list;
    // rows hidden by FormShow take no focus.
    setTabOrder(edtUnitLocation, edtIPAddress);
    setTabOrder(edtIPAddress, cbConnectTo);
    setTabOrder(cbConnectTo, edtStoreName);
    setTabOrder(edtStoreName, cbTerminal);
    setTabOrder(cbTerminal, chkCodeId);
    setTabOrder(chkCodeId, btnOK);
    setTabOrder(btnOK, btnCancel);
}

void TdlgAddUnit::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // FormShow runs only on the first show; running it again would add the machine list a second
    // time and reset the boxes.
    if (shown_)
        return;
    shown_ = true;
    RunCommand(prompts_, [this] { FormShow(); });
}

void TdlgAddUnit::FormShow() {
    // Corvane: the connect-to combo becomes the Corvane code box, and the store-name row is shown
    // as the location name.
    if (DBConnectType == kCorvane) {
        lblConnectTo->setText(QStringLiteral("Corvane Code"));
        // A plain text box: no drop-down button and no list.
        cbConnectTo->clear();
        cbConnectTo->setMaxVisibleItems(1);
        cbConnectTo->setStyleSheet(QStringLiteral(
            "QComboBox { border: 1px solid palette(mid); border-radius: 2px; padding: 1px 3px;"
            " background: palette(base); }"
            " QComboBox::drop-down { width: 0px; border: none; }"
            " QComboBox::down-arrow { image: none; width: 0px; }"));
        lblStoreName->setText(QStringLiteral("Location Name"));
        lblStoreName->show();
        edtStoreName->show();
    } else if (DBConnectType == kPolling) {
        // Polling: there is no store-name row, and the combo lists the machine ids that
        // ListPollingMachines returns for TheKestrelPath.
        lblStoreName->hide();
        edtStoreName->hide();
        // The machine list of the polling database. Where it cannot be read the dialog still
        // opens, with an empty list, after saying why.
        try {
            for (const std::string& id : ListPollingMachines(TheKestrelPath.toStdString()))
                cbConnectTo->addItem(QString::fromStdString(id));
        } catch (const std::exception& e) {
            prompts_.Error(MessageText(UnitMessages::MachineListFailed(e.what())));
        }
        // No machine starts selected, so in add mode the edit text stays empty until one is picked
        // or typed.
        cbConnectTo->setCurrentIndex(-1);
    } else {
        // Any other mode, items or an unknown value, hides the connect-to row and shows the
        // store-name row.
        lblConnectTo->hide();
        cbConnectTo->hide();
        lblStoreName->show();
        edtStoreName->show();
    }
    if (bEditMode) {
        // The combo's text is the machine id only in polling mode; every other mode puts the
        // Corvane location there, including the mode where the combo is hidden.
        cbConnectTo->setEditText(DBConnectType != kPolling ? aCorvaneLoc : aMachID);
        edtUnitLocation->setText(aUnitLocation);
        edtStoreName->setText(aStoreName);
        edtIPAddress->setText(aIPAddress);
        // MatchFixedString matches without regard to case, so "nquire" finds "NQuire"; a stored
        // terminal not in the list, or an empty one, falls back to entry 0.
        const int terminal = cbTerminal->findText(aTerminal, Qt::MatchFixedString);
        // A change of index fires cbTerminalChange, so the checkbox's enabled state follows the
        // restored terminal before its checked state is restored on the next line.
        cbTerminal->setCurrentIndex(terminal < 0 ? 0 : terminal);
        chkCodeId->setChecked(bCodeId);
    }
    adjustSize();
    // The size is fixed only after the rows have been shown or hidden, so it fits this mode's
    // layout; the width is at least 330, for example a hint of 280x190 becomes 330x190.
    setFixedSize(sizeHint().expandedTo(QSize(330, 0)));
    edtUnitLocation->setFocus();
}

// Reads every box as it stands, hidden ones included: a hidden box gives its text, which is empty
// in add mode and the unit's value in edit mode. ConnectTo is the combo's edit text, whether typed
// or picked.
UnitForm TdlgAddUnit::Form() const {
    UnitForm form;
    form.UnitLocation = edtUnitLocation->text().toStdString();
    form.IPAddress = edtIPAddress->text().toStdString();
    form.ConnectTo = cbConnectTo->currentText().toStdString();
    form.StoreName = edtStoreName->text().toStdString();
    form.Terminal = cbTerminal->currentText().toStdString();
    form.CodeId = chkCodeId->isChecked();
    return form;
}

void TdlgAddUnit::cbTerminalChange() {
    // Only an NQuire sends code-ids.
    chkCodeId->setEnabled(cbTerminal->currentText() == QStringLiteral("NQuire"));
}

void TdlgAddUnit::btnOKClick() {
    // CheckUnitForm judges the form under the mode cast back from DBConnectType and returns either
    // a problem that names one field or nothing.
    if (const auto problem = CheckUnitForm(static_cast<SourceMode>(DBConnectType), Form())) {
        prompts_.Error(MessageText(problem->message));
        // The dialog stays open, and focus goes to the field the problem names.
        switch (problem->field) {
            case UnitField::UnitLocation:
                edtUnitLocation->setFocus();
                break;
            case UnitField::IPAddress:
                edtIPAddress->setFocus();
                break;
            case UnitField::ConnectTo:
                cbConnectTo->setFocus();
                break;
            case UnitField::StoreName:
                edtStoreName->setFocus();
                break;
            case UnitField::Terminal:
                cbTerminal->setFocus();
                break;
        }
        return;
    }
    // Accepted is the result only once the checks have passed.
    accept();
}

}  // namespace tellmark
