/*
 * Builds the navigator's eleven buttons from kLooks and reports each press as the Button value
 * matching the button's position. The order of kLooks must follow the Button enum, since the loop
 * turns each index into a Button and stores the widget at the same index that ButtonOf reads.
 * Enable sets which buttons respond, from the page's Enabled snapshot.
 */
#include "items/ItemsNavigator.h"

#include <QHBoxLayout>
#include <QToolButton>

namespace tellmark {

namespace {

struct ButtonLook {
    const char* name;  // after "wwDBNavigator1"
    const char* text;
    const char* hint;
    // Movement buttons repeat while held down; the editing buttons fire once per press.
    bool repeats;
};

constexpr ButtonLook kLooks[] = {
    {"First", "|\u25C0", "First record", true},
    {"PriorPage", "\u25C0\u25C0", "Back 10 records", true},
    {"Prior", "\u25C0", "Prior record", true},
    {"Next", "\u25B6", "Next record", true},
    {"NextPage", "\u25B6\u25B6", "Forward 10 records", true},
    {"Last", "\u25B6|", "Last record", true},
    {"Insert", "+", "Insert record", false},
    {"Delete", "\u2212", "Delete record", false},
    {"Edit", "\u25B2", "Edit record", false},
    {"Post", "\u2714", "Post edit", false},
    {"Cancel", "\u2716", "Cancel edit", false},
};

}  // namespace

ItemsNavigator::ItemsNavigator(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("wwDBNavigator1"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // 11 is the number of entries in kLooks, of Button values and of buttons_; the three counts
    // must stay equal.
    for (int i = 0; i < 11; ++i) {
        const ButtonLook& look = kLooks[i];
        auto* b = new QToolButton(this);
        // Each object name is the bar's name followed by the look's name, for example
        // wwDBNavigator1Next.
        b->setObjectName(QStringLiteral("wwDBNavigator1") + QLatin1String(look.name));
        b->setText(QString::fromUtf8(look.text));
        b->setToolTip(QLatin1String(look.hint));
        b->setMinimumSize(26, 24);
        // NoFocus keeps keyboard focus where it was when a button is pressed.
        b->setFocusPolicy(Qt::NoFocus);
        if (look.repeats) {
            b->setAutoRepeat(true);
            b->setAutoRepeatDelay(500);
            b->setAutoRepeatInterval(100);
        }
        // The index becomes the Button of the same position: 3 gives Next, the fourth entry of
        // kLooks.
        const auto button = static_cast<Button>(i);
        connect(b, &QToolButton::clicked, this, [this, button] { emit Clicked(button); });
        layout->addWidget(b);
        buttons_[i] = b;
    }
}

void ItemsNavigator::Enable(const Enabled& e) {
    for (Button b : {Button::First, Button::PriorPage, Button::Prior})
        ButtonOf(b)->setEnabled(!e.atFirst);
    for (Button b : {Button::Next, Button::NextPage, Button::Last})
        ButtonOf(b)->setEnabled(!e.atLast);
    ButtonOf(Button::Insert)->setEnabled(e.canInsert);
    ButtonOf(Button::Delete)->setEnabled(e.canDelete);
    // Edit is on only when editing is allowed and no edit is under way, while Post and Cancel are
    // on exactly when one is, so Edit and Post are never on together.
    ButtonOf(Button::Edit)->setEnabled(e.canEdit && !e.editing);
    ButtonOf(Button::Post)->setEnabled(e.editing);
    ButtonOf(Button::Cancel)->setEnabled(e.editing);
}

}  // namespace tellmark
