#pragma once

#include "learn_table.h"
#include "table_file.h"

#include <QObject>
#include <QString>

#include <vector>

namespace qmx {

class LearnTableModel;

/// How a table file load ended. Nothing is shown to the user here: the caller words it.
struct TableLoadResult
{
    enum class Status {
        Loaded,
        CannotOpen, ///< missing or unreadable
        NoHeader,   ///< not a table file by its first line, and not forced
        Refused,    ///< opened but not read: a bad field, or not a table-sized regular file
    };
    Status status = Status::CannotOpen;
    /// Why it failed: the reason for CannotOpen, the path and the reason for Refused.
    QString error;

    bool ok() const { return status == Status::Loaded; }
    /// The table file the next start opens, given the one `current` names: the file loaded; a
    /// file that cannot be opened now is kept (perhaps a drive not mounted yet); a file that
    /// opened but is no table is forgotten.
    QString nextStartPath(const QString &path, const QString &current) const;
};

/// How a save ended; `changes` lists the texts the file holds otherwise than the table did.
struct TableSaveResult
{
    bool ok = false;
    QString error;
    std::vector<TableTextChange> changes;
};

/// The table being edited: its rows (through the grid's model), the file it was read from or
/// last saved to, and whether it has changes not yet saved.
class TableDocument : public QObject
{
    Q_OBJECT

public:
    explicit TableDocument(QObject *parent = nullptr);

    LearnTableModel *model() const { return m_model; }
    const LearnTable &table() const;
    /// The file the table was read from or last saved to; empty for a new table.
    const QString &filePath() const { return m_filePath; }
    bool modified() const { return m_modified; }
    void setModified(bool modified);

    /// An empty table with no file.
    void clear();
    /// Reads `path`; a file without the header is read only when `force`. The table and its
    /// file stay as they were unless the result is ok.
    TableLoadResult load(const QString &path, bool force);
    /// Writes the table to `path`. On success the rows show what the file now holds, the file
    /// is `path` and nothing is modified; on failure all stays as it was.
    TableSaveResult save(const QString &path);

signals:
    /// The whole table and its file were replaced (New or a load); not modified.
    void replaced();
    void modifiedChanged(bool modified);

private:
    /// `table` null: a blank table.
    void replace(const LearnTable *table, const QString &path);

    LearnTableModel *m_model = nullptr;
    QString m_filePath;
    bool m_modified = false;
};

} // namespace qmx
