/*
 * Knows the program's two tables: what each field must be able to hold, the layout of a fresh
 * file, and how to create an empty pair. unfitFieldsMessage and missingFields match a file's
 * fields to the needs list by name, in any letter case. serves decides whether a found field's
 * type, width and decimals are enough, and kindFound and kindNeeded word any mismatch for the
 * user. productsFields and protocolFields give the layout createEmptyTables writes, and each of
 * their fields meets its own need.
 */
#include "data/TableDefs.h"

#include "app/AppError.h"

#include <QDir>
#include <QFileInfo>

namespace TableDefs {

namespace {

DbfField field(const char* name, char type, int length, int decimals = 0)
{
    DbfField f;
    f.name = name;
    f.type = type;
    f.length = length;
    f.decimals = decimals;
    return f;
}

// The kinds of value the statements keep in a field.
enum class Need {
    Whole, // N or F without decimals: identifiers, counts, codes of an operation
    Number, // N or F, any decimals: bound as floating point, holding whole values
    Fraction, // N or F with at least `decimals` decimals
    Text, // C at least `width` wide
    Date, // D
};

struct FieldNeed
{
    const char* name;
    Need need;
    // With the default of 1, a Text need accepts a C field of any length.
    int width = 1; // Text
    int decimals = 0; // Fraction
};

std::vector<FieldNeed> needsOf(const QString& tableName)
{
    // Only the products file is matched by name; any other name gets the protocol needs.
    if (tableName.compare(productsFileName(), Qt::CaseInsensitive) == 0) {
        return {{"PROD_ID", Need::Whole},
                {"PROD_CODE", Need::Text, 6},
                {"PROD_NAME", Need::Text},
                {"PROD_UW_R", Need::Text},
                {"PROD_UW_S", Need::Text},
                {"PROD_UWACC", Need::Fraction, 1, 1},
                {"PROD_PACKW", Need::Fraction, 1, 3},
                {"PROD_WLPAR", Need::Number},
                {"PROD_WHPAR", Need::Number}};
    }
    return {{"LOG_ID", Need::Whole},
            {"PROD_CODE", Need::Text, 6},
            {"OPER_DATE", Need::Date},
            {"OPER_TIME", Need::Text, 8},
            {"WEIGHT_TOT", Need::Fraction, 1, 3},
            {"WEIGHT_UR", Need::Text},
            {"WEIGHT_US", Need::Text},
            {"QUANT", Need::Whole},
            {"WEIGHT_ACC", Need::Fraction, 1, 1},
            {"OPER_TYPE", Need::Whole},
            {"IS_CANCEL", Need::Whole}};
}

const DbfField* findField(const std::vector<DbfField>& fields, const char* name)
{
    for (const DbfField& f : fields) {
        // Names compare in any letter case, so "prod_id" in a file satisfies "PROD_ID"; the first
        // match wins.
        if (f.name.compare(name, Qt::CaseInsensitive) == 0)
            return &f;
    }
    return nullptr;
}

bool serves(const DbfField& f, const FieldNeed& n)
{
    const bool numeric = f.type == 'N' || f.type == 'F';
    switch (n.need) {
    case Need::Whole:
        // e.g. N(10) serves a Whole need while N(10,2) does not; F counts as numeric as well.
        return numeric && f.decimals == 0;
    case Need::Number:
        return numeric;
    case Need::Fraction:
        return numeric && f.decimals >= n.decimals;
    case Need::Text:
        return f.type == 'C' && f.length >= n.width;
    case Need::Date:
        // A date field must also be exactly 8 bytes long.
        return f.type == 'D' && f.length == 8;
    }
    return false;
}

// The field's kind as dBASE writes it: "C(10)", "N(9,3)", "D".
QString kindFound(const DbfField& f)
{
    const QString type = QString(QLatin1Char(f.type));
    // D of length 8 and L of length 1 are written without a width; e.g. N of length 12 with 4
    // decimals reads "N(12,4)" and C of length 6 reads "C(6)".
    if ((f.type == 'D' && f.length == 8) || (f.type == 'L' && f.length == 1))
        return type;
    if (f.decimals > 0)
        return QStringLiteral("%1(%2,%3)").arg(type).arg(f.length).arg(f.decimals);
    return QStringLiteral("%1(%2)").arg(type).arg(f.length);
}

QString kindNeeded(const FieldNeed& n)
{
    switch (n.need) {
    case Need::Whole:
        return QStringLiteral("N или F без знаков после точки (целое число)");
    case Need::Number:
        return QStringLiteral("N или F (число)");
    case Need::Fraction:
        return QStringLiteral("N или F, знаков после точки не меньше %1 (число с дробной частью)").arg(n.decimals);
    case Need::Text:
        // A width of 1 means any text field, so the width is left out of the wording.
        return n.width > 1 ? QStringLiteral("C шириной не меньше %1 (текст)").arg(n.width)
                           : QStringLiteral("C (текст)");
    case Need::Date:
        return QStringLiteral("D (дата)");
    }
    return {};
}

} // namespace

QString unfitFieldsMessage(const QString& tableName, const QString& shownPath, const std::vector<DbfField>& fields)
{
    QStringList lines;
    // One line per unmet need, a missing field or a wrong type, in the needs' order; fields the
    // program does not need are ignored.
    for (const FieldNeed& n : needsOf(tableName)) {
        const DbfField* f = findField(fields, n.name);
        if (!f) {
            lines << QStringLiteral("нет поля %1, а нужно поле типа %2").arg(QLatin1String(n.name), kindNeeded(n));
        } else if (!serves(*f, n)) {
            lines << QStringLiteral("поле %1 имеет тип %2, а нужен тип %3")
                         .arg(QLatin1String(n.name), kindFound(*f), kindNeeded(n));
        }
    }
    // An empty string means the file fits.
    if (lines.isEmpty())
        return {};
    return QStringLiteral("Файл данных %1 не подходит программе, запись в него не выполняется:\n").arg(shownPath)
           + lines.join(QStringLiteral(";\n")) + QLatin1Char('.');
}

QStringList missingFields(const QString& tableName, const std::vector<DbfField>& fields)
{
    QStringList names;
    for (const FieldNeed& n : needsOf(tableName)) {
        if (!findField(fields, n.name))
            names << QLatin1String(n.name);
    }
    return names;
}

QString productsFileName()
{
    return QStringLiteral("Products.DBF");
}

QString protocolFileName()
{
    return QStringLiteral("Protocol.DBF");
}

std::vector<DbfField> productsFields()
{
    return {
        field("PROD_ID", 'N', 10),
        field("PROD_CODE", 'C', 6),
        field("PROD_NAME", 'C', 150),
        field("PROD_UW_R", 'C', 12),
        field("PROD_UW_S", 'C', 12),
        field("PROD_UWACC", 'N', 12, 5),
        field("PROD_PACKW", 'N', 12, 4),
        field("PROD_WLPAR", 'N', 10),
        field("PROD_WHPAR", 'N', 10),
    };
}

std::vector<DbfField> protocolFields()
{
    return {
        field("LOG_ID", 'N', 10),
        field("PROD_CODE", 'C', 6),
        field("OPER_DATE", 'D', 8),
        field("OPER_TIME", 'C', 8),
        field("WEIGHT_TOT", 'N', 12, 4),
        field("WEIGHT_UR", 'C', 12),
        field("WEIGHT_US", 'C', 12),
        field("QUANT", 'N', 10),
        field("WEIGHT_ACC", 'N', 12, 5),
        field("OPER_TYPE", 'N', 1),
        field("IS_CANCEL", 'N', 1),
    };
}

void createEmptyTables(const QString& folder)
{
    const QDir dir(folder);
    // An existing folder is used as it is; a missing one is created with its parents, and failure
    // throws.
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
        throw AppError(QStringLiteral("Не удалось создать папку %1.").arg(QDir::toNativeSeparators(folder)));
    // Refuse before writing anything, so a half-made pair never appears beside an existing file.
    for (const QString& name : {productsFileName(), protocolFileName()}) {
        // Names are compared in any letter case against every file, hidden and system ones
        // included. An existing products.dbf therefore blocks creation even on a file system that
        // tells letter cases apart.
        for (const QString& e : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
            if (e.compare(name, Qt::CaseInsensitive) == 0)
                throw AppError(QStringLiteral("Файл %1 уже существует; он не перезаписан.")
                                   .arg(QDir::toNativeSeparators(dir.filePath(e))));
        }
    }
    // Only after both names are found free are the files created, products first.
    DbfFile::create(dir.filePath(productsFileName()), productsFields());
    DbfFile::create(dir.filePath(protocolFileName()), protocolFields());
}

} // namespace TableDefs
