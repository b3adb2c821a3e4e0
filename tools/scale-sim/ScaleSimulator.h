#pragma once

#include "tools/scale-sim/ScaleModel.h"

#include <QByteArray>
#include <QObject>
#include <QString>

class DemoCycle;
class QSocketNotifier;
class QTimer;

// The scale on a pseudo-terminal. The program opens the terminal's device path as its serial
// port; the simulator reads requests from the other side, answers them through ScaleModel and
// can be told (Execute) to change what is on the pan or to misbehave. It runs on the event loop
// of the thread that owns it, so a test may run it in-process beside the code under test.
class ScaleSimulator : public QObject
{
    Q_OBJECT
public:
    // Ways to misbehave. Counters apply to that many following replies.
    struct Faults
    {
        bool Silent = false; // read requests, answer none
        int DelayMs = 0; // each reply leaves after this delay
        int SplitSize = 0; // replies leave in pieces of this many bytes...
        int SplitGapMs = 0; // ...with this pause between them
        int BadChecksum = 0; // checksum off by one
        int BadHeader = 0; // first byte 0x42 instead of 0x41
        int Garbage = 0; // GarbageBytes appended after the reply
        QByteArray GarbageBytes = QByteArray::fromHex("DEADBEEF");
        int Error = 0; // answer with the error reply and ErrorCode instead
        int ErrorCode = 1;
        int WrongCode = 0; // reply code replaced by WrongCodeValue
        int WrongCodeValue = 200;
        int Short = 0; // payload cut to ShortLength bytes (the frame stays well-formed)
        int ShortLength = 2;
        int Truncate = 0; // frame cut to TruncateLength bytes
        int TruncateLength = 4;
        int Twice = 0; // the reply is sent twice in a row
        // A noisy line: NoiseBytes stray bytes every NoiseEveryMs, whatever is asked, for
        // NoiseForMs (0: until cleared). Never 0x41, so no stray byte starts a frame.
        int NoiseBytes = 0;
        int NoiseEveryMs = 0;
        int NoiseForMs = 0;
    };

    explicit ScaleSimulator(QObject* parent = nullptr);
    ~ScaleSimulator() override;

    // Opens a new pseudo-terminal. Returns false and sets the error text when it cannot.
    bool Start(QString* error = nullptr);
    QString DevicePath() const { return m_path; }
    bool IsPresent() const { return m_master >= 0; }

    // A symbolic link kept pointing at the current device path (empty: none).
    void SetLinkPath(const QString& path);

    ScaleModel& Model() { return m_model; }
    // The demonstration mode ("demo on"), created with the simulator.
    DemoCycle& Demo() { return *m_demo; }
    Faults& faults() { return m_faults; }

    // Runs one command line and returns what it reports (several lines possible, no final
    // line break). An unknown or malformed command gives a text starting with "error:".
    QString Execute(const QString& line);
    static QString Help();

    // The device vanishes: the pseudo-terminal is closed. With a delay >= 0 a new one appears
    // after it (devicePathChanged tells its path); otherwise Reappear() brings it back.
    void Vanish(int reappearAfterMs = -1);
    bool Reappear(QString* error = nullptr);

    // Writes bytes to the program at once, outside any reply.
    void SendRaw(const QByteArray& bytes);

signals:
    void devicePathChanged(const QString& path);
    void requestReceived(int code, const QByteArray& payload);
    void bytesSent(const QByteArray& bytes);

private:
    void onReadable();
    void handleRequest(int code, const QByteArray& payload);
    QByteArray shapeReply(int code, QByteArray reply);
    void schedule(const QByteArray& bytes);
    void writeNow(const QByteArray& bytes, quint64 generation);
    void closeTerminal();
    void updateLink();
    void setNoise(int bytes, int everyMs, int forMs);
    void sendNoise();

    ScaleModel m_model;
    Faults m_faults;
    int m_master = -1;
    int m_slave = -1;
    QSocketNotifier* m_notifier = nullptr;
    QString m_path;
    QString m_linkPath;
    QByteArray m_input;
    quint64 m_generation = 0; // a reply scheduled before a vanish never reaches the next terminal
    DemoCycle* m_demo = nullptr;
    QTimer* m_noiseTimer = nullptr;
    qint64 m_noiseUntil = 0; // ms since the epoch; 0: no end
};
