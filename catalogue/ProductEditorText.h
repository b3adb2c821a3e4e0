#pragma once

#include <QString>

// The statements and texts of the product editor.
namespace ProductEditorText {

// The code as an SQL string literal in single quotes, inner single quotes doubled.
inline QString sqlQuoted(const QString& text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// Uniqueness of a code, over the whole table: the off-catalogue row counts as well.
inline QString codeQuerySql(const QString& code)
{
    return QStringLiteral("select * from Products.dbf where PROD_CODE = ") + sqlQuoted(code);
}

inline QString maxIdSql()
{
    return QStringLiteral("select max(PROD_ID) as MAX_ID from Products.dbf");
}

inline QString comInsProdSql()
{
    return QStringLiteral("insert into Products.DBF (PROD_ID, PROD_CODE, PROD_NAME, PROD_UW_R, PROD_UW_S, "
                          "PROD_UWACC, PROD_PACKW, PROD_WLPAR, PROD_WHPAR)\r\n"
                          "values (:PROD_ID, :PROD_CODE, :PROD_NAME, :PROD_UW_R, :PROD_UW_S, :PROD_UWACC, "
                          ":PROD_PACKW, :PROD_WLPAR, :PROD_WHPAR)");
}

inline QString comUpdProdSql()
{
    return QStringLiteral("update Products.DBF set\r\n"
                          "PROD_CODE= :PROD_CODE , \r\n"
                          "PROD_NAME= :PROD_NAME ,\r\n"
                          "PROD_UW_R= :PROD_UW_R ,\r\n"
                          "PROD_UW_S= :PROD_UW_S ,\r\n"
                          "PROD_UWACC=:PROD_UWACC ,\r\n"
                          "PROD_PACKW= :PROD_PACKW ,\r\n"
                          "PROD_WLPAR= :PROD_WLPAR ,\r\n"
                          "PROD_WHPAR= :PROD_WHPAR\r\n"
                          "where PROD_ID = :PROD_ID");
}

inline QString warningHeader()
{
    return QStringLiteral("При заполнении полей допущены следующие ошибки: ");
}

} // namespace ProductEditorText
