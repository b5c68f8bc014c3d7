#pragma once

#include "board_link.h"

#include <QMetaEnum>
#include <QSignalSpy>
#include <QStringList>

// The states a spy on BoardLink::linkStatusChanged saw, each as its name, followed by " " and
// the description when there is one: {"None", "Connected 127.0.0.1", "Disconnected"}.
inline QStringList linkStatuses(const QSignalSpy &spy)
{
    const QMetaEnum names = QMetaEnum::fromType<qmx::BoardLink::LinkStatus>();
    QStringList states;
    for (const QList<QVariant> &arguments : spy) {
        const auto status = arguments.at(0).value<qmx::BoardLink::LinkStatus>();
        QString state = QString::fromLatin1(names.valueToKey(static_cast<int>(status)));
        const QString description = arguments.at(1).toString();
        if (!description.isEmpty())
            state += QLatin1Char(' ') + description;
        states << state;
    }
    return states;
}
