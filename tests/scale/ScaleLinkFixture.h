/*
 * Collects each reply a FrameExchange hands to the returned handler, with the milliseconds since
 * construction, so tests can check what arrived and when.
 */
#pragma once

#include "scale/FrameExchange.h"
#include "tools/scale-sim/ScaleSimulator.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>

// A reply handler that records what the exchange hands it, and when.
class ReplyRecorder : public QObject
{
public:
    struct Reply
    {
        int code = 0;
        QByteArray payload;
        QString error;
        qint64 atMs = 0;
    };

    QList<Reply> replies;
    QElapsedTimer clock;

    ReplyRecorder() { clock.start(); }

    FrameExchange::ReplyHandler handler()
    {
        // The lambda captures this, so the recorder must outlive any exchange that still holds the
        // handler.
        return [this](int code, const QByteArray& payload, const QString& error) {
            replies << Reply {code, payload, error, clock.elapsed()};
        };
    }
};
