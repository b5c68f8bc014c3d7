#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QSocketNotifier;

namespace qmx {

/// Keeps the tool to one running copy per user. The first copy listens on a local socket named
/// after the application title and the user, in the temporary folder; a later copy finds it
/// there, asks it to come forward and is told to exit.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    explicit SingleInstance(QString serverName, QObject *parent = nullptr);
    ~SingleInstance() override;

    /// "<title>-<user>": one copy per user, so two users on one machine do not meet.
    static QString serverNameFor(const QString &title);

    /// false when another copy of this user runs (it has been asked to come forward), so this
    /// one should exit. Otherwise true, and this copy answers later starts, unless the socket
    /// could not be served at all (`isPrimary` false): the tool then runs unguarded rather than
    /// not at all.
    bool claim();

    bool isPrimary() const { return m_listener >= 0; }

signals:
    /// A later start asked this copy to come forward.
    void raiseRequested();

private:
    bool notifyRunningCopy() const;
    bool listen();
    void acceptPending();

    QByteArray m_path;
    int m_listener = -1;
    QSocketNotifier *m_notifier = nullptr;
};

} // namespace qmx
