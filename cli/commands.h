#pragma once

#include <QStringList>

namespace qmx::cli {

// Each takes the arguments after its command word and returns the exit status.
int runAnalyze(const QStringList &args);
int runTable(const QStringList &args);
int runHexscan(const QStringList &args);
int runSend(const QStringList &args);
int runRegister(const QStringList &args);
int runFirmware(const QStringList &args);
int runImport(const QStringList &args);
int runExport(const QStringList &args);
int runProtocols(const QStringList &args);

} // namespace qmx::cli
