#pragma once
// The add/edit dialog of a unit: its location and IP address, and by the price source the machine
// id of its register (polling, picked from the polling database's registers), its Corvane code and
// location name (Corvane), or its store name (item table and random prize); and the kind of
// terminal it is (the standard price-check unit or an NQuire, with or without code-ids). The
// checks of OK are
// the core's (units/UnitRegistration); the caller registers what the dialog gives.
#include <QDialog>

#include "common/UserPrompts.h"
#include "settings/tTellmarkUnit.h"
#include "units/UnitRegistration.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tellmark {

class TdlgAddUnit final : public QDialog {
    Q_OBJECT
  public:
    // Add mode (Create): ConnectType is the preferences' DBConnection, KestrelPath the polling
    // program's folder, whose KestrelPolling.txt names the database of the machine list.
    TdlgAddUnit(QWidget* owner, UserPrompts& prompts, const QString& KestrelPath, int ConnectType);
    // Edit mode (EditUnit): the boxes start from the unit's values.
    TdlgAddUnit(QWidget* owner, UserPrompts& prompts, const QString& KestrelPath, int ConnectType,
                const tTellmarkUnit& unit);

    // What the caller reads after OK.
    UnitForm Form() const;

    QLabel* lblUnitLocation;
    QLineEdit* edtUnitLocation;
    QLabel* lblIPAddress;
    QLineEdit* edtIPAddress;
    QLabel* lblConnectTo;
    QComboBox* cbConnectTo;
    QLabel* lblStoreName;
    QLineEdit* edtStoreName;
    QLabel* lblTerminal;
    QComboBox* cbTerminal;
    QCheckBox* chkCodeId;
    QPushButton* btnOK;
    QPushButton* btnCancel;

    bool bEditMode = false;
    int DBConnectType = 0;
    QString TheKestrelPath;
    QString aMachID;
    QString aUnitLocation;
    QString aStoreName;
    QString aIPAddress;
    QString aCorvaneLoc;
    QString aTerminal;
    bool bCodeId = true;

    // Handlers.
    void FormShow();
    void btnOKClick();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void BuildControls();
    void cbTerminalChange();

    UserPrompts& prompts_;
    bool shown_ = false;
};

}  // namespace tellmark
