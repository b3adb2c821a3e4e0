/*
 * Holds, as text, each SQL statement the program's windows run against the Products and Protocol
 * dBase tables, so the data-store tests run exactly those strings. Multi-line statements are built
 * by lines(), which joins pieces with CR LF. A few statements are functions because part of their
 * text depends on an argument: the quoted product code in codeCheck and the optional cancelled-row
 * filter in the two reports. Parameterised statements use named placeholders such as :PROD_ID that
 * a caller binds before running.
 */
#pragma once

#include <QString>

// The program's statements, exactly as its windows run them, for the tests of the data store.
namespace Stmt {

inline const QString crlf = QStringLiteral("\r\n");

// Joins the pieces with CR LF and, when finalBreak is set, adds one more at the end; {"a", "b"}
// with true gives "a\r\nb\r\n", and with false gives "a\r\nb". An empty piece still takes a line
// of its own.
inline QString lines(std::initializer_list<const char*> l, bool finalBreak)
{
    QStringList parts;
    for (const char* s : l)
        parts << QString::fromUtf8(s);
    return parts.join(crlf) + (finalBreak ? crlf : QString());
}

// Start-up: the off-catalogue row.
inline const QString findOffCatalogue = QStringLiteral("select * from PRoducts.dbf where PROD_CODE = '000000'");
// Adds the row with id 0 and code 000000; its name begins with a blank, and the statement has no
// trailing break.
inline const QString insertOffCatalogue = lines(
    {"insert into Products.dbf (PROD_ID,PROD_CODE,PROD_NAME)", " values (0,'000000',' Товары не из справочника')"},
    false);

// Catalogue window.
inline const QString catalogue =
    lines({"select * from Products.DBF", "where PROD_CODE <> '000000'", "order by PROD_NAME asc"}, true);
// Finds the row by PROD_ID alone, whatever its code.
inline const QString comDelProd = QStringLiteral("delete from Products.DBF where PROD_ID=:PROD_ID");

// Product editor.
inline QString codeCheck(const QString& code)
{
    // Doubles each single quote so the code can sit inside a string literal: the code 120'01
    // becomes '120''01'.
    QString quoted = code;
    quoted.replace(QLatin1Char('\''), QLatin1String("''"));
    return QStringLiteral("select * from Products.dbf where PROD_CODE = ") + QLatin1Char('\'') + quoted
           + QLatin1Char('\'');
}
inline const QString maxProdId = QStringLiteral("select max(PROD_ID) as MAX_ID from Products.dbf");
inline const QString comInsProd = lines({"insert into Products.DBF (PROD_ID, PROD_CODE, PROD_NAME, PROD_UW_R, "
                                         "PROD_UW_S, PROD_UWACC, PROD_PACKW, PROD_WLPAR, PROD_WHPAR)",
                                         "values (:PROD_ID, :PROD_CODE, :PROD_NAME, :PROD_UW_R, :PROD_UW_S, "
                                         ":PROD_UWACC, :PROD_PACKW, :PROD_WLPAR, :PROD_WHPAR)"},
                                        true);
// Rewrites every editable field of one product; PROD_ID only selects the row.
inline const QString comUpdProd = lines({"update Products.DBF set",
                                         "PROD_CODE= :PROD_CODE , ",
                                         "PROD_NAME= :PROD_NAME ,",
                                         "PROD_UW_R= :PROD_UW_R ,",
                                         "PROD_UW_S= :PROD_UW_S ,",
                                         "PROD_UWACC=:PROD_UWACC ,",
                                         "PROD_PACKW= :PROD_PACKW ,",
                                         "PROD_WLPAR= :PROD_WLPAR ,",
                                         "PROD_WHPAR= :PROD_WHPAR",
                                         "where PROD_ID = :PROD_ID"},
                                        true);

// Piece-mass acquisition.
inline const QString comUpdProdUnitW = QStringLiteral(
    "update Products.DBF set\r\nPROD_UW_R= :PROD_UW_R ,\r\nPROD_UW_S= :PROD_UW_S ,\r\nPROD_UWACC=:PROD_UWACC\r\nwhere "
    "PROD_ID = :PROD_ID\r\n");

// Weighing window.
inline const QString maxLogId = QStringLiteral("select max(LOG_ID) as MAX_LOG_ID from Protocol.DBF");
// Lists the journal from a given LOG_ID upward, leaving out cancelled rows, newest first.
inline const QString qryProtocol = lines(
    {"select * from Protocol.DBF", "where (LOG_ID >= :LOG_ID) and (IS_CANCEL = 0)", "order by LOG_ID desc"}, true);
// IS_CANCEL is written as a literal 0, so each new journal row starts active.
inline const QString comInsProt = QStringLiteral(
    "insert into Protocol.DBF (LOG_ID, PROD_CODE, OPER_DATE, OPER_TIME, WEIGHT_TOT, WEIGHT_UR, WEIGHT_US, QUANT, "
    "WEIGHT_ACC, OPER_TYPE, IS_CANCEL)\r\nvalues (:LOG_ID, :PROD_CODE, :OPER_DATE, :OPER_TIME, :WEIGHT_TOT, "
    ":WEIGHT_UR, :WEIGHT_US, :QUANT, :WEIGHT_ACC, :OPER_TYPE, 0)\r\n");
// Cancels one journal row by marking it; the row stays in the table.
inline const QString comUpdProt =
    QStringLiteral("update Protocol.DBF set\r\n  IS_CANCEL = 1\r\nwhere LOG_ID = :LOG_ID\r\n");

// Reports window. Line 7 is the "active rows only" line, empty under "Все".
inline QString sumReport(bool activeOnly)
{
    // Joins journal and catalogue on the product code, so journal rows whose code has no catalogue
    // row drop out. Totals are grouped per product and operation type and sorted by name.
    return lines({"select pr.PROD_CODE, pr.PROD_NAME, pl.OPER_TYPE,",
                  "       sum(pl.QUANT) as QUANT, sum(pl.WEIGHT_TOT) as WEIGHT_TOT",
                  "  from Protocol.DBF pl, Products.DBF pr",
                  "  where (pl.PROD_CODE = pr.PROD_CODE)",
                  "    and (pl.OPER_DATE>=:DateS)",
                  "    and (pl.OPER_DATE<=:DateE)",
                  activeOnly ? "    and (pl.IS_CANCEL = 0)" : "",
                  "    and (pl.OPER_TYPE = :OPER_TYPE)",
                  "  group by pr.PROD_CODE, pr.PROD_NAME, pl.OPER_TYPE",
                  "  order by pr.PROD_NAME asc"},
                 true);
}
inline QString detReport(bool activeOnly)
{
    // Unlike the summary, this reads the journal alone, so rows of a product missing from the
    // catalogue still appear.
    return lines({"select LOG_ID, OPER_DATE, OPER_TIME, QUANT, WEIGHT_TOT, ",
                  "          OPER_TYPE, IS_CANCEL",
                  "  from Protocol.DBF",
                  "  where (OPER_DATE>=:DateS)",
                  "    and (OPER_DATE<=:DateE)",
                  "    and (PROD_CODE = :Prod)",
                  activeOnly ? "    and (IS_CANCEL = 0)" : "",
                  "    and (OPER_TYPE = :OPER_TYPE)",
                  "  order by OPER_DATE, OPER_TIME asc"},
                 true);
}
// Has no filter, so the off-catalogue row is listed too.
inline const QString reportProducts = QStringLiteral("select PROD_CODE, PROD_NAME from Products.DBF");
// Cancels every still-active row of one product and operation type inside the period.
inline const QString comSumUpd = lines({"update Protocol.DBF set",
                                        "  IS_CANCEL = 1",
                                        "  where (OPER_DATE>=:DateS)",
                                        "    and (OPER_DATE<=:DateE)",
                                        "    and (IS_CANCEL = 0)",
                                        "    and (PROD_CODE = :PROD_CODE)",
                                        "    and (OPER_TYPE = :OPER_TYPE)"},
                                       true);
// Sets IS_CANCEL to the bound value, so the same statement both cancels and restores a row; it has
// no trailing break.
inline const QString comDetUpd =
    lines({"update Protocol.DBF set", "  IS_CANCEL = :IS_CANCEL", "  where (LOG_ID = :LOG_ID)"}, false);

} // namespace Stmt
