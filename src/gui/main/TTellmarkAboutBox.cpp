/*
 * Builds the about box in its constructor: the program icon on the left, and beside it the product
 * name in a larger bold font, the version string and the path of the settings file in use. One
 * centred OK button accepts the dialog. The layout fixes the dialog's size, so the user cannot
 * resize it.
 */
#include "main/TTellmarkAboutBox.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "common/WindowFont.h"
#include "main/TellmarkIcon.h"
#include "platform/Version.h"

namespace tellmark {

TTellmarkAboutBox::TTellmarkAboutBox(QWidget* owner, const std::filesystem::path& settingsFile)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint) {
    setWindowTitle(QStringLiteral("About"));
    setFont(WindowFont(QStringLiteral("Verdana"), 8));

    imgProgramIcon = new QLabel(this);
    const QIcon icon = TellmarkIcon();
    setWindowIcon(icon);
    // The same icon serves the title bar and, drawn at 48 by 48, the picture. If TellmarkIcon
    // could not load its SVG, the icon is empty and both show nothing.
    imgProgramIcon->setPixmap(icon.pixmap(48, 48));

    lblProductName = new QLabel(QStringLiteral("Tellmark"), this);
    QFont big = lblProductName->font();
    // Four points above the size the label inherits from the dialog's font, and bold, so the name
    // stands out above the version and path.
    big.setPointSize(big.pointSize() + 4);
    big.setBold(true);
    lblProductName->setFont(big);

    lblVersion =
        new QLabel(QStringLiteral("Version: ") + QString::fromStdString(GetVersion()), this);

    // Which settings file this program reads: beside the executable, or the user's own when
    // installed. The path can be copied from the box.
    lblSettingsFile = new QLabel(
        QStringLiteral("Settings: ") + QString::fromStdString(settingsFile.string()), this);
    lblSettingsFile->setTextInteractionFlags(Qt::TextSelectableByMouse);

    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setDefault(true);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(16);
    // The icon spans the three text rows and is aligned to the top, so it sits beside the product
    // name.
    grid->addWidget(imgProgramIcon, 0, 0, 3, 1, Qt::AlignTop);
    grid->addWidget(lblProductName, 0, 1);
    grid->addWidget(lblVersion, 1, 1);
    grid->addWidget(lblSettingsFile, 2, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 12);
    layout->setSpacing(16);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    // SetFixedSize makes the layout fix the dialog at its size hint, so its size follows the
    // length of the settings path.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    setMinimumWidth(260);
}

}  // namespace tellmark
