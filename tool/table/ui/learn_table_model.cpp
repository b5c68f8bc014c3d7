#include "learn_table_model.h"

#include "ir_decoder.h"

#include <QGuiApplication>
#include <QPalette>

#include <array>
#include <cstdio>

namespace qmx {

namespace {
const std::array<const char *, LearnTableModel::kColumnCount> kTitles = {"No.", "Carry", "Frames",
                                                                         "Comments", "Result"};
} // namespace

LearnTableModel::LearnTableModel(QObject *parent) : QAbstractTableModel(parent) {}

std::string *LearnTableModel::text(LearnRow &row, int column)
{
    switch (column) {
    case CarryColumn:
        return &row.carry;
    case FramesColumn:
        return &row.frames;
    case CommentsColumn:
        return &row.comments;
    case ResultColumn:
        return &row.result;
    default:
        return nullptr;
    }
}

const std::string *LearnTableModel::text(const LearnRow &row, int column)
{
    return text(const_cast<LearnRow &>(row), column);
}

void LearnTableModel::rowsChanged(int firstNumber, int lastNumber)
{
    emit dataChanged(index(itemRow(firstNumber), CarryColumn),
                     index(itemRow(lastNumber), ResultColumn));
}

void LearnTableModel::setTable(const LearnTable &table)
{
    m_table = table;
    rowsChanged(1, LearnTable::kRows);
}

void LearnTableModel::setRow(int number, const LearnRow &row)
{
    m_table.row(number) = row;
    rowsChanged(number, number);
}

void LearnTableModel::ClearLearnRow(int number)
{
    m_table.ClearLearnRow(number);
    rowsChanged(number, number);
}

void LearnTableModel::ClearLearnTable()
{
    m_table.ClearLearnTable();
    rowsChanged(1, LearnTable::kRows);
}

void LearnTableModel::PasteRow(int from, int to)
{
    m_table.PasteRow(from, to);
    rowsChanged(to, to);
}

void LearnTableModel::InsertBlankRow(int number)
{
    m_table.InsertBlankRow(number);
    rowsChanged(number, LearnTable::kRows);
}

void LearnTableModel::DeleteRow(int number)
{
    m_table.DeleteRow(number);
    rowsChanged(number, LearnTable::kRows);
}

int LearnTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : LearnTable::kRows;
}

int LearnTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant LearnTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const int number = tableRow(index.row());
    if (index.column() == NumberColumn) {
        if (role == Qt::DisplayRole) {
            char digits[16];
            std::snprintf(digits, sizeof digits, "%03d", number);
            return QString::fromLatin1(digits);
        }
        // Drawn like a fixed column: it is a label, never a cell.
        if (role == Qt::BackgroundRole)
            return QGuiApplication::palette().button();
        return {};
    }
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return QString::fromStdString(*text(m_table.row(number), index.column()));
    // The decoder's reading of the stored code, beside the analysis' Result, never in it.
    if (role == Qt::ToolTipRole && index.column() == ResultColumn) {
        const LearnRow &row = m_table.row(number);
        if (row.isBlank())
            return {};
        return QString::fromStdString("Decoded: " +
                                      irdecode::describe(irdecode::decodeEntry(row.entry)));
    }
    return {};
}

bool LearnTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || index.column() == NumberColumn)
        return false;
    std::string &cell = *text(m_table.row(tableRow(index.row())), index.column());
    const std::string typed = value.toString().toStdString();
    if (cell == typed)
        return true;
    cell = typed;
    emit dataChanged(index, index);
    emit textEdited(tableRow(index.row()), index.column());
    return true;
}

Qt::ItemFlags LearnTableModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    if (index.column() == NumberColumn)
        return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

QVariant LearnTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= kColumnCount)
        return {};
    return QString::fromLatin1(kTitles[static_cast<size_t>(section)]);
}

} // namespace qmx
