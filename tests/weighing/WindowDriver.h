#pragma once

#include "app/MsgBox.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

// Presses a key as the operator does: on the focused control of the window, or on the window
// itself when none of its controls has the focus. Each press carries its own time stamp, as the
// system's key events do, so two presses of the same key are two keys to a key preview.
inline void pressKey(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    static quint64 timestamp = 1000;
    QWidget* target = QApplication::focusWidget();
    if (!target || target->window() != window)
        target = window;
    QPointer<QWidget> guard(target);
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    press.setTimestamp(++timestamp);
    QApplication::sendEvent(target, &press);
    if (!guard)
        return;
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    release.setTimestamp(++timestamp);
    QApplication::sendEvent(target, &release);
}

// Runs `action` once on the first visible modal window of type T that appears within the time
// (checked every 20 ms from the event loop, so it works inside nested waits and dialogs).
template<typename T>
void whenModal(std::function<void(T*)> action, int timeoutMs = 15000)
{
    auto* timer = new QTimer;
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, clock, action, timeoutMs] {
        auto* window = qobject_cast<T*>(QApplication::activeModalWidget());
        if (window && window->isVisible()) {
            timer->stop();
            timer->deleteLater();
            action(window);
            return;
        }
        if (clock->elapsed() > timeoutMs) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

// Runs `action` once when the condition first holds (checked every 20 ms from the event loop).
inline void when(std::function<bool()> condition, std::function<void()> action, int timeoutMs = 15000)
{
    auto* timer = new QTimer;
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, clock, condition, action, timeoutMs] {
        if (condition()) {
            timer->stop();
            timer->deleteLater();
            action();
            return;
        }
        if (clock->elapsed() > timeoutMs) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

// Closes the modal windows a test left open and takes the message boxes shown so far. Returns
// the first of them whose kind is not in `allowed`, as the failure to report; empty when none.
// An error box nobody expected is a failure, even when every check of the test passed.
inline QString closeModalsAndFindUnexpectedBox(const QList<MsgBox::Kind>& allowed)
{
    while (QWidget* modal = QApplication::activeModalWidget())
        modal->close();
    for (const MsgBox::Record& r : MsgBox::takeRecords()) {
        if (!allowed.contains(r.kind))
            return QStringLiteral("unexpected box \"%1\": %2").arg(r.title, r.text);
    }
    return {};
}
