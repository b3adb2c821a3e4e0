// Memory of a long weighing: the weighing window polls the scale simulator (on a pseudo-terminal,
// through the real frame exchange) the given number of times, a final result written to the
// journal every tenth poll (none with "readings"), and prints the resident memory every 1,000
// polls. Run by hand, alone or under valgrind (see README.md, "Reliability").
//
// To make 10,000 polls take minutes instead of hours, the driver ticks the window itself and ends
// each reply as soon as its last byte is in, instead of waiting for the 600 ms poll timer and the
// 200 ms of silence that end a reply on a real line. Everything else is the program's own path.
#include "WeighingFixture.h"

#include "app/ApplicationTitle.h"
#include "app/MsgBox.h"
#include "app/ScalesApplication.h"
#include "weighing/fProcess.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <QTimer>

#include <cstdio>

namespace {

long residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

bool wholeFrame(const QByteArray& bytes)
{
    return bytes.size() >= 5 && bytes.size() >= 5 + quint8(bytes[2]);
}

} // namespace

int main(int argc, char** argv)
{
    ScalesApplication app(argc, argv);
    setApplicationTitle(scalesApplicationTitle());
    MsgBox::setTestMode(true);
    const int polls = argc > 1 ? QByteArray(argv[1]).toInt() : 10000;
    // "readings": no final results, so the journal list does not grow and only the poll path is measured.
    const bool finals = !(argc > 2 && QByteArray(argv[2]) == "readings");

    WeighingRig rig;
    if (!rig.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(rig.error()));
        return 2;
    }
    rig.addExampleProduct();
    TfrmProcess w(rig.context);
    w.tmrQuery->setInterval(24 * 3600 * 1000); // the driver ticks instead

    int done = 0;
    int failures = 0;
    QElapsedTimer clock;
    QTimer::singleShot(0, &w, [&] {
        w.tmrQueryTimer(); // the model query, its wait, the parameter load and the first result query
        clock.start();
        for (done = 1; done <= polls && w.isVisible(); ++done) {
            if (done > 1)
                w.tmrQueryTimer();
            if (!QTest::qWaitFor([&] { return wholeFrame(rig.exchange->ReceivedBytes()); }, 5000))
                ++failures;
            rig.exchange->tmrComTimeOutTimer();
            // The goods for the next reply: a new count every poll, a final result every tenth.
            rig.sim.Model().PlacePieces(done % 97 + 1);
            if (finals && done % 10 == 0) {
                rig.sim.Model().NewWeighing = true;
                rig.sim.Model().Final = true;
            }
            if (done % 1000 == 0) {
                std::printf("polls %d rss %ld kB rows %d elapsed %lld ms\n",
                            done,
                            residentKb(),
                            int(rig.journalOnDisk().size()),
                            clock.elapsed());
                std::fflush(stdout);
            }
        }
        w.btnExitClick();
    });
    w.StartWeighing(false, 2);
    std::printf("done: %d polls, %d without a whole reply, status \"%s\", %d message boxes\n",
                done - 1,
                failures,
                qPrintable(w.statusLine()),
                int(MsgBox::records().size()));
    return failures == 0 ? 0 : 1;
}
