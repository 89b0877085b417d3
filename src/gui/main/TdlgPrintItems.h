#pragma once
// The selection dialog of the scan log's print and export: all lines, each line once, the items
// not found, or the items not found each once.
#include <QDialog>

class QPushButton;
class QRadioButton;

namespace tellmark {

class TdlgPrintItems final : public QDialog {
    Q_OBJECT
  public:
    // bExport: the dialog serves the export and shows the export captions. OK stores the chosen
    // selection (0 to 3) in aPrintType; Cancel stores nothing.
    TdlgPrintItems(QWidget* owner, bool bExport, int& aPrintType);

    QRadioButton* rbPrintAll;
    QRadioButton* rbPrintUnique;
    QRadioButton* rbPrintNotFound;
    QRadioButton* rbPrintUniqueNotFound;
    QPushButton* btnCancel;
    QPushButton* btnOK;

    const bool bExport;

  private:
    void btnOKClick();

    int& aPrintType;
};

}  // namespace tellmark
