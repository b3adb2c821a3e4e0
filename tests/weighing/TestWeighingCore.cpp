// The weighing subsystem's logic without windows: the product as weighed, the tare check, the
// result steps, the journal statements with LOG_ID, the journal list's columns and the
// piece-mass checks, against real .DBF files.
#include "WeighingFixture.h"

#include "app/AppError.h"
#include "data/ConnectionString.h"
#include "scale/ScaleCommands.h"
#include "scale/ScaleFrame.h"
#include "weighing/PieceMassState.h"
#include "weighing/ProtocolJournal.h"
#include "weighing/ProtocolListModel.h"
#include "weighing/ShortErrorText.h"
#include "weighing/WeighingProduct.h"
#include "weighing/WeighingState.h"

#include <QLocale>
#include <QSqlQuery>
#include <QTest>

namespace {

// A decimal text with the system's separator: dec("0.5") is "0,5" under a comma locale.
QString dec(QString text)
{
    // Every '.' in the text is replaced and text without one comes back unchanged, so whole
    // numbers such as "10" or "0" are written without this call.
    return text.replace(QLatin1Char('.'), QLocale::system().decimalPoint());
}

// Builds a parameter reply from six values, starting with a leading zero, each stored as three
// bytes with the least significant byte first; 500, for example, becomes F4 01 00. Bits above the
// 24th are dropped. The bytes go through ScaleCommands::decodeParameterReply, so the test sees the
// same decoding the scale path uses.
ParameterReply reply(qint64 pieceMg, qint64 accuracy, qint64 lower, qint64 upper, qint64 tare)
{
    QByteArray payload;
    for (qint64 v : {qint64(0), pieceMg, accuracy, lower, upper, tare}) {
        payload.append(char(v & 0xFF));
        payload.append(char((v >> 8) & 0xFF));
        payload.append(char((v >> 16) & 0xFF));
    }
    return *ScaleCommands::decodeParameterReply(payload);
}

} // namespace

class TestWeighingCore : public QObject
{
    Q_OBJECT

private slots:
    void tareAboveLimit_data();
    void tareAboveLimit();
    void productFromCatalogue();
    void emptyCatalogueFields();
    void exampleParameterLoad();
    void takeOver_data();
    void takeOver();
    void takeResult_data();
    void takeResult();
    void firstLogId_data();
    void firstLogId();
    void anotherWriterAppends();
    void rowReachesTheFile();
    void cancelKeepsTheRow();
    void failedInsertCountsNothing();
    void listColumns();
    void timeText();
    void shortErrorText_data();
    void shortErrorText();
    void saveChecks_data();
    void saveChecks();
    void lamp_data();
    void lamp();
};

void TestWeighingCore::tareAboveLimit_data()
{
    QTest::addColumn<QString>("tare");
    QTest::addColumn<double>("limit");
    QTest::addColumn<bool>("above");
    // Each row gives the tare as typed text, a limit in the same units, and whether tareAboveLimit
    // should report it as too heavy.
    QTest::newRow("0.6 over 0.5") << dec("0.6") << 0.5 << true;
    QTest::newRow("equal to the limit") << dec("0.5") << 0.5 << false;
    // An empty tare counts as not above any limit, while text that is not a number, as in the last
    // row, counts as above.
    QTest::newRow("empty tare") << QString() << 0.5 << false;
    QTest::newRow("zero") << QStringLiteral("0") << 0.15 << false;
    QTest::newRow("one unit over 0.15") << dec("0.1501") << 0.15 << true;
    QTest::newRow("equal 0.15 (no binary fraction)") << dec("0.15") << 0.15 << false;
    // Compared with the 0.1501 row, these rows expect digits after the fourth decimal to be
    // ignored, so 0.50009 counts as equal to 0.5.
    QTest::newRow("beyond the scale's units is dropped") << dec("0.50009") << 0.5 << false;
    // A '.' is accepted even under a comma locale, and surrounding blanks are trimmed before
    // comparing.
    QTest::newRow("the other separator") << QStringLiteral("0.6") << 0.5 << true;
    QTest::newRow("blanks around") << dec(" 3 ") << 3.0 << false;
    QTest::newRow("not a number") << QStringLiteral("abc") << 5.0 << true;
}

void TestWeighingCore::tareAboveLimit()
{
    QFETCH(QString, tare);
    QFETCH(double, limit);
    QFETCH(bool, above);
    QCOMPARE(::tareAboveLimit(tare, limit), above);
}

void TestWeighingCore::productFromCatalogue()
{
    WeighingRig rig;
    QVERIFY2(rig.ok(), qPrintable(rig.error()));
    rig.addExampleProduct();
    // Reads the product at rig.currentRow after it has been added, so the fields below are exactly
    // what the catalogue row holds.
    const WeighingProduct p = WeighingProduct::fromCatalogue(*rig.products, rig.currentRow);
    QCOMPARE(p.Code, QStringLiteral("000001"));
    QCOMPARE(p.Name, QStringLiteral("Болт М6"));
    QCOMPARE(p.PieceMass, 12.345);
    // The piece mass is kept three ways: as a number, as locale text sent to the scale, and as
    // locale text shown to the operator.
    QCOMPARE(p.PieceMassForScale, dec("12.345"));
    QCOMPARE(p.PieceMassShown, dec("12.345"));
    QCOMPARE(p.Accuracy, 0.0005);
    QCOMPARE(p.Tare, dec("0.5"));
    QCOMPARE(p.LowerLevel, QStringLiteral("10"));
    QCOMPARE(p.UpperLevel, QStringLiteral("20"));
}

void TestWeighingCore::emptyCatalogueFields()
{
    WeighingRig rig;
    QVERIFY2(rig.ok(), qPrintable(rig.error()));
    // Every optional column is left empty, to show which defaults fromCatalogue picks for a
    // product with nothing filled in.
    rig.addProduct(1, QStringLiteral("000042"), QStringLiteral("Без массы"), QString(), QString(), {}, {}, {}, {});
    const WeighingProduct p = WeighingProduct::fromCatalogue(*rig.products, rig.currentRow);
    QCOMPARE(p.Code, QStringLiteral("000042"));
    QCOMPARE(p.PieceMass, 0.0);
    // An empty piece mass still gives "0" for the scale, while the shown text stays empty, so the
    // operator sees a blank and not a zero.
    QCOMPARE(p.PieceMassForScale, QStringLiteral("0"));
    QCOMPARE(p.PieceMassShown, QString());
    QCOMPARE(p.Accuracy, 0.0);
    QCOMPARE(p.Tare, QString());
    QCOMPARE(p.LowerLevel, QString());
    QCOMPARE(p.UpperLevel, QString());
    // Empty values go to the scale as zeros.
    QCOMPARE(ScaleCommands::parameterLoadPayload(p.params()), QByteArray::fromHex("2a0000" + QByteArray(30, '0')));
}

void TestWeighingCore::exampleParameterLoad()
{
    WeighingRig rig;
    QVERIFY2(rig.ok(), qPrintable(rig.error()));
    rig.addExampleProduct();
    const WeighingProduct p = WeighingProduct::fromCatalogue(*rig.products, rig.currentRow);
    // parameterLoadRequest returns the frame without a checksum. The test appends FrameChecksum of
    // the whole frame as one byte, so the expected bytes cover a complete frame.
    QByteArray frame = ScaleCommands::parameterLoadRequest(p.params());
    frame.append(char(ScaleFrame::FrameChecksum(frame)));
    QCOMPARE(frame.toHex(' '), QByteArray("41 10 12 02 01 00 00 39 30 00 05 00 00 0a 00 00 14 00 00 88 13 00 73"));
}

void TestWeighingCore::takeOver_data()
{
    QTest::addColumn<bool>("asNew");
    QTest::newRow("take over the changes") << false;
    QTest::newRow("a new product") << true;
}

void TestWeighingCore::takeOver()
{
    QFETCH(bool, asNew);
    WeighingProduct p;
    p.Code = QStringLiteral("000007");
    p.Name = QStringLiteral("Шайба");
    // Piece mass 12345 comes back as 12.345, accuracy 500 as 0.05 and tare 5000 as "0,5" (with the
    // locale's separator), as the comparisons below show.
    p.takeOver(reply(12345, 500, 3, 40, 5000), asNew);
    // With asNew the code and name are replaced by the fixed "000000" and unknown-product text.
    // Otherwise they survive, and only the scale's values are taken over.
    QCOMPARE(p.Code, asNew ? QStringLiteral("000000") : QStringLiteral("000007"));
    QCOMPARE(p.Name, asNew ? QStringLiteral("Неизвестный товар") : QStringLiteral("Шайба"));
    QCOMPARE(p.PieceMass, 12.345);
    QCOMPARE(p.PieceMassForScale, dec("12.345"));
    // The shown text is 12,3 here, while the catalogue case keeps 12,345; the number and the scale
    // text keep every digit in both cases.
    QCOMPARE(p.PieceMassShown, dec("12.3"));
    QCOMPARE(p.Accuracy, 0.05);
    QCOMPARE(p.LowerLevel, QStringLiteral("3"));
    QCOMPARE(p.UpperLevel, QStringLiteral("40"));
    QCOMPARE(p.Tare, dec("0.5"));
    // What was taken over goes back to the scale unchanged.
    QCOMPARE(ScaleCommands::parameterLoadPayload(p.params()).mid(3),
             QByteArray::fromHex("393000f40100030000280000881300"));
}

void TestWeighingCore::takeResult_data()
{
    QTest::addColumn<bool>("testMode");
    QTest::addColumn<bool>("latch");
    // Each letter present in bits sets the matching reading flag, so "vnf" is a valid, new, final
    // reading.
    QTest::addColumn<QString>("bits"); // v valid, n new weighing, p parameters changed, f final
    QTest::addColumn<double>("mass");
    QTest::addColumn<bool>("paramsChanged");
    QTest::addColumn<bool>("beep");
    QTest::addColumn<int>("record");
    QTest::addColumn<bool>("latchAfter");
    QTest::addColumn<bool>("validAfter");

    // The Record enum is carried as int, because the data table stores plain columns.
    const int none = int(WeighingState::Record::None);
    const int write = int(WeighingState::Record::Write);
    const int negative = int(WeighingState::Record::NegativeMass);
    // A valid final reading writes a row only while the latch is armed. With the latch already
    // false, the second row writes nothing, and only a reading with the new bit arms it again.
    QTest::newRow("first final result: latch armed at start")
        << false << true << "vf" << 1.5 << false << false << write << true << true;
    QTest::newRow("second final without new bit")
        << false << false << "vf" << 1.5 << false << false << none << false << true;
    QTest::newRow("new bit re-arms and writes at once")
        << false << false << "vnf" << 1.5 << false << true << write << true << true;
    QTest::newRow("new bit, not final") << false << false << "vn" << 1.5 << false << true << none << true << true;
    // A negative final mass gives NegativeMass instead of Write, and the latch and valid flags
    // then behave as for a normal write.
    QTest::newRow("negative final") << false << true << "vf" << -0.5 << false << false << negative << true << true;
    QTest::newRow("final but not valid") << false << true << "f" << 1.5 << false << false << none << true << false;
    QTest::newRow("new without valid: armed, no beep")
        << false << false << "n" << 0.0 << false << false << none << true << false;
    // A parameters-changed reading writes nothing and leaves ReadingValid false even though 'v' is
    // set. Test mode in the last two rows ignores that flag and never writes a row.
    QTest::newRow("parameters changed") << false << true << "vpf" << 1.5 << true << false << none << true << false;
    QTest::newRow("test mode: never a row") << true << true << "vnf" << 1.5 << false << true << none << true << true;
    QTest::newRow("test mode ignores parameters changed")
        << true << false << "vp" << 1.5 << false << false << none << false << true;
}

void TestWeighingCore::takeResult()
{
    QFETCH(bool, testMode);
    QFETCH(bool, latch);
    QFETCH(QString, bits);
    QFETCH(double, mass);
    QFETCH(bool, paramsChanged);
    QFETCH(bool, beep);
    QFETCH(int, record);
    QFETCH(bool, latchAfter);
    QFETCH(bool, validAfter);

    WeighingState state;
    // The latch is set after reset, so whatever reset leaves is replaced by the row's starting
    // value before takeResult runs.
    state.reset(testMode);
    state.NewWeighingLatch = latch;
    WeighingReading reading;
    reading.Mass = mass;
    // Count is fixed at 7 and checked only when the state keeps the reading as valid.
    reading.Count = 7;
    reading.Valid = bits.contains(QLatin1Char('v'));
    reading.NewWeighing = bits.contains(QLatin1Char('n'));
    reading.ParamsChanged = bits.contains(QLatin1Char('p'));
    reading.FinalResult = bits.contains(QLatin1Char('f'));
    const WeighingState::Actions actions = state.takeResult(reading);
    QCOMPARE(actions.ParamsChanged, paramsChanged);
    QCOMPARE(actions.SingleBeep, beep);
    QCOMPARE(int(actions.record), record);
    QCOMPARE(state.NewWeighingLatch, latchAfter);
    QCOMPARE(state.ReadingValid, validAfter);
    // Mass and Count are compared only for valid readings, because the rows state nothing about
    // them otherwise.
    if (validAfter) {
        QCOMPARE(state.Mass, mass);
        QCOMPARE(state.Count, qint64(7));
    }
    // A refresh is requested exactly when the parameters have not changed.
    QCOMPARE(actions.Refresh, !paramsChanged);
}

void TestWeighingCore::firstLogId_data()
{
    QTest::addColumn<int>("existing");
    QTest::addColumn<int>("cancelledFrom");
    QTest::addColumn<int>("expected");
    // The next LOG_ID is one past the highest existing id, or 1 for an empty journal.
    QTest::newRow("empty journal") << 0 << 0 << 1;
    QTest::newRow("rows up to 57") << 57 << 0 << 58;
    QTest::newRow("up to 57, the last ones cancelled") << 57 << 50 << 58;
}

void TestWeighingCore::firstLogId()
{
    QFETCH(int, existing);
    QFETCH(int, cancelledFrom);
    QFETCH(int, expected);
    WeighingRig rig;
    QVERIFY2(rig.ok(), qPrintable(rig.error()));
    // With cancelledFrom 50, rows 1 to 49 are added plain and rows 50 to 57 with the extra
    // argument 1. Both cases expect 58, so the rows added with that argument still count toward
    // the next LOG_ID.
    if (cancelledFrom > 0) {
        rig.addJournalRows(1, cancelledFrom - 1);
        rig.addJournalRows(cancelledFrom, existing, 1);
    } else if (existing > 0) {
        rig.addJournalRows(1, existing);
    }
    ProtocolJournal journal(*rig.db);
    journal.open();
    QCOMPARE(journal.nextLogId(), expected);
    SnapshotModel list;
    journal.load(list);
    // load shows only rows this journal has written since open, so earlier rows never appear even
    // if they are not cancelled.
    QCOMPARE(list.rowCount(), 0); // rows written before the opening are never shown

    ProtocolJournal::Row row;
    row.ProdCode = QStringLiteral("000001");
    row.OperDate = QDate(2024, 5, 6);
    row.OperTime = QStringLiteral("12:00:00");
    // insert returns the LOG_ID it used, and each call takes the next one.
    QCOMPARE(journal.insert(row), expected);
    QCOMPARE(journal.insert(row), expected + 1);
    journal.load(list);
    QCOMPARE(list.rowCount(), 2);
    // load orders rows by LOG_ID descending, so the second insert is row 0.
    QCOMPARE(list.value(0, QStringLiteral("LOG_ID")).toInt(), expected + 1); // newest first
}

void TestWeighingCore::anotherWriterAppends()
{
    WeighingRig rig;
    QVERIFY2(rig.ok(), qPrintable(rig.error()));
    rig.addJournalRows(1, 5);
    ProtocolJournal journal(*rig.db);
    journal.open();
    // The value 6 is read at open, before the other writer adds rows.
    QCOMPARE(journal.nextLogId(), 6);

    // Another program on the same files appends rows 6 and 7 while the window is open.
    {
        // A separate connection name gives a second connection to the same data folder. The object
        // goes out of scope before the journal inserts again.
        Database other(QStringLiteral("otherWriter"));
        other.setConnectionString(BuildConnectionString(rig.dataFolder()));
        other.open();
        for (int id : {6, 7}) {
            other.exec(QStringLiteral("insert into Protocol.DBF (LOG_ID, PROD_CODE, OPER_TYPE, IS_CANCEL) "
                                      "values (:LOG_ID, '000099', 1, 0)"),
                       {{QStringLiteral("LOG_ID"), id}});
        }
    }

    ProtocolJournal::Row row;
    row.ProdCode = QStringLiteral("000001");
    row.OperDate = QDate(2024, 5, 6);
    // insert does not reuse the 6 it saw at open: it returns 8, after the other writer's rows 6
    // and 7, so ids stay unique across programs sharing the files.
    QCOMPARE(journal.insert(row), 8);
    QCOMPARE(journal.insert(row), 9);

    QList<int> ids;
    for (const DiskRecord& r : rig.journalOnDisk())
        ids << r.fields.value(QStringLiteral("LOG_ID")).toInt();
    // The file keeps rows in append order, so the ids read back are the plain sequence.
    QCOMPARE(ids, QList<int>({1, 2, 3, 4, 5, 6, 7, 8, 9}));

    // The list holds this window's rows only: the operator cannot cancel the other program's.
    SnapshotModel list;
    journal.load(list);
    QCOMPARE(list.rowCount(), 2);
    QCOMPARE(list.value(0, QStringLiteral("LOG_ID")).toInt(), 9);
    QCOMPARE(list.value(1, QStringLiteral("LOG_ID")).toInt(), 8);
}

void TestWeighingCore::rowReachesTheFile()
{
    WeighingRig rig;
    QVERIFY2(rig.ok(), qPrintable(rig.error()));
    ProtocolJournal journal(*rig.db);
    journal.open();
    ProtocolJournal::Row row;
    row.ProdCode = QStringLiteral("000001");
    row.OperDate = QDate(2024, 12, 31);
    row.OperTime = QStringLiteral("23:59:58");
    row.WeightTot = 1.234;
    row.WeightUR = dec("12.345");
    row.WeightUS = dec("12.3");
    row.Quant = 100;
    row.WeightAcc = 0.05;
    row.OperType = 1;
    // An empty journal gives LOG_ID 1 to the first insert.
    QCOMPARE(journal.insert(row), 1);

    const QList<DiskRecord> disk = rig.journalOnDisk();
    QCOMPARE(disk.size(), 1);
    const QMap<QString, QString>& f = disk[0].fields;
    QVERIFY(!disk[0].deleted);
    QCOMPARE(f.value(QStringLiteral("LOG_ID")), QStringLiteral("1"));
    QCOMPARE(f.value(QStringLiteral("PROD_CODE")), QStringLiteral("000001"));
    // The date reaches the file as YYYYMMDD text, and the time keeps the text it was given.
    QCOMPARE(f.value(QStringLiteral("OPER_DATE")), QStringLiteral("20241231"));
    QCOMPARE(f.value(QStringLiteral("OPER_TIME")), QStringLiteral("23:59:58"));
    QCOMPARE(f.value(QStringLiteral("WEIGHT_TOT")).toDouble(), 1.234);
    QCOMPARE(f.value(QStringLiteral("WEIGHT_UR")), dec("12.345"));
    QCOMPARE(f.value(QStringLiteral("WEIGHT_US")), dec("12.3"));
    QCOMPARE(f.value(QStringLiteral("QUANT")), QStringLiteral("100"));
    QCOMPARE(f.value(QStringLiteral("WEIGHT_ACC")).toDouble(), 0.05);
    QCOMPARE(f.value(QStringLiteral("OPER_TYPE")), QStringLiteral("1"));
    // IS_CANCEL is written as 0 on insert without the row setting it.
    QCOMPARE(f.value(QStringLiteral("IS_CANCEL")), QStringLiteral("0"));
}

void TestWeighingCore::cancelKeepsTheRow()
{
    WeighingRig rig;
    QVERIFY2(rig.ok(), qPrintable(rig.error()));
    ProtocolJournal journal(*rig.db);
    journal.open();
    ProtocolJournal::Row row;
    row.ProdCode = QStringLiteral("000001");
    row.OperDate = QDate(2024, 5, 6);
    journal.insert(row);
    journal.insert(row);
    // cancel marks the row by LOG_ID and does not delete it from the file. The list then drops it
    // while the disk still holds both rows.
    journal.cancel(2);
    SnapshotModel list;
    journal.load(list);
    QCOMPARE(list.rowCount(), 1);
    QCOMPARE(list.value(0, QStringLiteral("LOG_ID")).toInt(), 1);
    const QList<DiskRecord> disk = rig.journalOnDisk();
    QCOMPARE(disk.size(), 2);
    QCOMPARE(disk[1].fields.value(QStringLiteral("LOG_ID")), QStringLiteral("2"));
    QCOMPARE(disk[1].fields.value(QStringLiteral("IS_CANCEL")), QStringLiteral("1"));
    QVERIFY(!disk[1].deleted);
}

void TestWeighingCore::failedInsertCountsNothing()
{
    WeighingRig rig;
    QVERIFY2(rig.ok(), qPrintable(rig.error()));
    rig.db->close();
    QString readOnly = BuildConnectionString(rig.dataFolder());
    // The swap relies on BuildConnectionString producing the text "ReadOnly=False". Without it,
    // replace changes nothing and the insert would not fail.
    readOnly.replace(QStringLiteral("ReadOnly=False"), QStringLiteral("ReadOnly=True"));
    rig.db->setConnectionString(readOnly);
    rig.db->open();
    ProtocolJournal journal(*rig.db);
    journal.open();
    ProtocolJournal::Row row;
    row.ProdCode = QStringLiteral("000001");
    row.OperDate = QDate(2024, 5, 6);
    // A failing insert must throw AppError, leave nextLogId at 1 and write nothing, so a failed
    // write uses up no id.
    QVERIFY_THROWS_EXCEPTION(AppError, journal.insert(row));
    QCOMPARE(journal.nextLogId(), 1);
    QVERIFY(rig.journalOnDisk().isEmpty());
}

void TestWeighingCore::listColumns()
{
    WeighingRig rig;
    QVERIFY2(rig.ok(), qPrintable(rig.error()));
    ProtocolJournal journal(*rig.db);
    journal.open();
    ProtocolJournal::Row row;
    row.ProdCode = QStringLiteral("000123");
    row.OperDate = QDate(2024, 3, 9);
    row.OperTime = QStringLiteral("08:07:06");
    row.WeightTot = 1234.5;
    row.WeightUR = dec("12.345");
    row.WeightUS = dec("12.35");
    // A large count shows whether Quant is grouped; the expected "100000" shows it is not, unlike
    // WeightTot.
    row.Quant = 100000;
    row.WeightAcc = 0.005;
    row.OperType = 2;
    journal.insert(row);
    SnapshotModel snapshot;
    ProtocolListModel list(&snapshot);
    journal.load(snapshot);
    QCOMPARE(list.rowCount(), 1);
    // The list has seven columns, in the caption order below.
    QCOMPARE(list.columnCount(), 7);

    const QStringList captions = {QStringLiteral("Код товара"),
                                  QStringLiteral("Дата"),
                                  QStringLiteral("Время"),
                                  QStringLiteral("Масса, кг"),
                                  QStringLiteral("Масса шт., г"),
                                  QStringLiteral("Кол-во, шт."),
                                  QStringLiteral("Погр. изм.")};
    for (int c = 0; c < captions.size(); ++c)
        QCOMPARE(list.headerData(c, Qt::Horizontal).toString(), captions[c]);

    const QLocale locale = QLocale::system();
    const auto text = [&](int c) { return list.data(list.index(0, c)).toString(); };
    QCOMPARE(text(ProtocolListModel::ProdCode), QStringLiteral("000123"));
    // The date follows the system locale's short format, so the test builds its expectation from
    // the same locale.
    QCOMPARE(text(ProtocolListModel::OperDate), locale.toString(QDate(2024, 3, 9), QLocale::ShortFormat));
    QCOMPARE(text(ProtocolListModel::OperTime), QStringLiteral("08:07:06"));
    // "#,##0.000": grouped thousands, three decimals.
    QCOMPARE(text(ProtocolListModel::WeightTot),
             QStringLiteral("1") + locale.groupSeparator() + QStringLiteral("234") + locale.decimalPoint()
                 + QStringLiteral("500"));
    // WeightUS is shown as stored, without reformatting to three decimals.
    QCOMPARE(text(ProtocolListModel::WeightUS), dec("12.35"));
    QCOMPARE(text(ProtocolListModel::Quant), QStringLiteral("100000"));
    QCOMPARE(text(ProtocolListModel::WeightAcc), dec("0.005"));

    const auto align = [&](int c) {
        // Only the horizontal bits are compared, so any vertical alignment the model adds does not
        // affect the test.
        return Qt::Alignment(list.data(list.index(0, c), Qt::TextAlignmentRole).toInt()) & Qt::AlignHorizontal_Mask;
    };
    QCOMPARE(align(ProtocolListModel::OperDate), Qt::AlignHCenter);
    QCOMPARE(align(ProtocolListModel::OperTime), Qt::AlignHCenter);
    for (int c : {ProtocolListModel::WeightTot,
                  ProtocolListModel::WeightUS,
                  ProtocolListModel::Quant,
                  ProtocolListModel::WeightAcc})
        QCOMPARE(align(c), Qt::AlignRight);
    // Rows are read-only, so a cancel can only go through the journal and not by editing the list.
    QVERIFY(!(list.flags(list.index(0, 0)) & Qt::ItemIsEditable));
}

void TestWeighingCore::timeText()
{
    // timeText always gives a zero-padded 24-hour hh:mm:ss, including seconds equal to zero.
    QCOMPARE(ProtocolJournal::timeText(QTime(9, 5, 7)), QStringLiteral("09:05:07"));
    QCOMPARE(ProtocolJournal::timeText(QTime(23, 59, 0)), QStringLiteral("23:59:00"));
    QCOMPARE(ProtocolJournal::timeText(QTime(0, 0, 0)), QStringLiteral("00:00:00"));
}

void TestWeighingCore::shortErrorText_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    // Known English messages from the port layer are replaced by a short Russian line, keeping the
    // error code.
    QTest::newRow("port open failure, localised, one line") << "Unable to open com port (win error code: 2)"
                                                            << "Невозможно открыть COM-порт (код ошибки: 2)";
    // Text with no replacement passes through unchanged.
    QTest::newRow("own Russian text unchanged") << "Нет соединения с файлами данных."
                                                << "Нет соединения с файлами данных.";
}

void TestWeighingCore::shortErrorText()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(::shortErrorText(message), shown);
}

void TestWeighingCore::saveChecks_data()
{
    QTest::addColumn<int>("accuracyState");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("expected");
    const int notDetermined = int(PieceMassState::SaveCheck::NotDetermined);
    const int notANumber = int(PieceMassState::SaveCheck::NotANumber);
    const int confirm = int(PieceMassState::SaveCheck::NeedsConfirmation);
    const int allowed = int(PieceMassState::SaveCheck::Allowed);
    // Accuracy state 0 allows saving, 1 asks for confirmation and 2 blocks saving as not
    // determined.
    QTest::newRow("sufficient") << 0 << dec("12.345") << allowed;
    QTest::newRow("insufficient asks") << 1 << dec("12.3") << confirm;
    QTest::newRow("not determined, whatever the text") << 2 << dec("12.3") << notDetermined;
    // Checks run in order: state 2 comes before the empty-text check, and the empty-text check
    // comes before the confirmation for state 1.
    QTest::newRow("not determined wins over empty") << 2 << QString() << notDetermined;
    QTest::newRow("empty text") << 0 << QString() << notANumber;
    QTest::newRow("empty text before asking") << 1 << QString() << notANumber;
    // Text without a decimal separator is still a number and may be saved.
    QTest::newRow("whole grams") << 0 << QStringLiteral("12") << allowed;
}

void TestWeighingCore::saveChecks()
{
    QFETCH(int, accuracyState);
    QFETCH(QString, shown);
    QFETCH(int, expected);
    PieceMassState state;
    state.AccuracyState = accuracyState;
    QCOMPARE(int(state.checkSave(shown)), expected);
}

void TestWeighingCore::lamp_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("lamp");
    QTest::newRow("sufficient") << 0 << int(PieceMassState::Lamp::WindowColour);
    QTest::newRow("insufficient") << 1 << int(PieceMassState::Lamp::Flashing);
    QTest::newRow("not determined") << 2 << int(PieceMassState::Lamp::SteadyRed);
    // States outside 0 to 2 fall back to the window colour, the same as the sufficient state.
    QTest::newRow("unknown state") << 7 << int(PieceMassState::Lamp::WindowColour);
}

void TestWeighingCore::lamp()
{
    QFETCH(int, state);
    QFETCH(int, lamp);
    QCOMPARE(int(PieceMassState::lampFor(state)), lamp);
}

QTEST_GUILESS_MAIN(TestWeighingCore)
#include "TestWeighingCore.moc"
