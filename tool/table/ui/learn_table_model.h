#pragma once

#include "learn_table.h"

#include <QAbstractTableModel>

namespace qmx {

/// The table grid's model: one item row per table row (item row r-1 is table row r), column 0
/// the fixed row number "%03d", columns 1-4 the row's texts; the Result cell's tooltip is the
/// decoder's reading of the stored code ("Decoded: RC5 device 31 function 61"). The entries live
/// beside the texts in the same `LearnTable`; every change goes through here so the view stays in
/// step.
class LearnTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { NumberColumn, CarryColumn, FramesColumn, CommentsColumn, ResultColumn };
    static constexpr int kColumnCount = 5;

    explicit LearnTableModel(QObject *parent = nullptr);

    const LearnTable &table() const { return m_table; }
    const LearnRow &row(int number) const { return m_table.row(number); }

    /// Replaces the whole table (a file was read).
    void setTable(const LearnTable &table);
    /// Replaces one row, texts and entry (1..250).
    void setRow(int number, const LearnRow &row);

    void ClearLearnRow(int number);
    void ClearLearnTable();
    void PasteRow(int from, int to);
    void InsertBlankRow(int number);
    void DeleteRow(int number);

    static int itemRow(int number) { return number - 1; }
    static int tableRow(int itemRow) { return itemRow + 1; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

signals:
    // The user changed a text of row `number` (1..250) in the grid; programmatic changes of
    // whole rows do not emit it.
    void textEdited(int number, int column);

private:
    void rowsChanged(int firstNumber, int lastNumber);
    static std::string *text(LearnRow &row, int column);
    static const std::string *text(const LearnRow &row, int column);

    LearnTable m_table;
};

} // namespace qmx
