#pragma once

#include <QObject>
#include <QRandomGenerator>
#include <QTimer>

class ScaleModel;

// The demonstration mode of the simulator: by itself it puts goods of the loaded product on the
// pan, lets the reading settle to a final result, clears the pan and announces the next weighing,
// one step every third of the period, so a program polling the scale writes a weighing each
// period without anyone typing commands. The model's commands keep working meanwhile.
class DemoCycle : public QObject
{
public:
    enum class Step { Empty, Placed, Settled };

    explicit DemoCycle(ScaleModel& model, QObject* parent = nullptr);

    void Start(int periodMs);
    void Stop();
    bool IsRunning() const { return m_timer.isActive(); }
    int PeriodMs() const { return m_periodMs; }
    Step CurrentStep() const { return m_step; }

    // The next step: goods on the pan, then a final result, then an empty pan with the
    // new-weighing bit raised. Tests call it directly.
    void Advance();

private:
    ScaleModel& m_model;
    QTimer m_timer;
    QRandomGenerator m_random;
    Step m_step = Step::Empty;
    int m_periodMs = 0;
};
