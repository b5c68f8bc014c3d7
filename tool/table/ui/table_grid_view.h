#pragma once

#include <QTableView>

namespace qmx {

/// The table grid: a table view that, like a grid in row-select mode, selects whole rows and
/// refuses in-place editing while row-select mode is on.
class TableGridView : public QTableView
{
    Q_OBJECT

public:
    explicit TableGridView(QWidget *parent = nullptr);

    void setRowSelectMode(bool on);
    bool rowSelectMode() const { return m_rowSelectMode; }

    /// The columns' first widths: number, carrier and frames fixed, the comments two thirds
    /// and the result a third of what is left.
    void initColumns();

protected:
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;
    /// The text columns share what a new width leaves beside the fixed ones.
    void resizeEvent(QResizeEvent *event) override;

private:
    bool m_rowSelectMode = true;
};

} // namespace qmx
