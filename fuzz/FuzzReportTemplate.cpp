// Fuzz target over the report template parser and the expression evaluator. Each input goes
// three ways:
//  - as a template: loaded, given a small journal and the variables the reports window sets,
//    laid out and its first and last pages painted on a small image;
//  - as the text of a text object in the footer of a data band over that journal (so "[...]"
//    parts are evaluated with fields, variables and SUM over printed rows);
//  - as one expression, parsed and evaluated with what the laid-out report can read.
// A template or expression may be refused with a ReportError; anything else that escapes, or a
// crash, is a fault.

#include "fuzz/FuzzTargets.h"

#include "reports/ReportBuilder.h"
#include "reports/ReportEngine.h"
#include "reports/ReportError.h"
#include "reports/ReportExpression.h"
#include "reports/ReportRenderer.h"

#include <QDate>

namespace {

const QString DatasetName = QStringLiteral("rdbReport");

struct Workspace
{
    TableDataset journal {{QStringLiteral("LOG_ID"),
                           QStringLiteral("PROD_CODE"),
                           QStringLiteral("PROD_NAME"),
                           QStringLiteral("OPER_DATE"),
                           QStringLiteral("OPER_TIME"),
                           QStringLiteral("QUANT"),
                           QStringLiteral("WEIGHT_TOT"),
                           QStringLiteral("OPER_TYPE"),
                           QStringLiteral("IS_CANCEL")}};
    std::vector<ReportVariable> variables;
    QHash<QString, const ReportDataset*> datasets;

    Workspace()
    {
        journal.appendRow({1, "000001", "Болт М8", QDate(2005, 1, 3), "09:05:00", qlonglong(1200), 1234.5, 2, 0});
        journal.appendRow({2, "000002", "Сок 'Добрый'", QDate(2005, 1, 4), "10:00:15", qlonglong(3), 0.25, 1, 1});
        journal.appendRow({3, "000001", QString(), QVariant(), QString(), QVariant(), QVariant(), 2, 0});
        const std::pair<const char*, QString> values[] = {
            {"DateS", QStringLiteral("01.01.2005")},
            {"DateE", QStringLiteral("31.01.2005")},
            {"Operation", QStringLiteral("Расход")},
            {"RecType", QStringLiteral("Все")},
            {"ProdCode", QStringLiteral("000001")},
            {"ProdName", QStringLiteral("Болт М8")},
        };
        for (const auto& [name, value] : values)
            variables.push_back({QString::fromLatin1(name), ReportExpression::quoted(value), QStringLiteral("Params")});
        datasets.insert(DatasetName.toLower(), &journal);
    }
};

void paint(const PreparedReport& report)
{
    const double dotsPerInch = 12;
    for (const int page : {0, report.pageCount() - 1}) {
        if (page >= 0 && ReportRenderer::pageImage(report, page, dotsPerInch).isNull())
            FuzzTargets::fuzzFailure("a laid-out page could not be painted");
    }
}

void asTemplate(const Workspace& w, const QByteArray& input)
{
    ReportEngine engine;
    try {
        engine.loadFromData(input);
    } catch (const ReportError&) {
        return;
    }
    engine.bindDataset(DatasetName, &w.journal);
    for (const ReportVariable& v : w.variables)
        engine.setVariable(v.name, v.expression);
    try {
        paint(engine.prepare());
    } catch (const ReportError&) {
    }
}

// A journal band and a footer whose one text object holds the input.
void asText(const Workspace& w, const QString& text)
{
    ReportTemplate definition;
    ReportBand rows;
    rows.type = ReportBand::Type::MasterData;
    rows.name = QStringLiteral("mdMain");
    rows.dataset = DatasetName;
    rows.height = 20;
    rows.stretch = true;
    ReportTextObject code;
    code.name = QStringLiteral("Memo1");
    code.rect = QRectF(0, 0, 80, 20);
    code.text = QStringLiteral("[rdbReport.\"PROD_CODE\"]");
    code.compiled = CompiledText::compile(code.text);
    rows.objects.push_back(code);

    ReportBand footer;
    footer.type = ReportBand::Type::Footer;
    footer.name = QStringLiteral("Footer1");
    footer.height = 20;
    ReportTextObject total;
    total.name = QStringLiteral("Memo2");
    total.rect = QRectF(0, 0, 400, 20);
    total.text = text;
    try {
        total.compiled = CompiledText::compile(text);
    } catch (const ReportError&) {
        return;
    }
    footer.objects.push_back(total);
    definition.bands = {rows, footer};

    ReportBuilder builder(definition, w.variables, w.datasets);
    PreparedReport report;
    try {
        report = builder.build();
    } catch (const ReportError&) {
        return;
    }
    paint(report);

    // The whole input as one expression, read in the laid-out report (SUM over mdMain sees every row).
    try {
        const ExprPtr expression = ReportExpression::parse(text);
        ReportExpression::evaluate(*expression, builder);
    } catch (const ReportError&) {
    }
}

} // namespace

int FuzzTargets::reportTemplate(const std::uint8_t* data, std::size_t size)
{
    static const Workspace& w = *new Workspace;
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    asTemplate(w, input);
    asText(w, QString::fromUtf8(input));
    return 0;
}
