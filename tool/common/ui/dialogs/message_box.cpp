#include "message_box.h"

#include "modal_scope.h"

#include <utility>

namespace qmx::ui {

namespace {
MessageAnswerer &answererSlot()
{
    static MessageAnswerer answerer;
    return answerer;
}
} // namespace

QMessageBox::StandardButton showMessage(QWidget *parent, const QString &text,
                                        const QString &caption, QMessageBox::Icon icon,
                                        QMessageBox::StandardButtons buttons)
{
    // A test's answer stands for the box, so it counts as one that is up.
    ModalScope scope;
    if (const MessageAnswerer &answerer = answererSlot())
        return answerer(MessageRequest{parent, text, caption, icon, buttons});
    QMessageBox box(icon, caption, text, buttons, parent);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

void setMessageAnswerer(MessageAnswerer answerer)
{
    answererSlot() = std::move(answerer);
}

} // namespace qmx::ui
