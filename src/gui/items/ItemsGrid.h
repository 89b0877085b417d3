#pragma once
// The items grid (grdItems): a table view whose column titles act as buttons, whose rows can be
// marked several at a time (a plain click marks one row, shift-click a range, ctrl-click one
// more), with alternate rows tinted light blue, words wrapped, an indicator column for the
// current record, and the button "*" (grdItemsIButton) in its top-left corner. The Delete key
// asks the page to delete; Esc outside an editor asks it to cancel the record's edit.
#include <QTableView>

class QToolButton;

namespace tellmark {

class ItemsGrid final : public QTableView {
    Q_OBJECT
  public:
    explicit ItemsGrid(QWidget* parent = nullptr);

    QToolButton* grdItemsIButton;

  signals:
    void DeletePressed();
    void CancelPressed();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void updateGeometries() override;
};

}  // namespace tellmark
