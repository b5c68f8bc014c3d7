#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

namespace qmx {

/// Keeps the tool to one running copy per user. The first copy serves a local socket named
/// after the application title and the user, in the user's runtime folder; a later copy finds
/// it there, asks it to come forward and is told to exit.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    explicit SingleInstance(const QString &serverName, QObject *parent = nullptr);
    ~SingleInstance() override;

    /// "<title>-<user>": one copy per user, so two users on one machine do not meet.
    static QString serverNameFor(const QString &title);

    /// Where the socket of `serverName` lives: the user's runtime folder (`XDG_RUNTIME_DIR`,
    /// else a private folder of the user's own), which nobody else can enter.
    static QString socketPathFor(const QString &serverName);

    /// false when another copy of this user runs (it has been asked to come forward), so this
    /// one should exit. Otherwise true, and this copy answers later starts, unless the socket
    /// could not be served at all (`isPrimary` false): the tool then runs unguarded rather than
    /// not at all.
    bool claim();

    bool isPrimary() const;
    QString socketPath() const { return m_path; }

signals:
    /// A later start asked this copy to come forward.
    void raiseRequested();

private:
    bool notifyRunningCopy() const;
    bool listen();

    QString m_path;
    QLocalServer *m_server = nullptr;
};

} // namespace qmx
