#pragma once

#include "learn_table.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace qmx {

class TableDocument;

/// The folder for recovered tables that have no place beside their own file:
/// `<data home>/qmx5e` ($XDG_DATA_HOME, else ~/.local/share). Not created here.
QString recoveryDataFolder();

/// Where a recovered table went: `path` when written, else `error` says why not.
struct RecoverySave
{
    QString path;
    QString error;
    /// Texts the file holds otherwise than the table did (see `TableTextChange`).
    int changedTexts = 0;
    bool ok() const { return !path.isEmpty(); }
};

/// Writes `table` as an ordinary table file under a new name, for a table that would otherwise
/// be lost unsaved. Beside `tableFile` when there is one and its folder takes the file
/// ("remote.Csv" gives "remote.recovered-20261216-174512.Csv"), else in `dataFolder` (made
/// when missing) as "table-recovered-20261216-174512.Csv", stamped with `when`. The file is
/// created only where no file of that name exists ("-2", "-3", ... are added), so it can
/// replace neither the user's file nor an earlier recovery. The path written is noted in
/// `dataFolder` for `takeUnreportedRecoveries`.
RecoverySave saveRecoveryTable(const LearnTable &table, const QString &tableFile,
                               const QString &dataFolder, const QDateTime &when);

/// For a close that nobody can answer: a table with unsaved changes is written as a recovery
/// (`saveRecoveryTable`, beside the document's file) and the document is then taken as saved,
/// written or not, so that the close asks nothing. Nothing when there were no changes.
std::optional<RecoverySave> recoverUnsavedTable(TableDocument &document, const QString &dataFolder,
                                                const QDateTime &when);

/// The recovered tables noted in `dataFolder` that still exist, and forgets the note, so each
/// is reported at one start only.
QStringList takeUnreportedRecoveries(const QString &dataFolder);

} // namespace qmx
