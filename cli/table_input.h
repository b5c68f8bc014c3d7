#pragma once

#include "learn_table.h"

#include <QCommandLineOption>
#include <QString>

namespace qmx::cli {

/// --force: read a file that lacks the table file's header.
QCommandLineOption forceOption();

/// Loads the table as the tool's Open does, or prints why not (exit status 1 then).
bool loadTable(const QString &path, bool force, LearnTable &table);

} // namespace qmx::cli
