/*
 * Runs the simulator's text commands, then asks its model for replies with Answer and reads them
 * through ScaleFrame::checkReply and the ScaleCommands decoders. Request code 4 is answered with
 * reply code 132, code 3 with 131, code 2 with an acknowledgement of code 129, and the unknown
 * code 9 with error code 133. Each test builds its own ScaleSimulator, so no state carries between
 * rows.
 */
#include "scale/ScaleCommands.h"
#include "scale/ScaleFrame.h"
#include "tools/scale-sim/ScaleModel.h"
#include "tools/scale-sim/ScaleSimulator.h"

#include <QTest>

// The simulated scale's own logic, checked against the program's decoders: what goods on the pan
// give in the result reply, and how its commands change its state.
class TestScaleSimModel : public QObject
{
    Q_OBJECT

private slots:
    void loadGivesMassAndCount_data();
    void loadGivesMassAndCount();
    void oneShotBits();
    void parameterLoadIsKept();
    void malformedCommandsAreRefused_data();
    void malformedCommandsAreRefused();
};

void TestScaleSimModel::loadGivesMassAndCount_data()
{
    QTest::addColumn<QString>("commands");
    QTest::addColumn<qint64>("massUnits");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<qint64>("count");
    // Piece mass is in grams and mass units are thousandths of a kilogram at 3 decimals: 100 ×
    // 12.345 g = 1234.5 g, reported as 1234.
    QTest::newRow("pieces of 12.345 g") << "product 1 12.345;place 100" << qint64(1234) << 3 << qint64(100);
    // load takes kilograms; the count is the load over the piece mass, 1300 g / 12.5 g = 104.
    QTest::newRow("load counted by piece mass") << "product 1 12.5;load 1.3" << qint64(1300) << 3 << qint64(104);
    // A comma is accepted as the decimal separator, and a count given after the load replaces the
    // computed one.
    QTest::newRow("load with a count given") << "product 1 12.5;load 0,5 3" << qint64(500) << 3 << qint64(3);
    // -500 g / 100 g gives a count of -5; a negative load keeps its sign in both fields.
    QTest::newRow("negative load") << "product 1 100;load -0.5" << qint64(-500) << 3 << qint64(-5);
    // fine on adds a fourth decimal, so the same 1234.5 g is reported in full as 12345.
    QTest::newRow("tenths of a gram") << "product 1 12.345;place 100;fine on" << qint64(12345) << 4 << qint64(100);
    // Without a product the count stays 0 while the mass is still reported.
    QTest::newRow("no piece mass: no count") << "load 2" << qint64(2000) << 3 << qint64(0);
    QTest::newRow("unload") << "product 1 10;place 5;unload" << qint64(0) << 3 << qint64(0);
}

void TestScaleSimModel::loadGivesMassAndCount()
{
    QFETCH(QString, commands);
    QFETCH(qint64, massUnits);
    QFETCH(int, decimals);
    QFETCH(qint64, count);
    ScaleSimulator sim;
    // Commands are split on ';' and each must return an empty string, which is how Execute reports
    // success.
    for (const QString& command : commands.split(QLatin1Char(';')))
        QCOMPARE(sim.Execute(command), QString());
    // Answer(4, {}) answers a result query that has an empty payload.
    const ScaleFrame::CheckedReply reply = ScaleFrame::checkReply(sim.Model().Answer(4, {}));
    QCOMPARE(reply.error, QString());
    QCOMPARE(reply.code, 132);
    const std::optional<WeighingReading> r = ScaleCommands::decodeResultReply(reply.payload);
    QVERIFY(r.has_value());
    QCOMPARE(r->MassUnits, massUnits);
    QCOMPARE(r->MassDecimals, decimals);
    QCOMPARE(r->Count, count);
    QVERIFY(r->Valid);
    QVERIFY(!r->FinalResult); // goods just placed are not settled
}

void TestScaleSimModel::oneShotBits()
{
    ScaleSimulator sim;
    // These commands set bits for the next result reply; valid off clears the validity bit and
    // accuracy 2 sets the accuracy state.
    for (const char* command : {"place 1", "settle", "new", "params-changed", "accuracy 2", "valid off"})
        QCOMPARE(sim.Execute(QString::fromLatin1(command)), QString());
    // Each call asks the model again, so reading twice shows which bits the first reply cleared.
    auto reading = [&] {
        return *ScaleCommands::decodeResultReply(ScaleFrame::checkReply(sim.Model().Answer(4, {})).payload);
    };
    WeighingReading r = reading();
    QVERIFY(r.FinalResult && r.NewWeighing && r.ParamsChanged && !r.Valid);
    QCOMPARE(r.AccuracyState, 2);
    // NewWeighing and ParamsChanged are cleared once reported, while FinalResult stays set.
    r = reading();
    QVERIFY(r.FinalResult); // stays until the load changes
    QVERIFY(!r.NewWeighing && !r.ParamsChanged);
    // A new load clears FinalResult.
    sim.Execute(QStringLiteral("place 2"));
    QVERIFY(!reading().FinalResult);
}

void TestScaleSimModel::parameterLoadIsKept()
{
    ScaleSimulator sim;
    ProductParams p;
    p.Code = QStringLiteral("123456");
    p.PieceMass = QStringLiteral("1.001");
    p.Accuracy = QStringLiteral("0.0003");
    p.LowerLevel = QStringLiteral("5");
    p.UpperLevel = QStringLiteral("50");
    p.Tare = QStringLiteral("0.25");
    // The load payload comes from the program's own encoder, so this checks that the simulator
    // keeps what the program sends and hands it back in the parameter reply.
    const QByteArray ack = sim.Model().Answer(2, ScaleCommands::parameterLoadPayload(p));
    QCOMPARE(ScaleFrame::checkReply(ack).code, 129);
    const ScaleFrame::CheckedReply reply = ScaleFrame::checkReply(sim.Model().Answer(3, {}));
    QCOMPARE(reply.code, 131);
    const std::optional<ParameterReply> back = ScaleCommands::decodeParameterReply(reply.payload, QLocale::c());
    QVERIFY(back.has_value());
    QCOMPARE(back->PieceMassForScale, QStringLiteral("1.001"));
    // An accuracy of 0.0003 comes back as 3 units.
    QCOMPARE(back->AccuracyUnits, qint64(3));
    QCOMPARE(back->LowerLevelText, QStringLiteral("5"));
    QCOMPARE(back->UpperLevelText, QStringLiteral("50"));
    QCOMPARE(back->TareText, QStringLiteral("0.25"));
    // The parameter reply begins with the same three bytes as the load payload.
    QCOMPARE(reply.payload.left(3), ScaleCommands::parameterLoadPayload(p).left(3));
    // An unknown command gets the error reply "command does not exist".
    const ScaleFrame::CheckedReply unknown = ScaleFrame::checkReply(sim.Model().Answer(9, {}));
    QCOMPARE(unknown.code, 133);
    QCOMPARE(unknown.payload, QByteArray(1, char(2)));
}

void TestScaleSimModel::malformedCommandsAreRefused_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("unknown") << "fly";
    QTest::newRow("place without a number") << "place many";
    QTest::newRow("accuracy out of range") << "accuracy 300";
    QTest::newRow("split one number") << "split 3";
    QTest::newRow("send no bytes") << "send zz";
    QTest::newRow("valid maybe") << "valid maybe";
}

void TestScaleSimModel::malformedCommandsAreRefused()
{
    QFETCH(QString, command);
    ScaleSimulator sim;
    // Each malformed command is refused with a message starting with error: instead of being
    // ignored.
    QVERIFY(sim.Execute(command).startsWith(QStringLiteral("error:")));
}

QTEST_GUILESS_MAIN(TestScaleSimModel)
#include "TestScaleSimModel.moc"
