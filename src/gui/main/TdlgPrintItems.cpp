/*
 * Builds a modal choice between four selections of the scan log and reports the choice through the
 * caller's int reference. The constructor words each radio button with Print or Export, as the
 * caller asks, and checks the first. It lays the four buttons out above a row with Cancel and OK.
 * OK maps the checked button to 0 to 3, writes that number and accepts the dialog. Cancel rejects
 * it and leaves the caller's value as it was.
 */
#include "main/TdlgPrintItems.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "common/WindowFont.h"

namespace tellmark {

// aPrintType binds to the caller's variable, which must outlive the dialog, because btnOKClick
// writes to it.
TdlgPrintItems::TdlgPrintItems(QWidget* owner, bool exportCaptions, int& printType)
    // Stays on top and has no buttons in its title bar: it is answered with Cancel or OK.
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowStaysOnTopHint),
      bExport(exportCaptions),
      aPrintType(printType) {
    setWindowTitle(QStringLiteral("Select"));
    setFont(WindowFont(QStringLiteral("Tahoma"), 8));
    setModal(true);

    // One flag chooses the verb in all four captions, so print and export share the same dialog
    // and numbering.
    const QString verb = bExport ? QStringLiteral("Export") : QStringLiteral("Print");
    rbPrintAll = new QRadioButton(verb + QStringLiteral(" All Items"), this);
    rbPrintUnique = new QRadioButton(verb + QStringLiteral(" Unique Items Only"), this);
    rbPrintNotFound = new QRadioButton(verb + QStringLiteral(" Items Not Found"), this);
    rbPrintUniqueNotFound =
        new QRadioButton(verb + QStringLiteral(" Unique Not Found Items"), this);
    // The group has exclusive buttons, so exactly one of the four stays checked. The ids 0 to 3
    // match the numbers that btnOKClick writes, but btnOKClick reads the buttons themselves, not
    // the group.
    auto* group = new QButtonGroup(this);
    group->addButton(rbPrintAll, 0);
    group->addButton(rbPrintUnique, 1);
    group->addButton(rbPrintNotFound, 2);
    group->addButton(rbPrintUniqueNotFound, 3);
    rbPrintAll->setChecked(true);

    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    for (QPushButton* b : {btnCancel, btnOK}) {
        b->setFlat(true);
        b->setMinimumSize(75, 25);
        // Flat, with a thin edge so that it still reads as a button.
        b->setStyleSheet(QStringLiteral(
            "QPushButton { border: 1px solid palette(mid); border-radius: 2px; padding: 0 8px; }"
            " QPushButton:pressed { background: palette(midlight); }"));
    }
    // As the default button, OK also answers Enter, which runs btnOKClick and not a bare accept.
    btnOK->setDefault(true);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnOK, &QPushButton::clicked, this, &TdlgPrintItems::btnOKClick);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnOK);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(2);
    for (QRadioButton* rb : {rbPrintAll, rbPrintUnique, rbPrintNotFound, rbPrintUniqueNotFound}) {
        layout->addWidget(rb);
    }
    layout->addStretch();
    layout->addLayout(buttons);

    // 318 by 129 where the font allows; larger where the system font needs more room.
    setFixedSize(sizeHint().expandedTo(QSize(318, 129)));
}

// Writes the choice only on OK, just before accepting, so the caller's value changes only when
// exec returns Accepted.
void TdlgPrintItems::btnOKClick() {
    // rbPrintAll is never tested: any state other than the other three checked writes 0, all
    // items.
    if (rbPrintUnique->isChecked())
        aPrintType = 1;
    else if (rbPrintNotFound->isChecked())
        aPrintType = 2;
    else if (rbPrintUniqueNotFound->isChecked())
        aPrintType = 3;
    else
        aPrintType = 0;
    accept();
}

}  // namespace tellmark
