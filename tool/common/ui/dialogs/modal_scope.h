#pragma once

#include <QObject>

class QDialog;

namespace qmx::ui {

/// Marks a modal box or dialog as up for as long as the scope lives. Each such box runs its own
/// event loop inside the handler that opened it, so a window must not go away while one is up:
/// the handler below it still uses the window when the box returns.
class ModalScope
{
public:
    ModalScope();
    ~ModalScope();
    ModalScope(const ModalScope &) = delete;
    ModalScope &operator=(const ModalScope &) = delete;
};

/// How many modal boxes and dialogs are up right now (nested ones count each).
int modalDepth();

/// Tells when the last modal box or dialog has closed.
class ModalWatcher : public QObject
{
    Q_OBJECT

public:
    static ModalWatcher *instance();

signals:
    void allClosed();

private:
    ModalWatcher() = default;
};

/// Runs the dialog modally inside a ModalScope and returns its result code.
int execDialog(QDialog *dialog);

} // namespace qmx::ui
