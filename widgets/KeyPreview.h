#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

class QKeyEvent;
class QWidget;

// Gives a window every key pressed in it before the focused control gets it, once per key,
// without consuming it: the control receives the key afterwards as well.
class KeyPreview : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<void(QKeyEvent*)>;

    KeyPreview(QWidget* window, Handler handler);
    ~KeyPreview() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_window;
    Handler m_handler;
    // The key last handled and its first receiver, to recognise the same key travelling on.
    const QEvent* m_lastEvent = nullptr;
    QPointer<QWidget> m_lastReceiver;
    int m_lastKey = 0;
    quint64 m_lastTimestamp = 0;
};
