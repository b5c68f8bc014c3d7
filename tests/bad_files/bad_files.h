#pragma once

// The bad files a user meets, made afresh in a test's own folder: tables cut off, binary,
// huge, in UTF-8 or with a row beyond 250; HEX images empty, binary or with LF line ends; a
// settings file with every value out of range.

#include "file_io.h"
#include "learn_table.h"
#include "table_file.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QList>
#include <QMap>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

#include <functional>

namespace qmx::testing {

/// A table the tool itself would write: rows 1..200 filled, row 3's comment "COMMENT3".
inline QByteArray toolTableBytes()
{
    LearnTable table;
    for (int r = 1; r <= 200; ++r) {
        LearnRow &row = table.row(r);
        row.carry = "38.0kHz";
        row.frames = "2";
        row.comments = "COMMENT" + std::to_string(r);
        row.result = "NEC32";
        row.entry.carrier = 380;
        row.entry.dataCount = 33;
        row.entry.repeat = 1;
        row.entry.hiWidth[0] = 560;
        row.entry.wiWidth[0] = 1120;
        row.entry.hiWidth[1] = 560;
        row.entry.wiWidth[1] = 2250;
        for (size_t i = 0; i < 33; ++i)
            row.entry.symbols[i] = static_cast<uint8_t>((r + static_cast<int>(i)) % 2);
    }
    const std::string bytes = tableFileBytes(table);
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

inline bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

/// Bytes no text file holds: a fixed pseudo-random stream with zero bytes early on.
inline QByteArray binaryBytes(qsizetype size, quint32 seed)
{
    QRandomGenerator random(seed);
    QByteArray bytes(size, '\0');
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(random.bounded(256));
    bytes[7] = '\0';
    return bytes;
}

struct BadTable
{
    QString name;
    QString fileName;
    std::function<bool(const QString &path)> write;
    QStringList says; ///< what the report must mention besides the file's path
};

inline constexpr qint64 kHugeBytes = qint64{100} << 20;

inline QList<BadTable> badTables()
{
    const QByteArray full = toolTableBytes();
    // Cut in the middle of row 120's pulse pairs, as a copy that stopped part way leaves it.
    const qsizetype rowStart = full.indexOf("[120],");
    const QByteArray cut = full.left(full.indexOf("Twp:7", rowStart));
    const QString cutLine = QStringLiteral("line %1").arg(cut.count('\n') + 1);

    QByteArray utf8 = full;
    // "テレビ 電源" as UTF-8: its bytes are no valid code page 932.
    utf8.replace("COMMENT3,", "\xE3\x83\x86\xE3\x83\xAC\xE3\x83\x93 \xE9\x9B\xBB\xE6\xBA\x90,");

    QByteArray beyond = full;
    beyond += "[251],38.0kHz,2,one too many,,Twc:380,Twb:000,Twr:001,Twd:,\r\n";

    // Values the board's commands cannot carry, typed in by hand: row 5 with 1001 symbols, row
    // 7 with a negative carrier.
    auto edited = [&full](const char *row, const QByteArray &from, const QByteArray &to) {
        QByteArray bytes = full;
        const qsizetype at = bytes.indexOf(from, bytes.indexOf(row));
        bytes.replace(at, from.size(), to);
        return bytes;
    };
    const QByteArray tooMany = edited("[005],", "Twb:033,", "Twb:1001,");
    const QByteArray negative = edited("[007],", "Twc:380,", "Twc:-380,");

    return {
        {QStringLiteral("truncated"),
         QStringLiteral("cut.Csv"),
         [cut](const QString &path) { return writeBytes(path, cut); },
         {cutLine, QStringLiteral("cut off")}},
        {QStringLiteral("binary"),
         QStringLiteral("photo.Csv"),
         [](const QString &path) { return writeBytes(path, binaryBytes(64 * 1024, 16)); },
         {QStringLiteral("zero bytes"), QStringLiteral("not a table file")}},
        {QStringLiteral("huge"),
         QStringLiteral("huge.Csv"),
         [full](const QString &path) {
             // Sparse: a real table at the start, then nothing on disk up to 100 MB.
             QFile file(path);
             return writeBytes(path, full) && file.resize(kHugeBytes);
         },
         {QStringLiteral("too large"), QString::number(kHugeBytes),
          QString::number(static_cast<qulonglong>(kMaxReadBytes))}},
        {QStringLiteral("UTF-8 instead of code page 932"),
         QStringLiteral("utf8.Csv"),
         [utf8](const QString &path) { return writeBytes(path, utf8); },
         {QStringLiteral("line 4"), QStringLiteral("Comments"), QStringLiteral("code page 932")}},
        {QStringLiteral("row number beyond 250"),
         QStringLiteral("beyond.Csv"),
         [beyond](const QString &path) { return writeBytes(path, beyond); },
         {QStringLiteral("line 252"), QStringLiteral("251 is beyond 250")}},
        {QStringLiteral("Twb above 1000"),
         QStringLiteral("twb.Csv"),
         [tooMany](const QString &path) { return writeBytes(path, tooMany); },
         {QStringLiteral("line 6, Twb"), QStringLiteral("1001")}},
        {QStringLiteral("negative Twc"),
         QStringLiteral("twc.Csv"),
         [negative](const QString &path) { return writeBytes(path, negative); },
         {QStringLiteral("line 8, Twc"), QStringLiteral("-380")}},
    };
}

/// A HEX image whose last data record starts at 0x0801F3C0, with the given line end.
inline QByteArray hexImage(const QByteArray &lineEnd)
{
    const QList<QByteArray> records = {
        ":020000040800F2", ":10800000000102030405060708090A0B0C0D0E0FF8",
        ":020000040801F1", ":10F3C000000102030405060708090A0B0C0D0E0FC5",
        ":00000001FF",
    };
    QByteArray out;
    for (const QByteArray &record : records)
        out += record + lineEnd;
    return out;
}

inline const char *const kGoodHexStatus = "LastAdrs[0x0801:F3C0] EraseSector:4";

struct BadHex
{
    QString name;
    QByteArray bytes;
    QString statusSuffix; ///< the scan's text after the path; empty when it is read

    bool refused() const { return !statusSuffix.isEmpty(); }
    QString status(const QString &path) const { return path + statusSuffix; }
};

inline QList<BadHex> badHexImages()
{
    return {
        {QStringLiteral("empty"), QByteArray(), QStringLiteral(", line 1: no Intel HEX records")},
        {QStringLiteral("blank lines only"), QByteArray("\r\n\r\n"),
         QStringLiteral(", line 2: no Intel HEX records")},
        {QStringLiteral("binary"), binaryBytes(256 * 1024, 5),
         QStringLiteral(", line 1: record does not begin with ':'")},
        {QStringLiteral("LF line ends"), hexImage("\n"), QString()},
    };
}

/// Every value of the settings file out of what it can mean.
inline QByteArray outOfRangeSettings()
{
    return "[COMPORT]\r\nPortName=COM99\r\nBaudRate=-115200\r\nByteSize=99\r\nStopBits=-1\r\n"
           "Parity__=SIDEWAYS\r\nSendHead=???\r\nSendDlmt=TAB\r\nRecvDlmt=SEMICOLON\r\n"
           "RecvTout=-100\r\n"
           "[FILE]\r\nHexFile_=/no/such/folder/fw.hex\r\nCsvFile_=/no/such/folder/t.Csv\r\n"
           "[JUDGE]\r\nHiJudge_=1000\r\nWiJudge_=-15\r\n"
           "[TCP/IP]\r\nHost____=999.999.999.999\r\nPort____=99999\r\nSendHead=X\r\n"
           "SendDlmt=TAB\r\n";
}

/// Name, size, modification time and a hash of every file in a folder: equal before and
/// after means nothing was written there.
inline QMap<QString, QString> folderState(const QString &folder)
{
    QMap<QString, QString> state;
    const QDir dir(folder);
    for (const QFileInfo &info :
         dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        QString entry = QString::number(info.size()) + QLatin1Char(' ') +
                        QString::number(info.lastModified().toMSecsSinceEpoch());
        // The huge file is sparse; its size and time stand for its contents.
        if (info.size() < (qint64{1} << 20)) {
            QFile file(info.filePath());
            if (file.open(QIODevice::ReadOnly))
                entry +=
                    QLatin1Char(' ') +
                    QString::fromLatin1(
                        QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1).toHex());
        }
        state.insert(info.fileName(), entry);
    }
    return state;
}

} // namespace qmx::testing
