/*
 * Checks the exports of the scales-export tool and of the report window against the tables they
 * came from, using a Python checker run as a separate process. initTestCase builds one
 * demonstration data folder inside m_dir, adds a product with a tricky name and four weighings
 * (the last one cancelled), and stores the journal's first and last dates in m_from and m_to;
 * every test reads that folder. The command-line tests run the tool through run() and pass its
 * file to check(). The window tests open TfrmReport through openWindow(), choose filters with
 * showSummary or showDetail, and answer the file dialog and message boxes from queues filled
 * before the click. init discards records left by earlier tests, and cleanup destroys the form
 * before its database and fails the test if any message box record was left unread.
 */
#include "app/AppContext.h"
#include "app/AppError.h"
#include "app/FileDialog.h"
#include "app/MsgBox.h"
#include "app/StartupPaths.h"
#include "data/ConnectionString.h"
#include "data/Database.h"
#include "data/TableDefs.h"
#include "export/CsvWriter.h"
#include "export/ExportFile.h"
#include "export/ExportTable.h"
#include "reports/ReportDateEdit.h"
#include "reports/ReportPreview.h"
#include "reports/fReport.h"
#include "tests/app/ScalesTestMain.h"
#include "tests/common/FileBytes.h"
#include "weighing/ProtocolJournal.h"
#include "widgets/RadioGroup.h"

#include <QComboBox>
#include <QDir>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

namespace {

// A name that a careless writer breaks: the separator, quotes and a line break.
const QString TrickyName = QStringLiteral("Болт \"Особый\"; партия\nвторая");

// outBytes keeps the raw output, so a test can check its leading bytes before UTF-8 decoding.
// exitCode stays -1 on a timeout or a crash.
struct Run
{
    int exitCode = -1;
    QByteArray outBytes;
    QString out;
    QString err;
};

// Allows 60 s in all, with no separate wait for the start. On a timeout it kills the process and
// returns the default Run. Both streams are read as UTF-8.
Run run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    Run result;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.outBytes = process.readAllStandardOutput();
    result.out = QString::fromUtf8(result.outBytes);
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

// The independent check: the file read back and compared with the tables.
Run check(const QString& kind, const QString& file, const QString& folder, const QStringList& options = {})
{
    // Passes the export kind, the file and the data folder, then any options. The tests expect "ok
    // " and a row count on success. The interpreter path is fixed, and initTestCase checks that it
    // exists.
    return run(QStringLiteral("/usr/bin/python3"),
               QStringList {QStringLiteral(EXPORT_CHECKER), kind, file, folder} + options);
}

} // namespace

// The exports of the windows and of scales-export, on a demonstration journal with a few rows
// added where exports go wrong: a name with ';', quotes and a line break, a mass with more
// decimals than shown, a weighing of a deleted product, a cancelled weighing.
class TestExport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void cliExportsMatchTables_data();
    void cliExportsMatchTables();
    void cliJournalKeepsEveryWeighing();
    void cliRefusesBadArguments_data();
    void cliRefusesBadArguments();
    void cliReportsUnreadableTables();
    void cliHelp();
    void csvFieldsAndNumbers();
    void unwritableTargetLeavesNothing_data();
    void unwritableTargetLeavesNothing();
    void windowExportsMatchTables_data();
    void windowExportsMatchTables();
    void replaceQuestionAndExtension();
    void pdfNameAndReplaceQuestion();

private:
    void openWindow();
    void showSummary(int operType, bool all);
    void showDetail(const QString& code, int operType, bool all);

    // Holds the shared Data folder and the command-line output files for the whole run.
    QTemporaryDir m_dir;
    QString m_data;
    QDate m_from;
    QDate m_to;
    // Optional, so each window test opens a fresh connection and cleanup can drop it after the
    // form.
    std::optional<Database> m_db;
    // The paths as the main window finds them at start-up: the templates lie beside the test.
    const StartupPaths m_paths = StartupPaths::fromExecutable(QCoreApplication::applicationFilePath());
    // openWindow points it at m_db and m_paths before building the form, so both must outlive
    // m_form.
    AppContext m_context;
    std::optional<TfrmReport> m_form;
};

void TestExport::initTestCase()
{
    QVERIFY(QFileInfo::exists(QStringLiteral("/usr/bin/python3")));
    m_data = m_dir.filePath(QStringLiteral("Data"));
    // The demonstration tool fills m_data. Its error text is shown if it fails.
    const Run demo = run(QStringLiteral(DEMO_DATA_TOOL), {m_data});
    QVERIFY2(demo.exitCode == 0, qPrintable(demo.err));

    // A connection under its own name, separate from "exportWindow", which the window tests use.
    Database db(QStringLiteral("exportSetUp"));
    db.setConnectionString(BuildConnectionString(m_data));
    db.open();
    // The name is bound as a parameter, so its separator, quotes and line break reach the table
    // unchanged. The two weight texts use a point and a comma.
    db.exec(QStringLiteral("insert into Products.DBF (PROD_ID,PROD_CODE,PROD_NAME,PROD_UW_R,PROD_UW_S,PROD_UWACC,"
                           "PROD_PACKW,PROD_WLPAR,PROD_WHPAR) values (900,'900001',:NAME,'12.345','12,345',0.001,"
                           "0.1234,5,1234567)"),
            {{QStringLiteral("NAME"), TrickyName}});
    ProtocolJournal journal(db);
    journal.open();
    // All added weighings fall two days back. The row is reused, and the loop changes only code,
    // time, mass and quantity.
    const QDate day = QDate::currentDate().addDays(-2);
    ProtocolJournal::Row row;
    row.OperDate = day;
    row.WeightUR = QStringLiteral("12.345");
    row.WeightUS = QStringLiteral("12,345");
    row.OperType = 2;
    // Code 900002 is the weighing that cliJournalKeepsEveryWeighing expects with an empty name.
    // 98765.4321 has four decimals and 1234567 is a large quantity.
    for (const auto& [code, time, mass, pieces] : {std::tuple {"900001", "07:01:02", 1.2345, 100},
                                                   std::tuple {"900001", "07:05:00", 98765.4321, 1234567},
                                                   std::tuple {"900002", "07:06:00", 0.0001, 1},
                                                   std::tuple {"900001", "07:07:00", 2.5, 3}}) {
        row.ProdCode = QLatin1String(code);
        row.OperTime = QLatin1String(time);
        row.WeightTot = mass;
        row.Quant = pieces;
        journal.insert(row);
    }
    // nextLogId() - 1 is the id of the last insert, the 07:07:00 weighing. A journal export
    // without --all-rows must leave it out.
    journal.cancel(journal.nextLogId() - 1); // the last one cancelled

    QSqlQuery period = db.exec(QStringLiteral("select min(OPER_DATE), max(OPER_DATE) from Protocol.DBF"));
    QVERIFY(period.next());
    // The date may come back as text, so its first ten characters are parsed as ISO. If that
    // fails, the value is read as a QDate. The assertion below needs the demonstration journal to
    // span more than one day.
    m_from = QDate::fromString(period.value(0).toString().left(10), Qt::ISODate);
    m_to = QDate::fromString(period.value(1).toString().left(10), Qt::ISODate);
    if (!m_from.isValid()) {
        m_from = period.value(0).toDate();
        m_to = period.value(1).toDate();
    }
    QVERIFY2(m_from.isValid() && m_to.isValid() && m_from < m_to, qPrintable(period.value(0).toString()));
}

void TestExport::init()
{
    // Records left by an earlier test are thrown away, so each test counts only its own dialogs
    // and boxes.
    MsgBox::takeRecords();
    FileDialog::takeRecords();
}

void TestExport::cleanup()
{
    m_form.reset();
    m_db.reset();
    FileDialog::setTestMode(true); // drops unused answers
    QVERIFY2(MsgBox::takeRecords().isEmpty(), "a message box was left unchecked");
}

void TestExport::cliExportsMatchTables_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("checkOptions");

    // The start is written dd.MM.yyyy and the end ISO, to show the tool accepts both forms. The
    // checker always gets ISO dates through period.
    const QString from = QDate::currentDate().addDays(-7).toString(QStringLiteral("dd.MM.yyyy"));
    const QString to = QDate::currentDate().addDays(-2).toString(QStringLiteral("yyyy-MM-dd"));
    const QStringList period = {QStringLiteral("--from"),
                                QDate::currentDate().addDays(-7).toString(Qt::ISODate),
                                QStringLiteral("--to"),
                                QDate::currentDate().addDays(-2).toString(Qt::ISODate)};
    for (const QString& format : {QStringLiteral("csv"), QStringLiteral("xlsx")}) {
        const QByteArray f = format.toLatin1();
        QTest::newRow("journal, everything " + f) << QStringList {"journal"} << "journal" << QStringList {};
        QTest::newRow("journal, all rows " + f)
            << QStringList {"journal", "--all-rows"} << "journal" << QStringList {"--all-rows"};
        // The type is given as the word Расход here and as "out" or "1" below. The checker gets
        // the matching number each time.
        QTest::newRow("journal, period and type " + f)
            << QStringList {"journal", "--from", from, "--to", to, "--type", "Расход"} << "journal"
            << period + QStringList {"--type", "2"};
        QTest::newRow("summary, out " + f)
            << QStringList {"summary", "--type", "out"} << "summary" << QStringList {"--type", "2"};
        QTest::newRow("summary, in, all rows, period " + f)
            << QStringList {"summary", "--type", "1", "--all-rows", "--from", from, "--to", to} << "summary"
            << period + QStringList {"--type", "1", "--all-rows"};
        // With no --type both operation types are exported, and the checker gets no type either.
        QTest::newRow("summary, both types " + f) << QStringList {"summary"} << "summary" << QStringList {};
        QTest::newRow("catalogue " + f) << QStringList {"catalogue"} << "catalogue" << QStringList {};
    }
}

void TestExport::cliExportsMatchTables()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, kind);
    QFETCH(QStringList, checkOptions);
    const QString tag = QString::fromUtf8(QTest::currentDataTag());
    // No --format is passed: the data tag's last word picks the output extension, and that is all
    // that differs between the csv and xlsx rows.
    const QString extension = tag.endsWith(QLatin1String("xlsx")) ? QStringLiteral("xlsx") : QStringLiteral("csv");
    const QString output = m_dir.filePath(QStringLiteral("cli.") + extension);
    // An older output is removed first, so a stale file cannot pass the check.
    QFile::remove(output);
    const Run exported =
        run(QStringLiteral(EXPORT_TOOL), arguments + QStringList {QStringLiteral("--output"), output, m_data});
    QVERIFY2(exported.exitCode == 0, qPrintable(exported.err));
    const Run checked = check(kind, output, m_data, checkOptions);
    QVERIFY2(checked.exitCode == 0, qPrintable(checked.out + checked.err));
    // The checker must answer "ok " with a positive count, so an empty export fails.
    QVERIFY2(checked.out.startsWith(QLatin1String("ok ")) && checked.out.mid(3).trimmed().toInt() > 0,
             qPrintable(checked.out));
}

void TestExport::cliJournalKeepsEveryWeighing()
{
    // To standard output: every weighing once, the deleted product's with an empty name, the
    // tricky name whole inside quotes.
    const Run all = run(QStringLiteral(EXPORT_TOOL), {QStringLiteral("journal"), QStringLiteral("--all-rows"), m_data});
    QCOMPARE(all.exitCode, 0);
    // Standard output must begin with the same three-byte marker that csvFieldsAndNumbers checks
    // before skipping it.
    QVERIFY(all.outBytes.startsWith("\xEF\xBB\xBF"));
    const QString csv = all.out;
    // The 900002 weighing appears with an empty name field, and its mass 0.0001 is written
    // "0,0001" with a decimal comma. The row ends in "\r\n".
    QVERIFY(csv.contains(QStringLiteral(";07:06:00;900002;;Расход;1;0,0001;12,345;0\r\n")));
    // The tricky name is quoted whole: its inner quotes are doubled and the line break stays
    // inside the quotes. The mass keeps all four decimals: "98765,4321".
    QVERIFY(csv.contains(QStringLiteral(";900001;\"Болт \"\"Особый\"\"; партия\nвторая\";Расход;1234567;98765,4321;")));
    QVERIFY(csv.contains(QStringLiteral(";07:07:00;900001;")));
    // Without --all-rows, the cancelled 07:07:00 weighing is missing.
    const Run active = run(QStringLiteral(EXPORT_TOOL), {QStringLiteral("journal"), m_data});
    QCOMPARE(active.exitCode, 0);
    QVERIFY(!active.out.contains(QStringLiteral(";07:07:00;900001;")));
}

void TestExport::cliRefusesBadArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("nothing") << QStringList {} << "expected what to export";
    QTest::newRow("unknown export") << QStringList {"everything", "DATA"} << "unknown export \"everything\"";
    QTest::newRow("unknown option") << QStringList {"journal", "--fast", "DATA"} << "unknown option --fast";
    QTest::newRow("bad date") << QStringList {"journal", "--from", "31.02.2026", "DATA"} << "--from: not a date";
    QTest::newRow("missing value") << QStringList {"journal", "DATA", "--to"} << "--to needs a value";
    QTest::newRow("bad type") << QStringList {"journal", "--type", "3", "DATA"} << "--type: unknown operation type";
    QTest::newRow("bad format") << QStringList {"journal", "--format", "ods", "DATA"} << "--format: use csv or xlsx";
    QTest::newRow("reversed period") << QStringList {"journal", "--from", "2026-02-02", "--to", "2026-02-01", "DATA"}
                                     << "the period ends before it begins";
    QTest::newRow("xlsx to the terminal")
        << QStringList {"journal", "--format", "xlsx", "DATA"} << "XLSX needs --output";
}

void TestExport::cliRefusesBadArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    // DATA in a row stands for the demonstration folder and is replaced before the run.
    arguments.replaceInStrings(QStringLiteral("DATA"), m_data);
    const Run result = run(QStringLiteral(EXPORT_TOOL), arguments);
    // Every refusal exits with 2, puts its message and the usage text on standard error, and
    // writes nothing to standard output.
    QCOMPARE(result.exitCode, 2);
    QVERIFY2(result.err.contains(message), qPrintable(result.err));
    QVERIFY(result.err.contains(QLatin1String("Usage: scales-export")));
    QVERIFY(result.out.isEmpty());
}

void TestExport::cliReportsUnreadableTables()
{
    const QString output = m_dir.filePath(QStringLiteral("unreadable.csv"));
    const Run missing = run(QStringLiteral(EXPORT_TOOL),
                            {QStringLiteral("journal"), QStringLiteral("--output"), output, m_dir.filePath("none")});
    // A missing folder is an error while running, exit 1, which differs from the exit 2 of a usage
    // error.
    QCOMPARE(missing.exitCode, 1);
    QVERIFY2(missing.err.contains(QStringLiteral("Не найдена папка с файлами данных")), qPrintable(missing.err));

    // A journal file cut inside its header.
    QTemporaryDir broken;
    TableDefs::createEmptyTables(broken.path());
    const QString protocol = QDir(broken.path()).filePath(TableDefs::protocolFileName());
    // Keeping only the first 20 bytes cuts the journal file inside its header. The error must name
    // Protocol.DBF, and no output file may appear.
    writeFileBytes(protocol, readFileBytes(protocol).left(20));
    const Run damaged = run(QStringLiteral(EXPORT_TOOL),
                            {QStringLiteral("journal"), QStringLiteral("--output"), output, broken.path()});
    QCOMPARE(damaged.exitCode, 1);
    QVERIFY2(damaged.err.contains(QStringLiteral("Protocol.DBF")), qPrintable(damaged.err));
    QVERIFY(!QFileInfo::exists(output));
}

void TestExport::cliHelp()
{
    const Run help = run(QStringLiteral(EXPORT_TOOL), {QStringLiteral("--help")});
    QCOMPARE(help.exitCode, 0);
    QVERIFY(help.out.startsWith(QLatin1String("Usage: scales-export")));
    // The help text must list each option the export takes.
    for (const char* option : {"--from", "--to", "--type", "--all-rows", "--format", "--output"})
        QVERIFY2(help.out.contains(QLatin1String(option)), option);
}

void TestExport::csvFieldsAndNumbers()
{
    Export::Table table;
    // The mass column asks for 3 decimals. The rows below show that fewer are padded, and more are
    // kept.
    table.columns = {{QStringLiteral("Текст"), Export::Kind::Text},
                     {QStringLiteral("Целое"), Export::Kind::Integer},
                     {QStringLiteral("Масса"), Export::Kind::Decimal, 3},
                     {QStringLiteral("Дата"), Export::Kind::Date}};
    const auto row = [&](const QVariant& text, const QVariant& whole, const QVariant& mass, const QVariant& date) {
        table.rows.push_back({Export::cellValue(text, Export::Kind::Text),
                              Export::cellValue(whole, Export::Kind::Integer),
                              Export::cellValue(mass, Export::Kind::Decimal),
                              Export::cellValue(date, Export::Kind::Date)});
    };
    row(QStringLiteral("a;b"), 1, 0.1, QDate(2026, 1, 2));
    row(QStringLiteral(" ведущий пробел"), qlonglong(1234567890123), 1234567.1234, QStringLiteral("2026-12-31"));
    row(QStringLiteral("просто"), QVariant(), 0.0, QVariant());
    // Read with the expected text: "a;b", a leading space and quotes all force quoting, and inner
    // quotes are doubled. A null integer or date gives an empty field. An ISO date text becomes
    // dd.MM.yyyy, and text that is not a date stays as it is.
    row(QStringLiteral("\"в кавычках\""), -5, -0.0005, QStringLiteral("не дата"));
    // Column 0 gets the label with the row count, "Всего: 4". Columns 1 and 2 are summed: 1 +
    // 1234567890123 + 0 - 5 = 1234567890119 and 0.1 + 1234567.1234 + 0 - 0.0005 = 1234567.2229.
    Export::addTotals(table, {0, {1, 2}});
    const QByteArray bytes = CsvWriter::toCsv(table);
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    QCOMPARE(QString::fromUtf8(bytes.mid(3)),
             QStringLiteral("Текст;Целое;Масса;Дата\r\n"
                            "\"a;b\";1;0,100;02.01.2026\r\n"
                            "\" ведущий пробел\";1234567890123;1234567,1234;31.12.2026\r\n"
                            "просто;;0,000;\r\n"
                            "\"\"\"в кавычках\"\"\";-5;-0,0005;не дата\r\n"
                            "Всего: 4;1234567890119;1234567,2229;\r\n"));
}

void TestExport::unwritableTargetLeavesNothing_data()
{
    QTest::addColumn<QString>("extension");
    QTest::newRow("csv") << "csv";
    QTest::newRow("xlsx") << "xlsx";
}

void TestExport::unwritableTargetLeavesNothing()
{
    QFETCH(QString, extension);
    // A folder that does not exist, and a file name that is a folder.
    const QString missing = m_dir.filePath(QStringLiteral("no/such/folder/out.") + extension);
    Run result = run(QStringLiteral(EXPORT_TOOL), {QStringLiteral("catalogue"), QStringLiteral("-o"), missing, m_data});
    QCOMPARE(result.exitCode, 1);
    QVERIFY2(result.err.contains(QStringLiteral("Не удалось записать файл")), qPrintable(result.err));

    QTemporaryDir target;
    const QString folderName = target.filePath(QStringLiteral("taken.") + extension);
    // A folder takes the target's name. The export must fail, leave the folder alone and leave no
    // other entry, such as a temporary file, beside it.
    QVERIFY(QDir().mkdir(folderName));
    result = run(QStringLiteral(EXPORT_TOOL), {QStringLiteral("catalogue"), QStringLiteral("-o"), folderName, m_data});
    QCOMPARE(result.exitCode, 1);
    QVERIFY(QFileInfo(folderName).isDir());
    QCOMPARE(QDir(target.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList {QStringLiteral("taken.") + extension}); // no temporary file left behind
}

void TestExport::openWindow()
{
    // Each window test gets a fresh connection named "exportWindow", which cleanup drops after the
    // form.
    m_db.emplace(QStringLiteral("exportWindow"));
    m_db->setConnectionString(BuildConnectionString(m_data));
    m_db->open();
    m_context = AppContext();
    m_context.acMain = &*m_db;
    m_context.paths = &m_paths;
    m_form.emplace(m_context);
    m_form->show();
    // Clicks are sent only after the window has been exposed.
    QVERIFY(QTest::qWaitForWindowExposed(&*m_form));
}

void TestExport::showSummary(int operType, bool all)
{
    // Radio index is the operation type minus one, so type 2 picks index 1. Index 1 of the
    // deleted-rows group shows all rows.
    m_form->rgpOperTypeS->setItemIndex(operType - 1);
    m_form->rgpDeletedS->setItemIndex(all ? 1 : 0);
    m_form->edtDateStartS->setDate(m_from);
    m_form->edtDateEndS->setDate(m_to);
    // The report must have rows, and the test then expects the export button to be enabled.
    QVERIFY(m_form->qrySumReport.rowCount() > 0);
}

void TestExport::showDetail(const QString& code, int operType, bool all)
{
    m_form->pagReports->setCurrentWidget(m_form->tabDetails);
    m_form->rgpOperTypeD->setItemIndex(operType - 1);
    m_form->rgpDeletedD->setItemIndex(all ? 1 : 0);
    m_form->edtDateStartD->setDate(m_from);
    m_form->edtDateEndD->setDate(m_to);
    // The product is chosen by its code text. If findText finds nothing, the row-count assertion
    // below fails.
    m_form->cbbProdCodeD->setCurrentIndex(m_form->cbbProdCodeD->findText(code));
    QVERIFY(m_form->qryDetReport.rowCount() > 0);
}

void TestExport::windowExportsMatchTables_data()
{
    QTest::addColumn<bool>("summary");
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("operType");
    QTest::addColumn<bool>("all");
    QTest::addColumn<QString>("filter");
    for (int f = 0; f < 2; ++f) {
        // Filter 0 gives the csv rows and filter 1 the xlsx rows, matching the tags.
        const QString filter = ExportFile::filters().at(f);
        const QByteArray tag = f == 0 ? " csv" : " xlsx";
        QTest::newRow("summary, out" + tag) << true << QString() << 2 << false << filter;
        QTest::newRow("summary, in, all rows" + tag) << true << QString() << 1 << true << filter;
        QTest::newRow("tricky product, all rows" + tag) << false << "900001" << 2 << true << filter;
        QTest::newRow("nuts, out" + tag) << false << "100102" << 2 << false << filter;
    }
}

void TestExport::windowExportsMatchTables()
{
    QFETCH(bool, summary);
    QFETCH(QString, code);
    QFETCH(int, operType);
    QFETCH(bool, all);
    QFETCH(QString, filter);
    openWindow();
    QTemporaryDir folder;
    // The operator types a name without its extension: the chosen format adds it.
    FileDialog::queueAnswer(folder.filePath(QStringLiteral("отчет")), filter);
    QPushButton* button = summary ? m_form->btnExportS : m_form->btnExportD;
    QVERIFY(!button->isEnabled()); // nothing shown yet
    if (summary)
        showSummary(operType, all);
    else
        showDetail(code, operType, all);
    QVERIFY(button->isEnabled());
    QCOMPARE(button->text(), QStringLiteral("Экспорт"));
    QTest::mouseClick(button, Qt::LeftButton);

    const QList<FileDialog::Record> dialogs = FileDialog::takeRecords();
    QCOMPARE(dialogs.size(), 1);
    QCOMPARE(dialogs[0].filters, ExportFile::filters());
    const QString period =
        m_from.toString(QStringLiteral("dd.MM.yyyy")) + u'-' + m_to.toString(QStringLiteral("dd.MM.yyyy"));
    const QString operation = operType == 1 ? QStringLiteral("Приход") : QStringLiteral("Расход");
    // The proposed name ends in .csv for both filters. It is built from the operation and the
    // period: for example, a summary of type 2 gives "Суммарный отчет, Расход, <from>-<to>.csv".
    const QString proposed = summary ? QStringLiteral("Суммарный отчет, %1, %2.csv").arg(operation, period)
                                     : QStringLiteral("Отчет по товару %1, %2, %3.csv").arg(code, operation, period);
    QCOMPARE(QFileInfo(dialogs[0].proposedPath).fileName(), proposed);

    const bool xlsx = filter.contains(QLatin1String("xlsx"));
    const QString written = folder.filePath(xlsx ? QStringLiteral("отчет.xlsx") : QStringLiteral("отчет.csv"));
    QVERIFY(QFileInfo::exists(written));
    QStringList options = {QStringLiteral("--from"),
                           m_from.toString(Qt::ISODate),
                           QStringLiteral("--to"),
                           m_to.toString(Qt::ISODate),
                           QStringLiteral("--type"),
                           QString::number(operType)};
    if (all)
        options << QStringLiteral("--all-rows");
    // Only the detail report is for a single product, so only it passes --product to the checker,
    // under the kind "detail".
    if (!summary)
        options << QStringLiteral("--product") << code;
    const Run checked =
        check(summary ? QStringLiteral("window-summary") : QStringLiteral("detail"), written, m_data, options);
    QVERIFY2(checked.exitCode == 0, qPrintable(checked.out + checked.err));

    // The next save dialog opens in the folder just used.
    FileDialog::setTestMode(true);
    QTest::mouseClick(button, Qt::LeftButton);
    const QList<FileDialog::Record> again = FileDialog::takeRecords();
    QCOMPARE(again.size(), 1);
    QCOMPARE(QFileInfo(again[0].proposedPath).absolutePath(), QFileInfo(written).absolutePath());
}

void TestExport::replaceQuestionAndExtension()
{
    openWindow();
    showSummary(2, false);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("сводка.csv"));
    // A file with the content "old" already exists under the chosen name.
    writeFileBytes(path, "old");

    // "&Нет": the file stays as it was.
    FileDialog::queueAnswer(path, ExportFile::filters().at(1));
    MsgBox::queueAnswer(MsgBox::No);
    QTest::mouseClick(m_form->btnExportS, Qt::LeftButton);
    QList<MsgBox::Record> boxes = MsgBox::takeRecords();
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].kind, MsgBox::Confirmation);
    QCOMPARE(boxes[0].text,
             QStringLiteral("Файл %1 уже существует.\r\nЗаменить его?").arg(QDir::toNativeSeparators(path)));
    // The question offers exactly "&Да" and "&Нет", in that order.
    QCOMPARE(boxes[0].buttons, (QStringList {QStringLiteral("&Да"), QStringLiteral("&Нет")}));
    QCOMPARE(readFileBytes(path), QByteArray("old"));

    // "&Да": replaced; the extension typed wins over the filter chosen.
    FileDialog::queueAnswer(path, ExportFile::filters().at(1));
    MsgBox::queueAnswer(MsgBox::Yes);
    QTest::mouseClick(m_form->btnExportS, Qt::LeftButton);
    QCOMPARE(MsgBox::takeRecords().size(), 1);
    QVERIFY(readFileBytes(path).startsWith("\xEF\xBB\xBF"));

    // A name without extension whose CSV file exists is asked about too.
    FileDialog::queueAnswer(folder.filePath(QStringLiteral("сводка")), ExportFile::filters().at(0));
    MsgBox::queueAnswer(MsgBox::No);
    writeFileBytes(path, "old");
    QTest::mouseClick(m_form->btnExportS, Qt::LeftButton);
    boxes = MsgBox::takeRecords();
    QCOMPARE(boxes.size(), 1);
    QVERIFY(boxes[0].text.contains(QDir::toNativeSeparators(path)));
    QCOMPARE(readFileBytes(path), QByteArray("old"));
    QVERIFY(!QFileInfo::exists(folder.filePath(QStringLiteral("сводка"))));
}

void TestExport::pdfNameAndReplaceQuestion()
{
    openWindow();
    QList<PreparedReport> reports;
    QStringList names;
    // The presenter is replaced, so printing records the report and its name instead of showing a
    // preview.
    m_form->setReportPresenter([&](const PreparedReport& report, const QString& fileName) {
        reports << report;
        names << fileName;
    });
    showDetail(QStringLiteral("900001"), 2, true);
    QTest::mouseClick(m_form->btnPrintD, Qt::LeftButton);
    QCOMPARE(names.size(), 1);
    const QString period =
        m_from.toString(QStringLiteral("dd.MM.yyyy")) + u'-' + m_to.toString(QStringLiteral("dd.MM.yyyy"));
    // The report name has no extension, unlike the .csv name proposed by the export.
    QCOMPARE(names[0], QStringLiteral("Отчет по товару 900001, Расход, ") + period);

    QTemporaryDir folder;
    // With the folder set, the dialog must propose exactly that folder plus the report name and
    // ".pdf".
    FileDialog::setFolder(folder.path());
    const QString pdf = folder.filePath(names[0] + QStringLiteral(".pdf"));
    FileDialog::queueAnswer(pdf);
    QVERIFY(ReportPreview::savePdf(reports[0], &*m_form, names[0]));
    QList<FileDialog::Record> dialogs = FileDialog::takeRecords();
    QCOMPARE(dialogs.size(), 1);
    QCOMPARE(dialogs[0].proposedPath, pdf);
    // A saved file must start with the "%PDF" signature, and no message box may appear.
    QVERIFY(readFileBytes(pdf).startsWith("%PDF"));
    QVERIFY(MsgBox::takeRecords().isEmpty());

    // Saved again under the same name: asked first; "&Нет" keeps the file.
    writeFileBytes(pdf, "old");
    FileDialog::queueAnswer(pdf);
    MsgBox::queueAnswer(MsgBox::No);
    // savePdf returns false when the operator declines to replace, and the old file stays as it
    // was.
    QVERIFY(!ReportPreview::savePdf(reports[0], &*m_form, names[0]));
    QCOMPARE(MsgBox::takeRecords().size(), 1);
    QCOMPARE(readFileBytes(pdf), QByteArray("old"));
    // Drops the second dialog's record, which this test does not check.
    FileDialog::takeRecords();
}

SCALES_GUI_TEST_MAIN(TestExport)
#include "TestExport.moc"
