#pragma once
// The import/export dialog: the fields of the items table mapped to the columns of a delimited
// file, the delimiter and the options, the file, the saved setup; "Begin Import" reads the file
// into the table, "Begin Export" writes the table into it. The runs are the core's
// (importexport/ItemImport, ItemExport); they work off the user-interface thread while a progress
// dialog shows, and their questions come back to this thread.
//
// The items page opens it on its own table (Open): import mode for its Import button, export mode
// for its Export button.
#include <QDialog>

#include <functional>
#include <string>

#include "common/UserPrompts.h"
#include "importexport/ImportSetup.h"
#include "importexport/ItemImport.h"

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QToolButton;

namespace tellmark {

class TdlgImportProgress;

class TdlgItemImport final : public QDialog {
    Q_OBJECT
  public:
    // settingsPath: the settings file, where the setup is kept (section ImportSetup) and beside
    // which the error log is written.
    TdlgItemImport(QWidget* owner, UserPrompts& prompts, std::string settingsPath);

    // Creates the dialog on the table, shows it modally and releases it: what the items page's
    // Import (isExport false) and Export (true) buttons call.
    static void Open(QWidget* owner, UserPrompts& prompts, const std::string& settingsPath,
                     ItemsTableLink& table, bool isExport);

    // Called after creating the dialog and before showing it. Sender and RequireIndex are taken
    // and have no effect.
    void Setup(QObject* Sender, ItemsTableLink* tmpTable, bool RequireIndex, bool IsExport);

    // The setup as the controls hold it.
    ImportSetup CurrentSetup() const;

    ItemsTableLink* tblItems = nullptr;
    bool bIsExport = false;

    QLabel* lblAvailable;
    QListWidget* lstAvailable;
    QLabel* lblSelected;
    QListWidget* lstSelected;
    QPushButton* btnAddOne;
    QPushButton* btnAddAll;
    QPushButton* btnSkipField;
    QPushButton* btnSubOne;
    QPushButton* btnSubAll;
    QToolButton* btnUp;
    QToolButton* btnDown;
    QGroupBox* rgpDelimiter;
    QButtonGroup* rgpDelimiterButtons;
    QGroupBox* rgpOptions;
    QButtonGroup* rgpOptionsButtons;
    QCheckBox* cbxSkipFirstLine;
    QCheckBox* cbxQuotes;
    QLabel* lblImportFile;
    QLineEdit* edtImportFile;
    QPushButton* btnResetTemplate;
    QPushButton* btnExport_Import;
    QPushButton* btnSaveSetup;
    QPushButton* btnDoImport;
    QPushButton* btnHelp;
    QPushButton* btnClose;
    QMenu* menuSkipField;
    // The file dialog's filters, and the one it starts on (ReportExport/CSV).
    QString dlgSaveFilter;
    QString dlgSaveStartFilter;

    // Handlers.
    void FormShow();
    void LoadImportSetup();
    void btnSaveSetupClick();
    void btnResetTemplateClick();
    void btnAddOneClick();
    void btnAddAllClick();
    void btnSkipFieldClick();
    void btnSubOneClick();
    void btnSubAllClick();
    void btnUpClick(QObject* Sender);
    void lstAvailableDblClick();
    void lstAvailableEnter();
    void lstSelectedEnter();
    void lstSelectedMouseDown(const QPoint& position);
    void SkipFieldAtPosition1Click();
    void SkipFieldAtEnd1Click();
    void btnExport_ImportClick();
    void SelectExportFile();
    void btnDoImportClick();
    void btnDoExportClick();
    void btnHelpClick();
    void btnCloseClick();
    void RemoveSelected();
    void UpdateButtons();

    // A run's progress dialog is shown once the run has taken this long.
    static constexpr int kProgressAfterMs = 300;

    // Esc and the title bar's button close the dialog, but not while a run works.
    void reject() override;

  protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void BuildControls();
    // Opens the file dialog; false when it was cancelled or failed.
    bool ChooseFile();
    void RunImport();
    void RunExport(const QString& path);
    // Runs work on a thread of its own; the dialog takes no input meanwhile and the progress
    // dialog shows after kProgressAfterMs, until work has returned.
    void RunWithProgress(TdlgImportProgress& progress, const std::function<void()>& work);
    static void Choose(QButtonGroup* group, int choice);
    bool SelectedHolds(const QString& name) const;

    UserPrompts& prompts_;
    std::string settingsPath_;
    bool shown_ = false;
    bool running_ = false;
};

}  // namespace tellmark
