#include "table_document.h"

#include "learn_table_model.h"

namespace qmx {

QString TableLoadResult::nextStartPath(const QString &path, const QString &current) const
{
    switch (status) {
    case Status::Loaded:
        return path;
    case Status::CannotOpen:
        return current;
    case Status::NoHeader:
    case Status::Refused:
        break;
    }
    return current == path ? QString() : current;
}

TableDocument::TableDocument(QObject *parent) : QObject(parent), m_model(new LearnTableModel(this))
{
    // What the user types or rearranges is theirs to lose: New, Open and the close ask first.
    connect(m_model, &LearnTableModel::textEdited, this, [this] { setModified(true); });
}

const LearnTable &TableDocument::table() const
{
    return m_model->table();
}

void TableDocument::setModified(bool modified)
{
    m_modified = modified;
    emit modifiedChanged(modified);
}

void TableDocument::clear()
{
    replace(nullptr, QString());
}

TableLoadResult TableDocument::load(const QString &path, bool force)
{
    const TableReadResult read = ReadTableFile(path.toStdString(), force);
    TableLoadResult result;
    switch (read.status) {
    case TableReadResult::Status::Loaded:
        result.status = TableLoadResult::Status::Loaded;
        replace(&read.table, path);
        break;
    case TableReadResult::Status::CannotOpen:
        result.status = TableLoadResult::Status::CannotOpen;
        result.error = QString::fromStdString(read.message);
        break;
    case TableReadResult::Status::NoHeader:
        result.status = TableLoadResult::Status::NoHeader;
        break;
    case TableReadResult::Status::BadField:
    case TableReadResult::Status::Refused:
        result.status = TableLoadResult::Status::Refused;
        result.error = path + QLatin1Char('\n') + QString::fromStdString(read.message);
        break;
    }
    return result;
}

TableSaveResult TableDocument::save(const QString &path)
{
    TableSaveResult result;
    std::string error;
    result.ok = WriteTableFile(table(), path.toStdString(), &error, &result.changes);
    if (!result.ok) {
        result.error = QString::fromStdString(error);
        return result;
    }
    // The rows show what the file now holds, so that the table and its file agree.
    for (const TableTextChange &change : result.changes)
        m_model->setData(m_model->index(LearnTableModel::itemRow(change.row), change.column),
                         QString::fromStdString(change.stored));
    m_filePath = path;
    setModified(false);
    return result;
}

void TableDocument::replace(const LearnTable *table, const QString &path)
{
    if (table)
        m_model->setTable(*table);
    else
        m_model->ClearLearnTable();
    m_filePath = path;
    setModified(false);
    emit replaced();
}

} // namespace qmx
