/*
 * Exercises a report engine through Qt Test: each case builds an XML template inline or loads a
 * .fr3 file from the source tree, binds a TableDataset, sets variables, calls prepare() and checks
 * the pages and positioned text items of the PreparedReport. The call order the engine needs is
 * load, then bindDataset and setVariable, then prepare, because a new load discards the earlier
 * definition and variables. Rendering cases draw a page to an image or write a PDF, which is read
 * back through the external pdftotext and pdfinfo tools when they are installed. Faults are
 * expected as ReportError exceptions whose messages name the offending object, value or file.
 */
#include "reports/DisplayFormat.h"
#include "reports/ReportDataset.h"
#include "reports/ReportEngine.h"
#include "reports/ReportError.h"
#include "reports/ReportExpression.h"
#include "reports/ReportRenderer.h"

#include <QDate>
#include <QFont>
#include <QFontMetricsF>
#include <QLocale>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <limits>
#include <set>

namespace {

// Placeholder letter in expected texts; withGroups swaps every occurrence for the separator the
// machine actually uses, so no expected text may hold a capital Latin G for any other purpose.
const QString GroupMark = QStringLiteral("G");

// Expected texts are written with "G" where the system's thousands separator stands; when
// that separator is the decimal separator of the format, "," or a blank stands in for it.
QString withGroups(QString text, const QString& decimal = QStringLiteral("."))
{
    // The separator comes from the system locale, so the same expectation passes on differently
    // configured machines; for example, on a locale grouping with "." and a "." decimal format,
    // "1G234.500" becomes "1,234.500".
    QString group = QLocale::system().groupSeparator();
    if (group == decimal)
        group = decimal == QLatin1String(",") ? QStringLiteral(" ") : QStringLiteral(",");
    return text.replace(GroupMark, group);
}

// Builds a minimal UTF-8 report for loadFromData: an A4 page with 10 mm margins, one dataset named
// rdbReport and a Params variable list. The two-argument arg() fills %1 with the variables and %2
// with the bands in one pass, so a "%" inside either is not taken as a placeholder.
QByteArray templateWith(const QString& bands, const QString& variables = QString())
{
    return QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<report name="Test">
  <page width="210" height="297" left="10" top="10" right="10" bottom="10"/>
  <datasets><dataset name="rdbReport"/></datasets>
  <variables category="Params">%1</variables>
  %2
</report>)")
        .arg(variables, bands)
        .toUtf8();
}

// Wraps one text object named "Probe", 700 units wide, in a report title band. The text is
// HTML-escaped so that expression characters such as <, > and double quotes survive the XML, while
// the attributes go in raw and may hold extra XML attributes.
QByteArray singleTextTemplate(const QString& text, const QString& attributes = QString())
{
    return templateWith(QStringLiteral(R"(<band type="reportTitle" name="Title" height="40">
      <text name="Probe" left="0" top="0" width="700" height="20" %1>%2</text></band>)")
                            .arg(attributes, text.toHtmlEscaped()));
}

// Takes the first item of the first page; callers rely on prepare() having produced at least one
// page with at least one item.
QString firstText(const PreparedReport& report)
{
    return report.pages.at(0).items.at(0).text;
}

// Builds rows shaped like the journal the detail template prints. Row i (counting from 0) gets
// LOG_ID and QUANT i + 1, a date one day later for every ten rows, time 10:MM:00 with MM = i % 60,
// WEIGHT_TOT (i + 1) * 0.5, OPER_TYPE 2 and IS_CANCEL alternating 0 and 1; for i = 12 that is 13,
// 2005-01-02, "10:12:00", 13, 6.5, 2, 0.
TableDataset journalRows(int count)
{
    TableDataset data({QStringLiteral("LOG_ID"),
                       QStringLiteral("OPER_DATE"),
                       QStringLiteral("OPER_TIME"),
                       QStringLiteral("QUANT"),
                       QStringLiteral("WEIGHT_TOT"),
                       QStringLiteral("OPER_TYPE"),
                       QStringLiteral("IS_CANCEL")});
    // With count 0 the table has its columns but no rows, which several cases use as a base before
    // appending rows of their own.
    for (int i = 0; i < count; ++i) {
        data.appendRow({i + 1,
                        QDate(2005, 1, 1).addDays(i / 10),
                        QStringLiteral("10:%1:00").arg(i % 60, 2, 10, QLatin1Char('0')),
                        qlonglong(i + 1),
                        (i + 1) * 0.5,
                        2,
                        i % 2});
    }
    return data;
}

// REPORTS_SOURCE_DIR is a compile-time string literal joined to "/" by literal concatenation, so
// templates are read from the source tree, not the build tree.
QString sourceTemplate(const QString& name)
{
    return QStringLiteral(REPORTS_SOURCE_DIR "/") + name;
}

// Extracts the text of a PDF with pdftotext in layout mode, writing to standard output through the
// "-" argument. An empty string comes back when the tool is absent, does not finish within 30
// seconds or exits with an error, so the callers' contains() checks then fail and print the empty
// text.
QString pdfText(const QString& pdfPath)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (tool.isEmpty())
        return QString();
    QProcess process;
    process.start(tool, {QStringLiteral("-layout"), pdfPath, QStringLiteral("-")});
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return QString();
    // pdftotext gives a no-break space (the Russian thousands separator) as a plain blank.
    return QString::fromUtf8(process.readAllStandardOutput()).replace(QChar(0xA0), u' ');
}

} // namespace

// Each slot ending in _data fills a table of rows, and QTest runs the slot of the same name
// without the suffix once per row, reading the columns back with QFETCH.
class TestReportEngine : public QObject
{
    Q_OBJECT

private slots:
    void expressions_data();
    void expressions();
    void badExpressions_data();
    void badExpressions();
    void numberFormat_data();
    void numberFormat();
    void displayFormats_data();
    void displayFormats();
    void variablesIgnoreCase();
    void quotedLiteralRoundTrip_data();
    void quotedLiteralRoundTrip();
    void sumOverRows();
    void wholeNumbersStayExact_data();
    void wholeNumbersStayExact();
    void pagesHoldEveryRowOnce_data();
    void pagesHoldEveryRowOnce();
    void stretchingRow();
    void repeatedHeaderAndPageNumbers();
    void detailTemplateLayout();
    void summaryTemplateLayout();
    void missingTemplate();
    void malformedTemplates_data();
    void malformedTemplates();
    void preparationErrors_data();
    void preparationErrors();
    void renderImage();
    void renderPdf();
    void wideFiguresPrintWhole_data();
    void wideFiguresPrintWhole();
};

// Each row pairs a text object's content with the text it must print for a single data row with
// QUANT 7, OPER_TIME "09:05:00" and OPER_DATE 2005-01-03. DateS comes from the template, DateE is
// replaced by setVariable, and ProdName and ProdCode exist only through setVariable.
void TestReportEngine::expressions_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("literal only") << "Итого"
                                  << "Итого";
    QTest::newRow("variable") << "с [DateS] по [DateE]"
                              << "с 01.01.2005 по 31.01.2005";
    QTest::newRow("variable any case") << "[dates]/[DATEE]"
                                       << "01.01.2005/31.01.2005";
    QTest::newRow("quote inside literal") << "[ProdName]"
                                          << "Сок 'Добрый'";
    QTest::newRow("field") << "[rdbReport.\"QUANT\"]"
                           << "7";
    QTest::newRow("field in angle brackets") << "[<rdbReport.\"QUANT\">]"
                                             << "7";
    QTest::newRow("field any case") << "[RDBREPORT.\"quant\"]"
                                    << "7";
    QTest::newRow("bare field name") << "[rdbReport.OPER_TIME]"
                                     << "09:05:00";
    QTest::newRow("text field") << "[rdbReport.\"OPER_TIME\"]"
                                << "09:05:00";
    // Dates print in the system locale's short format, so the expectation is built the same way
    // instead of being written out.
    QTest::newRow("date field in short form")
        << "[rdbReport.\"OPER_DATE\"]" << QLocale::system().toString(QDate(2005, 1, 3), QLocale::ShortFormat);
    // 7 * 2 + 1 gives 15; the next row checks that parentheses and a unary minus bind correctly:
    // (1 + 2) * 3 - -1 = 9 + 1 = 10.
    QTest::newRow("arithmetic") << "[rdbReport.\"QUANT\" * 2 + 1]"
                                << "15";
    QTest::newRow("precedence and parentheses") << "[(1 + 2) * 3 - -1]"
                                                << "10";
    QTest::newRow("text join") << "[ProdCode + ' ' + 'x']"
                               << "000001 x";
    QTest::newRow("two expressions") << "[ProdCode]-[ProdCode]"
                                     << "000001-000001";
    QTest::newRow("bracket inside quotes") << "['a]b']"
                                           << "a]b";
    QTest::newRow("empty variable") << "<[Empty]>"
                                    << "<>";
    // Alias is declared with the bare expression ProdCode, so its value is evaluated as a
    // reference to the other variable and prints "000001".
    QTest::newRow("variable naming a variable") << "[Alias]"
                                                << "000001";
    // With one row the sum over band mdMain is that row's QUANT and COUNT is 1; one row fits on a
    // single page, hence "1/1".
    QTest::newRow("sum of one row") << "[SUM(<rdbReport.\"QUANT\">,mdMain)]"
                                    << "7";
    QTest::newRow("count") << "[COUNT(mdMain)]"
                           << "1";
    QTest::newRow("page") << "[Page]/[TotalPages]"
                          << "1/1";
}

void TestReportEngine::expressions()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);

    ReportEngine engine;
    // The template's variables are expressions, not plain text: quoted literals, an empty value
    // that prints nothing, and Alias, which names another variable.
    engine.loadFromData(templateWith(QStringLiteral(R"(
      <band type="masterData" name="mdMain" dataset="rdbReport" height="20">
        <text name="Probe" left="0" top="0" width="700" height="20">%1</text>
      </band>)")
                                         .arg(text.toHtmlEscaped()),
                                     QStringLiteral(R"(<variable name="DateS" value="'01.01.2005'"/>
           <variable name="DateE" value="'01.01.2005'"/><variable name="Empty" value=""/>
           <variable name="Alias" value="ProdCode"/>)")));
    TableDataset data({QStringLiteral("QUANT"), QStringLiteral("OPER_TIME"), QStringLiteral("OPER_DATE")});
    data.appendRow({qlonglong(7), QStringLiteral("09:05:00"), QDate(2005, 1, 3)});
    engine.bindDataset(QStringLiteral("rdbReport"), &data);
    // The name differs in case from the template's DateE yet replaces it, which is why the
    // expected period ends on 31.01.2005 rather than 01.01.2005.
    engine.setVariable(QStringLiteral("DATEE"), ReportExpression::quoted(QStringLiteral("31.01.2005")));
    // quoted() turns plain text, embedded single quotes included, into a literal expression that
    // prints back unchanged.
    engine.setVariable(QStringLiteral("ProdName"), ReportExpression::quoted(QStringLiteral("Сок 'Добрый'")));
    engine.setVariable(QStringLiteral("ProdCode"), ReportExpression::quoted(QStringLiteral("000001")));

    const PreparedReport report = engine.prepare();
    QCOMPARE(report.pageCount(), 1);
    QCOMPARE(firstText(report), expected);
}

// Every row here must be refused while the template loads. The last rows nest 5000 parentheses,
// chain 20001 terms or stack 20000 minus signs, so the parser must end with an error on very deep
// or very long input as well.
void TestReportEngine::badExpressions_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("unclosed bracket") << "[DateS";
    QTest::newRow("empty brackets") << "[]";
    QTest::newRow("unclosed quote") << "['abc]";
    QTest::newRow("unclosed field quote") << "[rdbReport.\"QUANT]";
    QTest::newRow("dangling operator") << "[1 +]";
    QTest::newRow("unknown function") << "[FOO(1)]";
    // SUM needs the band to total over as its second argument; without it the expression is
    // rejected.
    QTest::newRow("sum without band") << "[SUM(<rdbReport.\"QUANT\">)]";
    QTest::newRow("angle bracket not closed") << "[<rdbReport.\"QUANT\"]";
    // A quoted column name is accepted only after a dataset name, as in rdbReport."QUANT".
    QTest::newRow("bare quoted name") << "[\"QUANT\"]";
    QTest::newRow("stray character") << "[1 ; 2]";
    QTest::newRow("deep parentheses") << "[" + QString(5000, u'(') + "1" + QString(5000, u')') + "]";
    QTest::newRow("long operator chain") << "[1" + QString(" + 1").repeated(20000) + "]";
    QTest::newRow("many minus signs") << "[" + QString(20000, u'-') + "1]";
    QTest::newRow("trailing text") << "[1 2]";
}

// Every malformed expression is refused while the template loads, with a message, never a crash.
void TestReportEngine::badExpressions()
{
    QFETCH(QString, text);
    ReportEngine engine;
    try {
        engine.loadFromData(singleTextTemplate(text));
        QFAIL("the template was accepted");
    } catch (const ReportError& error) {
        // The message must carry the engine's Russian word for an error; QVERIFY2 prints the whole
        // message when the check fails.
        QVERIFY2(error.message().contains(QStringLiteral("Ошибка")), qPrintable(error.message()));
    }
    // A rejected load leaves no partial definition behind: not even the one valid band is kept.
    QVERIFY(engine.definition().bands.empty());
}

// Columns are a printf-like format, the value, whether whole-number conversions apply, the decimal
// separator, and the expected text with G marking group separators.
void TestReportEngine::numberFormat_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("integral");
    QTest::addColumn<QString>("decimal");
    QTest::addColumn<QString>("expected");

    QTest::newRow("mass") << "%2.3n" << 12.5 << false << "."
                          << "12.500";
    QTest::newRow("thousands") << "%2.3n" << 1234.5 << false << "."
                               << "1G234.500";
    QTest::newRow("millions") << "%2.3n" << 1234567.125 << false << "."
                              << "1G234G567.125";
    // Formatting rounds rather than truncates: 0.0005 shows as 0.001, and 999.9996 rounds up into
    // a new thousands group as 1G000.000.
    QTest::newRow("rounding") << "%2.3n" << 0.0005 << false << "."
                              << "0.001";
    QTest::newRow("rounding up a group") << "%2.3n" << 999.9996 << false << "."
                                         << "1G000.000";
    QTest::newRow("negative") << "%2.3n" << -1234.5 << false << "."
                              << "-1G234.500";
    // A negative value that rounds to zero prints without a minus sign.
    QTest::newRow("negative rounding to zero") << "%2.3n" << -0.0001 << false << "."
                                               << "0.000";
    QTest::newRow("zero") << "%2.3n" << 0.0 << false << "."
                          << "0.000";
    // Width 10 pads on the left to ten characters (seven blanks and "5.0"); a "-" flag pads on the
    // right instead.
    QTest::newRow("width pads") << "%10.1n" << 5.0 << false << "."
                                << "       5.0";
    QTest::newRow("left aligned") << "%-6.1f" << 5.0 << false << "."
                                  << "5.0   ";
    // With "," as the decimal separator, withGroups gets "," too, so a machine grouping with ","
    // expects a blank between the groups.
    QTest::newRow("comma separator") << "%.2n" << 1234.5 << false << ","
                                     << "1G234,50";
    QTest::newRow("fixed") << "%.2f" << 1234.567 << false << "."
                           << "1234.57";
    QTest::newRow("integer") << "%d" << 42.0 << true << "."
                             << "42";
    QTest::newRow("integer digits") << "%.5d" << 42.0 << true << "."
                                    << "00042";
    // Text around the conversion is copied as it is, and "%%" yields a single percent sign.
    QTest::newRow("text around") << "Итого: %.1n кг, 100%%" << 2.0 << false << "."
                                 << "Итого: 2.0 кг, 100%";
}

void TestReportEngine::numberFormat()
{
    QFETCH(QString, format);
    QFETCH(double, value);
    QFETCH(bool, integral);
    QFETCH(QString, decimal);
    QFETCH(QString, expected);

    QString text;
    // format() reports success by its return value and writes the result through the pointer;
    // integral allows the %d conversions.
    QVERIFY(NumberFormat::format(format, value, integral, decimal, &text));
    QCOMPARE(text, withGroups(expected, decimal));
}

// Kinds are stored as int in the data table and converted back to the enum in displayFormats.
void TestReportEngine::displayFormats_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("expected");

    const int number = int(DisplayFormat::Kind::Number);
    const int boolean = int(DisplayFormat::Kind::Boolean);
    const int text = int(DisplayFormat::Kind::Text);
    QTest::newRow("mass from double") << number << "%2.3n" << QVariant(1234.5) << "1G234.500";
    QTest::newRow("mass from integer") << number << "%2.3n" << QVariant(qlonglong(2)) << "2.000";
    // Number formats also accept text that parses as a number with a point; text that does not
    // parse, such as "abc", is printed as it stands, and a null value prints nothing.
    QTest::newRow("mass from text with point") << number << "%2.3n" << QVariant(QStringLiteral("3.25")) << "3.250";
    QTest::newRow("null mass") << number << "%2.3n" << QVariant() << "";
    QTest::newRow("not a number") << number << "%2.3n" << QVariant(QStringLiteral("abc")) << "abc";
    // A boolean format lists the text for false and then for true, separated by a comma; 0, 1,
    // "1", 1.0 and true all select by truth value.
    QTest::newRow("active") << boolean << "Нет,Да" << QVariant(0) << "Нет";
    QTest::newRow("deleted") << boolean << "Нет,Да" << QVariant(1) << "Да";
    QTest::newRow("deleted as text") << boolean << "Нет,Да" << QVariant(QStringLiteral("1")) << "Да";
    QTest::newRow("deleted as double") << boolean << "Нет,Да" << QVariant(1.0) << "Да";
    QTest::newRow("boolean true") << boolean << "Нет,Да" << QVariant(true) << "Да";
    QTest::newRow("integer as is") << text << "" << QVariant(qlonglong(1500)) << "1500";
    // A plain double prints in its shortest form with the system decimal point, so 0.1 + 0.2 shows
    // as "0.3" and not with trailing binary noise.
    QTest::newRow("double as is") << text << "" << QVariant(0.1 + 0.2)
                                  << QStringLiteral("0") + QLocale::system().decimalPoint() + QStringLiteral("3");
}

void TestReportEngine::displayFormats()
{
    QFETCH(int, kind);
    QFETCH(QString, format);
    QFETCH(QVariant, value);
    QFETCH(QString, expected);

    DisplayFormat display;
    display.kind = DisplayFormat::Kind(kind);
    display.format = format;
    display.decimalSeparator = QStringLiteral(".");
    // validate() runs before apply(), as the template loader would, and the decimal separator is
    // fixed to "." so withGroups uses its default.
    display.validate();
    QCOMPARE(display.apply(value), withGroups(expected));
}

void TestReportEngine::variablesIgnoreCase()
{
    ReportEngine engine;
    engine.loadFromData(singleTextTemplate(QStringLiteral("[DateS]|[Operation]"), QString()));
    // The template declares no variables here; the first set adds, later sets replace.
    QVERIFY(engine.variable(QStringLiteral("DateS")).isNull());
    // Variables are given here as raw expression text, single quotes included, rather than through
    // quoted().
    engine.setVariable(QStringLiteral("dates"), QStringLiteral("'01.02.2005'"));
    engine.setVariable(QStringLiteral("OPERATION"), QStringLiteral("'Приход'"));
    // Names compare without regard to case, so this replaces the value set as "dates" instead of
    // adding a third variable, which is why the count is 2.
    engine.setVariable(QStringLiteral("DateS"), QStringLiteral("'02.02.2005'"));
    QCOMPARE(engine.variables().size(), size_t(2));
    QCOMPARE(engine.variable(QStringLiteral("DATES")), QStringLiteral("'02.02.2005'"));
    QCOMPARE(firstText(engine.prepare()), QStringLiteral("02.02.2005|Приход"));

    // Loading again discards the variables that were set.
    engine.loadFromData(singleTextTemplate(QStringLiteral("x")));
    QVERIFY(engine.variables().empty());
}

// Values that look like quotes, variable references or field references, and the empty value, must
// all come back verbatim once passed through quoted(), never re-evaluated.
void TestReportEngine::quotedLiteralRoundTrip_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("plain") << "Test 01";
    QTest::newRow("single quote") << "Сок 'Добрый'";
    QTest::newRow("only quotes") << "''";
    QTest::newRow("brackets") << "[DateS] <rdbReport.\"X\">";
    QTest::newRow("empty") << "";
}

void TestReportEngine::quotedLiteralRoundTrip()
{
    QFETCH(QString, value);
    ReportEngine engine;
    engine.loadFromData(singleTextTemplate(QStringLiteral("[ProdName]")));
    engine.setVariable(QStringLiteral("ProdName"), ReportExpression::quoted(value));
    QCOMPARE(firstText(engine.prepare()), value);
}

void TestReportEngine::sumOverRows()
{
    ReportEngine engine;
    // SUM in the data band yields a running total row by row, while in the footer it yields the
    // grand total; the mass total names its band as MDMAIN, so band names in SUM ignore case as
    // well.
    engine.loadFromData(templateWith(QStringLiteral(R"(
      <band type="masterData" name="mdMain" dataset="rdbReport" height="20">
        <text name="Row" left="0" top="0" width="100" height="20">[SUM(&lt;rdbReport."QUANT"&gt;,mdMain)]</text>
      </band>
      <band type="footer" name="Footer" height="20">
        <text name="Count" left="0" top="0" width="100" height="20">[SUM(&lt;rdbReport."QUANT"&gt;,mdMain)]</text>
        <text name="Mass" left="100" top="0" width="100" height="20" format="number" formatString="%2.3n" decimalSeparator=".">[SUM(&lt;rdbReport."WEIGHT_TOT"&gt;,MDMAIN)]</text>
        <text name="Rows" left="200" top="0" width="100" height="20">[COUNT(mdMain)]</text>
      </band>)")));
    // The appended row adds QUANT 1000 and WEIGHT 1000.25, so the QUANT totals run 1, 3, 6, 10,
    // 1010 and the mass total is 0.5 + 1.0 + 1.5 + 2.0 + 1000.25 = 1005.25, printed as 1G005.250.
    TableDataset data = journalRows(4); // QUANT 1..4, WEIGHT_TOT 0.5..2.0
    data.appendRow({5, QDate(2005, 1, 1), QString(), qlonglong(1000), 1000.25, 2, 0});
    engine.bindDataset(QStringLiteral("rdbReport"), &data);
    const PreparedReport report = engine.prepare();
    // texts(0) lists page 0's item texts in output order: the five data-band cells first, then the
    // three footer cells.
    QStringList texts = report.texts(0);
    // A running total in the data band, then the totals of every row.
    QCOMPARE(texts.mid(0, 5), QStringList({"1", "3", "6", "10", "1010"}));
    QCOMPARE(texts.mid(5), QStringList({"1010", withGroups("1G005.250"), "5"}));

    // Binding under another letter case replaces the earlier dataset; with no rows the data band
    // prints nothing and the footer shows zero totals, the mass still in its three-decimal format.
    TableDataset empty = journalRows(0);
    engine.bindDataset(QStringLiteral("RDBREPORT"), &empty);
    QCOMPARE(engine.prepare().texts(0), QStringList({"0", "0.000", "0"}));
}

void TestReportEngine::wholeNumbersStayExact_data()
{
    // An empty expected text marks a row whose result must be refused with a message instead of
    // printed.
    QTest::addColumn<QList<qlonglong>>("quants");
    QTest::addColumn<QString>("footer");
    QTest::addColumn<QString>("expected"); // empty: refused with a message

    // big is 2^62; three of them exceed the largest qlonglong, and two of them reach 2^63, one
    // past it.
    const qlonglong big = qlonglong(1) << 62;
    const qlonglong max = std::numeric_limits<qlonglong>::max();
    const qlonglong min = std::numeric_limits<qlonglong>::min();
    const QString sum = QStringLiteral("[SUM(<rdbReport.\"QUANT\">,mdMain)]");
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, so the printed 9007199254740995
    // shows the sum is kept in whole numbers.
    QTest::newRow("sum beyond 2^53") << QList<qlonglong> {9007199254740993LL, 2} << sum << "9007199254740995";
    // The running total passes 2^63 after the second row, yet the rows end at 2^62 + 1, which must
    // be printed exactly instead of being refused.
    QTest::newRow("sum passes 64 bits on the way")
        << QList<qlonglong> {big, big, -big, 1} << sum << "4611686018427387905";
    QTest::newRow("largest sum") << QList<qlonglong> {max - 1, 1} << sum << QString::number(max);
    QTest::newRow("smallest sum") << QList<qlonglong> {min + 1, -1} << sum << QString::number(min);
    QTest::newRow("sum too large") << QList<qlonglong> {big, big, big} << sum << QString();
    QTest::newRow("sum too small") << QList<qlonglong> {min, -1} << sum << QString();
    QTest::newRow("addition beyond 2^53") << QList<qlonglong> {9007199254740993LL} << "[<rdbReport.\"QUANT\"> + 0]"
                                          << "9007199254740993";
    // 2^62 * 4 is 2^64, subtracting 1 from the smallest value goes below it, and negating the
    // smallest value has no positive counterpart; all three must be refused.
    QTest::newRow("product too large") << QList<qlonglong> {big} << "[<rdbReport.\"QUANT\"> * 4]" << QString();
    QTest::newRow("difference too small") << QList<qlonglong> {min} << "[<rdbReport.\"QUANT\"> - 1]" << QString();
    QTest::newRow("negation of the smallest") << QList<qlonglong> {min} << "[-<rdbReport.\"QUANT\">]" << QString();
}

// Sums and arithmetic on whole numbers are exact to the last digit; a result that 64 bits cannot
// hold stops the report with a message instead of printing a wrapped or rounded figure.
void TestReportEngine::wholeNumbersStayExact()
{
    QFETCH(QList<qlonglong>, quants);
    QFETCH(QString, footer);
    QFETCH(QString, expected);

    // The data band prints a fixed "x" per row; only the footer's object named Total evaluates the
    // expression under test.
    ReportEngine engine;
    engine.loadFromData(templateWith(QStringLiteral(R"(
      <band type="masterData" name="mdMain" dataset="rdbReport" height="20">
        <text name="Row" left="0" top="0" width="100" height="20">x</text>
      </band>
      <band type="footer" name="Footer" height="20">
        <text name="Total" left="0" top="0" width="300" height="20">%1</text>
      </band>)")
                                         .arg(footer.toHtmlEscaped())));
    TableDataset data({QStringLiteral("QUANT")});
    for (qlonglong q : quants)
        data.appendRow({q});
    engine.bindDataset(QStringLiteral("rdbReport"), &data);
    // A refused result must be reported with the object's name and either of the engine's two
    // phrases for these cases; QFAIL instead shows what was printed, joined with '|'.
    if (expected.isEmpty()) {
        try {
            const PreparedReport report = engine.prepare();
            QFAIL(qPrintable(QStringLiteral("printed %1").arg(report.texts(0).join(QLatin1Char('|')))));
        } catch (const ReportError& error) {
            QVERIFY2(error.message().contains(QStringLiteral("Total")), qPrintable(error.message()));
            QVERIFY2(error.message().contains(QStringLiteral("не помещается"))
                         || error.message().contains(QStringLiteral("нет противоположного")),
                     qPrintable(error.message()));
        }
        return;
    }
    const PreparedReport report = engine.prepare();
    // The footer's item is the last text on page 0.
    QCOMPARE(report.texts(0).last(), expected);
}

void TestReportEngine::pagesHoldEveryRowOnce_data()
{
    QTest::addColumn<int>("rows");
    // Row counts range from none to ten thousand, including a run of neighbouring counts, so page
    // breaks fall at different places.
    for (int rows : {0, 1, 45, 46, 47, 150, 1000, 10000})
        QTest::addRow("%d rows", rows) << rows;
}

// The detail template over many rows: every row is on exactly one page, whole, and nothing
// runs past a page's bottom edge; the title comes once at the top, the footer once at the end.
void TestReportEngine::pagesHoldEveryRowOnce()
{
    QFETCH(int, rows);
    ReportEngine engine;
    QVERIFY(engine.loadFromFile(sourceTemplate(QStringLiteral("DetReport.fr3"))));
    TableDataset data = journalRows(rows);
    engine.bindDataset(QStringLiteral("rdbReport"), &data);
    const PreparedReport report = engine.prepare();

    // Page capacity is derived from the template: the first page loses the 152-high title and a
    // 20-high band before its 20-high rows; with a content height of 1000 it would hold int(828 /
    // 20) = 41 rows and later pages int(1000 / 20) = 50.
    const double contentHeight = report.page.contentHeight();
    const int firstPageRows = int((contentHeight - 152 - 20) / 20);
    const int otherPageRows = int(contentHeight / 20);
    // Rows, then the footer, which needs a page of its own when the last one is full.
    int expectedPages = 1;
    // One is added for the footer, counted as one more row. With 0 rows, 1 minus the first page's
    // capacity is not positive, so one page is expected.
    int left = rows + 1;
    left -= firstPageRows;
    while (left > 0) {
        ++expectedPages;
        left -= otherPageRows;
    }
    // Rows keep their designed height unless a font wider than the template's wraps a value.
    bool designedHeights = true;
    for (const PreparedPage& page : report.pages) {
        for (const PreparedItem& item : page.items)
            designedHeights = designedHeights && (item.bandName != QLatin1String("mdMain") || item.rect.height() == 20);
    }
    if (designedHeights)
        QCOMPARE(report.pageCount(), expectedPages);
    else
        QVERIFY(report.pageCount() >= expectedPages);

    // Each page is filled: the first band of the next page would not have fitted below the last.
    for (int p = 0; p + 1 < report.pageCount(); ++p) {
        double lowest = 0;
        for (const PreparedItem& item : report.pages[size_t(p)].items)
            lowest = std::max(lowest, item.rect.bottom());
        const PreparedItem& next = report.pages[size_t(p) + 1].items.front();
        QVERIFY2(lowest + next.rect.height() > contentHeight, qPrintable(QString::number(p)));
    }

    // seen counts items per row; each data row must contribute exactly five items across all
    // pages, neither dropped nor repeated.
    std::vector<int> seen(size_t(rows), 0);
    int titles = 0;
    int footers = 0;
    for (int p = 0; p < report.pageCount(); ++p) {
        std::set<int> rowsOnPage;
        for (const PreparedItem& item : report.pages[size_t(p)].items) {
            // The 0.01 allowance absorbs floating-point error in the summed band heights.
            QVERIFY2(item.rect.bottom() <= contentHeight + 0.01, qPrintable(item.objectName));
            if (item.bandName == QLatin1String("mdMain")) {
                QVERIFY(item.row >= 0 && item.row < rows);
                rowsOnPage.insert(item.row);
                ++seen[size_t(item.row)];
                // Memo11 prints row + 1, the value the generated rows hold in both LOG_ID and
                // QUANT, which ties each item to its source row.
                if (item.objectName == QLatin1String("Memo11"))
                    QCOMPARE(item.text, QString::number(item.row + 1));
            }
            // Memo1 belongs to the title and Memo14 to the footer, as the page checks and counts
            // here require.
            if (item.objectName == QLatin1String("Memo1")) {
                QCOMPARE(p, 0);
                ++titles;
            }
            if (item.objectName == QLatin1String("Memo14")) {
                QCOMPARE(p, report.pageCount() - 1);
                ++footers;
            }
        }
        // Rows of a page follow each other: no row is skipped between pages.
        if (!rowsOnPage.empty())
            QCOMPARE(int(rowsOnPage.size()), *rowsOnPage.rbegin() - *rowsOnPage.begin() + 1);
    }
    QCOMPARE(titles, 1);
    QCOMPARE(footers, 1);
    for (int row = 0; row < rows; ++row)
        QCOMPARE(seen[size_t(row)], 5);
}

void TestReportEngine::stretchingRow()
{
    ReportEngine engine;
    QVERIFY(engine.loadFromFile(sourceTemplate(QStringLiteral("SumReport.fr3"))));
    TableDataset data({"PROD_CODE", "PROD_NAME", "OPER_TYPE", "QUANT", "WEIGHT_TOT"});
    // The product name is the phrase repeated six times, with the trailing blank trimmed, long
    // enough that it must wrap to at least 48 units, well past the designed 20.
    data.appendRow({"000001", QString("Очень длинное наименование товара ").repeated(6).trimmed(), 2, 1, 1.0});
    data.appendRow({"000002", "Короткое", 2, 2, 2.0});
    engine.bindDataset(QStringLiteral("rdbReport"), &data);
    const PreparedReport report = engine.prepare();

    QRectF longName;
    QRectF longCode;
    QRectF nextRow;
    // Memo9 is the row's name cell and Memo8 its code cell; each is picked by its data row index.
    for (const PreparedItem& item : report.pages.at(0).items) {
        if (item.objectName == QLatin1String("Memo9") && item.row == 0)
            longName = item.rect;
        if (item.objectName == QLatin1String("Memo8") && item.row == 0)
            longCode = item.rect;
        if (item.objectName == QLatin1String("Memo8") && item.row == 1)
            nextRow = item.rect;
    }
    QVERIFY2(longName.height() >= 3 * 16, qPrintable(QString::number(longName.height())));
    // Every cell of the row grows with it, so the frames line up, and the next row follows.
    QCOMPARE(longCode.height(), longName.height());
    // The next row starts exactly where the stretched row ends and keeps the designed height of
    // 20.
    QCOMPARE(nextRow.top(), longName.bottom());
    QCOMPARE(nextRow.height(), 20.0);
}

void TestReportEngine::repeatedHeaderAndPageNumbers()
{
    ReportEngine engine;
    QVERIFY(engine.loadFromFile(sourceTemplate(QStringLiteral("SumReport.fr3"))));
    TableDataset data({"PROD_CODE", "PROD_NAME", "OPER_TYPE", "QUANT", "WEIGHT_TOT"});
    for (int i = 0; i < 120; ++i)
        data.appendRow({QString::number(i).rightJustified(6, u'0'), QString("Товар %1").arg(i), 2, i, 1.0});
    engine.bindDataset(QStringLiteral("rdbReport"), &data);
    const PreparedReport report = engine.prepare();
    QCOMPARE(report.pageCount(), 3);
    for (int p = 0; p < report.pageCount(); ++p) {
        const QStringList texts = report.texts(p);
        // The column header must appear once on every page, and each page's footer must give its
        // own number out of 3.
        QCOMPARE(texts.count(QStringLiteral("Наименование товара")), 1);
        QVERIFY(texts.contains(QStringLiteral("Страница %1 из 3").arg(p + 1)));
    }
}

void TestReportEngine::detailTemplateLayout()
{
    ReportEngine engine;
    QVERIFY(engine.loadFromFile(sourceTemplate(QStringLiteral("DetReport.fr3"))));
    const ReportTemplate& definition = engine.definition();
    QCOMPARE(definition.page.widthMm, 210.0);
    QCOMPARE(definition.page.heightMm, 297.0);
    // Margins are kept with the fractional part given in the template file, and the content width,
    // about 718.1, shows that layout units are pixels at 96 dpi (189.9975 mm * 96 / 25.4).
    QCOMPARE(definition.page.leftMm, 10.00125);
    QVERIFY(qAbs(definition.page.contentWidth() - 718.1) < 0.1);
    QCOMPARE(definition.datasets, QStringList({"rdbReport"}));
    // Before any setVariable call the variables hold the values declared in the template, still in
    // their quoted expression form.
    QCOMPARE(engine.variable("DateS"), QStringLiteral("'01.01.2005'"));
    QCOMPARE(engine.variable("ProdName"), QStringLiteral("'Test 01'"));
    QCOMPARE(definition.bands.size(), size_t(4));
    QCOMPARE(definition.bands[0].height, 152.0);
    // Band 2 is the data band and may stretch; its fourth object is the mass cell with the %2.3n
    // format.
    QCOMPARE(definition.bands[2].name, QStringLiteral("mdMain"));
    QVERIFY(definition.bands[2].stretch);
    const ReportTextObject& mass = definition.bands[2].objects[3];
    QCOMPARE(mass.rect, QRectF(304, 0, 92, 20));
    QCOMPARE(mass.format.format, QStringLiteral("%2.3n"));
    QCOMPARE(definition.bands[3].objects.size(), size_t(3));

    TableDataset data = journalRows(0);
    // Two rows give totals of 1200 + 3 = 1203 and 1234.5 + 0.25 = 1234.75; IS_CANCEL 0 and 1
    // select the first and second boolean texts.
    data.appendRow({1, QDate(2005, 1, 1), "08:00:00", qlonglong(1200), 1234.5, 2, 0});
    data.appendRow({2, QDate(2005, 1, 2), "09:30:15", qlonglong(3), 0.25, 2, 1});
    engine.bindDataset("rdbReport", &data);
    engine.setVariable("DateS", ReportExpression::quoted("01.01.2005"));
    engine.setVariable("DateE", ReportExpression::quoted("02.01.2005"));
    engine.setVariable("Operation", ReportExpression::quoted("Расход"));
    engine.setVariable("RecType", ReportExpression::quoted("Все"));
    engine.setVariable("ProdCode", ReportExpression::quoted("000007"));
    engine.setVariable("ProdName", ReportExpression::quoted("Болт М8"));
    const QStringList texts = engine.prepare().texts(0);
    const QString date1 = QLocale::system().toString(QDate(2005, 1, 1), QLocale::ShortFormat);
    const QString date2 = QLocale::system().toString(QDate(2005, 1, 2), QLocale::ShortFormat);
    // The expected texts follow output order: title labels and values, column headers, then each
    // row's cells, then the footer totals.
    const QStringList expected = {"Отчет по товару",
                                  "Код PLU:",
                                  "000007",
                                  "Наименование:",
                                  "Болт М8",
                                  "Период:",
                                  "с 01.01.2005 по 02.01.2005",
                                  "Операция:",
                                  "Расход",
                                  "Записи:",
                                  "Все",
                                  "Дата",
                                  "Время",
                                  "Кол-во, шт.",
                                  "Масса, кг",
                                  "Удален",
                                  date1,
                                  "08:00:00",
                                  "1200",
                                  withGroups("1G234.500"),
                                  "Нет",
                                  date2,
                                  "09:30:15",
                                  "3",
                                  "0.250",
                                  "Да",
                                  "Итого",
                                  "1203",
                                  withGroups("1G234.750")};
    QCOMPARE(texts, expected);
}

void TestReportEngine::summaryTemplateLayout()
{
    ReportEngine engine;
    QVERIFY(engine.loadFromFile(sourceTemplate(QStringLiteral("SumReport.fr3"))));
    TableDataset data({"PROD_CODE", "PROD_NAME", "OPER_TYPE", "QUANT", "WEIGHT_TOT"});
    // The leading blank of the name must survive, so field values are printed untrimmed.
    data.appendRow({"000000", " Товары не из справочника", 1, qlonglong(5), 2.5});
    data.appendRow({"000003", "Гайка", 1, qlonglong(2000), 1500.0});
    engine.bindDataset("rdbReport", &data);
    engine.setVariable("DateS", ReportExpression::quoted("01.03.2005"));
    engine.setVariable("DateE", ReportExpression::quoted("31.03.2005"));
    engine.setVariable("Operation", ReportExpression::quoted("Приход"));
    engine.setVariable("RecType", ReportExpression::quoted("Активные"));
    const QStringList texts = engine.prepare().texts(0);
    const QStringList expected = {"Суммарный отчет",
                                  "Период:\nОперация:\nЗаписи:",
                                  "с 01.03.2005 по 31.03.2005\nПриход\nАктивные",
                                  "PLU",
                                  "Наименование товара",
                                  "Кол-во, шт.",
                                  "Масса, кг",
                                  "000000",
                                  " Товары не из справочника",
                                  "5",
                                  "2.500",
                                  "000003",
                                  "Гайка",
                                  "2000",
                                  withGroups("1G500.000"),
                                  "Итого",
                                  "2005",
                                  withGroups("1G502.500"),
                                  "Страница 1 из 1"};
    QCOMPARE(texts, expected);
}

void TestReportEngine::missingTemplate()
{
    ReportEngine engine;
    engine.loadFromData(singleTextTemplate(QStringLiteral("old")));
    engine.setVariable("DateS", "'x'");
    QTemporaryDir dir;
    // A template file that does not exist makes loadFromFile return false rather than throw, since
    // the temporary folder is empty.
    QVERIFY(!engine.loadFromFile(dir.filePath(QStringLiteral("SumReport.fr3"))));
    // The previous definition is gone: the report is one blank page.
    QVERIFY(engine.definition().bands.empty());
    QVERIFY(engine.variables().empty());
    TableDataset data = journalRows(3);
    engine.bindDataset("rdbReport", &data);
    // Without a definition prepare() still yields a single empty page, and even that page renders
    // to an image, here at 24 dpi.
    const PreparedReport report = engine.prepare();
    QCOMPARE(report.pageCount(), 1);
    QVERIFY(report.pages[0].items.empty());
    QVERIFY(!ReportRenderer::pageImage(report, 0, 24).isNull());
}

void TestReportEngine::malformedTemplates_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("message");

    // Each row gives file content and a phrase the error message must contain, in addition to the
    // file's path.
    QTest::newRow("empty file") << QByteArray() << "не XML";
    QTest::newRow("not xml") << QByteArray("\x01\x02garbage") << "не XML";
    QTest::newRow("another root") << QByteArray("<html/>") << "<report>";
    // The template is cut to its first 200 bytes, leaving the XML unfinished.
    QTest::newRow("cut short") << templateWith("<band type=\"reportTitle\" height=\"20\"><text>abc").left(200)
                               << "не XML";
    QTest::newRow("unknown band") << templateWith("<band type=\"sideBar\" height=\"20\"/>") << "sideBar";
    QTest::newRow("negative height") << templateWith("<band type=\"reportTitle\" height=\"-5\"/>") << "height";
    QTest::newRow("band taller than a page")
        << templateWith("<band type=\"reportTitle\" height=\"5000\"/>") << "height";
    QTest::newRow("number not a number") << singleTextTemplate("x", "left=\"abc\"") << "left";
    QTest::newRow("huge font") << singleTextTemplate("x", "size=\"100000\"") << "size";
    QTest::newRow("bad alignment") << singleTextTemplate("x", "halign=\"middle\"") << "middle";
    QTest::newRow("bad frame") << singleTextTemplate("x", "frame=\"around\"") << "around";
    QTest::newRow("bad number format") << singleTextTemplate("[1]", "format=\"number\" formatString=\"%q\"") << "%q";
    QTest::newRow("two conversions") << singleTextTemplate("[1]", "format=\"number\" formatString=\"%d%d\"") << "%d%d";
    QTest::newRow("bad boolean format") << singleTextTemplate("[1]", "format=\"boolean\" formatString=\"Да\"") << "Да";
    QTest::newRow("data band without dataset")
        << templateWith("<band type=\"masterData\" name=\"m\" height=\"20\"/>") << "набор данных";
    QTest::newRow("bad expression") << singleTextTemplate("[SUM(<rdbReport.\"QUANT\">]") << "Probe";
    QTest::newRow("bad variable expression") << templateWith("", "<variable name=\"A\" value=\"'abc\"/>") << "'abc";
    // Left and right margins totalling 210 mm must be refused with a message about the margins.
    QTest::newRow("margins eat the page") << QByteArray("<report><page left=\"150\" right=\"60\"/></report>") << "поля";
}

void TestReportEngine::malformedTemplates()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, message);

    QTemporaryDir dir;
    // The content is written to a real file so the message can be checked to include its path.
    const QString path = dir.filePath(QStringLiteral("DetReport.fr3"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(xml);
    file.close();

    ReportEngine engine;
    // A valid template is loaded first; unlike a missing file, unreadable content throws, and it
    // must still clear the earlier definition.
    engine.loadFromData(singleTextTemplate(QStringLiteral("previous")));
    try {
        engine.loadFromFile(path);
        QFAIL("the template was accepted");
    } catch (const ReportError& error) {
        QVERIFY2(error.message().contains(path), qPrintable(error.message()));
        QVERIFY2(error.message().contains(message), qPrintable(error.message()));
    }
    QVERIFY(engine.definition().bands.empty());
}

// These expressions parse, so loading succeeds; each fault surfaces only when prepare() evaluates
// the text against the bound data and variables.
void TestReportEngine::preparationErrors_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");

    QTest::newRow("unknown field") << "[rdbReport.\"NOPE\"]"
                                   << "NOPE";
    QTest::newRow("unknown dataset") << "[other.\"QUANT\"]"
                                     << "other";
    QTest::newRow("unknown variable") << "[Nowhere]"
                                      << "Nowhere";
    QTest::newRow("unknown band in SUM") << "[SUM(<rdbReport.\"QUANT\">,mdOther)]"
                                         << "mdOther";
    QTest::newRow("unknown field inside SUM") << "[SUM(<rdbReport.\"NOPE\">,mdMain)]"
                                              << "NOPE";
    // Loop names Other, which names LOOP, the same variable in another case, so evaluation must
    // detect the cycle instead of recursing without end.
    QTest::newRow("variable naming itself") << "[Loop]"
                                            << "Loop";
    QTest::newRow("variable naming a bad field") << "[Bad]"
                                                 << "MISSING";
    QTest::newRow("division by zero") << "[1 / 0]"
                                      << "ноль";
    // Text in arithmetic is refused and the message quotes the offending value.
    QTest::newRow("text in arithmetic") << "[rdbReport.\"OPER_TIME\" * 2]"
                                        << "09:05:00";
}

// Faults found while preparing stop the whole report: no page comes out.
void TestReportEngine::preparationErrors()
{
    QFETCH(QString, text);
    QFETCH(QString, message);

    ReportEngine engine;
    // The title's object "Fine" evaluates without fault, so the message must point at the data
    // band's Probe object and no page is returned.
    engine.loadFromData(
        templateWith(QStringLiteral(R"(
      <band type="reportTitle" name="Title" height="20"><text name="Fine" width="100" height="20">ok</text></band>
      <band type="masterData" name="mdMain" dataset="rdbReport" height="20">
        <text name="Probe" left="0" top="0" width="700" height="20">%1</text>
      </band>)")
                         .arg(text.toHtmlEscaped()),
                     QStringLiteral(R"(<variable name="Loop" value="Other"/><variable name="Other" value="LOOP"/>
                          <variable name="Bad" value="rdbReport.&quot;MISSING&quot;"/>)")));
    TableDataset data({QStringLiteral("QUANT"), QStringLiteral("OPER_TIME")});
    data.appendRow({qlonglong(7), QStringLiteral("09:05:00")});
    engine.bindDataset(QStringLiteral("rdbReport"), &data);
    try {
        engine.prepare();
        QFAIL("the report was prepared");
    } catch (const ReportError& error) {
        QVERIFY2(error.message().contains(message), qPrintable(error.message()));
        QVERIFY2(error.message().contains(QStringLiteral("Probe")), qPrintable(error.message()));
    }
}

// The page width at 96 dpi is qRound(210 * 96 / 25.4) = qRound(793.7) = 794 pixels.
void TestReportEngine::renderImage()
{
    ReportEngine engine;
    QVERIFY(engine.loadFromFile(sourceTemplate(QStringLiteral("DetReport.fr3"))));
    TableDataset data = journalRows(3);
    engine.bindDataset("rdbReport", &data);
    const PreparedReport report = engine.prepare();
    const double dpi = 96;
    const QImage image = ReportRenderer::pageImage(report, 0, dpi);
    QCOMPARE(image.width(), qRound(210 * dpi / 25.4));

    // Ink inside the heading's rectangle and the frames of the data rows; none below the footer.
    const double left = report.page.leftMm * dpi / 25.4;
    const double top = report.page.topMm * dpi / 25.4;
    // Counts pixels darker than mid-gray inside an area given in item coordinates; toAlignedRect
    // rounds outward to whole pixels.
    auto inkIn = [&](const QRectF& area) {
        int dark = 0;
        const QRect pixels = area.translated(left, top).toAlignedRect();
        for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
            for (int x = pixels.left(); x <= pixels.right(); ++x)
                dark += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
        }
        return dark;
    };
    QVERIFY(inkIn(QRectF(8, 4, 704, 24)) > 50);
    // Three data rows of 20 start below the 152-high title and a 20-high band, at 172, and fill 60
    // units; the footer then ends near 252, so nothing may be drawn from 260 down.
    QVERIFY(inkIn(QRectF(0, 172, 510, 60)) > 200);
    QCOMPARE(inkIn(QRectF(0, 260, 700, 200)), 0);
}

void TestReportEngine::renderPdf()
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    ReportEngine engine;
    QVERIFY(engine.loadFromFile(sourceTemplate(QStringLiteral("DetReport.fr3"))));
    TableDataset data = journalRows(0);
    data.appendRow({1, QDate(2005, 1, 1), "08:00:00", qlonglong(1200), 1234.5, 2, 0});
    data.appendRow({2, QDate(2005, 1, 2), "09:30:15", qlonglong(3), 0.25, 2, 1});
    engine.bindDataset("rdbReport", &data);
    // Only ProdName is set; the period comes from the template's own DateS and DateE, hence "с
    // 01.01.2005 по 01.01.2005".
    engine.setVariable("ProdName", ReportExpression::quoted("Сок 'Добрый'"));
    const PreparedReport report = engine.prepare();

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("report.pdf"));
    ReportRenderer::writePdf(report, path);
    const QString text = pdfText(path);
    // No-break spaces in the expectations are turned into blanks, matching what pdfText does to
    // the extracted text.
    for (const QString& expected : {QStringLiteral("Отчет по товару"),
                                    QStringLiteral("Сок 'Добрый'"),
                                    QStringLiteral("с 01.01.2005 по 01.01.2005"),
                                    QStringLiteral("08:00:00"),
                                    withGroups(QStringLiteral("1G234.500")),
                                    QStringLiteral("Нет"),
                                    QStringLiteral("Да"),
                                    QStringLiteral("1203"),
                                    withGroups(QStringLiteral("1G234.750"))})
        QVERIFY2(text.contains(QString(expected).replace(QChar(0xA0), u' ')),
                 qPrintable(expected + QStringLiteral(" not in:\n") + text));

    // A report of many rows comes out as the same number of PDF pages.
    TableDataset many = journalRows(300);
    engine.bindDataset("rdbReport", &many);
    const PreparedReport big = engine.prepare();
    ReportRenderer::writePdf(big, path);
    QProcess info;
    info.start(QStandardPaths::findExecutable(QStringLiteral("pdfinfo")), {path});
    QVERIFY(info.waitForFinished(30000));
    QVERIFY(QString::fromUtf8(info.readAllStandardOutput())
                .contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\b").arg(big.pageCount()))));

    // Writing into a folder that does not exist throws a ReportError whose message names the path.
    try {
        ReportRenderer::writePdf(report, dir.filePath(QStringLiteral("no/such/folder/report.pdf")));
        QFAIL("writing into a missing folder succeeded");
    } catch (const ReportError& error) {
        QVERIFY(error.message().contains(QStringLiteral("no/such/folder")));
    }
}

void TestReportEngine::wideFiguresPrintWhole_data()
{
    QTest::addColumn<int>("digits");
    for (int digits : {1, 6, 9, 12})
        QTest::addRow("%d digits", digits) << digits;
}

// Quantities and masses of up to twelve digits, and their totals, print whole in the detail
// template's cells: a figure wider than its cell is printed in a smaller type, never cut.
void TestReportEngine::wideFiguresPrintWhole()
{
    // The figure is built from the digits 1 to 9 repeating: 6 digits give 123456 and 12 give
    // 123456789123.
    QFETCH(int, digits);
    qlonglong whole = 0;
    for (int i = 0; i < digits; ++i)
        whole = whole * 10 + (i % 9) + 1;
    ReportEngine engine;
    QVERIFY(engine.loadFromFile(sourceTemplate(QStringLiteral("DetReport.fr3"))));
    TableDataset data = journalRows(0);
    // Masses of whole + 0.875 and whole + 0.125 add up to 2 * whole + 1 with zero fractional part.
    data.appendRow({1, QDate(2005, 1, 1), "08:00:00", whole, whole + 0.875, 2, 0});
    data.appendRow({2, QDate(2005, 1, 1), "09:00:00", whole, whole + 0.125, 2, 0});
    engine.bindDataset("rdbReport", &data);
    const PreparedReport report = engine.prepare();
    QStringList figures;
    QString massTotal;
    // Only items of the data band and of Footer1 are measured, each in its printed font with
    // hinting off, against its cell width less 4 units.
    for (const PreparedItem& item : report.pages[0].items) {
        if (item.bandName != QLatin1String("mdMain") && item.bandName != QLatin1String("Footer1"))
            continue;
        QFont font(item.font.family);
        font.setPixelSize(item.font.pixelSize);
        font.setBold(item.font.bold);
        font.setHintingPreference(QFont::PreferNoHinting);
        const double room = item.rect.width() - 4;
        const double needed = QFontMetricsF(font).horizontalAdvance(item.text);
        QVERIFY2(
            needed <= room + 0.01,
            qPrintable(QStringLiteral("%1 \"%2\": %3 of %4").arg(item.objectName, item.text).arg(needed).arg(room)));
        figures.append(item.text);
        if (item.objectName == QLatin1String("Memo16"))
            massTotal = item.text;
    }
    const QString quantity = QString::number(whole);
    const QString total = QString::number(2 * whole);
    QVERIFY2(figures.contains(quantity) && figures.contains(total), qPrintable(figures.join('|')));
    // The mass total, 2 × whole + 1, with three decimals and its digits grouped.
    QString digitsOnly = massTotal;
    digitsOnly.remove(QRegularExpression(QStringLiteral("[^0-9]")));
    QCOMPARE(digitsOnly, QString::number(2 * whole + 1) + QStringLiteral("000"));

    // The layout checks above have already run when the PDF part is skipped for lack of pdftotext.
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("report.pdf"));
    ReportRenderer::writePdf(report, path);
    const QString text = pdfText(path);
    for (const QString& expected : {quantity, total, massTotal})
        QVERIFY2(text.contains(QString(expected).replace(QChar(0xA0), u' ')),
                 qPrintable(expected + QStringLiteral(" not in:\n") + text));
}

// QTEST_MAIN creates the application object and runs the slots in order; the moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestReportEngine)
#include "TestReportEngine.moc"
