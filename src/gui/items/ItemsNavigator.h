#pragma once
// The navigator bar of the items grid (wwDBNavigator1): first, back 10 records, prior, next,
// forward 10 records, last, insert, delete, edit, post, cancel. A held movement button repeats
// after 500 milliseconds, then every 100 milliseconds. The bar only shows the buttons and says
// which was pressed; the page moves, edits and stores.
#include <QWidget>

class QToolButton;

namespace tellmark {

class ItemsNavigator final : public QWidget {
    Q_OBJECT
  public:
    enum class Button {
        First,
        PriorPage,
        Prior,
        Next,
        NextPage,
        Last,
        Insert,
        Delete,
        Edit,
        Post,
        Cancel
    };

    explicit ItemsNavigator(QWidget* parent = nullptr);

    QToolButton* ButtonOf(Button button) const { return buttons_[static_cast<int>(button)]; }

    // Which buttons can be used: at the first or last row, with a record being edited, ...
    struct Enabled {
        bool atFirst = true, atLast = true;  // movement
        bool canInsert = false, canDelete = false, canEdit = false, editing = false;
    };
    void Enable(const Enabled& e);

  signals:
    void Clicked(tellmark::ItemsNavigator::Button button);

  private:
    QToolButton* buttons_[11] = {};
};

}  // namespace tellmark
