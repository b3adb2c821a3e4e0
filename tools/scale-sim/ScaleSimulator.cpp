/*
 * Runs the simulated scale on a pseudo-terminal. Start opens a master and slave pair with a raw
 * 19200 baud line. onReadable collects bytes from the master, cuts out request frames whose
 * checksum is correct and passes them to the model. Each reply goes through the configured faults,
 * and schedule then writes it whole or in delayed pieces. A generation counter, bumped whenever
 * the terminal closes, turns writes and reappear timers left over from an earlier terminal into
 * no-ops. Execute turns one text command into changes to the model, faults, noise, demo cycle or
 * device presence, and returns empty text or an error.
 */
#include "tools/scale-sim/ScaleSimulator.h"

#include "tools/scale-sim/DemoCycle.h"

#include <QDateTime>
#include <QFile>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QStringList>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace {

// A decimal text ("1.5" or "1,5") times 10^decimals, further digits dropped.
bool parseScaled(const QString& text, int decimals, qint64* value)
{
    // Both a comma and a dot are accepted as the decimal separator.
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool negative = false;
    if (t.startsWith(QLatin1Char('-'))) {
        negative = true;
        t.remove(0, 1);
    }
    const QStringList parts = t.split(QLatin1Char('.'));
    // Text with two separators, or with nothing after an optional '-', is refused. "." alone
    // splits into two empty parts and reads as 0.
    if (parts.size() > 2 || t.isEmpty())
        return false;
    qint64 result = 0;
    for (const QChar c : parts[0]) {
        if (!c.isDigit())
            return false;
        result = result * 10 + c.digitValue();
    }
    QString fraction = parts.size() == 2 ? parts[1] : QString();
    for (const QChar c : fraction) {
        if (!c.isDigit())
            return false;
    }
    // The fraction is cut or zero-padded to exactly `decimals` digits. So "1.5" with 3 decimals
    // gives 1500, and "0.12345" with 4 decimals gives 1234.
    fraction = fraction.left(decimals).leftJustified(decimals, QLatin1Char('0'));
    for (const QChar c : fraction)
        result = result * 10 + c.digitValue();
    *value = negative ? -result : result;
    return true;
}

bool parseInt(const QString& text, qint64* value)
{
    bool ok = false;
    *value = text.toLongLong(&ok);
    return ok;
}

// Only the exact lowercase words "on" and "off", or "1" and "0", are accepted. On other text the
// output is left unchanged and false is returned.
bool parseOnOff(const QString& text, bool* value)
{
    if (text == QLatin1String("on") || text == QLatin1String("1")) {
        *value = true;
        return true;
    }
    if (text == QLatin1String("off") || text == QLatin1String("0")) {
        *value = false;
        return true;
    }
    return false;
}

// Formats units for display, the reverse of parseScaled. For example, -12345 with 4 decimals gives
// "-1.2345".
QString decimalText(qint64 units, int decimals)
{
    const bool negative = units < 0;
    if (negative)
        units = -units;
    qint64 p = 1;
    for (int i = 0; i < decimals; ++i)
        p *= 10;
    // The fraction is zero-padded to `decimals` digits, so 5 with 3 decimals shows as "0.005".
    return QStringLiteral("%1%2.%3")
        .arg(negative ? QStringLiteral("-") : QString())
        .arg(units / p)
        .arg(units % p, decimals, 10, QLatin1Char('0'));
}

} // namespace

// The demo cycle drives this simulator's own model. Both children are owned through the QObject
// parent.
ScaleSimulator::ScaleSimulator(QObject* parent)
    : QObject(parent), m_demo(new DemoCycle(m_model, this)), m_noiseTimer(new QTimer(this))
{
    // A precise timer keeps noise intervals of a few milliseconds from being coarsened.
    m_noiseTimer->setTimerType(Qt::PreciseTimer);
    connect(m_noiseTimer, &QTimer::timeout, this, &ScaleSimulator::sendNoise);
}

void ScaleSimulator::setNoise(int bytes, int everyMs, int forMs)
{
    m_faults.NoiseBytes = bytes;
    m_faults.NoiseEveryMs = everyMs;
    m_faults.NoiseForMs = forMs;
    // A positive duration becomes an absolute end time; 0 means the noise runs until it is turned
    // off.
    m_noiseUntil = forMs > 0 ? QDateTime::currentMSecsSinceEpoch() + forMs : 0;
    // Noise runs only when both the byte count and the interval are positive; any other pair stops
    // the timer.
    if (bytes > 0 && everyMs > 0)
        m_noiseTimer->start(everyMs);
    else
        m_noiseTimer->stop();
}

void ScaleSimulator::sendNoise()
{
    // Noise switches itself off on the first tick at or after its end time, and that tick sends
    // nothing.
    if (m_noiseUntil > 0 && QDateTime::currentMSecsSinceEpoch() >= m_noiseUntil) {
        setNoise(0, 0, 0);
        return;
    }
    QByteArray bytes(m_faults.NoiseBytes, Qt::Uninitialized);
    for (char& b : bytes) {
        b = char(QRandomGenerator::global()->bounded(256));
        // 0x41 starts every frame and is the byte onReadable resynchronises on, so noise never
        // contains it.
        if (b == 0x41)
            b = 0x40;
    }
    // Noise uses the current generation, so it goes out at once, bypassing faults, delay and
    // split.
    writeNow(bytes, m_generation);
}

ScaleSimulator::~ScaleSimulator()
{
    // The link is removed together with the simulator, so it cannot outlive the terminal it named.
    closeTerminal();
    if (!m_linkPath.isEmpty())
        QFile::remove(m_linkPath);
}

bool ScaleSimulator::Start(QString* error)
{
    // Start also serves Reappear. Any earlier terminal is closed first, and its pending writes
    // become void through the generation bump.
    closeTerminal();
    // grantpt and unlockpt must both succeed on the master before its slave side can be opened.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        if (error)
            *error = QStringLiteral("cannot open a pseudo-terminal: %1").arg(QString::fromLocal8Bit(strerror(errno)));
        if (master >= 0)
            ::close(master);
        return false;
    }
    char name[128] = {};
    // ptsname_r fills in the slave's path; a non-zero result means no name could be had.
    if (::ptsname_r(master, name, sizeof name) != 0) {
        if (error)
            *error = QStringLiteral("cannot name the pseudo-terminal");
        ::close(master);
        return false;
    }
    // The simulator holds the terminal's own side open as well: its line is raw from the start,
    // and the program may close and reopen the port without the terminal hanging up.
    const int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) {
        if (error)
            *error = QStringLiteral("cannot open %1: %2")
                         .arg(QString::fromLocal8Bit(name), QString::fromLocal8Bit(strerror(errno)));
        ::close(master);
        return false;
    }
    // cfmakeraw turns off echo and line processing, so request bytes reach the master unchanged.
    // The speed is 19200 both ways.
    termios tio {};
    ::tcgetattr(slave, &tio);
    ::cfmakeraw(&tio);
    ::cfsetispeed(&tio, B19200);
    ::cfsetospeed(&tio, B19200);
    ::tcsetattr(slave, TCSANOW, &tio);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);

    m_master = master;
    m_slave = slave;
    m_path = QString::fromLocal8Bit(name);
    m_input.clear();
    // The notifier calls onReadable whenever the master has bytes; closeTerminal deletes it.
    m_notifier = new QSocketNotifier(m_master, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &ScaleSimulator::onReadable);
    // Each Start may get a different slave name, so the link is pointed at the new one.
    updateLink();
    return true;
}

void ScaleSimulator::SetLinkPath(const QString& path)
{
    // A link at an old path is removed when the path changes. The same path is kept so that
    // updateLink can replace it.
    if (!m_linkPath.isEmpty() && m_linkPath != path)
        QFile::remove(m_linkPath);
    m_linkPath = path;
    updateLink();
}

void ScaleSimulator::updateLink()
{
    // Nothing happens until both a link path and a device exist. A link path set before Start is
    // made by Start's own call.
    if (m_linkPath.isEmpty() || m_path.isEmpty())
        return;
    // The old entry is removed first because QFile::link does not overwrite an existing file.
    QFile::remove(m_linkPath);
    QFile::link(m_path, m_linkPath);
}

void ScaleSimulator::closeTerminal()
{
    // Bumping the generation first makes every scheduled writeNow and every pending reappear timer
    // from this terminal do nothing.
    ++m_generation;
    if (m_notifier) {
        m_notifier->setEnabled(false);
        delete m_notifier;
        m_notifier = nullptr;
    }
    if (m_slave >= 0)
        ::close(m_slave);
    if (m_master >= 0)
        ::close(m_master);
    // -1 marks that there is no terminal; writeNow, status, reappear and the vanish timer all test
    // m_master < 0.
    m_slave = -1;
    m_master = -1;
}

void ScaleSimulator::Vanish(int reappearAfterMs)
{
    // Closing both sides makes the device disappear. The link is left in place, still naming the
    // old path.
    closeTerminal();
    // A negative delay keeps the device gone until a reappear command. The timer acts only if no
    // other close or start has bumped the generation and no terminal is present.
    if (reappearAfterMs >= 0) {
        const quint64 generation = m_generation;
        QTimer::singleShot(reappearAfterMs, this, [this, generation] {
            if (generation == m_generation && m_master < 0)
                Reappear();
        });
    }
}

bool ScaleSimulator::Reappear(QString* error)
{
    if (!Start(error))
        return false;
    // A new pseudo-terminal may get a different name, and this signal reports it.
    emit devicePathChanged(m_path);
    return true;
}

void ScaleSimulator::onReadable()
{
    char buffer[512];
    // Reads until the master has nothing more, retrying on EINTR, and keeps all bytes in m_input
    // across calls.
    for (;;) {
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n > 0) {
            m_input.append(buffer, int(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break; // EAGAIN: all read; EIO: nobody has the port open besides us
    }
    // Requests: 0x41, any byte, N, code, N payload bytes, checksum. Anything else is skipped.
    for (;;) {
        // Resynchronises on the next 0x41. Bytes before it, or every byte when there is none, are
        // dropped.
        const int start = m_input.indexOf(char(0x41));
        if (start < 0) {
            m_input.clear();
            return;
        }
        m_input.remove(0, start);
        // A frame is 4 header bytes, n payload bytes and a checksum, so it needs n + 5 bytes; n =
        // 18 needs 23. A partial frame waits for the next read.
        if (m_input.size() < 4)
            return;
        const int n = quint8(m_input[2]);
        if (m_input.size() < n + 5)
            return;
        const QByteArray frame = m_input.left(n + 5);
        // On a bad checksum only the leading 0x41 is dropped, so a real frame that starts inside
        // the rejected bytes is still found.
        if (ScaleModel::Checksum(frame.left(n + 4)) != quint8(frame[n + 4])) {
            m_input.remove(0, 1);
            continue;
        }
        m_input.remove(0, n + 5);
        // Byte 3 is the request code, and the n bytes after it are the payload.
        handleRequest(quint8(frame[3]), frame.mid(4, n));
    }
}

void ScaleSimulator::handleRequest(int code, const QByteArray& payload)
{
    // The signal and the model's Answer come before any fault. Even a silenced or replaced reply
    // still counts the request, applies a parameter load and clears the one-shot bits.
    emit requestReceived(code, payload);
    QByteArray reply = m_model.Answer(code, payload);
    if (m_faults.Silent)
        return;
    // The next Error requests get error reply 133 with ErrorCode in place of the model's reply,
    // one fewer after each.
    if (m_faults.Error > 0) {
        --m_faults.Error;
        reply = ScaleModel::Frame(133, ScaleModel::ErrorPayload(m_faults.ErrorCode));
    }
    reply = shapeReply(code, reply);
    schedule(reply);
}

// Each counter is the number of replies still to alter, and it drops by one per reply. Faults
// apply in this fixed order, so several can hit one reply; for example, a checksum broken after a
// wrong code has been put in.
QByteArray ScaleSimulator::shapeReply(int, QByteArray reply)
{
    Faults& f = m_faults;
    if (f.WrongCode > 0) {
        --f.WrongCode;
        // Re-frames the payload, the bytes between the 4-byte header and the checksum, under the
        // new code, so length and checksum stay correct.
        reply = ScaleModel::Frame(f.WrongCodeValue, reply.mid(4, reply.size() - 5));
    }
    if (f.Short > 0) {
        --f.Short;
        // The cut payload is re-framed with a correct length and checksum. qMin keeps a length
        // beyond the payload to the whole payload.
        reply = ScaleModel::Frame(quint8(reply[3]), reply.mid(4, qMin(f.ShortLength, int(reply.size()) - 5)));
    }
    if (f.BadChecksum > 0) {
        --f.BadChecksum;
        // Adding one to the last byte leaves only the checksum wrong.
        reply[reply.size() - 1] = char(quint8(reply[reply.size() - 1]) + 1);
    }
    if (f.BadHeader > 0) {
        --f.BadHeader;
        reply[0] = char(0x42);
    }
    if (f.Truncate > 0) {
        --f.Truncate;
        // Cuts the raw bytes, checksum included, without re-framing; a length past the end keeps
        // everything.
        reply = reply.left(f.TruncateLength);
    }
    if (f.Twice > 0) {
        --f.Twice;
        // Doubling comes after truncation, so a truncated reply is sent twice as cut.
        reply = reply + reply;
    }
    if (f.Garbage > 0) {
        --f.Garbage;
        // GarbageBytes go after everything, including a second copy.
        reply += f.GarbageBytes;
    }
    return reply;
}

void ScaleSimulator::schedule(const QByteArray& bytes)
{
    // The generation is captured so that pieces still pending are dropped if the terminal closes
    // before they fire.
    const quint64 generation = m_generation;
    const int size = m_faults.SplitSize;
    const int gap = m_faults.SplitGapMs;
    int at = m_faults.DelayMs;
    QList<QByteArray> pieces;
    // With a split, 23 bytes of size 10 go as 10, 10 and 3 bytes at delay, delay + gap and delay +
    // 2 gaps.
    if (size > 0) {
        for (int i = 0; i < bytes.size(); i += size)
            pieces << bytes.mid(i, size);
    } else {
        pieces << bytes;
    }
    for (const QByteArray& piece : pieces) {
        // Only an undelayed, unsplit reply is written synchronously. Even a zero-delay first piece
        // of a split waits for the event loop.
        if (at == 0 && pieces.size() == 1)
            writeNow(piece, generation);
        else
            QTimer::singleShot(at, this, [this, piece, generation] { writeNow(piece, generation); });
        at += gap;
    }
}

void ScaleSimulator::writeNow(const QByteArray& bytes, quint64 generation)
{
    // A stale generation or a missing terminal drops the bytes without emitting bytesSent.
    if (generation != m_generation || m_master < 0)
        return;
    qint64 done = 0;
    // When the non-blocking master is full, it waits 1 ms and retries until every byte is written.
    // Any other failure ends the loop.
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_master, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
        } else if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            ::usleep(1000);
        } else {
            break;
        }
    }
    emit bytesSent(bytes);
}

void ScaleSimulator::SendRaw(const QByteArray& bytes)
{
    // Raw bytes go out at once with the current generation, bypassing faults, delay and split.
    writeNow(bytes, m_generation);
}

QString ScaleSimulator::Help()
{
    return QStringLiteral("Commands (one per line):\n"
                          "  status                          show the model, product, pan and faults\n"
                          "  model <capacity> <variant>      the model the scale reports (ЛР-<capacity>.<variant>)\n"
                          "  product <code> <piece g> [<accuracy g> [<lower> <upper> [<tare kg>]]]\n"
                          "                                  load a product as the parameter command does\n"
                          "  place <pieces>                  put that many pieces of the product on the pan\n"
                          "  load <kg> [<pieces>]            put a load of that mass on the pan\n"
                          "  unload                          empty the pan\n"
                          "  settle                          the reading becomes a final result\n"
                          "  new                             raise the new-weighing bit (in the next result)\n"
                          "  params-changed [<piece g> [<accuracy g>]]\n"
                          "                                  change the product on the keyboard; raise that bit\n"
                          "  accuracy <0|1|2>                piece-mass accuracy: sufficient, insufficient, unknown\n"
                          "  valid on|off                    the valid-reading bit\n"
                          "  fine on|off                     report the mass in tenths of a gram\n"
                          "  silent on|off                   answer nothing\n"
                          "  delay <ms>                      answer that late\n"
                          "  split <bytes> <gap ms>          answer in pieces with pauses (split 0 0: whole)\n"
                          "  bad-checksum [n]                next n replies carry a wrong checksum\n"
                          "  bad-header [n]                  next n replies start with 0x42\n"
                          "  garbage [n] [<hex>]             next n replies are followed by these bytes\n"
                          "  error <code> [n]                answer the next n requests with the error reply\n"
                          "  wrong-code <code> [n]           next n replies carry this reply code\n"
                          "  short <length> [n]              next n replies carry only that many payload bytes\n"
                          "  truncate <length> [n]           next n replies are cut to that many bytes\n"
                          "  twice [n]                       next n replies are sent twice\n"
                          "  noise <bytes> <ms> [<for ms>]   stray bytes every ms, for that long (noise off: none)\n"
                          "  send <hex>                      write these bytes now\n"
                          "  clear-faults                    behave again\n"
                          "  vanish [<ms>]                   the device disappears; back after ms or on reappear\n"
                          "  reappear                        a new device appears (its path is printed)\n"
                          "  demo on [<s>]|off               by itself: goods on the pan, a final result,\n"
                          "                                  an empty pan, every <s> seconds (default 6)\n"
                          "  wait <ms>                       pause the script\n"
                          "  quit                            end the simulator");
}

QString ScaleSimulator::Execute(const QString& line)
{
    // Runs of whitespace are collapsed. A blank line, or one whose first word starts with '#',
    // does nothing, so scripts may carry comments.
    const QStringList w = line.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (w.isEmpty() || w[0].startsWith(QLatin1Char('#')))
        return {};
    // The command name is case-insensitive; its arguments, such as on and off, are not.
    const QString cmd = w[0].toLower();
    const auto bad = [&] { return QStringLiteral("error: cannot read \"%1\"; try help").arg(line.trimmed()); };
    qint64 a = 0;
    qint64 b = 0;
    bool on = false;
    // The optional count n of a one-shot fault, 1 when not given.
    const auto count = [&](int index, int* n) {
        qint64 v = 1;
        if (w.size() > index && !parseInt(w[index], &v))
            return false;
        *n = int(v);
        return true;
    };

    if (cmd == QLatin1String("help"))
        return Help();
    if (cmd == QLatin1String("status")) {
        const ScaleModel& m = m_model;
        // The pan mass is shown with 4 decimals because tenths of a gram are ten-thousandths of a
        // kilogram: 375 shows as 0.0375 kg. The code is zero-padded to 6 digits.
        return QStringLiteral(
                   "device %1\nmodel ЛР-%2.%3\nproduct %4 piece %5 g accuracy %6 g levels %7..%8 tare %9 kg\n"
                   "pan %10 kg, %11 pieces, valid %12, final %13, accuracy state %14\n"
                   "requests: model %15, load %16, parameters %17, result %18, other %19")
            .arg(m_master >= 0 ? m_path : QStringLiteral("(vanished)"))
            .arg(m.Capacity)
            .arg(m.Variant)
            .arg(m.Code, 6, 10, QLatin1Char('0'))
            .arg(decimalText(m.PieceMassMg, 3), decimalText(m.AccuracyUnits, 4))
            .arg(m.LowerLevel)
            .arg(m.UpperLevel)
            .arg(decimalText(m.TareUnits, 4), decimalText(m.LoadDecigrams, 4))
            .arg(m.Count)
            .arg(m.Valid ? "on" : "off")
            .arg(m.Final ? "on" : "off")
            .arg(m.AccuracyState)
            .arg(m.Requests[1])
            .arg(m.Requests[2])
            .arg(m.Requests[3])
            .arg(m.Requests[4])
            .arg(m.Requests[0]);
    }
    if (cmd == QLatin1String("model")) {
        if (w.size() != 3 || !parseInt(w[1], &a) || !parseInt(w[2], &b))
            return bad();
        m_model.Capacity = int(a);
        m_model.Variant = int(b);
        return {};
    }
    if (cmd == QLatin1String("product")) {
        qint64 code = 0, piece = 0, acc = 0, low = 0, high = 0, tare = 0;
        // The piece mass in grams is read with 3 decimals, accuracy and tare with 4. All six
        // fields are overwritten, so any that are omitted become 0.
        if (w.size() < 3 || !parseInt(w[1], &code) || !parseScaled(w[2], 3, &piece)
            || (w.size() > 3 && !parseScaled(w[3], 4, &acc)) || (w.size() > 4 && !parseInt(w[4], &low))
            || (w.size() > 5 && !parseInt(w[5], &high)) || (w.size() > 6 && !parseScaled(w[6], 4, &tare)))
            return bad();
        m_model.Code = code;
        m_model.PieceMassMg = piece;
        m_model.AccuracyUnits = acc;
        m_model.LowerLevel = low;
        m_model.UpperLevel = high;
        m_model.TareUnits = tare;
        return {};
    }
    if (cmd == QLatin1String("place")) {
        if (w.size() != 2 || !parseInt(w[1], &a))
            return bad();
        m_model.PlacePieces(a);
        return {};
    }
    if (cmd == QLatin1String("load")) {
        // Kilograms with 4 decimals equal the model's tenths of a gram: "load 1.5" gives 15000.
        // Without a count, -1 lets PlaceLoad work it out.
        if (w.size() < 2 || !parseScaled(w[1], 4, &a) || (w.size() > 2 && !parseInt(w[2], &b)))
            return bad();
        m_model.PlaceLoad(a, w.size() > 2 ? b : -1);
        return {};
    }
    if (cmd == QLatin1String("unload")) {
        m_model.Unload();
        return {};
    }
    if (cmd == QLatin1String("settle")) {
        m_model.Final = true;
        return {};
    }
    if (cmd == QLatin1String("new")) {
        m_model.NewWeighing = true;
        return {};
    }
    if (cmd == QLatin1String("params-changed")) {
        // The bit is raised even when neither piece mass nor accuracy is given.
        if ((w.size() > 1 && !parseScaled(w[1], 3, &a)) || (w.size() > 2 && !parseScaled(w[2], 4, &b)))
            return bad();
        if (w.size() > 1)
            m_model.PieceMassMg = a;
        if (w.size() > 2)
            m_model.AccuracyUnits = b;
        m_model.ParamsChanged = true;
        return {};
    }
    if (cmd == QLatin1String("accuracy")) {
        // Any byte value is accepted and is sent as it is, not only the three named states.
        if (w.size() != 2 || !parseInt(w[1], &a) || a < 0 || a > 255)
            return bad();
        m_model.AccuracyState = int(a);
        return {};
    }
    if (cmd == QLatin1String("valid") || cmd == QLatin1String("fine") || cmd == QLatin1String("silent")) {
        if (w.size() != 2 || !parseOnOff(w[1], &on))
            return bad();
        (cmd == QLatin1String("valid")  ? m_model.Valid
         : cmd == QLatin1String("fine") ? m_model.FineMass
                                        : m_faults.Silent) = on;
        return {};
    }
    if (cmd == QLatin1String("delay")) {
        if (w.size() != 2 || !parseInt(w[1], &a) || a < 0)
            return bad();
        m_faults.DelayMs = int(a);
        return {};
    }
    if (cmd == QLatin1String("split")) {
        if (w.size() != 3 || !parseInt(w[1], &a) || !parseInt(w[2], &b) || a < 0 || b < 0)
            return bad();
        m_faults.SplitSize = int(a);
        m_faults.SplitGapMs = int(b);
        return {};
    }
    if (cmd == QLatin1String("bad-checksum") || cmd == QLatin1String("bad-header") || cmd == QLatin1String("twice")) {
        int n = 0;
        // At most one count is allowed. A count of 0 switches that fault off.
        if (w.size() > 2 || !count(1, &n))
            return bad();
        (cmd == QLatin1String("bad-checksum") ? m_faults.BadChecksum
         : cmd == QLatin1String("bad-header") ? m_faults.BadHeader
                                              : m_faults.Twice) = n;
        return {};
    }
    if (cmd == QLatin1String("garbage")) {
        int n = 1;
        int next = 1;
        // The first argument is taken as the count whenever it parses as an integer, so "garbage
        // 12" sets 12 replies. Without hex bytes, the bytes set earlier are used again.
        if (w.size() > 1 && parseInt(w[1], &a)) {
            n = int(a);
            next = 2;
        }
        if (w.size() > next) {
            // Hex words are joined, so "ff 00" and "ff00" give the same bytes. Text that yields no
            // bytes is refused.
            const QByteArray bytes = QByteArray::fromHex(w.mid(next).join(QString()).toLatin1());
            if (bytes.isEmpty())
                return bad();
            m_faults.GarbageBytes = bytes;
        }
        m_faults.Garbage = n;
        return {};
    }
    if (cmd == QLatin1String("error") || cmd == QLatin1String("wrong-code") || cmd == QLatin1String("short")
        || cmd == QLatin1String("truncate")) {
        int n = 0;
        // "off" sets the count to 0. The value field is then set from a, which is still 0 here.
        if (w.size() == 2 && w[1] == QLatin1String("off")) {
            n = 0;
        } else if (w.size() < 2 || w.size() > 3 || !parseInt(w[1], &a) || a < 0 || a > 255 || !count(2, &n)) {
            return bad();
        }
        if (cmd == QLatin1String("error")) {
            m_faults.ErrorCode = int(a);
            m_faults.Error = n;
        } else if (cmd == QLatin1String("wrong-code")) {
            m_faults.WrongCodeValue = int(a);
            m_faults.WrongCode = n;
        } else if (cmd == QLatin1String("short")) {
            m_faults.ShortLength = int(a);
            m_faults.Short = n;
        } else {
            m_faults.TruncateLength = int(a);
            m_faults.Truncate = n;
        }
        return {};
    }
    if (cmd == QLatin1String("send")) {
        const QByteArray bytes = QByteArray::fromHex(w.mid(1).join(QString()).toLatin1());
        if (bytes.isEmpty())
            return bad();
        SendRaw(bytes);
        return {};
    }
    if (cmd == QLatin1String("noise")) {
        if (w.size() == 2 && w[1] == QLatin1String("off")) {
            setNoise(0, 0, 0);
            return {};
        }
        qint64 forMs = 0;
        // From 1 to 4096 bytes at intervals of at least 1 ms; an optional duration of 0 means no
        // end.
        if (w.size() < 3 || w.size() > 4 || !parseInt(w[1], &a) || !parseInt(w[2], &b) || a < 1 || a > 4096 || b < 1
            || (w.size() == 4 && (!parseInt(w[3], &forMs) || forMs < 0)))
            return bad();
        setNoise(int(a), int(b), int(forMs));
        return {};
    }
    if (cmd == QLatin1String("clear-faults")) {
        // Every fault field goes back to a default-built Faults. Noise is also stopped, because
        // its timer and end time live outside Faults.
        m_faults = Faults();
        setNoise(0, 0, 0);
        return {};
    }
    if (cmd == QLatin1String("vanish")) {
        if (w.size() > 2 || (w.size() == 2 && !parseInt(w[1], &a)))
            return bad();
        // Without a delay, -1 keeps the device gone until a reappear command.
        Vanish(w.size() == 2 ? int(a) : -1);
        return {};
    }
    if (cmd == QLatin1String("demo")) {
        if (w.size() == 2 && w[1] == QLatin1String("off")) {
            m_demo->Stop();
            return {};
        }
        // The period defaults to 6 s; 1 to 3600 s is accepted and passed on in milliseconds.
        qint64 seconds = 6;
        if (w.size() < 2 || w.size() > 3 || w[1] != QLatin1String("on")
            || (w.size() == 3 && (!parseInt(w[2], &seconds) || seconds < 1 || seconds > 3600)))
            return bad();
        m_demo->Start(int(seconds * 1000));
        return {};
    }
    if (cmd == QLatin1String("reappear")) {
        // Refused while a terminal is open; Start would otherwise close it and bring up another.
        if (m_master >= 0)
            return QStringLiteral("error: the device is present");
        QString error;
        if (!Reappear(&error))
            return QStringLiteral("error: ") + error;
        return {};
    }
    return bad();
}
