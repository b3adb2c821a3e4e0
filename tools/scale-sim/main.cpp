// scale-sim: the counting scale on a pseudo-terminal, for trying the program without a scale
// and for tests. Prints the device path on its first line, then takes commands on standard
// input (and from --script files).

#include "tools/scale-sim/ScaleSimulator.h"

#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <QStringList>
#include <QTextStream>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The signal handler writes into signalPipe[1] and a notifier on signalPipe[0] turns that into a
// call on the event loop; both ends stay -1 when socketpair fails, and then no handler is
// installed.
int signalPipe[2] = {-1, -1};

// Only write() is called here, because Qt and stdio calls may not run inside a signal handler; the
// byte's value is irrelevant and a failed write is ignored, since a handler cannot act on it.
void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
}

// Flushes after every line, so a process reading through a pipe gets each line at once, above all
// the device path on the first line.
void printLine(const QString& text, FILE* stream = stdout)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

// Printed ahead of ScaleSimulator::Help() for --help, and after the message for a bad argument.
const char* usage = "Usage: scale-sim [options]\n"
                    "\n"
                    "Simulates the electronic counting scale on a pseudo-terminal. The first line\n"
                    "printed is the device path to use as the program's COM port (the COMPort key of\n"
                    "the section [Connection] of the settings file); a new path is printed whenever\n"
                    "the device reappears after 'vanish'.\n"
                    "\n"
                    "Options:\n"
                    "  --link <path>      keep a symbolic link at <path> pointing at the device\n"
                    "  --script <file>    run the commands of <file> first (may be given twice)\n"
                    "  --verbose          print every request and reply on standard error\n"
                    "  --help             show this help\n"
                    "\n";

// Runs command lines in order; "wait <ms>" holds the following ones back.
class CommandRunner : public QObject
{
public:
    // Keeps a reference, so the simulator must outlive the runner; main declares sim before
    // runner, which destroys them in the right order.
    explicit CommandRunner(ScaleSimulator& sim) : m_sim(sim) { }

    // Lines fed during a wait only join the queue and run, in order, once the wait ends.
    void feed(const QString& line)
    {
        m_queue << line;
        run();
    }

private:
    // Each line is trimmed and split on spaces with empty parts dropped, so "  wait   200 " gives
    // the words "wait" and "200"; blank lines are skipped.
    void run()
    {
        while (!m_waiting && !m_queue.isEmpty()) {
            const QString line = m_queue.takeFirst().trimmed();
            const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (words.isEmpty())
                continue;
            if (words[0] == QLatin1String("quit") || words[0] == QLatin1String("exit")) {
                QCoreApplication::quit();
                // Returns at once, so the lines still queued behind a quit are never run.
                return;
            }
            // A valid wait sets m_waiting and leaves the loop; the timer, tied to this object,
            // clears it and resumes. "wait x" or "wait -5" only prints an error, and the next line
            // runs without a pause.
            if (words[0] == QLatin1String("wait")) {
                bool ok = false;
                const int ms = words.value(1).toInt(&ok);
                if (!ok || ms < 0) {
                    printLine(QStringLiteral("error: wait <ms>"), stderr);
                    continue;
                }
                m_waiting = true;
                QTimer::singleShot(ms, this, [this] {
                    m_waiting = false;
                    run();
                });
                return;
            }
            // Every other command goes to the simulator; a reply starting with "error:" goes to
            // standard error, and an empty reply prints nothing.
            const QString out = m_sim.Execute(line);
            if (!out.isEmpty())
                printLine(out, out.startsWith(QLatin1String("error:")) ? stderr : stdout);
        }
    }

    ScaleSimulator& m_sim;
    QStringList m_queue;
    bool m_waiting = false;
};

} // namespace

// Exit codes: 0 after --help, 2 for a bad argument, 1 when the terminal cannot be opened or a
// script cannot be read; otherwise the event loop's result.
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QString link;
    QStringList scripts;
    bool verbose = false;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            std::fputs(usage, stdout);
            printLine(ScaleSimulator::Help());
            return 0;
        }
        // A trailing "--link" or "--script" with no value fails this test and lands in the "needs
        // a value" branch below.
        if (a == QLatin1String("--link") && i + 1 < args.size()) {
            link = args[++i];
        } else if (a == QLatin1String("--script") && i + 1 < args.size()) {
            scripts << args[++i];
        } else if (a == QLatin1String("--verbose") || a == QLatin1String("-v")) {
            verbose = true;
        } else if (a == QLatin1String("--link") || a == QLatin1String("--script")) {
            std::fprintf(stderr, "scale-sim: option %s needs a value\n%s", qPrintable(a), usage);
            return 2;
        } else {
            std::fprintf(stderr, "scale-sim: unknown argument %s\n%s", qPrintable(a), usage);
            return 2;
        }
    }

    // SIGINT and SIGTERM end the simulator cleanly, so its link does not stay behind.
    std::unique_ptr<QSocketNotifier> signalNotifier;
    // The notifier and its connection exist before the handlers are installed, so no byte is
    // written without being watched; when socketpair fails, SIGINT and SIGTERM keep their default
    // action.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) == 0) {
        signalNotifier = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
        QObject::connect(signalNotifier.get(), &QSocketNotifier::activated, &app, &QCoreApplication::quit);
        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
    }

    ScaleSimulator sim;
    sim.SetLinkPath(link);
    QString error;
    if (!sim.Start(&error)) {
        printLine(QStringLiteral("scale-sim: ") + error, stderr);
        return 1;
    }
    // The first path is printed directly; every later one arrives through devicePathChanged,
    // connected just after.
    printLine(sim.DevicePath());
    QObject::connect(&sim, &ScaleSimulator::devicePathChanged, [](const QString& path) { printLine(path); });
    if (verbose) {
        // Shows each request as its code plus the payload in spaced hex, and each sent chunk as
        // "->" plus spaced hex.
        QObject::connect(&sim, &ScaleSimulator::requestReceived, [](int code, const QByteArray& payload) {
            printLine(QStringLiteral("<- command %1 %2").arg(code).arg(QString::fromLatin1(payload.toHex(' '))),
                      stderr);
        });
        QObject::connect(&sim, &ScaleSimulator::bytesSent, [](const QByteArray& bytes) {
            printLine(QStringLiteral("-> %1").arg(QString::fromLatin1(bytes.toHex(' '))), stderr);
        });
    }

    // Scripts run in the order given and are fed in full before the event loop starts, so a "wait"
    // in a script holds back its remaining lines until exec() lets the timer fire.
    CommandRunner runner(sim);
    for (const QString& script : scripts) {
        QFile file(script);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            printLine(QStringLiteral("scale-sim: cannot read %1").arg(script), stderr);
            return 1;
        }
        QTextStream in(&file);
        while (!in.atEnd())
            runner.feed(in.readLine());
    }

    // Standard input: one command a line. At its end the simulator goes on answering.
    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    // Reads raw chunks, so one line may span two reads; pending keeps the unfinished tail until
    // its '\n' arrives, e.g. "wa" then "it 100\n" gives "wait 100".
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[1024];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        // At end of input or on a read error the notifier is disabled, which stops it firing
        // again, and an unfinished last line is still run.
        if (n <= 0) {
            input.setEnabled(false);
            if (!pending.isEmpty())
                runner.feed(QString::fromLocal8Bit(std::exchange(pending, QByteArray())));
            return;
        }
        pending.append(buffer, int(n));
        int end;
        while ((end = pending.indexOf('\n')) >= 0) {
            runner.feed(QString::fromLocal8Bit(pending.left(end)));
            pending.remove(0, end + 1);
        }
    });

    // Returns when quit is called by a command or by the signal notifier.
    return app.exec();
}
