// The empty-tables tool and the table definitions it shares with the tests.
#include "tests/common/FileBytes.h"
#include "tests/data/DataFixture.h"

#include "app/AppError.h"

#include <QDate>
#include <QProcess>
#include <QTest>

namespace {

struct FieldBytes
{
    QByteArray name;
    char type;
    int length;
    int decimals;
};

QList<FieldBytes> fieldsIn(const QByteArray& file)
{
    QList<FieldBytes> out;
    // Field descriptors are 32 bytes each and start right after the 32-byte file header. The loop
    // stops at the '\r' that ends the list, or when fewer than 32 bytes remain, so a truncated
    // file gives a shorter list rather than reading past the end.
    for (int pos = 32; pos + 32 <= file.size() && file[pos] != '\r'; pos += 32) {
        // The name occupies 11 bytes padded with NULs, so the text before the first NUL is the
        // name. Type, length and decimals sit at offsets 11, 16 and 17. Length and decimals are
        // read unsigned so that lengths up to 255 stay positive.
        out.append({file.mid(pos, 11).split('\0').first(),
                    file[pos + 11],
                    static_cast<unsigned char>(file[pos + 16]),
                    static_cast<unsigned char>(file[pos + 17])});
    }
    return out;
}

// Runs the tool and returns its stdout followed by its stderr. The exit code is -1 when the tool
// does not finish within 30 s or does not exit normally, so any failure differs from the 0 and 2
// the tests expect.
QString runTool(const QStringList& args, int& exitCode)
{
    QProcess p;
    p.start(QStringLiteral(EMPTY_TABLES_TOOL), args);
    if (!p.waitForFinished(30000)) {
        exitCode = -1;
        return {};
    }
    exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError());
}

} // namespace

class TestEmptyTables : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void layoutOfTheFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("expected"); // name type length decimals, one field each
        QTest::newRow("Products.DBF") << "Products.DBF"
                                      << "PROD_ID N 10 0|PROD_CODE C 6 0|PROD_NAME C 150 0|PROD_UW_R C 12 0|"
                                         "PROD_UW_S C 12 0|PROD_UWACC N 12 5|PROD_PACKW N 12 4|PROD_WLPAR N 10 0|"
                                         "PROD_WHPAR N 10 0";
        QTest::newRow("Protocol.DBF") << "Protocol.DBF"
                                      << "LOG_ID N 10 0|PROD_CODE C 6 0|OPER_DATE D 8 0|OPER_TIME C 8 0|"
                                         "WEIGHT_TOT N 12 4|WEIGHT_UR C 12 0|WEIGHT_US C 12 0|QUANT N 10 0|"
                                         "WEIGHT_ACC N 12 5|OPER_TYPE N 1 0|IS_CANCEL N 1 0";
    }

    void layoutOfTheFiles()
    {
        QFETCH(QString, file);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        // The folder and its parent do not exist yet, so the run succeeds only if the tool creates
        // the whole path.
        const QString folder = QDir(dir.path()).filePath(QStringLiteral("new/Data"));
        int code = 0;
        const QString out = runTool({folder}, code);
        QCOMPARE(code, 0);
        QVERIFY2(out.contains(QStringLiteral("Созданы")), qPrintable(out));

        const QByteArray b = readFileBytes(QDir(folder).filePath(file));
        QCOMPARE(int(static_cast<unsigned char>(b[0])), 0x03);
        const QDate today = QDate::currentDate();
        // Byte 1 holds the year less 1900, and bytes 2 and 3 hold the month and day, so a file
        // stamped today in 2024 has 124 in byte 1.
        QCOMPARE(int(static_cast<unsigned char>(b[1])) + 1900, today.year());
        QCOMPARE(int(b[2]), today.month());
        QCOMPARE(int(b[3]), today.day());
        QCOMPARE(dbfCount(b), 0);
        QCOMPARE(int(static_cast<unsigned char>(b[29])), 0xC9);
        QStringList fields;
        // Starts at 1 for the flag byte that leads each record. For Products.DBF the fields add
        // 234, giving 235; for Protocol.DBF they add 92, giving 93.
        int recordLength = 1;
        for (const FieldBytes& f : fieldsIn(b)) {
            fields << QStringLiteral("%1 %2 %3 %4")
                          .arg(QString::fromLatin1(f.name), QString(QLatin1Char(f.type)))
                          .arg(f.length)
                          .arg(f.decimals);
            recordLength += f.length;
        }
        QCOMPARE(fields.join(QLatin1Char('|')), expected);
        // Header, descriptors and the '\r' terminator: 9 fields give 32 + 288 + 1 = 321 bytes, and
        // 11 fields give 385.
        const int headerLength = 32 + 32 * fields.size() + 1;
        // Bytes 8–9 and 10–11 are little-endian 16-bit numbers, so the low byte comes first.
        QCOMPARE(int(static_cast<unsigned char>(b[8]) | static_cast<unsigned char>(b[9]) << 8), headerLength);
        QCOMPARE(int(static_cast<unsigned char>(b[10]) | static_cast<unsigned char>(b[11]) << 8), recordLength);
        // Only the header and one trailing byte, so the file holds no records at all.
        QCOMPARE(b.size(), headerLength + 1);
        QCOMPARE(b.back(), char(0x1A));
    }

    // The widest values of the data model fit the fields the tool makes.
    void rangesFit()
    {
        // Each value is the widest its field should take. For example, 2147483647 × 2 = 4294967294
        // needs all ten digits of LOG_ID, and -999999999 fills QUANT's 10 characters with its
        // sign.
        DataFixture fx;
        auto db = fx.open();
        db->exec(QStringLiteral(
                     "insert into Products.DBF (PROD_ID, PROD_CODE, PROD_NAME, PROD_UW_R, PROD_UW_S, "
                     "PROD_UWACC, PROD_PACKW, PROD_WLPAR, PROD_WHPAR) values (:a, :b, :c, :d, :e, :f, :g, :h, :i)"),
                 params({{"a", 999999999},
                         {"b", "999999"},
                         {"c", QString(150, QChar(0x416))},
                         {"d", "8388,600"},
                         {"e", "8388,6"},
                         {"f", 0.00005},
                         {"g", 32.0},
                         {"h", 999999.0},
                         {"i", 999999.0}}));
        db->exec(QStringLiteral("insert into Protocol.DBF (LOG_ID, PROD_CODE, OPER_DATE, OPER_TIME, WEIGHT_TOT, "
                                "WEIGHT_UR, WEIGHT_US, QUANT, WEIGHT_ACC, OPER_TYPE, IS_CANCEL) values "
                                "(:a, :b, :c, :d, :e, :f, :g, :h, :i, 2, 1)"),
                 params({{"a", 2147483647LL * 2},
                         {"b", "000000"},
                         {"c", QDate(2099, 12, 31)},
                         {"d", "23:59:59"},
                         {"e", -9999.9999},
                         {"f", "8388,600"},
                         {"g", "8388,6"},
                         {"h", -999999999},
                         {"i", 1234.56789}}));
        // Reading the row back with exact comparisons shows that the values were stored without
        // being cut or rounded, including WEIGHT_ACC's five decimals.
        QSqlQuery q = db->exec(QStringLiteral("select WEIGHT_TOT, QUANT, WEIGHT_ACC, OPER_DATE from Protocol.DBF"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toDouble(), -9999.9999);
        QCOMPARE(q.value(1).toLongLong(), -999999999LL);
        QCOMPARE(q.value(2).toDouble(), 1234.56789);
        QCOMPARE(q.value(3).toString(), QStringLiteral("2099-12-31"));
    }

    void refusesToOverwrite_data()
    {
        QTest::addColumn<QStringList>("existing");
        QTest::newRow("both") << QStringList {"Products.DBF", "Protocol.DBF"};
        // Only the name differs in case from the one the tool writes, yet the tool must still see
        // the file as present and refuse.
        QTest::newRow("journal only, in other case") << QStringList {"protocol.dbf"};
        QTest::newRow("catalogue only") << QStringList {"Products.DBF"};
    }

    void refusesToOverwrite()
    {
        QFETCH(QStringList, existing);
        QTemporaryDir dir;
        for (const QString& name : existing)
            writeFileBytes(QDir(dir.path()).filePath(name), "keep me");
        int code = 0;
        const QString out = runTool({dir.path()}, code);
        QVERIFY2(code != 0, qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral("уже существует")), qPrintable(out));
        const QStringList after = QDir(dir.path()).entryList(QDir::Files);
        // The tool must stop before it writes either file, even when only one of the two already
        // exists.
        QCOMPARE(after.size(), existing.size()); // nothing new beside the existing file either
        for (const QString& name : existing)
            QCOMPARE(readFileBytes(QDir(dir.path()).filePath(name)), QByteArray("keep me"));
    }

    void usage()
    {
        int code = 0;
        const QString out = runTool({}, code);
        // Running without a folder argument exits with 2 and prints the usage line.
        QCOMPARE(code, 2);
        QVERIFY(out.contains(QStringLiteral("scales-empty-tables <folder>")));
    }
};

QTEST_GUILESS_MAIN(TestEmptyTables)
#include "TestEmptyTables.moc"
