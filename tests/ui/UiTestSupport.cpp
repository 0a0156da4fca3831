/*
 * Widget-test helpers that report through gtest and drive Qt directly: they close modal or
 * leftover windows that a test would otherwise hang on, send mouse events straight to a widget,
 * and run the event queue.
 */
#include "UiTestSupport.h"

#include <QCoreApplication>
#include <QWindow>
#include <gtest/gtest.h>

namespace uitest {

void GiveUpWaitingForModal()
{
    ADD_FAILURE() << "the expected modal window did not show";
    if (QWidget* modal = QApplication::activeModalWidget())
        modal->close();
}

bool IsExposed(QWidget* aWindow)
{
    return aWindow->windowHandle() && aWindow->windowHandle()->isExposed();
}

void CloseIfStillOpen(QWidget* aWindow)
{
    // Tied to aWindow, so the check is dropped if the window is deleted first.
    QTimer::singleShot(5000, aWindow, [aWindow] {
        if (!aWindow->isVisible())
            return;
        ADD_FAILURE() << aWindow->metaObject()->className() << " was left open";
        aWindow->close();
    });
}

void SendMouse(QWidget* aWidget, QEvent::Type aType, const QPointF& aPos, Qt::MouseButton aButton,
               Qt::MouseButtons aButtons, Qt::KeyboardModifiers aKeys)
{
    const QPointF global = aWidget->mapToGlobal(aPos);
    QMouseEvent event(aType, aPos, aWidget->window()->mapFromGlobal(global), global, aButton, aButtons, aKeys);
    QCoreApplication::sendEvent(aWidget, &event);
}

void ProcessEvents()
{
    // Three passes also run events that were posted while earlier ones were handled.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

} // namespace uitest
