// The data store against files as they come: other code pages, other letter case, damage,
// values that do not fit, read-only files, changes made by another program.
#include "tests/common/FileBytes.h"
#include "tests/data/DataFixture.h"
#include "tests/data/Statements.h"

#include "app/AppError.h"
#include "data/DbfFile.h"
#include "data/DbfRecordCache.h"
#include "data/TableDefs.h"

#include <QDate>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>
#include <QThread>
#include <clocale>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Right-aligns b in a field of width bytes with leading blanks, the layout the checks below expect
// for numeric fields; padLeft("7", 6) gives five blanks followed by "7".
QByteArray padLeft(const QByteArray& b, int width)
{
    return QByteArray(width - b.size(), ' ') + b;
}

// A product with the unit-mass fields set, as the checks of this file expect them.
void addProduct(Database& db, int id, const QString& code, const QString& name)
{
    // Every product gets the same two unit texts and the same accuracy, so tests that add several
    // products differ only in id, code and name.
    insertProduct(db, id, code, name, QStringLiteral("1"), QStringLiteral("1"), 0.5);
}

// Adds one journal row through Stmt::comInsProt with a fixed date, time, masses and operation type
// 2; only the log id, product code and count vary. Tests that multiply QUANT or compare OPER_TYPE
// rely on these fixed values.
void insertWeighing(Database& db, int logId, const QString& code, int quant)
{
    db.exec(Stmt::comInsProt,
            params({{"LOG_ID", logId},
                    {"PROD_CODE", code},
                    {"OPER_DATE", QDate(2024, 3, 15)},
                    {"OPER_TIME", "10:00:00"},
                    {"WEIGHT_TOT", 1.0},
                    {"WEIGHT_UR", "1"},
                    {"WEIGHT_US", "1"},
                    {"QUANT", quant},
                    {"WEIGHT_ACC", 0.5},
                    {"OPER_TYPE", 2}}));
}

// Protocol.DBF as an older installation made it: masses with three decimals, accuracies with
// two, counts of six digits.
std::vector<DbfField> legacyProtocolFields()
{
    // Starts from the fresh table's field list and narrows three numeric fields. With WEIGHT_TOT
    // as N(9,3), the whole part keeps 9 - 1 - 3 = 5 digits, so 99999.999 is the largest mass.
    // WEIGHT_ACC as N(6,2) tops out at 999.99, and QUANT with length 6 at 999999.
    std::vector<DbfField> fields = TableDefs::protocolFields();
    for (DbfField& f : fields) {
        if (f.name == "WEIGHT_TOT") {
            f.length = 9;
            f.decimals = 3;
        } else if (f.name == "WEIGHT_ACC") {
            f.length = 6;
            f.decimals = 2;
        } else if (f.name == "QUANT") {
            f.length = 6;
        }
    }
    return fields;
}

// Runs a statement that must fail; returns the error text.
QString failureOf(Database& db, const QString& statement, const SqlParams& p = {})
{
    // An empty result means the statement succeeded, which callers use to assert success. Only
    // AppError is caught; any other exception leaves the test.
    try {
        db.exec(statement, p);
    } catch (const AppError& e) {
        return e.message();
    }
    return {};
}

QString openFailure(DataFixture& fx)
{
    try {
        // On success the connection that open returns is dropped at once, and an empty string is
        // returned.
        fx.open();
    } catch (const AppError& e) {
        return e.message();
    }
    return {};
}

// "Привет, Ёж" in code page 866, written here byte by byte.
const QByteArray kHello866("\x8F\xE0\xA8\xA2\xA5\xE2, \xF0\xA6");
// The Unicode form of kHello866, expected whenever either its 866 bytes or its 1251 bytes are read
// back.
const QString kHello = QStringLiteral("Привет, Ёж");

// The detail text of each step of the plan SQLite chose.
QStringList planOf(Database& db, const QString& statement, const SqlParams& p)
{
    QStringList plan;
    // SQLite's EXPLAIN QUERY PLAN rows have the columns id, parent, notused and detail, so column
    // 3 is the step's description, such as "SCAN pl VIRTUAL TABLE INDEX 0".
    QSqlQuery q = db.exec(QStringLiteral("explain query plan ") + statement, p);
    while (q.next())
        plan << q.value(3).toString();
    return plan;
}

} // namespace

// QTest runs each private slot in declaration order, and runs a slot with a _data twin once per
// row that the twin adds. Every test builds its own DataFixture, so no test sees another test's
// files.
class TestDbfFiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before all tests. It makes the C library use the locale of the environment instead
    // of the default "C" locale, so number and text handling run under the locale the test process
    // is started with.
    void initTestCase() { std::setlocale(LC_ALL, ""); }

    // Each row pairs a product name with the bytes a 1251 table must hold for it. The signs row
    // builds part of its expected bytes by hand instead of through cp1251, and the last row fills
    // PROD_NAME to its full width.
    void cyrillicRoundTrip_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        const QString alphabet = QStringLiteral("АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдеёжзийклмнопрстуфхцчшщъыьэюя");
        QTest::newRow("alphabet") << alphabet << cp1251(alphabet);
        QTest::newRow("signs") << QStringLiteral("Щётка №5 «Люкс»")
                               << cp1251(QStringLiteral("Щётка ")) + "\xB9" + "5 \xAB" + cp1251(QStringLiteral("Люкс"))
                                      + "\xBB";
        QTest::newRow("leading blanks kept") << QStringLiteral("  Ёж") << cp1251(QStringLiteral("  Ёж"));
        const QString full = QString(150, QChar(0x44F)); // 150 letters fill the field exactly
        QTest::newRow("full width") << full << cp1251(full);
    }

    // Writes the name through the normal insert, then checks it three ways: the raw field bytes in
    // the file, the text read back by code, and an "=" lookup by the name itself.
    void cyrillicRoundTrip()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        DataFixture fx;
        auto db = fx.open();
        addProduct(*db, 1, QStringLiteral("000001"), name);
        const QByteArray file = readFileBytes(fx.products());
        // Both sides are trimmed, so this check ignores the field's blank padding and also any
        // leading blanks; leading blanks are checked only by the read-back comparison below.
        QCOMPARE(dbfField(file, dbfRecord(file, 0), "PROD_NAME").trimmed(), bytes.trimmed());
        QSqlQuery q = db->exec(Stmt::codeCheck(QStringLiteral("000001")));
        QVERIFY(q.next());
        // Compares without trimming, so the "leading blanks kept" row fails here if reading strips
        // the front of the field.
        QCOMPARE(q.value("PROD_NAME").toString(), name);
        // and it is found by its name
        QCOMPARE(selectRows(*db,
                            QStringLiteral("select PROD_ID from Products.DBF where PROD_NAME = :n"),
                            params({{"n", name}}))
                     .size(),
                 1);
    }

    // A catalogue written by another program: the code page comes from the language driver byte
    // or a .cpg file; a deleted record stays hidden.
    void otherCodePages_data()
    {
        // ldid is the language driver byte written into the header, with 0 meaning no mark.
        // cpgName and cpgText describe an optional .cpg file beside the table. stored holds the
        // first record's PROD_NAME bytes, which must read back as kHello.
        QTest::addColumn<int>("ldid");
        QTest::addColumn<QString>("cpgName");
        QTest::addColumn<QByteArray>("cpgText");
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QByteArray>("written"); // "Ёрш" as the file's code page stores it

        const QByteArray yorsh866("\xF0\xE0\xE8");
        QTest::newRow("866 by driver 0x26") << 0x26 << QString() << QByteArray() << kHello866 << yorsh866;
        QTest::newRow("866 by driver 0x65") << 0x65 << QString() << QByteArray() << kHello866 << yorsh866;
        // The .cpg text may carry a trailing newline or a "CP" prefix, and its file name may
        // differ in case from the table's, as these two rows show.
        QTest::newRow("866 by .cpg") << 0 << "Products.cpg" << QByteArray("866\n") << kHello866 << yorsh866;
        QTest::newRow("866 by .cpg in other case")
            << 0 << "PRODUCTS.CPG" << QByteArray("CP866") << kHello866 << yorsh866;
        QTest::newRow("1251 by driver 0xC9")
            << 0xC9 << QString() << QByteArray() << cp1251(kHello) << cp1251(QStringLiteral("Ёрш"));
        // With neither a driver byte nor a .cpg file, the table is read and written as 1251.
        QTest::newRow("unmarked: 1251") << 0 << QString() << QByteArray() << cp1251(kHello)
                                        << cp1251(QStringLiteral("Ёрш"));
    }

    // Builds the catalogue by hand: record 1 holds the name in the row's code page, record 2 is
    // marked deleted, and record 3 is plain ASCII. It then reads, updates and checks that writes
    // keep the file's code page and header.
    void otherCodePages()
    {
        QFETCH(int, ldid);
        QFETCH(QString, cpgName);
        QFETCH(QByteArray, cpgText);
        QFETCH(QByteArray, stored);
        QFETCH(QByteArray, written);

        DataFixture fx;
        const auto fields = TableDefs::productsFields();
        const QByteArray file =
            makeDbf(ldid,
                    fields,
                    {rawRecord(fields, {{"PROD_ID", "1"}, {"PROD_CODE", "000001"}, {"PROD_NAME", stored}}),
                     rawRecord(fields, {{"PROD_ID", "2"}, {"PROD_CODE", "000002"}, {"PROD_NAME", "gone"}}, true),
                     rawRecord(fields, {{"PROD_ID", "3"}, {"PROD_CODE", "000003"}, {"PROD_NAME", "Bolt"}})});
        // The hand-made file replaces the fixture's Products.DBF before the connection opens, so
        // the store sees only this file.
        writeFileBytes(fx.products(), file);
        // The .cpg file is written only for the rows that name one.
        if (!cpgName.isEmpty())
            writeFileBytes(QDir(fx.folder).filePath(cpgName), cpgText);

        auto db = fx.open();
        const auto rows = selectRows(*db, QStringLiteral("select PROD_ID, PROD_NAME from Products.DBF"));
        // Two rows, not three: the deleted record 2 is skipped by the scan.
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0][1].toString(), kHello);
        // The surviving third record comes second, so rows keep the file's record order.
        QCOMPARE(rows[1][0].toLongLong(), 3);
        // Looking up the deleted record by its code through codeCheck finds nothing either.
        QCOMPARE(selectRows(*db, Stmt::codeCheck(QStringLiteral("000002"))).size(), 0);

        // An update of record 3's unit fields comes before the name change, so the checks below
        // cover a file that has already been rewritten once through this connection.
        db->exec(Stmt::comUpdProdUnitW,
                 params({{"PROD_ID", 3}, {"PROD_UW_R", "1"}, {"PROD_UW_S", "1"}, {"PROD_UWACC", 0.5}}));
        // The new name must be stored in the file's own code page, as the written column gives it.
        db->exec(QStringLiteral("update Products.DBF set PROD_NAME = :n where PROD_ID = 1"),
                 params({{"n", QStringLiteral("Ёрш")}}));
        const QByteArray after = readFileBytes(fx.products());
        QCOMPARE(dbfField(after, dbfRecord(after, 0), "PROD_NAME").trimmed(), written);
        // Byte 29 of a dBASE header is the language driver id; rewriting records must leave it as
        // it was.
        QCOMPARE(after.at(29), file.at(29)); // the language driver byte stays
        // The deleted record, including its deletion mark, stays byte-for-byte the same after both
        // updates.
        QCOMPARE(dbfRecord(after, 1), dbfRecord(file, 1));
    }

    // A table marked with driver byte 0x26 is read as code page 866, as otherCodePages shows.
    // Inserting a name with a letter that code page lacks must fail with an error naming the field
    // and 866, and must leave the file untouched.
    void textNotInCodePageIsRefused()
    {
        DataFixture fx;
        const auto fields = TableDefs::productsFields();
        writeFileBytes(fx.products(), makeDbf(0x26, fields, {}));
        auto db = fx.open();
        // Read after open, so only bytes that the failed insert could change are compared.
        const QByteArray before = readFileBytes(fx.products());
        // "ѓ" exists in 1251 but not in 866.
        const QString error = failureOf(*db,
                                        Stmt::comInsProd,
                                        params({{"PROD_ID", 1},
                                                {"PROD_CODE", "000001"},
                                                {"PROD_NAME", QStringLiteral("Ѓѓа")},
                                                {"PROD_UW_R", "1"},
                                                {"PROD_UW_S", "1"},
                                                {"PROD_UWACC", 0.5},
                                                {"PROD_PACKW", 0.0},
                                                {"PROD_WLPAR", 0.0},
                                                {"PROD_WHPAR", 0.0}}));
        QVERIFY2(error.contains(QLatin1String("PROD_NAME")) && error.contains(QLatin1String("866")), qPrintable(error));
        QCOMPARE(readFileBytes(fx.products()), before);
    }

    // The two tables are renamed to other letter cases. The store must find them, open them for
    // writing, and write into the renamed files.
    void fileNamesInAnyCase()
    {
        DataFixture fx;
        QVERIFY(QFile::rename(fx.products(), QDir(fx.folder).filePath("products.dbf")));
        QVERIFY(QFile::rename(fx.protocol(), QDir(fx.folder).filePath("PROTOCOL.dbf")));
        auto db = fx.open();
        QVERIFY(db->isReadWrite());
        db->exec(Stmt::insertOffCatalogue);
        insertWeighing(*db, 1, QStringLiteral("000000"), 1);
        QCOMPARE(selectRows(*db, Stmt::findOffCatalogue).size(), 1);
        // The counts are read from the renamed files, which shows the rows went there.
        QCOMPARE(dbfCount(readFileBytes(QDir(fx.folder).filePath("products.dbf"))), 1);
        QCOMPARE(dbfCount(readFileBytes(QDir(fx.folder).filePath("PROTOCOL.dbf"))), 1);
        // No file with the fixture's own spelling of the name was created alongside the renamed
        // one.
        QVERIFY(!QFile::exists(fx.products()));
    }

    // The folder opened is exactly the one named, whatever its path holds; a folder that a cut
    // of the path would name instead (decoy) is never touched.
    void unusualFolderNames_data()
    {
        // decoy names a folder that a connection string cut short at a special character would
        // point to; for "a;b/Data", a cut at ";" gives "a". Empty tables are created in the decoy
        // too, so opening it by mistake would succeed and write there.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("decoy");
        QTest::newRow("quote and colon") << QStringLiteral("Da'ta :x") << QString();
        QTest::newRow("cyrillic and blanks") << QStringLiteral("Данные склада (копия), 2024") << QString();
        QTest::newRow("semicolon") << QStringLiteral("a;b/Data") << QStringLiteral("a");
        QTest::newRow("double quote") << QStringLiteral("x\"y/Data") << QStringLiteral("xy/Data");
        QTest::newRow("semicolon and key") << QStringLiteral("c;ReadOnly=True;d/Data") << QStringLiteral("c");
        QTest::newRow("comma and parenthesis") << QStringLiteral("e), 'readonly'/Data") << QString();
    }

    // Builds the connection string from the raw folder path and checks that the store parses back
    // exactly that folder. It then writes one row and counts the rows in each place.
    void unusualFolderNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, decoy);
        // QTemporaryDir removes the folder and everything in it when it leaves scope.
        QTemporaryDir dir;
        const QString folder = QDir(dir.path()).filePath(name);
        TableDefs::createEmptyTables(folder);
        if (!decoy.isEmpty())
            TableDefs::createEmptyTables(QDir(dir.path()).filePath(decoy));
        Database db;
        db.setConnectionString(BuildConnectionString(folder));
        // The parsed folder must equal the name given, special characters included.
        QCOMPARE(db.dataFolder(), folder);
        db.open();
        QVERIFY(db.isReadWrite());
        db.exec(Stmt::insertOffCatalogue);
        QCOMPARE(dbfCount(readFileBytes(QDir(folder).filePath("Products.DBF"))), 1);
        // The decoy's catalogue must still have zero records after the insert.
        if (!decoy.isEmpty())
            QCOMPARE(dbfCount(readFileBytes(QDir(dir.path()).filePath(decoy + "/Products.DBF"))), 0);
    }

    void missingFolderOrTable_data()
    {
        // remove is a path under the fixture's root to delete, and named is the table or folder
        // name the error must contain.
        QTest::addColumn<QString>("remove");
        QTest::addColumn<QString>("named");
        QTest::newRow("folder") << "Data"
                                << "Data";
        QTest::newRow("products") << "Data/Products.DBF"
                                  << "Products.DBF";
        QTest::newRow("protocol") << "Data/Protocol.DBF"
                                  << "Protocol.DBF";
    }

    // Deletes the folder or one table after the fixture has built them. Opening must then fail
    // with a "not found" message that holds the full native path of what was deleted.
    void missingFolderOrTable()
    {
        QFETCH(QString, remove);
        QFETCH(QString, named);
        DataFixture fx;
        const QString path = QDir(fx.dir.path()).filePath(remove);
        // The folder row deletes the whole Data folder with its tables; the other rows delete one
        // file.
        if (remove == QLatin1String("Data"))
            QVERIFY(QDir(path).removeRecursively());
        else
            QVERIFY(QFile::remove(path));
        const QString error = openFailure(fx);
        // "Не найден" is Russian for "not found"; the message must begin with it.
        QVERIFY2(error.startsWith(QStringLiteral("Не найден")), qPrintable(error));
        QVERIFY2(error.contains(QDir::toNativeSeparators(QDir(fx.dir.path()).filePath(remove))), qPrintable(error));
        QVERIFY(error.contains(named));
    }

    void damagedFiles_data()
    {
        // Each row names one kind of damage that damagedFiles applies to a valid three-record
        // catalogue.
        QTest::addColumn<QString>("damage");
        QTest::newRow("empty file") << "empty";
        QTest::newRow("shorter than a header") << "stub";
        QTest::newRow("truncated inside a record") << "truncated";
        QTest::newRow("record count beyond the file") << "count";
        QTest::newRow("record length disagrees with fields") << "reclen";
        QTest::newRow("garbage header") << "garbage";
        QTest::newRow("no end of field list") << "terminator";
        QTest::newRow("header length beyond the file") << "headerlen";
        QTest::newRow("field of zero length") << "zerofield";
    }

    // Opening must refuse every damaged catalogue with a message that names the file and contains
    // the Russian word for "damaged", and it must write nothing to the file.
    void damagedFiles()
    {
        QFETCH(QString, damage);
        DataFixture fx;
        {
            // The inner scope closes the connection before the file is damaged, so no open
            // connection holds the file or rewrites it.
            auto db = fx.open();
            db->exec(Stmt::insertOffCatalogue);
            addProduct(*db, 1, QStringLiteral("000001"), QStringLiteral("Болт"));
            addProduct(*db, 2, QStringLiteral("000002"), QStringLiteral("Гайка"));
        }
        QByteArray b = readFileBytes(fx.products());
        // A dBASE III header is 32 bytes, followed by one 32-byte descriptor for each of the
        // catalogue's nine fields and one terminator byte: 32 + 288 + 1 = 321.
        const int header = 32 + 9 * 32 + 1;
        // What remains after the header and the trailing end-of-file byte is three records: the
        // off-catalogue row and the two products.
        const int reclen = (b.size() - header - 1) / 3;
        if (damage == QLatin1String("empty"))
            b.clear();
        else if (damage == QLatin1String("stub"))
            b = b.left(20);
        else if (damage == QLatin1String("truncated"))
            b = b.left(header + 2 * reclen + reclen / 2);
        else if (damage == QLatin1String("count"))
            b[4] = 10;
        else if (damage == QLatin1String("reclen"))
            b[10] = char(b[10] + 1);
        else if (damage == QLatin1String("garbage")) {
            // Overwrites the file header and the first descriptor with a fixed pattern that
            // changes with each byte.
            for (int i = 0; i < 64; ++i)
                b[i] = char(0xA5 ^ i);
        } else if (damage == QLatin1String("terminator"))
            b[header - 1] = 'X';
        else if (damage == QLatin1String("headerlen")) {
            // Bytes 8 and 9 hold the header length, little-endian; 0x7FFF is 32767 bytes, far past
            // the end of this file.
            b[8] = char(0xFF);
            b[9] = char(0x7F);
        } else if (damage == QLatin1String("zerofield"))
            b[32 + 16] = 0;
        writeFileBytes(fx.products(), b);

        const QString error = openFailure(fx);
        QVERIFY2(error.contains(QDir::toNativeSeparators(fx.products())), qPrintable(error));
        QVERIFY2(error.contains(QStringLiteral("повреждён")), qPrintable(error));
        // Opening must not try to repair the file.
        QCOMPARE(readFileBytes(fx.products()), b); // nothing written
    }

    // A dBASE 7 table (a longer header, 48-byte field entries) is refused by its version, named,
    // and left as it was.
    void dBase7IsRefusedByItsVersion_data()
    {
        // The version byte alone marks dBASE 7 here, whether or not the header's driver-name area
        // holds a name.
        QTest::addColumn<int>("version");
        QTest::addColumn<QByteArray>("driverName");
        QTest::newRow("without memo, no driver name") << 0x04 << QByteArray();
        QTest::newRow("without memo, driver named") << 0x04 << QByteArray("DBWINUS0");
        QTest::newRow("with memo") << 0x8C << QByteArray("DBWINUS0");
    }

    // Builds a dBASE 7 header by hand for the catalogue's fields, with no records. It checks that
    // opening names the file and the version byte, does not complain about fields, and writes
    // nothing.
    void dBase7IsRefusedByItsVersion()
    {
        QFETCH(int, version);
        QFETCH(QByteArray, driverName);
        DataFixture fx;
        const auto fields = TableDefs::productsFields();
        // Starts at 1 for the deletion-mark byte that begins every record.
        int recordLength = 1;
        for (const DbfField& f : fields)
            recordLength += f.length;
        // A 68-byte header, one 48-byte descriptor per field, and the terminator: 68 + 48 × 9 + 1
        // = 501 for the catalogue's nine fields.
        const int headerLength = 68 + 48 * int(fields.size()) + 1;
        QByteArray b(headerLength, '\0');
        b[0] = char(version);
        // Bytes 1 to 3 are the last-update date fields of the header.
        b[1] = char(124);
        b[2] = 3;
        b[3] = 15;
        // Header and record lengths are stored little-endian; 501 is 0x01F5, so byte 8 is 0xF5 and
        // byte 9 is 0x01.
        b[8] = char(headerLength & 0xFF);
        b[9] = char(headerLength >> 8);
        b[10] = char(recordLength & 0xFF);
        b[11] = char(recordLength >> 8);
        // The driver-name area starts at byte 32; an empty name leaves it zero.
        b.replace(32, driverName.size(), driverName);
        for (size_t i = 0; i < fields.size(); ++i) {
            // Within a 48-byte descriptor, the name starts at 0, the type is at 32, the length at
            // 33 and the decimals at 34.
            const int at = 68 + 48 * int(i);
            b.replace(at, fields[i].name.size(), fields[i].name);
            b[at + 32] = fields[i].type;
            b[at + 33] = char(fields[i].length);
            b[at + 34] = char(fields[i].decimals);
        }
        // 0x0D ends the field list, and 0x1A marks the end of a file that has no records.
        b[headerLength - 1] = 0x0D;
        b += char(0x1A);
        writeFileBytes(fx.products(), b);

        const QString error = openFailure(fx);
        // Two lowercase hex digits: 4 gives "0x04" and 0x8C gives "0x8c".
        const QString hex = QStringLiteral("0x%1").arg(version, 2, 16, QLatin1Char('0'));
        // The Russian message says that the table version in the named data file is not supported,
        // and gives dBASE 7 with its version byte.
        QVERIFY2(error.startsWith(QStringLiteral("Версия таблицы в файле данных ")
                                  + QDir::toNativeSeparators(fx.products())
                                  + QStringLiteral(" не поддерживается: dBASE 7 (байт версии ") + hex + ")"),
                 qPrintable(error));
        // "поля" (fields) must not appear: the refusal comes from the version, not from the
        // descriptors that follow it.
        QVERIFY2(!error.contains(QStringLiteral("поля")), qPrintable(error));
        QCOMPARE(readFileBytes(fx.products()), b);
    }

    // Files damaged at random places (a fixed series) open with an error or read and write
    // cleanly; none crashes, and none that fails to open is written to.
    void randomDamage()
    {
        DataFixture fx;
        {
            auto db = fx.open();
            db->exec(Stmt::insertOffCatalogue);
            for (int i = 1; i <= 6; ++i)
                addProduct(*db, i, QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0')), QStringLiteral("Товар"));
        }
        const QByteArray good = readFileBytes(fx.products());
        // The fixed seed makes every run damage the same 300 files, so a failure can be repeated.
        QRandomGenerator rng(4242);
        int opened = 0;
        int refused = 0;
        for (int round = 0; round < 300; ++round) {
            QByteArray b = good;
            // One to four bytes change each round.
            const int flips = 1 + int(rng.bounded(4));
            for (int k = 0; k < flips; ++k) {
                // Mostly the header, where one byte changes the meaning of everything after it.
                const int at = rng.bounded(3) == 0 ? int(rng.bounded(b.size())) : int(rng.bounded(32 + 9 * 32 + 1));
                // Any byte value may be written, including the 0x0D and 0x1A markers.
                b[at] = char(rng.bounded(256));
            }
            // One round in five also cuts the file to a length below its full size, possibly to
            // nothing.
            if (rng.bounded(5) == 0)
                b.truncate(int(rng.bounded(b.size())));
            writeFileBytes(fx.products(), b);
            std::unique_ptr<Database> db;
            try {
                db = fx.open();
            } catch (const AppError& e) {
                ++refused;
                // A refusal must name the file and leave its bytes exactly as damaged.
                QVERIFY2(e.message().contains(QDir::toNativeSeparators(fx.products())), qPrintable(e.message()));
                QCOMPARE(readFileBytes(fx.products()), b);
                continue;
            }
            ++opened;
            // Once a damaged file opens, each statement may fail only with AppError; any other
            // exception ends the test.
            try {
                selectRows(*db, QStringLiteral("select * from Products.DBF"));
                selectRows(*db, Stmt::codeCheck(QStringLiteral("000003")));
                db->exec(Stmt::comUpdProdUnitW,
                         params({{"PROD_ID", 3}, {"PROD_UW_R", "2"}, {"PROD_UW_S", "2"}, {"PROD_UWACC", 0.5}}));
                addProduct(*db, 99, QStringLiteral("000099"), QStringLiteral("Новый"));
            } catch (const AppError&) {
                // a field that the damage made unusable for these statements: a clean error is fine
            }
        }
        qInfo("%d damaged files opened, %d refused", opened, refused);
        // Both outcomes must occur, so the series exercises both the refusal of damaged files and
        // their use.
        QVERIFY(opened > 0 && refused > 0);
    }

    // Values read from numeric fields as other programs fill them: blanks and garbage read as
    // null, a comma is read as the decimal point, wide whole numbers do not overflow.
    void numbersRead_data()
    {
        QTest::addColumn<QByteArray>("packw"); // N(12,4)
        QTest::addColumn<QByteArray>("lopar"); // N(10,0)
        QTest::addColumn<QVariant>("packwValue");
        QTest::addColumn<QVariant>("loparValue");
        // Expected values are compared as doubles, so 12LL and 12.0 count the same; a null
        // QVariant means the field must read as null.
        QTest::newRow("plain") << QByteArray("1.2500") << QByteArray("12") << QVariant(1.25) << QVariant(12LL);
        QTest::newRow("comma, negative") << QByteArray("-1,5") << QByteArray("-12") << QVariant(-1.5)
                                         << QVariant(-12LL);
        QTest::newRow("ten digits") << QByteArray("0") << QByteArray("9999999999") << QVariant(0.0)
                                    << QVariant(9999999999LL);
        QTest::newRow("blank") << QByteArray("") << QByteArray("") << QVariant() << QVariant();
        QTest::newRow("garbage") << QByteArray("12x.5#") << QByteArray("1-2") << QVariant() << QVariant();
        QTest::newRow("asterisks") << QByteArray("************") << QByteArray("**********") << QVariant()
                                   << QVariant();
        // A fraction read from a field declared with no decimals keeps its fraction: 2.5 here, not
        // 2.
        QTest::newRow("fraction in a whole field")
            << QByteArray(".5") << QByteArray("2.5") << QVariant(0.5) << QVariant(2.5);
        QTest::newRow("all digits used") << QByteArray("1234567.1234") << QByteArray("-999999999")
                                         << QVariant(1234567.1234) << QVariant(-999999999LL);
        QTest::newRow("plus sign, point at the end")
            << QByteArray("+3.") << QByteArray("7.000") << QVariant(3.0) << QVariant(7LL);
        // Exponent forms are accepted: 1.5e2 reads as 150 and 1e3 as 1000.
        QTest::newRow("exponent") << QByteArray("1.5e2") << QByteArray("1e3") << QVariant(150.0) << QVariant(1000LL);
        QTest::newRow("two points") << QByteArray("1.2.3") << QByteArray("1,2,3") << QVariant() << QVariant();
    }

    // Writes one record whose two numeric fields hold the row's raw bytes and reads them back. It
    // then shows that an update naming other fields rewrites none of their bytes.
    void numbersRead()
    {
        QFETCH(QByteArray, packw);
        QFETCH(QByteArray, lopar);
        QFETCH(QVariant, packwValue);
        QFETCH(QVariant, loparValue);
        DataFixture fx;
        const auto fields = TableDefs::productsFields();
        writeFileBytes(fx.products(),
                       makeDbf(0xC9,
                               fields,
                               {rawRecord(fields,
                                          {{"PROD_ID", "7"},
                                           {"PROD_CODE", "000007"},
                                           {"PROD_NAME", "Nut"},
                                           {"PROD_PACKW", packw},
                                           {"PROD_WLPAR", lopar}})}));
        auto db = fx.open();
        QSqlQuery q = db->exec(QStringLiteral("select PROD_PACKW, PROD_WLPAR, PROD_NAME from Products.DBF"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).isNull(), packwValue.isNull());
        QCOMPARE(q.value(1).isNull(), loparValue.isNull());
        if (!packwValue.isNull())
            QCOMPARE(q.value(0).toDouble(), packwValue.toDouble());
        if (!loparValue.isNull())
            QCOMPARE(q.value(1).toDouble(), loparValue.toDouble());
        QCOMPARE(q.value(2).toString(), QStringLiteral("Nut"));

        // An update that does not name those fields keeps their bytes exactly.
        const QByteArray before = readFileBytes(fx.products());
        db->exec(Stmt::comUpdProdUnitW,
                 params({{"PROD_ID", 7}, {"PROD_UW_R", "2"}, {"PROD_UW_S", "2"}, {"PROD_UWACC", 0.5}}));
        const QByteArray after = readFileBytes(fx.products());
        for (const char* name : {"PROD_PACKW", "PROD_WLPAR", "PROD_NAME", "PROD_ID"})
            QCOMPARE(dbfField(after, dbfRecord(after, 0), name), dbfField(before, dbfRecord(before, 0), name));
        // The updated text field is left-aligned and filled with blanks to its 12 bytes, unlike
        // numbers, which are right-aligned.
        QCOMPARE(dbfField(after, dbfRecord(after, 0), "PROD_UW_R"), QByteArray("2") + QByteArray(11, ' '));
    }

    // Writes eight journal records whose OPER_DATE bytes are valid, impossible or wrongly shaped.
    // Each impossible or misshaped date must read as null, and each valid one as yyyy-MM-dd text.
    void badDatesReadAsNull()
    {
        DataFixture fx;
        const auto fields = TableDefs::protocolFields();
        writeFileBytes(fx.protocol(),
                       makeDbf(0xC9,
                               fields,
                               {rawRecord(fields, {{"LOG_ID", "1"}, {"OPER_DATE", "20240230"}}),
                                rawRecord(fields, {{"LOG_ID", "2"}, {"OPER_DATE", "2024-3-1"}}),
                                rawRecord(fields, {{"LOG_ID", "3"}, {"OPER_DATE", ""}}),
                                rawRecord(fields, {{"LOG_ID", "4"}, {"OPER_DATE", "20240229"}}),
                                rawRecord(fields, {{"LOG_ID", "5"}, {"OPER_DATE", "19000229"}}),
                                rawRecord(fields, {{"LOG_ID", "6"}, {"OPER_DATE", "20000229"}}),
                                rawRecord(fields, {{"LOG_ID", "7"}, {"OPER_DATE", "20231131"}}),
                                rawRecord(fields, {{"LOG_ID", "8"}, {"OPER_DATE", "20231231"}})}));
        auto db = fx.open();
        const auto rows = selectRows(*db, QStringLiteral("select LOG_ID, OPER_DATE from Protocol.DBF"));
        QCOMPARE(rows.size(), 8);
        // An impossible day, a date written with dashes and a blank field all read as null.
        QVERIFY(rows[0][1].isNull());
        QVERIFY(rows[1][1].isNull());
        QVERIFY(rows[2][1].isNull());
        QCOMPARE(rows[3][1].toString(), QStringLiteral("2024-02-29"));
        QVERIFY(rows[4][1].isNull()); // 1900 was not a leap year
        // A century year is a leap year only when it divides by 400, so this leap day reads while
        // the one in the record before does not.
        QCOMPARE(rows[5][1].toString(), QStringLiteral("2000-02-29"));
        // A 31st in a 30-day month is null as well.
        QVERIFY(rows[6][1].isNull());
        QCOMPARE(rows[7][1].toString(), QStringLiteral("2023-12-31"));
        // Equality with yyyy-MM-dd text finds exactly the one record for that day, so lookups
        // compare in the same form that reads produce.
        QCOMPARE(
            selectRows(*db, QStringLiteral("select LOG_ID from Protocol.DBF where OPER_DATE = '2024-02-29'")).size(),
            1);
    }

    // A text field reads as its bytes up to the first NUL, without the blanks after them; an
    // "=" on the field (checked on the raw record) agrees with what the field reads as.
    void textsRead_data()
    {
        QTest::addColumn<QByteArray>("bytes"); // PROD_NAME, C(150), padded with blanks
        QTest::addColumn<QString>("text");
        QTest::newRow("short") << QByteArray("Bolt") << QStringLiteral("Bolt");
        QTest::newRow("eight and one") << QByteArray("Bolts M8x") << QStringLiteral("Bolts M8x");
        QTest::newRow("blanks inside and before") << QByteArray("  a   b") << QStringLiteral("  a   b");
        QTest::newRow("blank") << QByteArray() << QString();
        QTest::newRow("whole field") << QByteArray(150, 'x') << QString(150, QLatin1Char('x'));
        // Bytes after a NUL are ignored even when they are not blanks.
        QTest::newRow("NUL then text") << QByteArray("ab\0cd", 5) << QStringLiteral("ab");
        // Blanks before the NUL are dropped too, so the text ends at "ab".
        QTest::newRow("blanks, NUL, blanks") << QByteArray("ab  \0  zz", 9) << QStringLiteral("ab");
        QTest::newRow("NUL first") << QByteArray("\0abc", 4) << QString();
        // These are 1251 bytes, the code page the 0xC9 driver byte in textsRead selects.
        QTest::newRow("cyrillic") << QByteArray("\xC3\xE0\xE9\xEA\xE0 \xCC"
                                                "8")
                                  << QStringLiteral("Гайка М8");
    }

    // Record 2 has a different name, so the "=" lookup must show that it picks only record 1.
    void textsRead()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        DataFixture fx;
        const auto fields = TableDefs::productsFields();
        writeFileBytes(
            fx.products(),
            makeDbf(0xC9,
                    fields,
                    {rawRecord(fields, {{"PROD_ID", "1"}, {"PROD_CODE", "000001"}, {"PROD_NAME", bytes}}),
                     rawRecord(fields, {{"PROD_ID", "2"}, {"PROD_CODE", "000002"}, {"PROD_NAME", "other"}})}));
        auto db = fx.open();
        const auto rows = selectRows(*db, QStringLiteral("select PROD_NAME from Products.DBF where PROD_ID = 1"));
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0][0].toString(), text);
        // SQL's "=" against null matches no row, so a blank name is searched for as an empty
        // string, and record 1 must match it.
        const QString wanted = text.isEmpty() ? QStringLiteral("") : text; // an empty text, not null
        const auto found = selectRows(
            *db, QStringLiteral("select PROD_ID from Products.DBF where PROD_NAME = :n"), params({{"n", wanted}}));
        QCOMPARE(found.size(), 1);
        QCOMPARE(found[0][0].toInt(), 1);
    }

    // Values that do not fit their field are refused with the field and the value named, and
    // nothing at all is written, not even the rows of the statement that did fit.
    void refusedWrites_data()
    {
        // mentions lists the texts the error must contain, usually the field and the offending
        // value.
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QVariantMap>("bound");
        QTest::addColumn<QStringList>("mentions");

        // The baseline product, valid in every field; each row below changes one value through
        // with.
        const QVariantMap product {{"PROD_ID", 5},
                                   {"PROD_CODE", "000005"},
                                   {"PROD_NAME", "Nut"},
                                   {"PROD_UW_R", "1"},
                                   {"PROD_UW_S", "1"},
                                   {"PROD_UWACC", 0.5},
                                   {"PROD_PACKW", 0.0},
                                   {"PROD_WLPAR", 0.0},
                                   {"PROD_WHPAR", 0.0}};
        // Copies product and replaces one key, leaving the baseline untouched for later rows.
        const auto with = [&](const char* key, const QVariant& v) {
            QVariantMap m = product;
            m[key] = v;
            return m;
        };
        QTest::newRow("code too long") << Stmt::comInsProd << with("PROD_CODE", "1234567")
                                       << QStringList {"PROD_CODE", "1234567"};
        // 151 letters, one more than the 150 that fill PROD_NAME in cyrillicRoundTrip.
        QTest::newRow("name too long") << Stmt::comInsProd << with("PROD_NAME", QString(151, QChar(0x416)))
                                       << QStringList {"PROD_NAME", "150"};
        QTest::newRow("name not in 1251")
            << Stmt::comInsProd << with("PROD_NAME", QStringLiteral("日本")) << QStringList {"PROD_NAME", "1251"};
        // PROD_PACKW is N(12,4), which leaves 12 - 1 - 4 = 7 whole digits; 123456789.5 has nine.
        QTest::newRow("tare whole part too wide")
            << Stmt::comInsProd << with("PROD_PACKW", 123456789.5) << QStringList {"PROD_PACKW", "123456789.5"};
        // Rounded to four decimals, 9999999.99999 becomes 10000000.0000, with eight whole digits,
        // so the carry from rounding alone makes it too wide.
        QTest::newRow("rounding carries past the width")
            << Stmt::comInsProd << with("PROD_PACKW", 9999999.99999) << QStringList {"PROD_PACKW", "9999999.99999"};
        // 1e10 needs eleven digits as a whole number, and the error must quote it in that form
        // rather than as 1e10.
        QTest::newRow("eleven digits") << Stmt::comInsProd << with("PROD_WHPAR", 1e10)
                                       << QStringList {"PROD_WHPAR", "10000000000"};
        QTest::newRow("not a number") << Stmt::comInsProd << with("PROD_ID", "12a") << QStringList {"PROD_ID", "12a"};
        // The update sets nine fields of product 1. Only PROD_PACKW, with eight whole digits
        // against seven, does not fit, and none of the fields may be written.
        QTest::newRow("update of eight, one bad") << Stmt::comUpdProd
                                                  << QVariantMap {{"PROD_ID", 1},
                                                                  {"PROD_CODE", "000009"},
                                                                  {"PROD_NAME", "New"},
                                                                  {"PROD_UW_R", "1"},
                                                                  {"PROD_UW_S", "1"},
                                                                  {"PROD_UWACC", 0.5},
                                                                  {"PROD_PACKW", 12345678.5},
                                                                  {"PROD_WLPAR", 0.0},
                                                                  {"PROD_WHPAR", 0.0}}
                                                  << QStringList {"PROD_PACKW", "12345678.5"};
        // A QUANT of 12345678901 has eleven digits.
        QTest::newRow("journal count too wide") << Stmt::comInsProt
                                                << QVariantMap {{"LOG_ID", 3},
                                                                {"PROD_CODE", "000001"},
                                                                {"OPER_DATE", QDate(2024, 3, 15)},
                                                                {"OPER_TIME", "10:00:00"},
                                                                {"WEIGHT_TOT", 1.0},
                                                                {"WEIGHT_UR", "1"},
                                                                {"WEIGHT_US", "1"},
                                                                {"QUANT", 12345678901LL},
                                                                {"WEIGHT_ACC", 0.5},
                                                                {"OPER_TYPE", 2}}
                                                << QStringList {"QUANT", "12345678901"};
        // Operation type 12 needs two digits.
        QTest::newRow("operation type too wide") << Stmt::comInsProt
                                                 << QVariantMap {{"LOG_ID", 3},
                                                                 {"PROD_CODE", "000001"},
                                                                 {"OPER_DATE", QDate(2024, 3, 15)},
                                                                 {"OPER_TIME", "10:00:00"},
                                                                 {"WEIGHT_TOT", 1.0},
                                                                 {"WEIGHT_UR", "1"},
                                                                 {"WEIGHT_US", "1"},
                                                                 {"QUANT", 1},
                                                                 {"WEIGHT_ACC", 0.5},
                                                                 {"OPER_TYPE", 12}}
                                                 << QStringList {"OPER_TYPE", "12"};
        // Ten characters of time, including a fraction of a second.
        QTest::newRow("time too long") << QStringLiteral("update Protocol.DBF set OPER_TIME = :t where LOG_ID = 1")
                                       << QVariantMap {{"t", "10:00:00.5"}} << QStringList {"OPER_TIME", "10:00:00.5"};
        QTest::newRow("no such day") << QStringLiteral("update Protocol.DBF set OPER_DATE = '2024-02-30'")
                                     << QVariantMap {} << QStringList {"OPER_DATE", "2024-02-30"};
        // The setup rows hold counts 5 and 500. The first becomes 500000000, nine digits, while
        // the second becomes 50000000000, eleven, so the statement fails on its second row and its
        // first row must not be written either.
        QTest::newRow("second row does not fit") << QStringLiteral("update Protocol.DBF set QUANT = QUANT * 100000000")
                                                 << QVariantMap {} << QStringList {"QUANT", "50000000000"};
    }

    // Sets up one product and two weighings and records both files' bytes. It then runs the row's
    // statement and requires the error to name the field, the value and a .DBF file while both
    // files stay byte-identical.
    void refusedWrites()
    {
        QFETCH(QString, statement);
        QFETCH(QVariantMap, bound);
        QFETCH(QStringList, mentions);
        DataFixture fx;
        auto db = fx.open();
        addProduct(*db, 1, QStringLiteral("000001"), QStringLiteral("Болт"));
        insertWeighing(*db, 1, QStringLiteral("000001"), 5);
        insertWeighing(*db, 2, QStringLiteral("000001"), 500);
        const QByteArray products = readFileBytes(fx.products());
        const QByteArray protocol = readFileBytes(fx.protocol());

        // params turns the row's map into bound values; an empty map binds nothing for the literal
        // statements.
        const QString error = failureOf(*db, statement, params(bound));
        for (const QString& m : mentions)
            QVERIFY2(error.contains(m), qPrintable(error));
        QVERIFY2(error.contains(QStringLiteral(".DBF")), qPrintable(error));
        QCOMPARE(readFileBytes(fx.products()), products);
        QCOMPARE(readFileBytes(fx.protocol()), protocol);
        // and the connection goes on working
        insertWeighing(*db, 3, QStringLiteral("000001"), 1);
        // maxLogId reads 3, so the insert after the refusal went through on the same connection.
        QCOMPARE(selectRows(*db, Stmt::maxLogId).at(0).at(0).toLongLong(), 3);
    }

    // A journal made by another installation with narrower fields (masses N(9,3)): a value with more
    // decimals than its field is rounded half away from zero to the field's decimals, as dBASE
    // drivers store it; only a value whose whole part does not fit is refused.
    void narrowerFieldsRound_data()
    {
        QTest::addColumn<QVariant>("weight"); // into WEIGHT_TOT N(9,3)
        QTest::addColumn<QVariant>("accuracy"); // into WEIGHT_ACC N(6,2)
        QTest::addColumn<QVariant>("quant"); // into QUANT N(6,0)
        QTest::addColumn<QByteArray>("weightStored");
        QTest::addColumn<QByteArray>("accuracyStored");
        QTest::addColumn<QByteArray>("quantStored");
        QTest::addColumn<QString>("refusal"); // the field named when the row is refused

        // 0.4938 to three decimals is 0.494, the tenths-of-a-gram case.
        QTest::newRow("tenths of a gram") << QVariant(0.4938) << QVariant(0.05) << QVariant(7) << QByteArray("0.494")
                                          << QByteArray("0.05") << QByteArray("7") << QString();
        // Exact halves go away from zero: 0.4935 becomes 0.494, 0.005 becomes 0.01 and 2.5 becomes
        // 3.
        QTest::newRow("half goes up") << QVariant(0.4935) << QVariant(0.005) << QVariant(2.5) << QByteArray("0.494")
                                      << QByteArray("0.01") << QByteArray("3") << QString();
        QTest::newRow("below half goes down")
            << QVariant(0.49349) << QVariant(0.0049) << QVariant(2.49) << QByteArray("0.493") << QByteArray("0.00")
            << QByteArray("2") << QString();
        // As doubles, 1.0005 and 2.675 lie a little below their decimal values, yet they must
        // round up to 1.001 and 2.68, as their decimal forms do.
        QTest::newRow("half of a binary inexact value")
            << QVariant(1.0005) << QVariant(2.675) << QVariant(0) << QByteArray("1.001") << QByteArray("2.68")
            << QByteArray("0") << QString();
        QTest::newRow("negative half away from zero")
            << QVariant(-0.4935) << QVariant(-0.005) << QVariant(-2.5) << QByteArray("-0.494") << QByteArray("-0.01")
            << QByteArray("-3") << QString();
        // -0.0004 rounds to zero and is stored as 0.000 without a minus sign; a count of -0.4
        // stores 0.
        QTest::newRow("negative rounds to zero")
            << QVariant(-0.0004) << QVariant(0.0) << QVariant(-0.4) << QByteArray("0.000") << QByteArray("0.00")
            << QByteArray("0") << QString();
        // 9999.9996 rounds to 10000.000, nine characters, which still fits N(9,3); 99998.5 rounds
        // to 99999.
        QTest::newRow("carry into the whole part")
            << QVariant(9999.9996) << QVariant(9.999) << QVariant(99998.5) << QByteArray("10000.000")
            << QByteArray("10.00") << QByteArray("99999") << QString();
        QTest::newRow("largest that fits")
            << QVariant(99999.9994) << QVariant(999.994) << QVariant(999999) << QByteArray("99999.999")
            << QByteArray("999.99") << QByteArray("999999") << QString();
        // 99999.9995 rounds to 100000.000, ten characters in a nine-wide field, so the row is
        // refused with WEIGHT_TOT named.
        QTest::newRow("mass rounds past the width") << QVariant(99999.9995) << QVariant(0.5) << QVariant(1)
                                                    << QByteArray() << QByteArray() << QByteArray() << "WEIGHT_TOT";
        // 999999.5 rounds to 1000000, seven digits against QUANT's six.
        QTest::newRow("count rounds past the width") << QVariant(1.0) << QVariant(0.5) << QVariant(999999.5)
                                                     << QByteArray() << QByteArray() << QByteArray() << "QUANT";
        // 123456.1 has six whole digits where WEIGHT_TOT keeps five.
        QTest::newRow("whole part too wide") << QVariant(123456.1) << QVariant(0.5) << QVariant(1) << QByteArray()
                                             << QByteArray() << QByteArray() << "WEIGHT_TOT";
    }

    // Opens an empty legacy journal and inserts one row. A refusal row must fail with the size
    // message and leave the file alone; any other row must store the rounded bytes right-aligned
    // and read them back as stored.
    void narrowerFieldsRound()
    {
        QFETCH(QVariant, weight);
        QFETCH(QVariant, accuracy);
        QFETCH(QVariant, quant);
        QFETCH(QByteArray, weightStored);
        QFETCH(QByteArray, accuracyStored);
        QFETCH(QByteArray, quantStored);
        QFETCH(QString, refusal);

        DataFixture fx;
        writeFileBytes(fx.protocol(), makeDbf(0xC9, legacyProtocolFields(), {}));
        auto db = fx.open();
        const SqlParams row = params({{"LOG_ID", 1},
                                      {"PROD_CODE", "000001"},
                                      {"OPER_DATE", QDate(2024, 3, 15)},
                                      {"OPER_TIME", "10:00:00"},
                                      {"WEIGHT_TOT", weight},
                                      {"WEIGHT_UR", "1"},
                                      {"WEIGHT_US", "1"},
                                      {"QUANT", quant},
                                      {"WEIGHT_ACC", accuracy},
                                      {"OPER_TYPE", 2}});
        if (!refusal.isEmpty()) {
            const QByteArray before = readFileBytes(fx.protocol());
            const QString error = failureOf(*db, Stmt::comInsProt, row);
            // The message must start with "Значение '" (value) and contain the field, "не
            // помещается" (does not fit) and "ширина" (width).
            QVERIFY2(error.startsWith(QStringLiteral("Значение '")) && error.contains(refusal)
                         && error.contains(QStringLiteral("не помещается")) && error.contains(QStringLiteral("ширина")),
                     qPrintable(error));
            QCOMPARE(readFileBytes(fx.protocol()), before);
            // A refused row stores nothing, so there is nothing more to check.
            return;
        }
        const QString error = failureOf(*db, Stmt::comInsProt, row);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const QByteArray file = readFileBytes(fx.protocol());
        QCOMPARE(dbfCount(file), 1);
        const QByteArray record = dbfRecord(file, 0);
        // Stored numbers are right-aligned in their fields, so the expected text is padded on the
        // left to 9, 6 and 6 bytes.
        QCOMPARE(dbfField(file, record, "WEIGHT_TOT"), padLeft(weightStored, 9));
        QCOMPARE(dbfField(file, record, "WEIGHT_ACC"), padLeft(accuracyStored, 6));
        QCOMPARE(dbfField(file, record, "QUANT"), padLeft(quantStored, 6));
        // The program reads back what the file holds.
        const auto rows = selectRows(*db, QStringLiteral("select WEIGHT_TOT, WEIGHT_ACC, QUANT from Protocol.DBF"));
        QCOMPARE(rows.size(), 1);
        // Values are read back from the file's rounded bytes, not taken from the values that were
        // bound.
        QCOMPARE(rows[0][0].toDouble(), weightStored.toDouble());
        QCOMPARE(rows[0][1].toDouble(), accuracyStored.toDouble());
        QCOMPARE(rows[0][2].toLongLong(), quantStored.toLongLong());
    }

    // A whole series of weighings from a scale that reports tenths of a gram lands in a legacy
    // journal, and an independent dBASE reader sees every row with the rounded masses.
    void legacyJournalReadByAnotherReader()
    {
        DataFixture fx;
        writeFileBytes(fx.protocol(), makeDbf(0xC9, legacyProtocolFields(), {}));
        auto db = fx.open();
        QStringList expected;
        // Forty rows whose masses lie one ten-thousandth of a kilogram apart.
        for (int i = 1; i <= 40; ++i) {
            const int tenthsOfGram = 4931 + i; // 0.4932 kg .. 0.4971 kg
            const QString error = failureOf(*db,
                                            Stmt::comInsProt,
                                            params({{"LOG_ID", i},
                                                    {"PROD_CODE", "000001"},
                                                    {"OPER_DATE", QDate(2024, 3, 15)},
                                                    {"OPER_TIME", "10:00:00"},
                                                    {"WEIGHT_TOT", tenthsOfGram / 10000.0},
                                                    {"WEIGHT_UR", "1"},
                                                    {"WEIGHT_US", "1"},
                                                    {"QUANT", i},
                                                    {"WEIGHT_ACC", 0.5},
                                                    {"OPER_TYPE", 2}}));
            QVERIFY2(error.isEmpty(), qPrintable(error));
            // (tenthsOfGram + 5) / 10 rounds halves up to thousandths: 4935 gives 494 and 4934
            // gives 493. The result is printed as three digits after "0.".
            expected << QStringLiteral("%1 0.%2").arg(i).arg((tenthsOfGram + 5) / 10, 3, 10, QLatin1Char('0'));
        }
        // Python's dbfread library parses the journal on its own, which checks the file against a
        // second reader of the format.
        QProcess python;
        // Debian's own interpreter, which has python3-dbfread.
        python.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral("-c"),
                      QStringLiteral("import sys, dbfread\n"
                                     "for r in dbfread.DBF(sys.argv[1], encoding='cp1251'):\n"
                                     "    print(r['LOG_ID'], '%.3f' % r['WEIGHT_TOT'])\n"),
                      fx.protocol()});
        // Waits at most 30 seconds for the interpreter to finish.
        QVERIFY(python.waitForFinished(30000));
        // A non-zero exit fails the test with the interpreter's error output, for example when the
        // dbfread module cannot be imported.
        QVERIFY2(python.exitCode() == 0, python.readAllStandardError().constData());
        const QStringList lines = QString::fromUtf8(python.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        // Every row must appear in insert order, with the mass rounded exactly as the store
        // rounded it.
        QCOMPARE(lines, expected);
    }

    // A table whose fields do not serve the statements (a field missing, or of a kind that cannot
    // hold its values) opens for reading only: one Russian text names the file, the field, the
    // kind found and the kind needed; every write to it and every statement on a missing field
    // gives that text, nothing reaches the file, and the other table is written as usual.
    void unfitFieldsAreNamedAndNotWritten_data()
    {
        // Each row changes or removes one field. mentions lists the Russian texts the unfit
        // message must hold, naming the kind of field found and the kind needed.
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QByteArray>("type"); // "" removes the field
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QStringList>("mentions");

        QTest::newRow("journal id as text")
            << "Protocol.DBF"
            << "LOG_ID" << QByteArray("C") << 10 << 0
            << QStringList {"поле LOG_ID имеет тип C(10)", "N или F без знаков после точки (целое число)"};
        // Removing IS_CANCEL also makes the statements that use it fail, which the test below
        // checks.
        QTest::newRow("journal without the cancel flag")
            << "Protocol.DBF"
            << "IS_CANCEL" << QByteArray() << 0 << 0
            << QStringList {"нет поля IS_CANCEL", "N или F без знаков после точки (целое число)"};
        QTest::newRow("mass with two decimals")
            << "Protocol.DBF"
            << "WEIGHT_TOT" << QByteArray("N") << 9 << 2 << QStringList {"WEIGHT_TOT", "N(9,2)", "не меньше 3"};
        QTest::newRow("date as text") << "Protocol.DBF"
                                      << "OPER_DATE" << QByteArray("C") << 8 << 0
                                      << QStringList {"OPER_DATE", "C(8)", "D (дата)"};
        QTest::newRow("time too narrow") << "Protocol.DBF"
                                         << "OPER_TIME" << QByteArray("C") << 5 << 0
                                         << QStringList {"OPER_TIME", "C(5)", "не меньше 8"};
        QTest::newRow("count with decimals")
            << "Protocol.DBF"
            << "QUANT" << QByteArray("N") << 10 << 2 << QStringList {"QUANT", "N(10,2)", "целое"};
        QTest::newRow("product id as text")
            << "Products.DBF"
            << "PROD_ID" << QByteArray("C") << 10 << 0 << QStringList {"PROD_ID", "C(10)", "целое"};
        QTest::newRow("code too narrow") << "Products.DBF"
                                         << "PROD_CODE" << QByteArray("C") << 4 << 0
                                         << QStringList {"PROD_CODE", "C(4)", "не меньше 6"};
        QTest::newRow("piece mass as a number")
            << "Products.DBF"
            << "PROD_UW_S" << QByteArray("N") << 12 << 3 << QStringList {"PROD_UW_S", "N(12,3)", "C (текст)"};
        QTest::newRow("catalogue without the upper level")
            << "Products.DBF"
            << "PROD_WHPAR" << QByteArray() << 0 << 0 << QStringList {"нет поля PROD_WHPAR", "N или F"};
    }

    // Builds a table with one field altered or removed, plus one valid record, and opens it. It
    // then checks the message, the read-only state, the refusal of each write, and that the other
    // table is still written.
    void unfitFieldsAreNamedAndNotWritten()
    {
        QFETCH(QString, table);
        QFETCH(QString, field);
        QFETCH(QByteArray, type);
        QFETCH(int, length);
        QFETCH(int, decimals);
        QFETCH(QStringList, mentions);

        DataFixture fx;
        const bool journal = table == QLatin1String("Protocol.DBF");
        std::vector<DbfField> fields = journal ? TableDefs::protocolFields() : TableDefs::productsFields();
        // Looks up the field by its Latin-1 name and changes only the first match.
        for (auto it = fields.begin(); it != fields.end(); ++it) {
            if (it->name != field.toLatin1())
                continue;
            if (type.isEmpty()) {
                // erase invalidates it, so the loop must break straight after.
                fields.erase(it);
            } else {
                it->type = type.at(0);
                it->length = length;
                it->decimals = decimals;
            }
            break;
        }
        const QString path = journal ? fx.protocol() : fx.products();
        // One row, so that the updates and deletes below find something to change.
        const QByteArray row = journal ? rawRecord(fields,
                                                   {{"LOG_ID", "1"},
                                                    {"PROD_CODE", "000001"},
                                                    {"OPER_DATE", "20240315"},
                                                    {"QUANT", "1"},
                                                    {"IS_CANCEL", "0"}})
                                       : rawRecord(fields, {{"PROD_ID", "1"}, {"PROD_CODE", "000001"}});
        // The 0xC9 driver byte makes the rest of the table 1251.
        writeFileBytes(path, makeDbf(0xC9, fields, {row}));
        // Compared at the end to show that no refused statement wrote to the file.
        const QByteArray before = readFileBytes(path);

        auto db = fx.open();
        const QString message = db->unfitTablesMessage();
        // The message first names the file as one the program cannot use and will not write to.
        QVERIFY2(message.startsWith(QStringLiteral("Файл данных ") + QDir::toNativeSeparators(path)
                                    + QStringLiteral(" не подходит программе, запись в него не выполняется")),
                 qPrintable(message));
        for (const QString& m : mentions)
            QVERIFY2(message.contains(m), qPrintable(message));
        // Exactly one line break: the file line, then the single field line.
        QCOMPARE(message.count(QLatin1Char('\n')), 1); // the file, then the one unfit field
        // One unfit table makes the whole connection not read-write, even though the folder is
        // writable and only this table refuses writes.
        QVERIFY(!db->isReadWrite());
        QVERIFY(db->filesWritable()); // the folder itself can be written
        QVERIFY(!db->isWritable(table));

        // Every statement the program writes this table with is refused with that text.
        QStringList refused;
        // The journal gets an insert and an update; the catalogue gets an off-catalogue insert, a
        // delete and an insert.
        if (journal) {
            refused << failureOf(*db,
                                 Stmt::comInsProt,
                                 params({{"LOG_ID", 1},
                                         {"PROD_CODE", "000001"},
                                         {"OPER_DATE", QDate(2024, 3, 15)},
                                         {"OPER_TIME", "10:00:00"},
                                         {"WEIGHT_TOT", 1.0},
                                         {"WEIGHT_UR", "1"},
                                         {"WEIGHT_US", "1"},
                                         {"QUANT", 1},
                                         {"WEIGHT_ACC", 0.5},
                                         {"OPER_TYPE", 2}}))
                    << failureOf(*db, QStringLiteral("update Protocol.DBF set OPER_TYPE = 1"));
            // With IS_CANCEL gone, these statements name a missing field, so they must fail as
            // well, including the read qryProtocol.
            if (field == QLatin1String("IS_CANCEL")) {
                refused << failureOf(*db, Stmt::qryProtocol, params({{"LOG_ID", 1}}))
                        << failureOf(*db, Stmt::comUpdProt, params({{"LOG_ID", 1}}));
            }
            // The other table still takes writes.
            addProduct(*db, 1, QStringLiteral("000001"), QStringLiteral("Болт")); // the catalogue is written
            QCOMPARE(dbfCount(readFileBytes(fx.products())), 1);
        } else {
            refused << failureOf(*db, Stmt::insertOffCatalogue)
                    << failureOf(*db, QStringLiteral("delete from Products.DBF"))
                    << failureOf(*db,
                                 Stmt::comInsProd,
                                 params({{"PROD_ID", 1},
                                         {"PROD_CODE", "000001"},
                                         {"PROD_NAME", "Болт"},
                                         {"PROD_UW_R", "1"},
                                         {"PROD_UW_S", "1"},
                                         {"PROD_UWACC", 0.5},
                                         {"PROD_PACKW", 0.0},
                                         {"PROD_WLPAR", 0.0},
                                         {"PROD_WHPAR", 0.0}}));
            insertWeighing(*db, 1, QStringLiteral("000001"), 5); // the journal is written
            QCOMPARE(dbfCount(readFileBytes(fx.protocol())), 1);
        }
        // Every refusal must be the same text as unfitTablesMessage, not merely a similar one.
        for (const QString& error : refused)
            QCOMPARE(error, message);
        QCOMPARE(readFileBytes(path), before);
    }

    // Fields narrower than a fresh table's, or numbers as F, still serve: nothing is reported.
    void narrowerFieldsServe()
    {
        // A catalogue with a 30-letter name, a 10-character code and PROD_PACKW of type F, beside
        // the legacy journal, opens read-write with no unfit message.
        DataFixture fx;
        std::vector<DbfField> products = TableDefs::productsFields();
        for (DbfField& f : products) {
            if (f.name == "PROD_NAME")
                f.length = 30;
            else if (f.name == "PROD_PACKW")
                f.type = 'F';
            else if (f.name == "PROD_CODE")
                f.length = 10;
        }
        writeFileBytes(fx.products(), makeDbf(0xC9, products, {}));
        writeFileBytes(fx.protocol(), makeDbf(0xC9, legacyProtocolFields(), {}));
        auto db = fx.open();
        QCOMPARE(db->unfitTablesMessage(), QString());
        QVERIFY(db->isReadWrite());
        // fieldWidth accepts table and field names in any case and gives the declared length: 30
        // for the narrowed name.
        QCOMPARE(db->fieldWidth(QStringLiteral("products.dbf"), "prod_name"), 30);
        QCOMPARE(db->fieldWidth(QStringLiteral("Protocol.DBF"), "WEIGHT_TOT"), 9);
        // An unknown field gives -1.
        QCOMPARE(db->fieldWidth(QStringLiteral("Protocol.DBF"), "NO_FIELD"), -1);
    }

    void readOnly_data()
    {
        // Three ways to make the tables read-only: the connection option, missing write
        // permission, and the immutable attribute.
        QTest::addColumn<QString>("how");
        QTest::newRow("ReadOnly=True") << "option";
        QTest::newRow("files without write permission") << "chmod";
        QTest::newRow("immutable files") << "immutable";
    }

    // Fills both tables and makes them read-only by the row's method. It then opens them and
    // checks that reads work, that every write fails naming a read-only .DBF, and that neither
    // file changes.
    void readOnly()
    {
        QFETCH(QString, how);
        DataFixture fx;
        {
            // The scope closes the connection before the files are made read-only.
            auto db = fx.open();
            db->exec(Stmt::insertOffCatalogue);
            addProduct(*db, 1, QStringLiteral("000001"), QStringLiteral("Болт"));
            insertWeighing(*db, 1, QStringLiteral("000001"), 5);
        }
        // Its destructor clears the immutable attribute of each listed file, even when QSKIP or a
        // failed check leaves the test early, so the temporary folder can still be removed.
        struct Undo
        {
            QStringList files;
            ~Undo()
            {
                for (const QString& f : files)
                    QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), f});
            }
        } undo;
        if (how == QLatin1String("chmod")) {
            for (const QString& f : {fx.products(), fx.protocol()})
                QVERIFY(QFile::setPermissions(f, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
            // Root can write despite the permissions, so this row is skipped for root after the
            // permissions are set.
            if (::geteuid() == 0)
                QSKIP("running as root: file permissions do not stop root from writing (ReadOnly=True and "
                      "the immutable attribute cover the read-only path here)");
        } else if (how == QLatin1String("immutable")) {
            for (const QString& f : {fx.products(), fx.protocol()}) {
                // chattr needs a file system that supports the attribute, and usually root; a
                // non-zero exit skips the row.
                if (QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), f}) != 0)
                    QSKIP("the file system or the user cannot set the immutable attribute here");
                // Only files that were actually made immutable are listed for the undo.
                undo.files << f;
            }
        }
        const QByteArray products = readFileBytes(fx.products());
        const QByteArray protocol = readFileBytes(fx.protocol());

        // Only the "option" row passes true, which opens with ReadOnly=True; the other rows open
        // as usual and must learn from the files that they cannot write.
        auto db = fx.open(how == QLatin1String("option"));
        QVERIFY(!db->isReadWrite());
        // Reads still work.
        QCOMPARE(selectRows(*db, Stmt::catalogue).size(), 1);

        const QStringList failures {
            failureOf(*db, Stmt::comDelProd, params({{"PROD_ID", 1}})),
            failureOf(*db,
                      Stmt::comUpdProdUnitW,
                      params({{"PROD_ID", 1}, {"PROD_UW_R", "2"}, {"PROD_UW_S", "2"}, {"PROD_UWACC", 0.5}})),
            failureOf(*db, Stmt::comUpdProt, params({{"LOG_ID", 1}})),
            failureOf(*db, Stmt::insertOffCatalogue),
        };
        // Each failure must contain "только для чтения" (read-only) and name a .DBF file.
        for (const QString& e : failures)
            QVERIFY2(e.contains(QStringLiteral("только для чтения")) && e.contains(QStringLiteral(".DBF")),
                     qPrintable(e));
        // insertWeighing returns no error text, so its exception is caught here to check that it
        // names the journal's path.
        try {
            insertWeighing(*db, 2, QStringLiteral("000001"), 5);
            QFAIL("a journal row was written to a read-only table");
        } catch (const AppError& e) {
            QVERIFY2(e.message().contains(QDir::toNativeSeparators(fx.protocol())), qPrintable(e.message()));
        }
        QCOMPARE(readFileBytes(fx.products()), products);
        QCOMPARE(readFileBytes(fx.protocol()), protocol);
    }

    // Makes only the catalogue immutable. The connection must report that it is not read-write,
    // yet the journal still takes an insert while a catalogue insert fails as read-only.
    void oneReadOnlyTableMakesTheConnectionReadOnly()
    {
        DataFixture fx;
        if (QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), fx.products()}) != 0)
            QSKIP("the file system or the user cannot set the immutable attribute here");
        auto db = fx.open();
        const bool readWrite = db->isReadWrite();
        QString error;
        try {
            insertWeighing(*db, 1, QStringLiteral("000001"), 5); // the journal itself is writable
        } catch (const AppError& e) {
            error = e.message();
        }
        const QString productError = failureOf(*db, Stmt::insertOffCatalogue);
        // The connection is closed and the attribute cleared before any check, because a failed
        // check returns at once and would leave the file immutable.
        db.reset();
        QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), fx.products()});
        QVERIFY(!readWrite);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(dbfCount(readFileBytes(fx.protocol())), 1);
        QVERIFY(productError.contains(QStringLiteral("только для чтения")));
    }

    // Rows counted by the header are the table; bytes after them (a record whose write was cut
    // short before the count was raised) are not, and the next insert takes their place.
    void uncountedRecordIsIgnored()
    {
        DataFixture fx;
        const auto fields = TableDefs::protocolFields();
        // A file with one counted record.
        QByteArray file =
            makeDbf(0xC9, fields, {rawRecord(fields, {{"LOG_ID", "1"}, {"PROD_CODE", "000001"}, {"QUANT", "1"}})});
        // Drops the end-of-file byte so the extra record lands right after the counted one.
        file.chop(1);
        // A second record that the header does not count, as a write cut short would leave it.
        file += rawRecord(fields, {{"LOG_ID", "99"}, {"PROD_CODE", "00"}});
        file += char(0x1A);
        writeFileBytes(fx.protocol(), file);
        auto db = fx.open();
        // The highest LOG_ID is 1, not 99, so the uncounted record is not visible.
        QCOMPARE(selectRows(*db, Stmt::maxLogId).at(0).at(0).toLongLong(), 1);
        insertWeighing(*db, 2, QStringLiteral("000001"), 7);
        const QByteArray after = readFileBytes(fx.protocol());
        QCOMPARE(dbfCount(after), 2);
        // The new record takes the uncounted one's place; LOG_ID is right-aligned in ten bytes.
        QCOMPARE(dbfField(after, dbfRecord(after, 1), "LOG_ID"), padLeft("2", 10));
        // The file keeps its size: the insert overwrote the uncounted bytes instead of appending
        // after them, and the end-of-file byte stays last.
        QCOMPARE(after.size(), file.size());
        QCOMPARE(after.back(), char(0x1A));
    }

    // Another program (here a second connection, then a raw write) changes a file: the next
    // statement sees the change, through the index as well.
    void changesByAnotherProgram()
    {
        DataFixture fx;
        // Two connections, a and b, on the same folder; b plays the other program, and a must see
        // each of b's changes on its next statement.
        auto a = fx.open(false, QStringLiteral("a"));
        for (int i = 1; i <= 30; ++i)
            addProduct(*a, i, QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0')), QStringLiteral("P%1").arg(i));
        QCOMPARE(selectRows(*a, Stmt::codeCheck(QStringLiteral("000002"))).size(), 1);

        // A change lands in a later tick of the file system's clock than our last write.
        QThread::msleep(30);
        {
            auto b = fx.open(false, QStringLiteral("b"));
            // Changes product 2's code, so a lookup by the old code must no longer find it, even
            // through an index built before the change.
            b->exec(QStringLiteral("update Products.DBF set PROD_CODE = '777777' where PROD_ID = 2"));
            addProduct(*b, 31, QStringLiteral("000031"), QStringLiteral("P31"));
        }
        // The old code is gone, and the new code and product 31 are found, both by code lookup and
        // by max id.
        QCOMPARE(selectRows(*a, Stmt::codeCheck(QStringLiteral("000002"))).size(), 0);
        QCOMPARE(selectRows(*a, Stmt::codeCheck(QStringLiteral("777777"))).size(), 1);
        QCOMPARE(selectRows(*a, Stmt::codeCheck(QStringLiteral("000031"))).size(), 1);
        QCOMPARE(selectRows(*a, Stmt::maxProdId).at(0).at(0).toLongLong(), 31);

        // The file replaced by another one of the same name.
        const auto fields = TableDefs::productsFields();
        const QString other = QDir(fx.dir.path()).filePath(QStringLiteral("other.dbf"));
        writeFileBytes(other,
                       makeDbf(0xC9,
                               fields,
                               {rawRecord(fields, {{"PROD_ID", "1"}, {"PROD_CODE", "000002"}}),
                                rawRecord(fields, {{"PROD_ID", "40"}, {"PROD_CODE", "000040"}})}));
        // rename replaces the file in one step, so a file with a different inode and different
        // contents now sits under the same name.
        QVERIFY(::rename(QFile::encodeName(other).constData(), QFile::encodeName(fx.products()).constData()) == 0);
        // a now reads the new file, where code 000002 belongs to its record with PROD_ID 1.
        QCOMPARE(selectRows(*a, Stmt::codeCheck(QStringLiteral("000002"))).size(), 1);
        QCOMPARE(selectRows(*a, Stmt::maxProdId).at(0).at(0).toLongLong(), 40);
        addProduct(*a, 41, QStringLiteral("000041"), QStringLiteral("P41"));
        // The two records of the new file plus the one just inserted.
        QCOMPARE(dbfCount(readFileBytes(fx.products())), 3);
    }

    // A write transaction holds the table's lock from its start, before any statement has written,
    // to its end; leaving it without commit takes its rows back.
    void writeTransactionHoldsTheLock()
    {
        DataFixture fx;
        auto db = fx.open();
        // Whether another open file description of the journal sees a write lock on it.
        const auto lockedByOther = [&] {
            // A fresh open gives a new open file description, and locks on open file descriptions
            // conflict between descriptions even within one process, so the probe can see a lock
            // held by this same process.
            const int fd = ::open(QFile::encodeName(fx.protocol()).constData(), O_RDWR | O_CLOEXEC);
            // l_start and l_len stay 0, which asks about the whole file.
            struct flock probe = {};
            probe.l_type = F_WRLCK;
            probe.l_whence = SEEK_SET;
            // F_OFD_GETLK writes any conflicting lock into probe, or sets l_type to F_UNLCK when a
            // write lock could be placed.
            const bool ok = fd >= 0 && ::fcntl(fd, F_OFD_GETLK, &probe) == 0;
            if (fd >= 0)
                ::close(fd);
            return ok && probe.l_type != F_UNLCK;
        };
        // No lock is held between statements.
        QVERIFY(!lockedByOther());
        {
            // The lock is taken as soon as the transaction is created, before any write.
            Database::WriteTransaction transaction(*db, QStringLiteral("Protocol.DBF"));
            QVERIFY(lockedByOther());
            // The max LOG_ID of an empty journal reads as null.
            QVERIFY(selectRows(*db, Stmt::maxLogId).at(0).at(0).isNull());
            insertWeighing(*db, 1, QStringLiteral("000001"), 5);
            QVERIFY(lockedByOther());
            insertWeighing(*db, 2, QStringLiteral("000001"), 6);
            QVERIFY(lockedByOther());
            // commit writes the rows and releases the lock.
            transaction.commit();
            QVERIFY(!lockedByOther());
        }
        QCOMPARE(dbfCount(readFileBytes(fx.protocol())), 2);
        {
            // Leaving this scope without commit takes back the inserted row and releases the lock.
            Database::WriteTransaction transaction(*db, QStringLiteral("Protocol.DBF"));
            insertWeighing(*db, 3, QStringLiteral("000001"), 7);
        }
        QVERIFY(!lockedByOther());
        // The file still holds two records, and the connection reads 2 as the highest id.
        QCOMPARE(dbfCount(readFileBytes(fx.protocol())), 2);
        QCOMPARE(selectRows(*db, Stmt::maxLogId).at(0).at(0).toInt(), 2);
        // The connection goes on as before: single statements lock and unlock by themselves.
        insertWeighing(*db, 3, QStringLiteral("000001"), 7);
        QVERIFY(!lockedByOther());
        QCOMPARE(dbfCount(readFileBytes(fx.protocol())), 3);
    }

    // After a long run of mixed writes, every "=" lookup answered from an index gives exactly
    // the rows a scan gives.
    void indexAgreesWithScan()
    {
        DataFixture fx;
        auto db = fx.open();
        // The fixed seed makes every run perform the same operations.
        QRandomGenerator rng(20240315);
        int nextId = 1;
        for (; nextId <= 400; ++nextId)
            insertWeighing(*db, nextId, QStringLiteral("%1").arg(rng.bounded(25), 6, 10, QLatin1Char('0')), nextId);
        for (int step = 0; step < 300; ++step) {
            // id may name a row that was already deleted or renumbered; the update or delete then
            // touches nothing, and the indexes must stay right in that case too.
            const int id = 1 + int(rng.bounded(nextId - 1));
            const QString code = QStringLiteral("%1").arg(rng.bounded(25), 6, 10, QLatin1Char('0'));
            switch (rng.bounded(4)) {
            case 0:
                insertWeighing(*db, nextId++, code, step);
                break;
            case 1:
                db->exec(QStringLiteral("update Protocol.DBF set PROD_CODE = :c where LOG_ID = :id"),
                         params({{"c", code}, {"id", id}}));
                break;
            case 2:
                // Moves a row's id up by 100000, so the LOG_ID index changes its keys, not only
                // the code index.
                db->exec(QStringLiteral("update Protocol.DBF set LOG_ID = :n where LOG_ID = :id"),
                         params({{"n", id + 100000}, {"id", id}}));
                break;
            default:
                db->exec(QStringLiteral("delete from Protocol.DBF where LOG_ID = :id"), params({{"id", id}}));
                break;
            }
        }
        const QString byIndex = QStringLiteral("select LOG_ID from Protocol.DBF where PROD_CODE = :c order by LOG_ID");
        // The plan for an "=" on PROD_CODE must use the module's index 3, the same number
        // reportJoinPlan expects for lookups by code.
        QVERIFY2(planOf(*db, byIndex, params({{"c", "000001"}})).join(' ').contains(QLatin1String("INDEX 3")),
                 qPrintable(planOf(*db, byIndex, params({{"c", "000001"}})).join(' ')));
        for (int c = 0; c < 25; ++c) {
            const QString code = QStringLiteral("%1").arg(c, 6, 10, QLatin1Char('0'));
            const auto indexed = selectRows(*db, byIndex, params({{"c", code}}));
            // PROD_CODE || '' is an expression, not a bare column, so SQLite cannot hand the
            // condition to the virtual table and scans every row instead.
            const auto scanned =
                selectRows(*db,
                           QStringLiteral("select LOG_ID from Protocol.DBF where PROD_CODE || '' = :c order by LOG_ID"),
                           params({{"c", code}}));
            QCOMPARE(indexed, scanned);
        }
        // Every seventh id, including ids that no longer exist, for which both queries must return
        // nothing.
        for (int id = 1; id < nextId; id += 7) {
            const auto indexed = selectRows(
                *db, QStringLiteral("select QUANT from Protocol.DBF where LOG_ID = :id"), params({{"id", id}}));
            // LOG_ID + 0 forces a scan in the same way.
            const auto scanned = selectRows(
                *db, QStringLiteral("select QUANT from Protocol.DBF where LOG_ID + 0 = :id"), params({{"id", id}}));
            QCOMPARE(indexed, scanned);
        }
    }

    // Comparisons checked by the scan on raw records give the same rows as SQLite gives for the
    // same condition on a native copy of the table (same column types), values of every kind.
    void scanComparisonsAgreeWithSql_data()
    {
        QTest::addColumn<QString>("condition");
        QTest::addColumn<QVariant>("value");
        // Each condition is paired with values of different kinds: text, whole and fractional
        // numbers, null, a blob, and text that looks like a number.
        const QList<QPair<QString, QList<QVariant>>> cases {
            {"OPER_DATE >= :v",
             {QVariant("2024-03-15"),
              QVariant("2024-03-15x"),
              QVariant("2024"),
              QVariant(""),
              QVariant(),
              QVariant(20240315)}},
            {"OPER_DATE < :v", {QVariant("2024-03-15"), QVariant("2024-03-1"), QVariant("9")}},
            {"OPER_DATE = :v", {QVariant("2024-03-15"), QVariant("2024-02-30")}},
            {"OPER_DATE <= :v", {QVariant("2024-03-16"), QVariant("2024-03-16 00:00:00")}},
            {"QUANT >= :v",
             {QVariant(5), QVariant(5.5), QVariant("5"), QVariant(), QVariant(-1), QVariant("abc"), QVariant(" 6 ")}},
            {"QUANT = :v",
             {QVariant(5.0),
              QVariant(9007199254740993LL),
              QVariant(9007199254740992.0),
              QVariant("5.0"),
              QVariant("5e0"),
              QVariant(QByteArray("5"))}},
            {"QUANT < :v", {QVariant(0), QVariant(-0.5), QVariant("abc"), QVariant(QByteArray("5"))}},
            {"QUANT <= :v || ''", {QVariant(5), QVariant("x")}},
            {"QUANT in (:v, 6)", {QVariant(5), QVariant("5"), QVariant()}},
            {"WEIGHT_TOT > :v", {QVariant(1.25), QVariant(1), QVariant("1.2")}},
            {"WEIGHT_TOT = :v", {QVariant(1), QVariant(1.5), QVariant("1.25")}},
            {"PROD_CODE = :v", {QVariant("000001"), QVariant("000001 "), QVariant(1), QVariant(QStringLiteral("Ёж"))}},
            {"IS_CANCEL = :v", {QVariant(0), QVariant(1), QVariant("0")}},
            {"OPER_TYPE > :v", {QVariant(1), QVariant("1")}},
            {"OPER_TYPE = 2 and IS_CANCEL = :v and OPER_DATE >= '2024-03-15'", {QVariant(0)}},
        };
        for (const auto& c : cases) {
            for (const QVariant& v : c.second) {
                // QVariant::typeName is null for an invalid variant, so those rows are tagged
                // "null".
                QTest::addRow("%s with %s %s",
                              qPrintable(c.first),
                              v.typeName() ? v.typeName() : "null",
                              qPrintable(v.toString()))
                    << c.first << v;
            }
        }
    }

    // Writes eight records with ordinary and odd values, copies the table into a native temp
    // table, then runs the row's condition on both and requires the same LOG_IDs.
    void scanComparisonsAgreeWithSql()
    {
        QFETCH(QString, condition);
        QFETCH(QVariant, value);
        DataFixture fx;
        const auto f = TableDefs::protocolFields();
        // Builds one record from raw field bytes, so odd values reach the file exactly as given.
        const auto row = [&](int id,
                             const char* code,
                             const char* date,
                             const char* quant,
                             const char* weight,
                             const char* type,
                             const char* cancel) {
            return rawRecord(f,
                             {{"LOG_ID", QByteArray::number(id)},
                              {"PROD_CODE", code},
                              {"OPER_DATE", date},
                              {"QUANT", quant},
                              {"WEIGHT_TOT", weight},
                              {"OPER_TYPE", type},
                              {"IS_CANCEL", cancel}});
        };
        // The records include a blank one, an impossible date, a short date, a non-ASCII code, a
        // count of 9007199254740993 (2^53 + 1, which a double cannot hold exactly), and 1.2500
        // beside 1.25.
        writeFileBytes(fx.protocol(),
                       makeDbf(0xC9,
                               f,
                               {row(1, "000001", "20240315", "5", "1.25", "1", "0"),
                                row(2, "000001", "20240316", "6", "1.5", "2", "0"),
                                row(3, "000002", "20240314", "-1", "1", "2", "1"),
                                row(4, "000001", "", "", "", "", ""),
                                row(5, "000003", "20240230", "12x", "**", "9", "0"),
                                row(6, "000001", "2024031", "9007199254740993", "-0.5", "2", "0"),
                                row(7, "\xA8\xE6", "19991231", "0", "0", "1", "0"),
                                row(8, "000001", "20240315", "5", "1.2500", "1", "0")}));
        auto db = fx.open();
        // create table as select copies the rows with the column types the module declares, so
        // SQLite's own comparison rules give the expected rows.
        db->exec(QStringLiteral("create temp table t as select * from Protocol.DBF"));
        const SqlParams p = params({{"v", value}});
        const auto viaModule = selectRows(
            *db, QStringLiteral("select LOG_ID from Protocol.DBF where %1 order by LOG_ID").arg(condition), p);
        const auto native =
            selectRows(*db, QStringLiteral("select LOG_ID from temp.t where %1 order by LOG_ID").arg(condition), p);
        // Both queries order by LOG_ID, so the lists can be compared directly.
        QCOMPARE(viaModule, native);
    }

    // A condition between a journal field and a column of another table gives the rows SQLite
    // gives on native copies: the other column's type decides how text and numbers compare.
    void joinComparisonsAgreeWithSql_data()
    {
        // Each condition pairs a journal field with k.t, a TEXT column, or k.n, a NUMERIC one.
        QTest::addColumn<QString>("condition");
        QTest::newRow("number field = text column") << "p.QUANT = k.t";
        QTest::newRow("number field < text column") << "p.QUANT < k.t";
        QTest::newRow("number field = number column") << "p.QUANT = k.n";
        QTest::newRow("one-digit field <= number column") << "p.OPER_TYPE <= k.n";
        QTest::newRow("one-digit field > text column") << "p.OPER_TYPE > k.t";
        QTest::newRow("text field = number column") << "p.PROD_CODE = k.n";
        QTest::newRow("text field = text column") << "p.PROD_CODE = k.t";
        QTest::newRow("date field >= number column") << "p.OPER_DATE >= k.n";
        QTest::newRow("date field >= text column") << "p.OPER_DATE >= k.t";
    }

    void joinComparisonsAgreeWithSql()
    {
        QFETCH(QString, condition);
        DataFixture fx;
        auto db = fx.open();
        // Six weighings whose codes come from i % 3: 000001, 000002 and 000000, two of each.
        for (int i = 1; i <= 6; ++i)
            insertWeighing(*db, i, QStringLiteral("%1").arg(i % 3, 6, 10, QLatin1Char('0')), i);
        db->exec(QStringLiteral("create temp table t as select * from Protocol.DBF"));
        // NUMERIC affinity turns "5", "5.0", "000001", "1", "2024" and "99999999" into numbers
        // while "abc" stays text; the TEXT column keeps all seven as text.
        db->exec(QStringLiteral("create temp table k(t TEXT, n NUMERIC)"));
        for (const char* v : {"5", "5.0", "000001", "1", "abc", "2024", "99999999"})
            db->exec(QStringLiteral("insert into temp.k values (:v, :v)"), params({{"v", QString::fromLatin1(v)}}));
        const QString statement =
            QStringLiteral("select k.rowid, p.LOG_ID from temp.k k, %1 p where %2 order by 1, 2").arg("%1", condition);
        const auto viaModule = selectRows(*db, statement.arg(QStringLiteral("Protocol.DBF")), {});
        const auto native = selectRows(*db, statement.arg(QStringLiteral("temp.t")), {});
        // An empty native result would let the comparison pass without testing anything.
        QVERIFY(!native.isEmpty());
        QCOMPARE(viaModule, native);
    }

    // Records read by number come from blocks kept in memory. A cache that holds fewer blocks
    // than the table still gives every record's bytes as the file has them, nothing past the
    // end, and a record's new bytes once the table's count of changes has moved on.
    void recordCacheGivesTheFilesBytes()
    {
        DataFixture fx;
        const auto fields = TableDefs::protocolFields();
        QList<QByteArray> records;
        // 2000 records, each with its own LOG_ID and QUANT, so any mix-up between records shows.
        for (int i = 0; i < 2000; ++i)
            records << rawRecord(fields, {{"LOG_ID", QByteArray::number(i + 1)}, {"QUANT", QByteArray::number(i)}});
        writeFileBytes(fx.protocol(), makeDbf(0xC9, fields, records));
        DbfFile file;
        file.open(fx.protocol(), true);
        // Room for only three blocks, far fewer than the file needs, so random reads keep evicting
        // blocks.
        DbfRecordCache cache(3 * DbfRecordCache::kBlockBytes);
        std::vector<char> direct(size_t(file.recordLength()));
        QRandomGenerator rng(11);
        for (int k = 0; k < 3000; ++k) {
            const int r = int(rng.bounded(2000));
            // The last argument is the change count the caller holds; it stays 0 while the file is
            // unchanged.
            const char* cached = cache.record(file, r, 0);
            QVERIFY(cached);
            // readRecords reads one record straight from the file into direct and returns how many
            // it read.
            QCOMPARE(file.readRecords(r, 1, direct.data()), 1);
            QVERIFY2(std::memcmp(cached, direct.data(), direct.size()) == 0, qPrintable(QString::number(r)));
        }
        // Record numbers run from 0 to 1999; a number past the end, or a negative one, gives null.
        QVERIFY(!cache.record(file, 2000, 0));
        QVERIFY(!cache.record(file, -1, 0));

        const QByteArray changed = rawRecord(fields, {{"LOG_ID", "77"}, {"QUANT", "123456"}});
        // Loads record 5's block into the cache before the write.
        QVERIFY(cache.record(file, 5, 0));
        file.writeRecord(5, changed.constData());
        // Asking again with the count moved to 1 must give the new bytes, not the block cached
        // before the write.
        QVERIFY(std::memcmp(cache.record(file, 5, 1), changed.constData(), size_t(changed.size())) == 0);
    }

    // A query still being read does not keep a write from reaching the file, and the connection
    // can be closed and opened again.
    void writeWhileReadingAndReopen()
    {
        DataFixture fx;
        auto db = fx.open();
        for (int i = 1; i <= 5; ++i)
            insertWeighing(*db, i, QStringLiteral("000001"), i);
        // qryProtocol's result stays open while the writes below run.
        QSqlQuery reading = db->exec(Stmt::qryProtocol, params({{"LOG_ID", 1}}));
        QVERIFY(reading.next());
        // Marks record 3 cancelled while the query is still being read.
        db->exec(Stmt::comUpdProt, params({{"LOG_ID", 3}}));
        insertWeighing(*db, 6, QStringLiteral("000001"), 6);
        const QByteArray file = readFileBytes(fx.protocol());
        QCOMPARE(dbfCount(file), 6);
        // The third record holds LOG_ID 3, and its IS_CANCEL byte is now "1".
        QCOMPARE(dbfField(file, dbfRecord(file, 2), "IS_CANCEL"), QByteArray("1"));
        int rest = 0;
        while (reading.next())
            ++rest;
        QCOMPARE(rest, 4); // the snapshot the query started with
        // finish releases the query before the connection closes.
        reading.finish();

        db->close();
        QVERIFY(!db->isOpen());
        QVERIFY(!db->isReadWrite());
        // A statement on a closed connection fails with "Нет соединения" (no connection).
        QVERIFY(failureOf(*db, Stmt::maxLogId).contains(QStringLiteral("Нет соединения")));
        db->open();
        QVERIFY(db->isOpen());
        QVERIFY(db->isReadWrite());
        // The reopened connection reads the journal again through qryProtocol.
        QCOMPARE(selectRows(*db, Stmt::qryProtocol, params({{"LOG_ID", 1}})).size(), 5);
    }

    // The report join scans the journal once and finds each product through the index of its
    // code, not the other way round.
    void reportJoinPlan()
    {
        DataFixture fx;
        const auto pf = TableDefs::productsFields();
        const auto jf = TableDefs::protocolFields();
        QList<QByteArray> products;
        for (int i = 0; i < 2000; ++i) {
            // Each code is the product number right-aligned with zeros, 000000 to 001999.
            const QByteArray code = QByteArray::number(i).rightJustified(6, '0');
            products << rawRecord(pf,
                                  {{"PROD_ID", QByteArray::number(i)}, {"PROD_CODE", code}, {"PROD_NAME", "P" + code}});
        }
        QList<QByteArray> journal;
        QRandomGenerator rng(7);
        // 20000 journal rows with random product codes; the day part is 10 + i % 20, and OPER_TYPE
        // alternates between 1 and 2.
        for (int i = 0; i < 20000; ++i) {
            const QByteArray code = QByteArray::number(rng.bounded(2000)).rightJustified(6, '0');
            journal << rawRecord(jf,
                                 {{"LOG_ID", QByteArray::number(i + 1)},
                                  {"PROD_CODE", code},
                                  {"OPER_DATE", "202403" + QByteArray::number(10 + i % 20)},
                                  {"QUANT", "1"},
                                  {"WEIGHT_TOT", "1.5"},
                                  {"OPER_TYPE", QByteArray::number(1 + i % 2)},
                                  {"IS_CANCEL", "0"}});
        }
        writeFileBytes(fx.products(), makeDbf(0xC9, pf, products));
        writeFileBytes(fx.protocol(), makeDbf(0xC9, jf, journal));
        auto db = fx.open();
        // Asks for a single day, with both ends equal, and operation type 1.
        const SqlParams p = params({{"DateS", QDate(2024, 3, 12)}, {"DateE", QDate(2024, 3, 12)}, {"OPER_TYPE", 1}});
        const QStringList plan = planOf(*db, Stmt::sumReport(true), p);
        const QString text = plan.join(QLatin1String(" / "));
        // At least two plan steps, one for each table.
        QVERIFY2(plan.size() >= 2, qPrintable(text));
        // The journal, pl, comes first with index 0, a full scan; each product, pr, is then found
        // with index 3, the lookup by code.
        QVERIFY2(plan[0].startsWith(QLatin1String("SCAN pl VIRTUAL TABLE INDEX 0")), qPrintable(text));
        QVERIFY2(plan[1].startsWith(QLatin1String("SCAN pr VIRTUAL TABLE INDEX 3")), qPrintable(text));
        // Adds up column 3 of the report over all its rows.
        const auto rows = selectRows(*db, Stmt::sumReport(true), p);
        qlonglong total = 0;
        for (const auto& r : rows)
            total += r[3].toLongLong();
        QCOMPARE(total, 1000); // the 12th holds every 20th row, and half of those are incoming
    }
};

// Generates a main function that runs the test slots without a GUI; the moc include compiles the
// meta-object code for the Q_OBJECT class declared in this file.
QTEST_GUILESS_MAIN(TestDbfFiles)
#include "TestDbfFiles.moc"
