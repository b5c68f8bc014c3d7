#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

namespace qmx {

/// Keeps the tool to one running copy per user. The first copy listens on a local socket named
/// after the application title and the user; a later copy finds it there, asks it to come
/// forward and is told to exit.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    explicit SingleInstance(QString serverName, QObject *parent = nullptr);
    ~SingleInstance() override;

    /// "<title>-<user>": one copy per user, so two users on one machine do not meet.
    static QString serverNameFor(const QString &title);

    /// false when another copy runs (it has been asked to come forward), so this one should
    /// exit. Otherwise true, and this copy answers later starts, unless the socket could not be
    /// served at all (`isPrimary` false): the tool then runs unguarded rather than not at all.
    bool claim();

    bool isPrimary() const { return m_server != nullptr; }

signals:
    /// A later start asked this copy to come forward.
    void raiseRequested();

private:
    bool notifyRunningCopy();

    QString m_serverName;
    QLocalServer *m_server = nullptr;
};

} // namespace qmx
