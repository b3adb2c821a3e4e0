// The import of an existing installation's tables (scales-import-data): checked copies land in the
// data folder, unfit tables and tables that would replace rows are refused with the folder as it
// was, and a replaced pair is moved aside, not deleted.
#include "app/AppError.h"
#include "data/ConnectionString.h"
#include "data/Database.h"
#include "data/DbfFile.h"
#include "data/TableDefs.h"
#include "tests/common/FileBytes.h"
#include "tools/import-data/DataImport.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// Each test gets a new temporary directory whose var/Data is the data folder the import targets;
// old installations are built in its sibling folder old.
class TestDataImport : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void importsIntoFreshFolderThroughLink();
    void refusesUnfitSource_data();
    void refusesUnfitSource();
    void replacesRowsOnlyWhenAsked();

private:
    QString path(const QString& relative) const { return m_dir->filePath(relative); }
    // A pair of tables in folder with rows journal rows and one product.
    void makeTables(const QString& folder, int rows);
    // The bytes of both tables of the folder, to show that a refusal changed nothing.
    QByteArray tableBytes(const QString& folder) const;
    // Folders beside the data folder other than the ones the test made.
    QStringList leftBeside() const;

    // init replaces it before every test, which removes the previous test's directory with the old
    // object.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestDataImport::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Only Data exists under var at the start, which leftBeside relies on to spot anything an
    // import leaves next to it.
    QVERIFY(QDir().mkpath(path(QStringLiteral("var/Data"))));
}

void TestDataImport::makeTables(const QString& folder, int rows)
{
    // The pair is created empty first, then filled through a named SQL connection on the folder.
    TableDefs::createEmptyTables(folder);
    const QString connection = QStringLiteral("fill");
    {
        // The Database lives in its own block so it is destroyed before removeDatabase; Qt warns
        // when a connection name is removed while still in use.
        Database db(connection);
        db.setConnectionString(BuildConnectionString(folder));
        db.open();
        db.exec(QStringLiteral("insert into Products.DBF (PROD_ID, PROD_CODE, PROD_NAME, PROD_UW_R, PROD_UW_S, "
                               "PROD_UWACC, PROD_PACKW, PROD_WLPAR, PROD_WHPAR) values (1, '100101', :name, "
                               "'6,120', '6,12', 0.002, 0, 100, 200)"),
                {{QStringLiteral("name"), QStringLiteral("Болт М6х20")}});
        // Rows get LOG_ID 1 up to rows, all for product code 100101, so an import of this folder
        // reports rows journal rows and one product.
        for (int i = 1; i <= rows; ++i)
            db.exec(QStringLiteral("insert into Protocol.DBF (LOG_ID, PROD_CODE, OPER_DATE, OPER_TIME, WEIGHT_TOT, "
                                   "WEIGHT_UR, WEIGHT_US, QUANT, WEIGHT_ACC, OPER_TYPE, IS_CANCEL) values (:id, "
                                   "'100101', :date, '10:00:00', 0.918, '6,120', '6,12', 150, 0.002, 2, 0)"),
                    {{QStringLiteral("id"), i}, {QStringLiteral("date"), QDate(2026, 12, 1)}});
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
}

QByteArray TestDataImport::tableBytes(const QString& folder) const
{
    QByteArray bytes;
    for (const QString& entry : QDir(folder).entryList(QDir::Files, QDir::Name))
        bytes += entry.toUtf8() + '\n' + readFileBytes(QDir(folder).filePath(entry));
    return bytes;
}

QStringList TestDataImport::leftBeside() const
{
    QStringList entries =
        QDir(path(QStringLiteral("var"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    // Anything besides Data under var, such as a folder moved aside or a leftover temporary, is
    // returned.
    entries.removeAll(QStringLiteral("Data"));
    return entries;
}

void TestDataImport::importsIntoFreshFolderThroughLink()
{
    // The folder of a fresh installation: an empty pair, reached through the link beside the program.
    TableDefs::createEmptyTables(path(QStringLiteral("var/Data")));
    // Given to the operators' group, as the package makes it.
    const QString fresh = path(QStringLiteral("var/Data/Protocol.DBF"));
    const QFile::Permissions mode = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup;
    QVERIFY(QFile::setPermissions(fresh, mode));
    // Data beside the test is a symbolic link to var/Data, so the import must write through the
    // link and leave the link in place.
    QVERIFY(QFile::link(path(QStringLiteral("var/Data")), path(QStringLiteral("Data"))));
    // An old installation's files, named in capitals.
    const QString old = path(QStringLiteral("old"));
    makeTables(old, 3);
    // The catalogue is renamed to capitals, so the import has to find the source table whatever
    // the case of its name and store it under the name Products.DBF.
    QVERIFY(QFile::rename(old + QStringLiteral("/Products.DBF"), old + QStringLiteral("/PRODUCTS.DBF")));

    DataImport::Options options;
    options.source = old;
    options.target = path(QStringLiteral("Data"));
    const DataImport::Result result = DataImport::run(options);
    QCOMPARE(result.products, 1);
    QCOMPARE(result.protocol, 3);
    // The fresh tables had no rows, so no replace option was needed and nothing was moved aside.
    QVERIFY(result.movedAside.isEmpty());

    QVERIFY(QFileInfo(path(QStringLiteral("Data"))).isSymLink());
    const QString data = path(QStringLiteral("var/Data"));
    // Exactly two files end in the real folder, under the names the program uses, whatever the
    // source called them.
    QCOMPARE(QDir(data).entryList(QDir::Files, QDir::Name), QStringList({"Products.DBF", "Protocol.DBF"}));
    QCOMPARE(readFileBytes(data + QStringLiteral("/Products.DBF")),
             readFileBytes(old + QStringLiteral("/PRODUCTS.DBF")));
    QCOMPARE(readFileBytes(data + QStringLiteral("/Protocol.DBF")),
             readFileBytes(old + QStringLiteral("/Protocol.DBF")));
    // The new table keeps the mode of the one it replaced.
    QCOMPARE(QFile::permissions(fresh) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser), mode);
    QCOMPARE(leftBeside(), QStringList());
}

void TestDataImport::refusesUnfitSource_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("message");
    // Each damage reads "how file"; message is text the refusal's message must contain.
    QTest::newRow("journal missing") << "remove Protocol.DBF"
                                     << "нет файла Protocol.DBF";
    QTest::newRow("journal cut short") << "cut Protocol.DBF"
                                       << "Protocol.DBF";
    QTest::newRow("catalogue of other fields") << "foreign Products.DBF"
                                               << "нет поля PROD_UW_R";
    QTest::newRow("journal not a table") << "text Protocol.DBF"
                                         << "Protocol.DBF";
}

void TestDataImport::refusesUnfitSource()
{
    QFETCH(QString, damage);
    QFETCH(QString, message);
    const QString data = path(QStringLiteral("var/Data"));
    makeTables(data, 2);
    const QByteArray before = tableBytes(data);

    const QString old = path(QStringLiteral("old"));
    makeTables(old, 5);
    // section(' ', 1) takes everything after the first space, so "cut Protocol.DBF" gives
    // old/Protocol.DBF, and section(' ', 0, 0) gives "cut".
    const QString file = old + QLatin1Char('/') + damage.section(QLatin1Char(' '), 1);
    const QString how = damage.section(QLatin1Char(' '), 0, 0);
    if (how == QLatin1String("remove")) {
        QVERIFY(QFile::remove(file));
    } else if (how == QLatin1String("cut")) {
        const QByteArray bytes = readFileBytes(file);
        // The header stays while the last 40 bytes go, so the table is shorter than its header
        // describes.
        writeFileBytes(file, bytes.left(bytes.size() - 40));
    } else if (how == QLatin1String("foreign")) {
        QVERIFY(QFile::remove(file));
        // A catalogue with only three fields; the expected message names PROD_UW_R as a field it
        // lacks.
        DbfFile::create(file, {{"PROD_ID", 'N', 10}, {"PROD_CODE", 'C', 6}, {"PROD_NAME", 'C', 150}});
    } else if (how == QLatin1String("textid")) {
        // The journal as it is, but its LOG_ID a text: the program would open it read-only.
        std::vector<DbfField> fields = TableDefs::protocolFields();
        fields.front().type = 'C';
        QVERIFY(QFile::remove(file));
        DbfFile::create(file, fields);
    } else {
        // Any other how, here "text", overwrites the table with semicolon-separated text that is
        // not a dBASE table at all.
        writeFileBytes(file, "PROD_ID;PROD_CODE\r\n1;100101\r\n");
    }

    DataImport::Options options;
    options.source = old;
    options.target = data;
    // replace is set because the target holds two rows; without it the import would refuse for
    // that reason instead of the unfit source.
    options.replace = true;
    try {
        DataImport::run(options);
        QFAIL("an unfit table was imported");
    } catch (const AppError& e) {
        QVERIFY2(e.message().contains(message), qPrintable(e.message()));
    }
    // Compared with the snapshot taken before: a refused import leaves the target's bytes as they
    // were and nothing beside the data folder.
    QCOMPARE(tableBytes(data), before);
    QCOMPARE(leftBeside(), QStringList());
}

void TestDataImport::replacesRowsOnlyWhenAsked()
{
    const QString data = path(QStringLiteral("var/Data"));
    makeTables(data, 2);
    const QByteArray before = tableBytes(data);
    const QString old = path(QStringLiteral("old"));
    makeTables(old, 4);

    DataImport::Options options;
    options.source = old;
    options.target = data;
    // The target holds rows and replace is not set, so the import must refuse, and its message
    // must name the --replace option.
    try {
        DataImport::run(options);
        QFAIL("tables with rows were replaced without --replace");
    } catch (const AppError& e) {
        QVERIFY2(e.message().contains(QLatin1String("--replace")), qPrintable(e.message()));
    }
    QCOMPARE(tableBytes(data), before);
    QCOMPARE(leftBeside(), QStringList());

    options.replace = true;
    // The same options with replace set: the target now holds the source's bytes exactly.
    const DataImport::Result result = DataImport::run(options);
    QCOMPARE(result.protocol, 4);
    QCOMPARE(tableBytes(data), tableBytes(old));
    // The replaced pair waits beside the data folder, whole.
    QVERIFY(result.movedAside.startsWith(path(QStringLiteral("var/Data.before-import-"))));
    // The moved-aside folder is the only new entry under var, and it holds the old pair byte for
    // byte.
    QCOMPARE(leftBeside(), QStringList({QFileInfo(result.movedAside).fileName()}));
    QCOMPARE(tableBytes(result.movedAside), before);
}

QTEST_GUILESS_MAIN(TestDataImport)
#include "TestDataImport.moc"
