// The program's statements against real tables in a temporary folder, each checked through the
// SQL layer and, after every write, against the raw record bytes in the file.
#include "tests/common/FileBytes.h"
#include "tests/data/DataFixture.h"
#include "tests/data/Statements.h"

#include "app/AppError.h"

#include <QDate>
#include <QTest>
#include <clocale>

namespace {

// Character fields are stored left-aligned and blank-filled to their width, as the expected bytes
// for names and comma texts show.
QByteArray padRight(const QByteArray& b, int width)
{
    return b + QByteArray(width - b.size(), ' ');
}

// Numeric fields are stored right-aligned: padLeft("2", 10) gives eight blanks and then "2".
QByteArray padLeft(const QByteArray& b, int width)
{
    return QByteArray(width - b.size(), ' ') + b;
}

// The leading blank puts this name before every other when rows are ordered by name, as
// catalogueAndEditorQueries checks.
const QString kOffName = QStringLiteral(" Товары не из справочника");

// Every journal row written here carries the same comma texts for WEIGHT_UR and WEIGHT_US and the
// same WEIGHT_ACC. OPER_TIME is cut from the same date-time as OPER_DATE, so the two columns
// agree.
void insertWeighing(
    Database& db, int logId, const QString& code, const QDateTime& when, double weight, int quant, int operType)
{
    db.exec(Stmt::comInsProt,
            params({{"LOG_ID", logId},
                    {"PROD_CODE", code},
                    {"OPER_DATE", when},
                    {"OPER_TIME", when.time().toString(QStringLiteral("hh:mm:ss"))},
                    {"WEIGHT_TOT", weight},
                    {"WEIGHT_UR", QStringLiteral("0,125")},
                    {"WEIGHT_US", QStringLiteral("0,13")},
                    {"QUANT", quant},
                    {"WEIGHT_ACC", 0.0005},
                    {"OPER_TYPE", operType}}));
}

// All report data fall in one month, so the day alone tells the rows apart; hours, minutes and
// seconds default to zero.
QDateTime at(int day, int h = 0, int m = 0, int s = 0)
{
    return QDateTime(QDate(2024, 3, day), QTime(h, m, s));
}

// Products and a journal over three days, both operation types, one cancelled row, a row of the
// off-catalogue product and a row whose product is not in the catalogue.
void fillReportData(Database& db)
{
    db.exec(Stmt::insertOffCatalogue);
    insertProduct(db, 1, QStringLiteral("000001"), QStringLiteral("Болт"));
    insertProduct(db, 2, QStringLiteral("000002"), QStringLiteral("Гайка"));
    insertProduct(db, 3, QStringLiteral("000003"), QStringLiteral("Шайба"));
    insertWeighing(db, 1, QStringLiteral("000001"), at(15, 8), 1.5, 10, 2);
    insertWeighing(db, 2, QStringLiteral("000001"), at(15, 23, 59, 59), 0.25, 5, 2);
    // One second past midnight falls on day 16, so a one-day report for day 15 leaves this row
    // out.
    insertWeighing(db, 3, QStringLiteral("000001"), at(16, 0, 0, 1), 0.7, 7, 2);
    insertWeighing(db, 4, QStringLiteral("000002"), at(15, 9, 30), 0.3, 3, 1);
    insertWeighing(db, 5, QStringLiteral("000002"), at(15, 10), 0.4, 4, 2);
    insertWeighing(db, 6, QStringLiteral("000000"), at(15, 11), 0.2, 2, 2);
    // Code 000009 has no catalogue row, so the summary's join drops it while the detail report
    // keeps it.
    insertWeighing(db, 7, QStringLiteral("000009"), at(15, 12), 10, 100, 2);
    insertWeighing(db, 8, QStringLiteral("000001"), at(14, 17), 0.1, 1, 2);
    // Cancelling LOG_ID 5 leaves product 000002 with type 2 only in reports over all rows.
    db.exec(Stmt::comUpdProt, params({{"LOG_ID", 5}}));
}

QByteArray todayHeaderDate()
{
    const QDate d = QDate::currentDate();
    // The header's last-update date is three bytes: years since 1900, month and day. A write is
    // expected to stamp today.
    return QByteArray() + char(d.year() - 1900) + char(d.month()) + char(d.day());
}

} // namespace

class TestDataStatements : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The program runs with the system's numeric locale; under ru_RU that is a comma.
        std::setlocale(LC_ALL, "");
        // The expected raw numeric bytes below always use a point, whatever separator is logged
        // here. The comma texts are character fields and pass through as given.
        qInfo("LC_NUMERIC decimal point: '%s'", std::localeconv()->decimal_point);
    }

    void offCatalogueRow()
    {
        DataFixture fx;
        auto db = fx.open();
        QVERIFY(db->isReadWrite());
        // The fixture starts with an empty Products table.
        QCOMPARE(selectRows(*db, Stmt::findOffCatalogue).size(), 0);

        db->exec(Stmt::insertOffCatalogue);

        const QByteArray file = readFileBytes(fx.products());
        QCOMPARE(dbfCount(file), 1);
        const QByteArray rec = dbfRecord(file, 0);
        // A blank first byte marks a live record; a deleted one carries '*'.
        QCOMPARE(rec.left(1), QByteArray(" "));
        QCOMPARE(dbfField(file, rec, "PROD_ID"), padLeft("0", 10));
        QCOMPARE(dbfField(file, rec, "PROD_CODE"), QByteArray("000000"));
        // The name is stored in CP1251 and blank-filled to the 150-byte field.
        QCOMPARE(dbfField(file, rec, "PROD_NAME"), padRight(cp1251(kOffName), 150));
        // Fields the insert does not name stay blank in the record.
        for (const char* blank : {"PROD_UW_R", "PROD_UW_S", "PROD_UWACC", "PROD_PACKW", "PROD_WLPAR", "PROD_WHPAR"})
            QVERIFY2(dbfField(file, rec, blank).trimmed().isEmpty(), blank);
        QCOMPARE(file.mid(1, 3), todayHeaderDate());
        QCOMPARE(file.back(), char(0x1A));
        // The file is a 32-byte header, nine 32-byte field descriptors, one terminator byte, the
        // single record and the end marker.
        QCOMPARE(file.size(), 32 + 9 * 32 + 1 + rec.size() + 1);

        const auto rows = selectRows(*db, Stmt::findOffCatalogue);
        QCOMPARE(rows.size(), 1);
        QSqlQuery q = db->exec(Stmt::findOffCatalogue);
        QVERIFY(q.next());
        QCOMPARE(q.value("PROD_ID").toLongLong(), 0);
        QCOMPARE(q.value("PROD_NAME").toString(), kOffName);
        // A blank character field reads back as an empty string, whereas a blank numeric field
        // reads as null.
        QCOMPARE(q.value("PROD_UW_R").toString(), QString());
        QVERIFY(q.value("PROD_UWACC").isNull());
    }

    // Each write statement of the product editor, the catalogue and the piece-mass acquisition,
    // on a table holding the off-catalogue row and product 1; the record is then read raw.
    void productWrites_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QVariantMap>("bound");
        QTest::addColumn<int>("record");
        QTest::addColumn<QVariantMap>("raw"); // field -> expected bytes; "*" -> deleted mark

        // Record 2 follows the off-catalogue row and product 1. The comma texts are kept byte for
        // byte, so "1,250" keeps its trailing zero. Numbers get fixed decimals in 12 bytes: 0.005
        // becomes "0.00500" and 0.125 becomes "0.1250". Whole values fill 10 bytes.
        QTest::newRow("insert of nine fields")
            << Stmt::comInsProd
            << QVariantMap {{"PROD_ID", 2},
                            {"PROD_CODE", "123456"},
                            {"PROD_NAME", QStringLiteral("Гайка М8 оцинкованная")},
                            {"PROD_UW_R", "1,250"},
                            {"PROD_UW_S", "1,25"},
                            {"PROD_UWACC", 0.005},
                            {"PROD_PACKW", 0.125},
                            {"PROD_WLPAR", 10.0},
                            {"PROD_WHPAR", 999999.0}}
            << 2
            << QVariantMap {{"*", QByteArray(" ")},
                            {"PROD_ID", padLeft("2", 10)},
                            {"PROD_CODE", QByteArray("123456")},
                            {"PROD_NAME", padRight(cp1251(QStringLiteral("Гайка М8 оцинкованная")), 150)},
                            {"PROD_UW_R", padRight("1,250", 12)},
                            {"PROD_UW_S", padRight("1,25", 12)},
                            {"PROD_UWACC", padLeft("0.00500", 12)},
                            {"PROD_PACKW", padLeft("0.1250", 12)},
                            {"PROD_WLPAR", padLeft("10", 10)},
                            {"PROD_WHPAR", padLeft("999999", 10)}};

        // 31.999 is written with four decimals as "31.9990", and 1000000 still fits the ten-byte
        // field.
        QTest::newRow("update of eight fields")
            << Stmt::comUpdProd
            << QVariantMap {{"PROD_ID", 1},
                            {"PROD_CODE", "654321"},
                            {"PROD_NAME", QStringLiteral("Ёрш")},
                            {"PROD_UW_R", "12,345"},
                            {"PROD_UW_S", "12,3"},
                            {"PROD_UWACC", 0.05},
                            {"PROD_PACKW", 31.999},
                            {"PROD_WLPAR", 0.0},
                            {"PROD_WHPAR", 1000000.0}}
            << 1
            << QVariantMap {{"*", QByteArray(" ")},
                            {"PROD_ID", padLeft("1", 10)},
                            {"PROD_CODE", QByteArray("654321")},
                            {"PROD_NAME", padRight(cp1251(QStringLiteral("Ёрш")), 150)},
                            {"PROD_UW_R", padRight("12,345", 12)},
                            {"PROD_UW_S", padRight("12,3", 12)},
                            {"PROD_UWACC", padLeft("0.05000", 12)},
                            {"PROD_PACKW", padLeft("31.9990", 12)},
                            {"PROD_WLPAR", padLeft("0", 10)},
                            {"PROD_WHPAR", padLeft("1000000", 10)}};

        // Only the three piece-mass fields change; code, name, pack weight and limits keep the
        // values productWrites sets up for product 1.
        QTest::newRow("update of the piece mass")
            << Stmt::comUpdProdUnitW
            << QVariantMap {{"PROD_ID", 1}, {"PROD_UW_R", "0,667"}, {"PROD_UW_S", "0,67"}, {"PROD_UWACC", 0.00123}} << 1
            << QVariantMap {{"*", QByteArray(" ")},
                            {"PROD_ID", padLeft("1", 10)},
                            {"PROD_CODE", QByteArray("000001")},
                            {"PROD_NAME", padRight(cp1251(QStringLiteral("Болт")), 150)},
                            {"PROD_UW_R", padRight("0,667", 12)},
                            {"PROD_UW_S", padRight("0,67", 12)},
                            {"PROD_UWACC", padLeft("0.00123", 12)},
                            {"PROD_PACKW", padLeft("1.5000", 12)},
                            {"PROD_WLPAR", padLeft("5", 10)},
                            {"PROD_WHPAR", padLeft("50", 10)}};

        // Deletion only sets the mark, and the record keeps every byte of its values.
        QTest::newRow("delete by PROD_ID") << Stmt::comDelProd << QVariantMap {{"PROD_ID", 1}} << 1
                                           << QVariantMap {{"*", QByteArray("*")},
                                                           {"PROD_ID", padLeft("1", 10)},
                                                           {"PROD_CODE", QByteArray("000001")},
                                                           {"PROD_NAME", padRight(cp1251(QStringLiteral("Болт")), 150)},
                                                           {"PROD_UW_R", padRight("2,5", 12)},
                                                           {"PROD_UW_S", padRight("2,5", 12)},
                                                           {"PROD_UWACC", padLeft("0.05000", 12)},
                                                           {"PROD_PACKW", padLeft("1.5000", 12)},
                                                           {"PROD_WLPAR", padLeft("5", 10)},
                                                           {"PROD_WHPAR", padLeft("50", 10)}};
    }

    void productWrites()
    {
        QFETCH(QString, statement);
        QFETCH(QVariantMap, bound);
        QFETCH(int, record);
        QFETCH(QVariantMap, raw);

        DataFixture fx;
        auto db = fx.open();
        db->exec(Stmt::insertOffCatalogue);
        insertProduct(*db,
                      1,
                      QStringLiteral("000001"),
                      QStringLiteral("Болт"),
                      QStringLiteral("2,5"),
                      QStringLiteral("2,5"),
                      0.05,
                      1.5,
                      5,
                      50);
        // This snapshot is used later to show that no other record changed.
        const QByteArray before = readFileBytes(fx.products());

        db->exec(statement, params(bound));

        const QByteArray file = readFileBytes(fx.products());
        const QByteArray rec = dbfRecord(file, record);
        // The expected first byte is blank for a live record and '*' for a deleted one.
        QCOMPARE(rec.left(1), raw.value("*").toByteArray());
        for (auto it = raw.cbegin(); it != raw.cend(); ++it) {
            if (it.key() != QLatin1String("*"))
                QCOMPARE(dbfField(file, rec, it.key().toLatin1()), it.value().toByteArray());
        }
        // Nothing but that record, the header's count and date and the end marker changed.
        for (int r = 0; r < dbfCount(before); ++r) {
            if (r != record)
                QCOMPARE(dbfRecord(file, r), dbfRecord(before, r));
        }
        // The version byte and bytes 8 to 31 (header length, record length, reserved area) must
        // stay the same; bytes 1 to 7, holding date and count, may change.
        QCOMPARE(file.left(1), before.left(1));
        QCOMPARE(file.mid(8, 24), before.mid(8, 24));
        QCOMPARE(file.back(), char(0x1A));
    }

    void catalogueAndEditorQueries()
    {
        DataFixture fx;
        auto db = fx.open();
        db->exec(Stmt::insertOffCatalogue);
        insertProduct(*db, 1, QStringLiteral("000003"), QStringLiteral("Яблоко"));
        insertProduct(*db, 2, QStringLiteral("000001"), QStringLiteral("Болт"));
        // A code holding a quote exercises the quote doubling in codeCheck.
        insertProduct(*db, 3, QStringLiteral("120'01"), QStringLiteral("Abc"));

        QSqlQuery list = db->exec(Stmt::catalogue);
        QStringList names;
        while (list.next())
            names << list.value("PROD_NAME").toString();
        // The off-catalogue row is left out, and the Latin name sorts before the Cyrillic ones.
        QCOMPARE(names, (QStringList {"Abc", "Болт", "Яблоко"}));

        QCOMPARE(selectRows(*db, Stmt::codeCheck(QStringLiteral("000001"))).size(), 1);
        QCOMPARE(selectRows(*db, Stmt::codeCheck(QStringLiteral("120'01"))).size(), 1);
        QCOMPARE(selectRows(*db, Stmt::codeCheck(QStringLiteral("000002"))).size(), 0);

        QSqlQuery max = db->exec(Stmt::maxProdId);
        QVERIFY(max.next());
        QCOMPARE(max.value("MAX_ID").toLongLong(), 3);

        db->exec(Stmt::comDelProd, params({{"PROD_ID", 2}}));
        QCOMPARE(selectRows(*db, Stmt::codeCheck(QStringLiteral("000001"))).size(), 0);
        // Deleting product 2 leaves products 1 and 3.
        QCOMPARE(selectRows(*db, Stmt::catalogue).size(), 2);

        // The reports window's product list holds every row, the off-catalogue one too, and its
        // name sorts before every other.
        const auto all = selectRows(*db, Stmt::reportProducts);
        // The off-catalogue row plus products 1 and 3.
        QCOMPARE(all.size(), 3);
        // A plain statement, not one of the program's, checks only where the off-catalogue name
        // sorts.
        QSqlQuery sorted = db->exec(QStringLiteral("select PROD_NAME from Products.DBF order by PROD_NAME"));
        QVERIFY(sorted.next());
        QCOMPARE(sorted.value(0).toString(), kOffName);
    }

    void freshTablesGiveFirstIdentifiers()
    {
        DataFixture fx;
        auto db = fx.open();
        QSqlQuery maxLog = db->exec(Stmt::maxLogId);
        QVERIFY(maxLog.next());
        QVERIFY(maxLog.value("MAX_LOG_ID").isNull()); // an empty journal: the first row gets 1
        db->exec(Stmt::insertOffCatalogue);
        QSqlQuery maxProd = db->exec(Stmt::maxProdId);
        QVERIFY(maxProd.next());
        // With only the row of id 0 present, the next product identifier is 1.
        QCOMPARE(maxProd.value("MAX_ID").toLongLong() + 1, 1);
    }

    void journal()
    {
        DataFixture fx;
        auto db = fx.open();
        // The date-time parameter carries a time of day; only the day is stored.
        db->exec(Stmt::comInsProt,
                 params({{"LOG_ID", 1},
                         {"PROD_CODE", "000042"},
                         {"OPER_DATE", QDateTime(QDate(2024, 3, 15), QTime(14, 5, 9))},
                         {"OPER_TIME", "14:05:09"},
                         {"WEIGHT_TOT", 1.2345},
                         {"WEIGHT_UR", "0,125"},
                         {"WEIGHT_US", "0,13"},
                         {"QUANT", 999999},
                         {"WEIGHT_ACC", 0.00005},
                         {"OPER_TYPE", 2}}));
        QByteArray file = readFileBytes(fx.protocol());
        QCOMPARE(dbfCount(file), 1);
        QByteArray rec = dbfRecord(file, 0);
        // In order: deletion mark, LOG_ID in 10 bytes, code, the date as eight digits of year,
        // month and day, the time text, WEIGHT_TOT with four decimals in 12, the two comma texts
        // in 12 each, QUANT in 10, WEIGHT_ACC with five decimals in 12, then one byte each for
        // OPER_TYPE and IS_CANCEL.
        const QByteArray expected = QByteArray(" ") + padLeft("1", 10) + "000042" + "20240315" + "14:05:09"
                                    + padLeft("1.2345", 12) + padRight("0,125", 12) + padRight("0,13", 12)
                                    + padLeft("999999", 10) + padLeft("0.00005", 12) + "2" + "0";
        QCOMPARE(rec, expected);

        insertWeighing(*db, 2, QStringLiteral("000042"), at(15, 14, 6), 2.5, 20, 2);
        insertWeighing(*db, 3, QStringLiteral("000042"), at(15, 14, 7), 3.5, 30, 1);
        QSqlQuery max = db->exec(Stmt::maxLogId);
        QVERIFY(max.next());
        QCOMPARE(max.value("MAX_LOG_ID").toLongLong(), 3);

        // Rows from LOG_ID 2 upward, newest first.
        QSqlQuery list = db->exec(Stmt::qryProtocol, params({{"LOG_ID", 2}}));
        QList<qlonglong> ids;
        while (list.next())
            ids << list.value("LOG_ID").toLongLong();
        QCOMPARE(ids, (QList<qlonglong> {3, 2}));

        const QByteArray before = readFileBytes(fx.protocol());
        db->exec(Stmt::comUpdProt, params({{"LOG_ID", 2}}));
        file = readFileBytes(fx.protocol());
        QByteArray changed = dbfRecord(before, 1);
        // IS_CANCEL is the record's last byte, so cancelling flips only that byte to '1'.
        changed[changed.size() - 1] = '1';
        QCOMPARE(dbfRecord(file, 1), changed);
        // The records on either side stay byte for byte.
        QCOMPARE(dbfRecord(file, 0), dbfRecord(before, 0));
        QCOMPARE(dbfRecord(file, 2), dbfRecord(before, 2));

        list = db->exec(Stmt::qryProtocol, params({{"LOG_ID", 2}}));
        ids.clear();
        while (list.next())
            ids << list.value("LOG_ID").toLongLong();
        // The cancelled row 2 drops out of the list.
        QCOMPARE(ids, (QList<qlonglong> {3}));
    }

    void summaryReport_data()
    {
        QTest::addColumn<QVariant>("dateS");
        QTest::addColumn<QVariant>("dateE");
        QTest::addColumn<int>("operType");
        QTest::addColumn<bool>("activeOnly");
        QTest::addColumn<QStringList>("expected"); // code|name|quant|weight

        // Row 6 alone gives quantity 2 and weight 0.200. It comes first because its name begins
        // with a blank.
        const QString off = QStringLiteral("000000| Товары не из справочника|2|0.200");
        // Product 000001 on day 15: LOG_ID 1 and 2 give 10 + 5 = 15 pieces and 1.5 + 0.25 = 1.750.
        // LOG_ID 3 is on day 16, and code 000009 has no catalogue row.
        QTest::newRow("one day, active") << QVariant(QDate(2024, 3, 15)) << QVariant(QDate(2024, 3, 15)) << 2 << true
                                         << QStringList {off, QStringLiteral("000001|Болт|15|1.750")};
        // Counting cancelled rows adds LOG_ID 5 of product 000002, with 4 pieces and 0.400.
        QTest::newRow("one day, all rows")
            << QVariant(QDate(2024, 3, 15)) << QVariant(QDate(2024, 3, 15)) << 2 << false
            << QStringList {off, QStringLiteral("000001|Болт|15|1.750"), QStringLiteral("000002|Гайка|4|0.400")};
        // The start is at noon and the end at midnight of the same day, yet LOG_ID 1 at 08:00 is
        // still counted, so only the day part of each bound matters.
        QTest::newRow("one day as date-times with a time of day")
            << QVariant(at(15, 12)) << QVariant(at(15, 0)) << 2 << true
            << QStringList {off, QStringLiteral("000001|Болт|15|1.750")};
        // Adds LOG_ID 3 and 8: 15 + 7 + 1 = 23 pieces and 1.75 + 0.7 + 0.1 = 2.550.
        QTest::newRow("three days") << QVariant(QDate(2024, 3, 14)) << QVariant(QDate(2024, 3, 16)) << 2 << true
                                    << QStringList {off, QStringLiteral("000001|Болт|23|2.550")};
        // Only LOG_ID 4 has type 1.
        QTest::newRow("incoming") << QVariant(QDate(2024, 3, 15)) << QVariant(QDate(2024, 3, 15)) << 1 << true
                                  << QStringList {QStringLiteral("000002|Гайка|3|0.300")};
        // A start after the end matches nothing.
        QTest::newRow("reversed period") << QVariant(QDate(2024, 3, 16)) << QVariant(QDate(2024, 3, 15)) << 2 << true
                                         << QStringList {};
        QTest::newRow("day without rows")
            << QVariant(QDate(2024, 3, 17)) << QVariant(QDate(2024, 3, 17)) << 2 << true << QStringList {};
    }

    void summaryReport()
    {
        QFETCH(QVariant, dateS);
        QFETCH(QVariant, dateE);
        QFETCH(int, operType);
        QFETCH(bool, activeOnly);
        QFETCH(QStringList, expected);

        DataFixture fx;
        auto db = fx.open();
        fillReportData(*db);
        QSqlQuery q = db->exec(Stmt::sumReport(activeOnly),
                               params({{"DateS", dateS}, {"DateE", dateE}, {"OPER_TYPE", operType}}));
        QStringList got;
        while (q.next()) {
            // Every returned row must have the requested operation type.
            QCOMPARE(q.value("OPER_TYPE").toInt(), operType);
            got << QStringLiteral("%1|%2|%3|%4")
                       .arg(q.value("PROD_CODE").toString(), q.value("PROD_NAME").toString())
                       .arg(q.value("QUANT").toLongLong())
                       .arg(q.value("WEIGHT_TOT").toDouble(), 0, 'f', 3);
        }
        QCOMPARE(got, expected);
    }

    void detailReport_data()
    {
        QTest::addColumn<QString>("prod");
        QTest::addColumn<int>("operType");
        QTest::addColumn<bool>("activeOnly");
        QTest::addColumn<QStringList>("expected"); // LOG_ID|OPER_DATE|OPER_TIME|IS_CANCEL

        // Rows are ordered by date and then time: LOG_ID 8 on day 14 comes first, and LOG_ID 3,
        // one second past midnight on day 16, comes last.
        QTest::newRow("active, by date and time") << "000001" << 2 << true
                                                  << QStringList {"8|2024-03-14|17:00:00|0",
                                                                  "1|2024-03-15|08:00:00|0",
                                                                  "2|2024-03-15|23:59:59|0",
                                                                  "3|2024-03-16|00:00:01|0"};
        QTest::newRow("all rows show the cancelled one")
            << "000002" << 2 << false << QStringList {"5|2024-03-15|10:00:00|1"};
        QTest::newRow("active hides it") << "000002" << 2 << true << QStringList {};
        QTest::newRow("off-catalogue") << "000000" << 2 << true << QStringList {"6|2024-03-15|11:00:00|0"};
        // The detail report reads the journal alone, so this code shows up even though it has no
        // catalogue row.
        QTest::newRow("product not in the catalogue")
            << "000009" << 2 << true << QStringList {"7|2024-03-15|12:00:00|0"};
    }

    void detailReport()
    {
        QFETCH(QString, prod);
        QFETCH(int, operType);
        QFETCH(bool, activeOnly);
        QFETCH(QStringList, expected);

        DataFixture fx;
        auto db = fx.open();
        fillReportData(*db);
        QSqlQuery q = db->exec(Stmt::detReport(activeOnly),
                               params({{"DateS", QDate(2024, 3, 14)},
                                       {"DateE", QDate(2024, 3, 16)},
                                       {"Prod", prod},
                                       {"OPER_TYPE", operType}}));
        QStringList got;
        while (q.next()) {
            QVERIFY(q.value("QUANT").isValid());
            QVERIFY(q.value("WEIGHT_TOT").isValid());
            got << QStringLiteral("%1|%2|%3|%4")
                       .arg(q.value("LOG_ID").toLongLong())
                       .arg(q.value("OPER_DATE").toString(), q.value("OPER_TIME").toString())
                       .arg(q.value("IS_CANCEL").toInt());
        }
        QCOMPARE(got, expected);
        // The date column reads as a date wherever a window converts it.
        if (!expected.isEmpty()) {
            // Runs the query again so the first row's date can be converted on its own.
            q = db->exec(Stmt::detReport(activeOnly),
                         params({{"DateS", QDate(2024, 3, 14)},
                                 {"DateE", QDate(2024, 3, 16)},
                                 {"Prod", prod},
                                 {"OPER_TYPE", operType}}));
            QVERIFY(q.next());
            QVERIFY(q.value("OPER_DATE").toDate().isValid());
        }
    }

    void summaryDeleteAndDetailRestore()
    {
        DataFixture fx;
        auto db = fx.open();
        fillReportData(*db);
        const QByteArray before = readFileBytes(fx.protocol());

        // Cancels only LOG_ID 1 and 2: LOG_ID 3 is on day 16, and LOG_ID 5 is already cancelled
        // and has another code.
        db->exec(Stmt::comSumUpd,
                 params({{"DateS", QDate(2024, 3, 15)},
                         {"DateE", QDate(2024, 3, 15)},
                         {"PROD_CODE", "000001"},
                         {"OPER_TYPE", 2}}));
        QByteArray file = readFileBytes(fx.protocol());
        for (int r = 0; r < 8; ++r) {
            QByteArray expected = dbfRecord(before, r);
            if (r == 0 || r == 1) // LOG_ID 1 and 2: product 000001, type 2, on the 15th
                expected[expected.size() - 1] = '1';
            QCOMPARE(dbfRecord(file, r), expected);
        }

        // The detail statement restores LOG_ID 2 and cancels LOG_ID 3, leaving LOG_ID 1 cancelled.
        db->exec(Stmt::comDetUpd, params({{"IS_CANCEL", 0}, {"LOG_ID", 2}}));
        db->exec(Stmt::comDetUpd, params({{"IS_CANCEL", 1}, {"LOG_ID", 3}}));
        file = readFileBytes(fx.protocol());
        QCOMPARE(dbfField(file, dbfRecord(file, 0), "IS_CANCEL"), QByteArray("1"));
        QCOMPARE(dbfField(file, dbfRecord(file, 1), "IS_CANCEL"), QByteArray("0"));
        QCOMPARE(dbfField(file, dbfRecord(file, 2), "IS_CANCEL"), QByteArray("1"));
        // A restored row comes back with all its values.
        QCOMPARE(dbfRecord(file, 1), dbfRecord(before, 1));

        const auto rows =
            selectRows(*db,
                       Stmt::sumReport(true),
                       params({{"DateS", QDate(2024, 3, 15)}, {"DateE", QDate(2024, 3, 15)}, {"OPER_TYPE", 2}}));
        QCOMPARE(rows.size(), 2);
        // Column 3 is QUANT. For product 000001 only LOG_ID 2 is still active on day 15, which
        // gives 5.
        QCOMPARE(rows[1][3].toLongLong(), 5);
    }

    void deletedProductLeavesJournal()
    {
        DataFixture fx;
        auto db = fx.open();
        fillReportData(*db);
        // Removing product 1 takes 000001 out of the summary's join, leaving only the
        // off-catalogue row.
        db->exec(Stmt::comDelProd, params({{"PROD_ID", 1}}));
        const auto summary =
            selectRows(*db,
                       Stmt::sumReport(true),
                       params({{"DateS", QDate(2024, 3, 14)}, {"DateE", QDate(2024, 3, 16)}, {"OPER_TYPE", 2}}));
        QCOMPARE(summary.size(), 1);
        QCOMPARE(summary[0][0].toString(), QStringLiteral("000000"));
        const auto detail = selectRows(
            *db,
            Stmt::detReport(true),
            params(
                {{"DateS", QDate(2024, 3, 14)}, {"DateE", QDate(2024, 3, 16)}, {"Prod", "000001"}, {"OPER_TYPE", 2}}));
        // The detail report still finds LOG_ID 8, 1, 2 and 3, since it does not consult the
        // catalogue.
        QCOMPARE(detail.size(), 4);
    }
};

// Runs the tests without a GUI application.
QTEST_GUILESS_MAIN(TestDataStatements)
#include "TestDataStatements.moc"
