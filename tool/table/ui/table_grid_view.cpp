#include "table_grid_view.h"

#include "learn_table_model.h"

namespace qmx {

namespace {

// The grid's column widths in pixels; the text columns share what is left.
constexpr int kNumberWidth = 32;
constexpr int kCarryWidth = 64;
constexpr int kFramesWidth = 48;
// Frame and scroll bar allowance taken off the grid width before the text columns share it.
constexpr int kGridAllowance = 27;

} // namespace

TableGridView::TableGridView(QWidget *parent) : QTableView(parent)
{
    setRowSelectMode(true);
}

void TableGridView::setRowSelectMode(bool on)
{
    m_rowSelectMode = on;
    setSelectionBehavior(on ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
}

bool TableGridView::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    if (m_rowSelectMode && trigger != QAbstractItemView::AllEditTriggers)
        return false;
    return QTableView::edit(index, trigger, event);
}

void TableGridView::initColumns()
{
    setColumnWidth(LearnTableModel::NumberColumn, kNumberWidth);
    setColumnWidth(LearnTableModel::CarryColumn, kCarryWidth);
    setColumnWidth(LearnTableModel::FramesColumn, kFramesWidth);
    const int w = width() - kGridAllowance - kNumberWidth - kCarryWidth - kFramesWidth;
    setColumnWidth(LearnTableModel::CommentsColumn, w - w / 3);
    setColumnWidth(LearnTableModel::ResultColumn, w / 3);
}

void TableGridView::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    const int w = width() - kGridAllowance - columnWidth(LearnTableModel::NumberColumn) -
                  columnWidth(LearnTableModel::CarryColumn) -
                  columnWidth(LearnTableModel::FramesColumn);
    setColumnWidth(LearnTableModel::CommentsColumn, w / 3);
    setColumnWidth(LearnTableModel::ResultColumn, w - w / 3);
}

} // namespace qmx
