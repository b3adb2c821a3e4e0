/*
 * Drives the scale model through a fixed three-step cycle on a timer: pan loaded, reading final,
 * pan emptied with the new-weighing bit raised.
 */
#include "tools/scale-sim/DemoCycle.h"

#include "tools/scale-sim/ScaleModel.h"

DemoCycle::DemoCycle(ScaleModel& model, QObject* parent)
    : QObject(parent), m_model(model), m_random(QRandomGenerator::securelySeeded())
{
    connect(&m_timer, &QTimer::timeout, this, &DemoCycle::Advance);
}

void DemoCycle::Start(int periodMs)
{
    m_periodMs = periodMs;
    // Three steps make one weighing, so the timer ticks every third of the period. For example,
    // 6000 ms gives 2000 ms ticks. std::max keeps periods under 3 ms from giving a zero interval.
    m_timer.start(std::max(1, periodMs / 3));
}

void DemoCycle::Stop()
{
    m_timer.stop();
}

void DemoCycle::Advance()
{
    switch (m_step) {
    case Step::Empty:
        // Pieces of the product the program loaded; before it loaded one, a load of some mass.
        if (m_model.PieceMassMg > 0)
            m_model.PlacePieces(10 + qint64(m_random.bounded(190)));
        else
            m_model.PlaceLoad(500 + qint64(m_random.bounded(4500)));
        m_step = Step::Placed;
        break;
    case Step::Placed:
        m_model.Final = true;
        m_step = Step::Settled;
        break;
    case Step::Settled:
        m_model.Unload();
        m_model.NewWeighing = true;
        m_step = Step::Empty;
        break;
    }
}
