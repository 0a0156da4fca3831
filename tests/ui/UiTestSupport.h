#pragma once
// Driving modal windows from inside their modal loop, and other widget-test helpers.
#include <QApplication>
#include <QMouseEvent>
#include <QPointF>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

namespace uitest {

// Gives up on a modal window that never shows: the caller's loop is closed, the test fails.
void GiveUpWaitingForModal();

bool IsExposed(QWidget* aWindow);
// A window the action should have closed is closed after a while, and the test fails.
void CloseIfStillOpen(QWidget* aWindow);

// Runs aAction on the active modal window of class T, from inside its modal loop, once it shows.
template <class T>
void WhenModal(std::function<void(T*)> aAction)
{
    auto tries = std::make_shared<int>(0);
    auto seen = std::make_shared<QObject*>(nullptr);
    auto poll = std::make_shared<std::function<void()>>();
    std::weak_ptr<std::function<void()>> self = poll;
    *poll = [tries, seen, self, aAction] {
        auto* window = qobject_cast<T*>(QApplication::activeModalWidget());
        const bool ready = window && window->isVisible() && IsExposed(window);
        // Acted on at the second sight, once its first layout has settled.
        if (ready && *seen == window) {
            aAction(window);
            CloseIfStillOpen(window);
            return;
        }
        *seen = ready ? window : nullptr;
        if (++*tries > 500) {
            GiveUpWaitingForModal();
            return;
        }
        if (auto next = self.lock())
            QTimer::singleShot(10, [next] { (*next)(); });
    };
    QTimer::singleShot(0, [poll] { (*poll)(); });
}

// A mouse event at a fractional position, delivered straight to the widget.
void SendMouse(QWidget* aWidget, QEvent::Type aType, const QPointF& aPos, Qt::MouseButton aButton,
               Qt::MouseButtons aButtons, Qt::KeyboardModifiers aKeys = Qt::NoModifier);

// Runs the UI thread's queue (posted toasts, queued navigation).
void ProcessEvents();

// Number of visible or hidden top-level windows of class T.
template <class T>
int TopLevelCount()
{
    int count = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qobject_cast<T*>(widget))
            ++count;
    return count;
}

} // namespace uitest
