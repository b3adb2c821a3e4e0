#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

// The statements and texts of the catalogue window and of the start-up that fills it, and the
// small rules the window applies to them.
namespace CatalogueText {

// The catalogue list: every product but the off-catalogue row, by name.
inline QString qryProductsSql()
{
    return QStringLiteral("select * from Products.DBF\r\n"
                          "where PROD_CODE <> '000000'\r\n"
                          "order by PROD_NAME asc");
}

// Start-up: find the off-catalogue row, and create it when it is missing.
inline QString qryTestSql()
{
    return QStringLiteral("select * from PRoducts.dbf where PROD_CODE = '000000'");
}
// The row's name is cut to the width of PROD_NAME (nameWidth, when known) in an older catalogue
// whose name field is narrower than it, so the start-up never stops on it.
inline QString insertOffCatalogueSql(int nameWidth = -1)
{
    const QString name = QStringLiteral(" Товары не из справочника");
    return QStringLiteral("insert into Products.dbf (PROD_ID,PROD_CODE,PROD_NAME)\r\n values (0,'000000','")
           + (nameWidth > 0 ? name.left(nameWidth) : name) + QStringLiteral("')");
}

inline QString comDelProdSql()
{
    return QStringLiteral("delete from Products.DBF where PROD_ID=:PROD_ID");
}

inline QString comUpdProdUnitWSql()
{
    return QStringLiteral("update Products.DBF set\r\nPROD_UW_R= :PROD_UW_R ,\r\nPROD_UW_S= :PROD_UW_S ,\r\n"
                          "PROD_UWACC=:PROD_UWACC\r\nwhere PROD_ID = :PROD_ID\r\n");
}

inline QString noWriteAccessMessage()
{
    return QStringLiteral("Проблемы с доступом на запись к файлам данных!");
}
inline QString codeNotFoundMessage()
{
    return QStringLiteral("Товар с указанным кодом (его частью) не существует!");
}
inline QString nameNotFoundMessage()
{
    return QStringLiteral("Товар с указанным наименованием (его частью) не существует!");
}

// "Удалить товар "<name>"?"
inline QString deleteQuestion(const QString& name)
{
    return QStringLiteral("Удалить товар \"") + name + QStringLiteral("\"?");
}

// A context-menu caption extended by the first 100 characters of the product's name in quotes.
inline QString withProductName(const QString& caption, const QString& name)
{
    return caption + QStringLiteral(" \"") + name.left(100) + QLatin1Char('"');
}

// The code search field takes typed digits and characters below "!" (control characters and
// the blank) only.
inline bool codeFieldAccepts(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c < QLatin1Char('!');
}

// The grid's fields, in the order of its columns; the last three are hidden.
inline QStringList gridFields()
{
    return {QStringLiteral("PROD_CODE"),
            QStringLiteral("PROD_NAME"),
            QStringLiteral("PROD_UW_S"),
            QStringLiteral("PROD_PACKW"),
            QStringLiteral("PROD_WLPAR"),
            QStringLiteral("PROD_WHPAR"),
            QStringLiteral("PROD_ID"),
            QStringLiteral("PROD_UW_R"),
            QStringLiteral("PROD_UWACC")};
}

} // namespace CatalogueText
