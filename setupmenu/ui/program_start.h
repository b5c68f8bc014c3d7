#pragma once

#include <QString>
#include <QStringList>

namespace qmx::setupmenu {

/// Starts `program` with `arguments` and waits for it to end, running the event loop meanwhile
/// so the caller's windows keep repainting; the caller keeps the user from starting anything
/// else until this returns. A relative program is taken from the current folder, never looked
/// up on the search path. One without execute permission that is a shell script runs through
/// /bin/sh. The child gets the current folder and environment and none of our streams. Returns
/// false when the program could not be started; its exit code is not looked at.
bool runAndWait(const QString &program, const QStringList &arguments = {});

} // namespace qmx::setupmenu
