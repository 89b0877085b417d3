#pragma once
// The preferences dialog: the server and its price source, the folders of the polling program, of
// Corvane and of the local tables, the options of the item table, and the registered units with
// their ping. It reads the settings file when it is shown; Close writes every setting and the unit
// list in one write and hands the settings over to the running server; Cancel writes nothing (the
// random-prize reset at show and the units registered meanwhile are already in the file). Every
// rule it runs is in the core (units/PreferencesSession, units/UnitRegistration, units/UnitPing).
#include <QDialog>

#include <filesystem>
#include <memory>

#include "common/UserPrompts.h"
#include "settings/PreferenceValues.h"
#include "units/PreferencesSession.h"
#include "units/UnitRegistration.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QToolButton;
class QTreeWidget;

namespace tellmark {

class SettingsStore;
class UnitPing;

class TfrmProperties final : public QDialog {
    Q_OBJECT
  public:
    struct Setup {
        std::filesystem::path settingsPath;
        // The items table's folder when the file names none (empty: the settings file's folder).
        std::filesystem::path dataFolder;
        UserPrompts* prompts = nullptr;
        // The main window's held settings: Close hands the settings over to them.
        SettingsStore* held = nullptr;
    };

    TfrmProperties(QWidget* owner, Setup setup);
    ~TfrmProperties() override;

    // Pages.
    QTabWidget* pcPages;
    QWidget* tsServer;
    QWidget* tsKestrel;
    QWidget* tsCorvane;
    QWidget* tsTellmark;
    QWidget* tsTicketOption;
    QTabWidget* pcTicketOptions;
    QWidget* tsTicketOptions;
    // The Item Data page: the items table's maintenance plugs in here (OpenItemsTable).
    QWidget* tsItemData;

    // Server page.
    QGroupBox* grpPriceSource;
    QRadioButton* rbCorvanePrice;
    QRadioButton* rbKestrelPrice;
    QRadioButton* rbTicketOption;
    QRadioButton* rbRandomGen;
    QLabel* lblStart;
    QLineEdit* edtRanGenStart;
    QLabel* lblEnd;
    QLineEdit* edtRanGenEnd;
    QLineEdit* edtServerIPAddress;
    QLineEdit* edtPort;
    QCheckBox* chkAutoStart;
    QGroupBox* grpPrintFont;
    QLineEdit* edtFontName;
    QLineEdit* edtFontSize;
    QPushButton* btnSelectFont;
    // Kestrel Polling page.
    QLineEdit* cbPollingLocation;
    QToolButton* btnPollingLocation;
    QPushButton* btnFindKestrel;
    // Corvane page.
    QLineEdit* cbCorvanePath;
    QToolButton* btnCorvanePath;
    // Tellmark page.
    QTreeWidget* lvUnits;
    QPushButton* btnAddUnit;
    QPushButton* btnEditUnit;
    QPushButton* btnRemoveUnit;
    QPushButton* btnPingUnit;
    // Options page.
    QRadioButton* rbTicket;
    QRadioButton* rbPrice;
    QLineEdit* cbDataLocation;
    QToolButton* btnDataLocation;
    QLineEdit* edtTicketCaption;
    QCheckBox* chkRemoveZeros;
    // Bottom.
    QPushButton* btnCancel;
    QPushButton* btnClose;

    // Fields.
    int DBConnection = 0;
    QString KestrelDataPath;
    QString aPluTable;
    QString aScanTable;
    // slConnections: the units while the dialog is open, row N of lvUnits being entry N.
    ConnectionList& slConnections() { return session_.Connections(); }

    // Handlers.
    void FormShow();
    void btnCloseClick();
    void btnCancelClick();
    void pcPagesChange(int index);
    void rbConnectionTypeClick();
    void cbPollingLocationDropDown();
    void cbCorvanePathDropDown();
    void cbDataLocationDropDown();
    void cbPollingLocationExit();
    void btnFindKestrelClick();
    void btnSelectFontClick();
    void SetupConnectionList();
    void UpdateConnectionList();
    void btnAddUnitClick();
    void btnEditUnitClick();
    void btnRemoveUnitClick();
    void btnPingUnitClick();
    // The Item Data page's work when the Price/Ticket Option page opens in the item-table mode,
    // and when the dialog closes: the items table's page fills these in.
    void OpenItemsTable();
    void FormClose();

    // A ping is under way (the button shows "Pinging Unit").
    bool Pinging() const { return pinging_; }

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;

  private:
    template <class Handler>
    auto Guarded(Handler handler) {
        return [this, handler] { RunCommand(prompts_, [&] { (this->*handler)(); }); };
    }
    void BuildControls();
    QWidget* BuildServerPage();
    QWidget* BuildKestrelPage();
    QWidget* BuildCorvanePage();
    QWidget* BuildTellmarkPage();
    QWidget* BuildTicketOptionPage();
    void ShowValues(const PreferenceValues& values);
    PreferenceValues ValuesShown() const;
    void PickFolder(QLineEdit* box);
    int SelectedRow() const;
    void Register(const UnitForm& form, std::optional<std::size_t> replacing);
    void ShowPingState(bool pinging);

    Setup setup_;
    UserPrompts& prompts_;
    PreferencesSession session_;
    std::unique_ptr<UnitPing> ping_;
    bool pinging_ = false;
    bool shown_ = false;
    int currentPage_ = 0;
};

}  // namespace tellmark
