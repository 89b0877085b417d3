#pragma once
// The about box: the product name, the program's version and the settings file in use.
#include <QDialog>

#include <filesystem>

class QLabel;
class QPushButton;

namespace tellmark {

class TTellmarkAboutBox final : public QDialog {
    Q_OBJECT
  public:
    TTellmarkAboutBox(QWidget* owner, const std::filesystem::path& settingsFile);

    QLabel* imgProgramIcon;
    QLabel* lblProductName;
    QLabel* lblVersion;
    QLabel* lblSettingsFile;
    QPushButton* btnOK;
};

}  // namespace tellmark
