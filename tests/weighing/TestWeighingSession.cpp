// The weighing conversation without any window: the session against the scale simulator on a
// real pseudo-terminal, the real frame exchange and real .DBF files read back from disk. The
// operator's answers come from a scripted Prompts; every state the session passes through is
// recorded from its signal, so each case checks the transitions as well as where they end.
#include "WeighingFixture.h"

#include "app/AppError.h"
#include "scale/ScaleCommands.h"
#include "weighing/WeighingSession.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMetaEnum>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

namespace {

using State = WeighingSession::State;
using Answer = WeighingSession::ParamsAnswer;

const QString kNoReply = QStringLiteral("Нет ответа. Проверьте подключение весов к компьютеру.");

QString stateName(State state)
{
    return QString::fromLatin1(QMetaEnum::fromType<State>().valueToKey(int(state)));
}

// The parameter load of the example product (code 000001, 12.345 g, 0.0005 g, 10, 20, 0.5 kg).
QByteArray examplePayload()
{
    return QByteArray::fromHex("010000393000050000 0a0000140000881300");
}

// The operator as a script: records what was asked and answers as told. `during` runs inside
// the question, where a real box would be open.
class ScriptedPrompts : public WeighingSession::Prompts
{
public:
    QStringList asked;
    Answer answer = Answer::Keep;
    std::optional<AcquiredPieceMass> pieceMass;
    std::function<void()> during;

    void tareAboveLimit() override { ask(QStringLiteral("tare")); }
    void paramsChangedLocked() override { ask(QStringLiteral("locked")); }
    Answer paramsChanged() override
    {
        ask(QStringLiteral("paramsChanged"));
        return answer;
    }
    void journalWriteFailed(const QString&) override { ask(QStringLiteral("writeFailed")); }
    void productNotLoadable(const AppError&) override { ask(QStringLiteral("notLoadable")); }
    bool acquirePieceMass(AcquiredPieceMass& acquired) override
    {
        ask(QStringLiteral("pieceMass"));
        if (!pieceMass)
            return false;
        acquired = *pieceMass;
        return true;
    }

private:
    void ask(const QString& what)
    {
        asked << what;
        if (during)
            during();
    }
};

// Runs `action` once when the condition first holds, checked every 20 ms from the event loop,
// so that it also runs inside the session's nested waits.
void when(QObject* context, std::function<bool()> condition, std::function<void()> action)
{
    auto* timer = new QTimer(context);
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, context, [timer, condition, action] {
        if (!condition())
            return;
        timer->stop();
        timer->deleteLater();
        action();
    });
    timer->start();
}

// A session on the example product, with the states it enters and the rows it writes recorded.
struct SessionRig
{
    WeighingRig rig;
    WeighingSession session {rig.context};
    ScriptedPrompts prompts;
    QStringList states;
    QList<int> rowsWritten;

    SessionRig()
    {
        session.setPrompts(&prompts);
        QObject::connect(
            &session, &WeighingSession::stateChanged, &session, [this](State s) { states << stateName(s); });
        QObject::connect(&session, &WeighingSession::rowWritten, &session, [this](int id) { rowsWritten << id; });
    }

    int requests(int code) { return rig.sim.Model().Requests[code]; }

    void open(bool testMode = false)
    {
        session.openLink();
        session.prepare(
            testMode, 2, testMode ? WeighingProduct() : WeighingProduct::fromCatalogue(*rig.products, rig.currentRow));
        session.start();
    }

    bool waitFor(const std::function<bool()>& condition, int timeoutMs = 10000)
    {
        return QTest::qWaitFor(condition, timeoutMs);
    }

    // Polling, and the scale has seen the parameter load and a result query.
    bool waitPolling()
    {
        return waitFor([&] {
            return session.state() == State::Polling && requests(4) >= 1 && (session.testMode() || requests(2) >= 1);
        });
    }

    bool waitPolls(int polls)
    {
        const int target = requests(4) + polls;
        return waitFor([&] { return requests(4) >= target; });
    }

    // What the session left behind once closed: no timer, the exchange given back, and nothing
    // more reaches the scale.
    void verifyClosed()
    {
        QCOMPARE(session.state(), State::Closed);
        QVERIFY(!session.pollTimer()->isActive());
        QVERIFY(!session.reconnectTimer()->isActive());
        QCOMPARE(rig.exchange->ExchangeMode(), 0);
        QVERIFY(!rig.exchange->comWeights().isOpen());
        int before[5];
        for (int code = 0; code < 5; ++code)
            before[code] = requests(code);
        QTest::qWait(1000);
        for (int code = 0; code < 5; ++code)
            QCOMPARE(requests(code), before[code]);
    }
};

} // namespace

class TestWeighingSession : public QObject
{
    Q_OBJECT

private slots:
    void opening_data();
    void opening();
    void finalResults_data();
    void finalResults();
    void faultyReplies_data();
    void faultyReplies();
    void paramsChanged_data();
    void paramsChanged();
    void closeWhileWaiting_data();
    void closeWhileWaiting();
    void reconnect();
    void pieceMass_data();
    void pieceMass();
    void productNotLoadable();
};

// From the opening to polling: the model wait, the tare check and the parameter load.
void TestWeighingSession::opening_data()
{
    QTest::addColumn<bool>("testMode");
    QTest::addColumn<double>("tare"); // the product's, kilograms; the scale is a ЛР-3.2 (limit 0.5 kg)
    QTest::addColumn<QString>("before"); // simulator commands before the opening, ";" between
    QTest::addColumn<QStringList>("states");
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<int>("loads");
    QTest::addColumn<int>("minModelQueries");

    const QStringList normal = {"AwaitingModel", "LoadingParams", "Polling"};
    QTest::newRow("answers at once, tare at the limit")
        << false << 0.5 << QString() << normal << QStringList() << 1 << 1;
    QTest::newRow("tare above the model's limit")
        << false << 0.6 << QString() << normal << QStringList({"tare"}) << 1 << 1;
    QTest::newRow("two error replies, then the model")
        << false << 0.5 << "error 129 2" << normal << QStringList() << 1 << 3;
    QTest::newRow("test mode: no model, no load")
        << true << 0.5 << QString() << QStringList({"Polling"}) << QStringList() << 0 << 0;
}

void TestWeighingSession::opening()
{
    QFETCH(bool, testMode);
    QFETCH(double, tare);
    QFETCH(QString, before);
    QFETCH(QStringList, states);
    QFETCH(QStringList, asked);
    QFETCH(int, loads);
    QFETCH(int, minModelQueries);

    SessionRig r;
    QVERIFY2(r.rig.ok(), qPrintable(r.rig.error()));
    r.rig.addExampleProduct(tare);
    QVERIFY(r.rig.sim.Execute(QStringLiteral("model 3 2")).isEmpty());
    for (const QString& command : before.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        QVERIFY(r.rig.sim.Execute(command.trimmed()).isEmpty());
    r.open(testMode);
    QVERIFY(r.waitPolls(2));
    QCOMPARE(r.states, states);
    QCOMPARE(r.prompts.asked, asked);
    QCOMPARE(r.requests(2), loads);
    QVERIFY2(r.requests(1) >= minModelQueries, qPrintable(QString::number(r.requests(1))));
    if (testMode)
        QCOMPARE(r.requests(1), 0);
    if (!asked.isEmpty())
        QCOMPARE(r.session.product().Tare, QStringLiteral("0"));
    QCOMPARE(r.session.statusLine(), QString());
    r.session.close();
    r.verifyClosed();
}

// Final results reach the journal once per weighing, and only when the mass is not negative.
void TestWeighingSession::finalResults_data()
{
    QTest::addColumn<QStringList>("weighings"); // per step: simulator commands, then three polls
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("status");

    QTest::newRow("one final result, polled many times") << QStringList({"place 10; settle"}) << 1 << QString();
    QTest::newRow("a second final without the new-weighing bit")
        << QStringList({"place 10; settle", "place 20; settle"}) << 1 << QString();
    QTest::newRow("two weighings with the new-weighing bit between")
        << QStringList({"place 10; settle", "new; place 20; settle"}) << 2 << QString();
    QTest::newRow("negative mass: nothing written, the latch stays armed")
        << QStringList({"load -0.5; settle"}) << 0 << QStringLiteral("Отрицательная масса!");
    QTest::newRow("negative, then positive")
        << QStringList({"load -0.5; settle", "place 10; settle"}) << 1 << QString();
}

void TestWeighingSession::finalResults()
{
    QFETCH(QStringList, weighings);
    QFETCH(int, rows);
    QFETCH(QString, status);

    SessionRig r;
    QVERIFY2(r.rig.ok(), qPrintable(r.rig.error()));
    r.rig.addExampleProduct();
    r.rig.addJournalRows(1, 57);
    r.open();
    QVERIFY(r.waitPolling());
    for (const QString& step : weighings) {
        for (const QString& command : step.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            QVERIFY(r.rig.sim.Execute(command.trimmed()).isEmpty());
        QVERIFY(r.waitPolls(3));
    }
    QCOMPARE(r.rowsWritten.size(), rows);
    QCOMPARE(r.session.statusLine(), status);
    QCOMPARE(r.session.reading().NewWeighingLatch, rows == 0);
    QList<int> expectedIds;
    for (int i = 0; i < rows; ++i)
        expectedIds << 58 + i;
    QCOMPARE(r.rowsWritten, expectedIds);
    QCOMPARE(r.session.nextLogId(), 58 + rows);
    const QList<DiskRecord> disk = r.rig.journalOnDisk();
    QCOMPARE(disk.size(), 57 + rows);
    for (int i = 0; i < rows; ++i) {
        QCOMPARE(disk[57 + i].fields.value(QStringLiteral("LOG_ID")), QString::number(58 + i));
        QCOMPARE(disk[57 + i].fields.value(QStringLiteral("PROD_CODE")), QStringLiteral("000001"));
    }
    r.session.close();
    r.verifyClosed();
}

// Replies that fail or carry an error while polling: the status line says why, the state stays
// Polling, and the next good reply clears the line.
void TestWeighingSession::faultyReplies_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("recover");
    QTest::addColumn<QString>("status");

    QTest::newRow("timeout") << "silent on"
                             << "silent off" << kNoReply;
    QTest::newRow("error reply") << "error 129 3" << QString()
                                 << "Ошибка обмена: блок интерфейса не готов принять команду";
    QTest::newRow("unknown reply code") << "wrong-code 200 3" << QString()
                                        << "Ошибка приема данных (ошибка кода команды)";
}

void TestWeighingSession::faultyReplies()
{
    QFETCH(QString, fault);
    QFETCH(QString, recover);
    QFETCH(QString, status);

    SessionRig r;
    QVERIFY2(r.rig.ok(), qPrintable(r.rig.error()));
    r.rig.addExampleProduct();
    r.open();
    QVERIFY(r.waitPolling());
    r.rig.sim.Model().PlacePieces(10);
    QVERIFY(r.waitFor([&] { return r.session.reading().ReadingValid; }));
    QVERIFY(r.rig.sim.Execute(fault).isEmpty());
    QVERIFY(r.waitFor([&] { return r.session.statusLine() == status; }));
    // A reading that is not current is not shown as one.
    QVERIFY(!r.session.reading().ReadingValid);
    QCOMPARE(r.session.state(), State::Polling);
    if (!recover.isEmpty())
        QVERIFY(r.rig.sim.Execute(recover).isEmpty());
    QVERIFY(r.waitFor([&] { return r.session.statusLine().isEmpty() && r.session.reading().ReadingValid; }));
    QCOMPARE(r.session.state(), State::Polling);
    QCOMPARE(r.requests(2), 1);
    r.session.close();
    r.verifyClosed();
}

// A change made on the scale's keyboard: locked, kept, taken over or taken as a new product.
void TestWeighingSession::paramsChanged_data()
{
    QTest::addColumn<bool>("editAllowed");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("states"); // from Polling on
    QTest::addColumn<QString>("asked");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QByteArray>("reloaded");

    const QByteArray changedTail = QByteArray::fromHex("204e000a00000a0000140000881300");
    const QStringList kept = {"AskingOperator", "LoadingParams", "Polling"};
    QTest::newRow("not allowed: the scale gets the product back") << false << int(Answer::Keep) << kept << "locked"
                                                                  << "000001" << examplePayload();
    QTest::newRow("Отменить: the scale gets the product back") << true << int(Answer::Keep) << kept << "paramsChanged"
                                                               << "000001" << examplePayload();
    QTest::newRow("Изменить: taken over")
        << true << int(Answer::TakeOver)
        << QStringList({"AskingOperator", "ReReadingChanges", "LoadingParams", "Polling"}) << "paramsChanged"
        << "000001" << QByteArray::fromHex("010000") + changedTail;
    QTest::newRow("Новый: a product not in the catalogue")
        << true << int(Answer::AsNewProduct)
        << QStringList({"AskingOperator", "ReReadingNew", "LoadingParams", "Polling"}) << "paramsChanged"
        << "000000" << QByteArray::fromHex("000000") + changedTail;
}

void TestWeighingSession::paramsChanged()
{
    QFETCH(bool, editAllowed);
    QFETCH(int, answer);
    QFETCH(QStringList, states);
    QFETCH(QString, asked);
    QFETCH(QString, code);
    QFETCH(QByteArray, reloaded);

    SessionRig r;
    QVERIFY2(r.rig.ok(), qPrintable(r.rig.error()));
    r.rig.addExampleProduct();
    r.rig.settings.EditWeightAllowed = editAllowed;
    r.prompts.answer = Answer(answer);
    QSignalSpy productChanged(&r.session, &WeighingSession::productChanged);
    r.open();
    QVERIFY(r.waitPolling());
    r.states.clear();
    QVERIFY(r.rig.sim.Execute(QStringLiteral("params-changed 20 0.001")).isEmpty());
    QVERIFY(r.waitFor([&] { return r.requests(2) >= 2; }));
    QVERIFY(r.waitPolls(1));
    QCOMPARE(r.states, states);
    QCOMPARE(r.prompts.asked, QStringList({asked}));
    QCOMPARE(r.rig.sim.Model().LastParameterLoad, reloaded);
    QCOMPARE(r.session.product().Code, code);
    QCOMPARE(productChanged.size(), answer == int(Answer::AsNewProduct) ? 1 : 0);
    // The weighing goes on with what the scale was given back.
    r.rig.sim.Model().PlacePieces(50);
    r.rig.sim.Model().Final = true;
    QVERIFY(r.waitFor([&] { return r.rowsWritten.size() == 1; }));
    QCOMPARE(r.rig.journalOnDisk().value(0).fields.value(QStringLiteral("PROD_CODE")), code);
    r.session.close();
    r.verifyClosed();
}

// Closing in the middle of a wait ends the wait at once and nothing is sent after it.
void TestWeighingSession::closeWhileWaiting_data()
{
    QTest::addColumn<QString>("where");
    QTest::newRow("model wait, scale silent") << "model";
    QTest::newRow("re-read, scale silent") << "reread";
    QTest::newRow("inside the operator's question") << "question";
}

void TestWeighingSession::closeWhileWaiting()
{
    QFETCH(QString, where);

    SessionRig r;
    QVERIFY2(r.rig.ok(), qPrintable(r.rig.error()));
    r.rig.addExampleProduct();
    r.rig.settings.EditWeightAllowed = true;
    State stateAtClose = State::Closed;
    const auto closeNow = [&] {
        stateAtClose = r.session.state();
        r.session.close();
    };
    int loadsBefore = 0;
    if (where == QLatin1String("model")) {
        r.rig.sim.faults().Silent = true;
        when(
            &r.session, [&] { return r.requests(1) >= 2; }, closeNow);
        r.open();
    } else {
        r.prompts.answer = Answer::TakeOver;
        if (where == QLatin1String("question")) {
            r.prompts.during = closeNow;
        } else {
            r.prompts.during = [&] {
                r.rig.sim.faults().Silent = true; // the parameter query is never answered
                when(
                    &r.session, [&] { return r.requests(3) >= 2; }, closeNow);
            };
        }
        r.open();
        QVERIFY(r.waitPolling());
        loadsBefore = r.requests(2);
        QVERIFY(r.rig.sim.Execute(QStringLiteral("params-changed 20 0.001")).isEmpty());
    }
    QVERIFY(r.waitFor([&] { return r.session.state() == State::Closed; }, 15000));
    const State expected = where == QLatin1String("model")    ? State::AwaitingModel
                           : where == QLatin1String("reread") ? State::ReReadingChanges
                                                              : State::AskingOperator;
    QCOMPARE(stateName(stateAtClose), stateName(expected));
    QCOMPARE(r.requests(2), loadsBefore); // nothing loaded after the close
    QCOMPARE(r.states.last(), QStringLiteral("Closed"));
    r.verifyClosed();
}

// The device goes away while polling and comes back: the session opens the port again, asks for
// the model and loads the product again before it polls on.
void TestWeighingSession::reconnect()
{
    SessionRig r;
    QVERIFY2(r.rig.ok(), qPrintable(r.rig.error()));
    r.rig.addExampleProduct();
    r.open();
    QVERIFY(r.waitPolling());
    r.states.clear();
    r.rig.sim.Vanish();
    QFile::remove(r.rig.portLink());
    QVERIFY(r.waitFor([&] { return r.session.statusLine().startsWith(QStringLiteral("Устройство COM-порта")); }, 5000));
    const QString whileAway = r.session.statusLine();
    QTest::qWait(1500); // several ticks try the port meanwhile, and keep the reason it went
    QCOMPARE(r.session.statusLine(), whileAway);
    QCOMPARE(r.session.state(), State::Polling);
    const int models = r.requests(1);
    const int loads = r.requests(2);
    QVERIFY(r.rig.sim.Reappear());
    QVERIFY(r.waitFor([&] { return r.requests(1) > models && r.requests(2) > loads; }));
    QVERIFY(r.waitPolls(1));
    QCOMPARE(r.states, QStringList({"AwaitingModel", "LoadingParams", "Polling"}));
    QCOMPARE(r.rig.sim.Model().LastParameterLoad, examplePayload());
    QVERIFY(r.waitFor([&] { return r.session.statusLine().isEmpty(); }));
    r.rig.sim.Model().PlacePieces(10);
    r.rig.sim.Model().Final = true;
    QVERIFY(r.waitFor([&] { return r.rowsWritten.size() == 1; }));
    r.session.close();
    r.verifyClosed();
}

// The piece-mass acquisition hands the link to the dialog and takes it back; a piece mass that
// came is loaded into the scale.
void TestWeighingSession::pieceMass_data()
{
    QTest::addColumn<bool>("saved");
    QTest::newRow("saved: loaded into the scale") << true;
    QTest::newRow("cancelled: nothing loaded") << false;
}

void TestWeighingSession::pieceMass()
{
    QFETCH(bool, saved);

    SessionRig r;
    QVERIFY2(r.rig.ok(), qPrintable(r.rig.error()));
    r.rig.addExampleProduct();
    if (saved)
        r.prompts.pieceMass = AcquiredPieceMass {QStringLiteral("20.000"), QStringLiteral("20"), 0.01, 100};
    // The dialog's part, played here: it holds the link while it runs.
    bool portClosedInDialog = false;
    r.prompts.during = [&] {
        r.rig.exchange->SetExchangeMode(FrameExchange::Nobody);
        r.rig.exchange->closePort();
        portClosedInDialog = !r.rig.exchange->comWeights().isOpen();
    };
    r.open();
    QVERIFY(r.waitPolling());
    r.states.clear();
    const int loads = r.requests(2);
    r.session.acquirePieceMass();
    QVERIFY(portClosedInDialog);
    QCOMPARE(r.prompts.asked, QStringList({"pieceMass"}));
    QCOMPARE(r.rig.exchange->ExchangeMode(), int(FrameExchange::Weighing));
    QVERIFY(r.waitPolls(2));
    QCOMPARE(r.requests(2), loads + (saved ? 1 : 0));
    QCOMPARE(r.states,
             saved ? QStringList({"Acquiring", "LoadingParams", "Polling"}) : QStringList({"Acquiring", "Polling"}));
    if (saved) {
        QCOMPARE(r.session.product().PieceMassForScale, QStringLiteral("20.000"));
        QCOMPARE(r.rig.sim.Model().LastParameterLoad.mid(3, 3), QByteArray::fromHex("204e00"));
    }
    r.session.close();
    r.verifyClosed();
}

// A product whose values cannot go to the scale: told once, and no poll counts with the scale's
// old parameters until the session closes.
void TestWeighingSession::productNotLoadable()
{
    SessionRig r;
    QVERIFY2(r.rig.ok(), qPrintable(r.rig.error()));
    r.rig.addProduct(5,
                     QStringLiteral("00000X"),
                     QStringLiteral("Плохой код"),
                     QStringLiteral("12.345"),
                     QStringLiteral("12.345"),
                     0.0005,
                     0.5,
                     10,
                     20);
    r.open();
    QVERIFY(r.waitFor([&] { return r.session.state() == State::Stopped; }));
    QCOMPARE(r.prompts.asked, QStringList({"notLoadable"}));
    QVERIFY(!r.session.statusLine().isEmpty());
    QVERIFY(!r.session.pollTimer()->isActive());
    QTest::qWait(1500);
    QCOMPARE(r.requests(2), 0);
    QCOMPARE(r.requests(4), 0);
    r.session.close();
    r.verifyClosed();
}

QTEST_GUILESS_MAIN(TestWeighingSession)
#include "TestWeighingSession.moc"
