#pragma once
// The about box: the product name and the program's version.
#include <QDialog>

class QLabel;
class QPushButton;

namespace tellmark {

class TTellmarkAboutBox final : public QDialog {
    Q_OBJECT
  public:
    explicit TTellmarkAboutBox(QWidget* owner);

    QLabel* imgProgramIcon;
    QLabel* lblProductName;
    QLabel* lblVersion;
    QPushButton* btnOK;
};

}  // namespace tellmark
