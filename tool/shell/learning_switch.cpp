#include "learning_switch.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>

namespace qmx {

namespace {

const QColor kLearningOnColour(0, 255, 0);

} // namespace

LearningSwitch::LearningSwitch(const QString &caption, QWidget *parent) : QLabel(caption, parent)
{
    setAlignment(Qt::AlignCenter);
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setAutoFillBackground(true);
    // A button in all but its kind: reached with Tab, switched with Space or Enter.
    setFocusPolicy(Qt::StrongFocus);
}

void LearningSwitch::showLearning(bool on)
{
    QPalette colours = palette();
    colours.setColor(QPalette::Window,
                     on ? kLearningOnColour : QGuiApplication::palette().button().color());
    setPalette(colours);
}

void LearningSwitch::mouseReleaseEvent(QMouseEvent *event)
{
    // A click: released with the left button over the panel.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit clicked();
        return;
    }
    QLabel::mouseReleaseEvent(event);
}

void LearningSwitch::keyPressEvent(QKeyEvent *event)
{
    if (event->modifiers() == Qt::NoModifier &&
        (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return ||
         event->key() == Qt::Key_Enter)) {
        emit clicked();
        return;
    }
    QLabel::keyPressEvent(event);
}

void LearningSwitch::focusInEvent(QFocusEvent *event)
{
    showFocus(true);
    QLabel::focusInEvent(event);
}

void LearningSwitch::focusOutEvent(QFocusEvent *event)
{
    showFocus(false);
    QLabel::focusOutEvent(event);
}

void LearningSwitch::showFocus(bool focused)
{
    // The panel draws no focus of its own: an outline shows where Space would go.
    setFrameStyle(focused ? QFrame::Box | QFrame::Plain : QFrame::Panel | QFrame::Raised);
    setLineWidth(focused ? 2 : 1);
}

} // namespace qmx
