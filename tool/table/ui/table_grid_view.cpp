#include "table_grid_view.h"

namespace qmx {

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

} // namespace qmx
