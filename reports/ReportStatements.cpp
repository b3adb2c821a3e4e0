/*
 * Holds the SQL text of the reports window. The two result queries are line lists with their
 * active-only condition at index 6, which setActiveOnly overwrites. text() joins lines with CR LF
 * after each one. sumUpd goes through text() and so ends with a break; detUpd is joined and does
 * not.
 */
#include "reports/ReportStatements.h"

namespace {
const QString SumActiveLine = QStringLiteral("    and (pl.IS_CANCEL = 0)");
const QString DetActiveLine = QStringLiteral("    and (IS_CANCEL = 0)");
// Index of the condition line in both lists, the seventh line.
constexpr int DeletedLine = 6;
const QString LineBreak = QStringLiteral("\r\n");
} // namespace

namespace ReportStatements {

QStringList sumReportLines()
{
    return {QStringLiteral("select pr.PROD_CODE, pr.PROD_NAME, pl.OPER_TYPE,"),
            QStringLiteral("       sum(pl.QUANT) as QUANT, sum(pl.WEIGHT_TOT) as WEIGHT_TOT"),
            QStringLiteral("  from Protocol.DBF pl, Products.DBF pr"),
            QStringLiteral("  where (pl.PROD_CODE = pr.PROD_CODE)"),
            QStringLiteral("    and (pl.OPER_DATE>=:DateS)"),
            QStringLiteral("    and (pl.OPER_DATE<=:DateE)"),
            SumActiveLine,
            QStringLiteral("    and (pl.OPER_TYPE = :OPER_TYPE)"),
            QStringLiteral("  group by pr.PROD_CODE, pr.PROD_NAME, pl.OPER_TYPE"),
            QStringLiteral("  order by pr.PROD_NAME asc")};
}

QStringList detReportLines()
{
    return {QStringLiteral("select LOG_ID, OPER_DATE, OPER_TIME, QUANT, WEIGHT_TOT, "),
            QStringLiteral("          OPER_TYPE, IS_CANCEL"),
            QStringLiteral("  from Protocol.DBF"),
            QStringLiteral("  where (OPER_DATE>=:DateS)"),
            QStringLiteral("    and (OPER_DATE<=:DateE)"),
            QStringLiteral("    and (PROD_CODE = :Prod)"),
            DetActiveLine,
            QStringLiteral("    and (OPER_TYPE = :OPER_TYPE)"),
            QStringLiteral("  order by OPER_DATE, OPER_TIME asc")};
}

void setActiveOnly(QStringList& lines, bool activeOnly, bool summary)
{
    // A short list is padded with empty lines so the index exists: 3 lines become 7.
    while (lines.size() <= DeletedLine)
        lines.append(QString());
    // The summary query names Protocol as pl, so its condition is qualified; clearing leaves an
    // empty line, so the lines after it keep their indexes.
    lines[DeletedLine] = activeOnly ? (summary ? SumActiveLine : DetActiveLine) : QString();
}

QString text(const QStringList& lines)
{
    QString result;
    // {"a", "b"} gives "a\r\nb\r\n".
    for (const QString& line : lines)
        result += line + LineBreak;
    return result;
}

QString products()
{
    return QStringLiteral("select PROD_CODE, PROD_NAME from Products.DBF");
}

QString sumUpd()
{
    return text({QStringLiteral("update Protocol.DBF set"),
                 QStringLiteral("  IS_CANCEL = 1"),
                 QStringLiteral("  where (OPER_DATE>=:DateS)"),
                 QStringLiteral("    and (OPER_DATE<=:DateE)"),
                 QStringLiteral("    and (IS_CANCEL = 0)"),
                 QStringLiteral("    and (PROD_CODE = :PROD_CODE)"),
                 QStringLiteral("    and (OPER_TYPE = :OPER_TYPE)")});
}

QString detUpd()
{
    // join puts breaks only between lines, none after the last.
    return QStringList({QStringLiteral("update Protocol.DBF set"),
                        QStringLiteral("  IS_CANCEL = :IS_CANCEL"),
                        QStringLiteral("  where (LOG_ID = :LOG_ID)")})
        .join(LineBreak);
}

} // namespace ReportStatements
