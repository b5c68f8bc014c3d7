#include "modal_scope.h"

#include <QCoreApplication>
#include <QDialog>

namespace qmx::ui {

namespace {
int g_depth = 0;
} // namespace

ModalScope::ModalScope()
{
    ++g_depth;
}

ModalScope::~ModalScope()
{
    if (--g_depth == 0)
        emit ModalWatcher::instance()->allClosed();
}

int modalDepth()
{
    return g_depth;
}

ModalWatcher *ModalWatcher::instance()
{
    // Parented to the application so that it goes with it; created on first use, on the GUI
    // thread, like every box.
    static ModalWatcher *watcher = [] {
        auto *w = new ModalWatcher;
        w->setParent(QCoreApplication::instance());
        return w;
    }();
    return watcher;
}

int execDialog(QDialog *dialog)
{
    ModalScope scope;
    return dialog->exec();
}

} // namespace qmx::ui
