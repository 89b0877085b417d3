/*
 * Sets up the items grid's look and behaviour and turns two keys into signals for the page.
 * CellEditors, installed as the item delegate, caps each line editor at its field's length.
 * keyPressEvent turns Delete and Escape into signals only when no cell is being edited, and leaves
 * all other keys to QTableView. updateGeometries puts the corner button back over the place where
 * the two headers meet each time the view lays itself out.
 */
#include "items/ItemsGrid.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QToolButton>

#include "itemdata/ItemFieldText.h"
#include "items/ItemsTableModel.h"

namespace tellmark {

namespace {

// A cell's editor takes no more characters than its field holds.
class CellEditors final : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            // A length of 0, which the model treats as a non-text field, leaves the editor's own
            // maximum in place; any other value caps typing, so with 14 a fifteenth character is
            // refused.
            if (const int length = ItemFieldLength(ItemsTableModel::FieldOf(index.column())))
                line->setMaxLength(length);
        }
        return editor;
    }
};

}  // namespace

ItemsGrid::ItemsGrid(QWidget* parent) : QTableView(parent) {
    setObjectName(QStringLiteral("grdItems"));
    // Extended selection of whole rows: clicks, shift-clicks and ctrl-clicks mark rows, never
    // single cells.
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setAlternatingRowColors(true);
    QPalette tinted = palette();
    tinted.setColor(QPalette::AlternateBase, QColor(240, 251, 255));
    setPalette(tinted);
    setWordWrap(true);
    setItemDelegate(new CellEditors(this));
    // AnyKeyPressed starts an edit when the user types; Delete and Escape outside an editor never
    // get this far, because keyPressEvent takes them first.
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(false);
    // Rows of one height: the grid never measures a million rows.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Every row is the font's line height plus 6 pixels, and with Fixed mode the view needs no
    // per-row measuring.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    // The vertical header holds only the one-character indicator, so it gets a fixed width of two
    // W's plus 4 pixels; the corner button takes this same width in updateGeometries.
    verticalHeader()->setFixedWidth(fontMetrics().horizontalAdvance(QStringLiteral("WW")) + 4);
    verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
    verticalHeader()->setSectionsClickable(false);
    // The view's own corner button is off; grdItemsIButton is placed over that corner instead.
    setCornerButtonEnabled(false);
    // A child of the view itself, so updateGeometries places it in the view's coordinates; NoFocus
    // keeps a click on it from taking focus away from the grid.
    grdItemsIButton = new QToolButton(this);
    grdItemsIButton->setObjectName(QStringLiteral("grdItemsIButton"));
    grdItemsIButton->setText(QStringLiteral("*"));
    grdItemsIButton->setToolTip(QStringLiteral("Mark or unmark all rows"));
    grdItemsIButton->setAutoRaise(true);
    grdItemsIButton->setFocusPolicy(Qt::NoFocus);
}

void ItemsGrid::keyPressEvent(QKeyEvent* event) {
    // While a cell is being edited, Delete and Escape go to the base class, so they act on the
    // edited text or end the cell's edit, and the page is not signalled.
    if (state() != QAbstractItemView::EditingState) {
        if (event->key() == Qt::Key_Delete) {
            emit DeletePressed();
            return;
        }
        if (event->key() == Qt::Key_Escape) {
            emit CancelPressed();
            return;
        }
    }
    QTableView::keyPressEvent(event);
}

void ItemsGrid::updateGeometries() {
    // The base call lays out the headers first, so the width and height read below are current.
    QTableView::updateGeometries();
    // Over the corner where the two headers meet.
    grdItemsIButton->setGeometry(frameWidth(), frameWidth(), verticalHeader()->width(),
                                 horizontalHeader()->height());
    // raise puts the button above its sibling widgets, the headers among them, so they do not
    // paint over it.
    grdItemsIButton->raise();
}

}  // namespace tellmark
