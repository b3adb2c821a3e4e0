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

} // namespace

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
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
        throw AppError(QStringLiteral("Не удалось создать папку %1.").arg(QDir::toNativeSeparators(folder)));
    // Refuse before writing anything, so a half-made pair never appears beside an existing file.
    for (const QString& name : {productsFileName(), protocolFileName()}) {
        for (const QString& e : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
            if (e.compare(name, Qt::CaseInsensitive) == 0)
                throw AppError(QStringLiteral("Файл %1 уже существует; он не перезаписан.")
                                   .arg(QDir::toNativeSeparators(dir.filePath(e))));
        }
    }
    DbfFile::create(dir.filePath(productsFileName()), productsFields());
    DbfFile::create(dir.filePath(protocolFileName()), protocolFields());
}

} // namespace TableDefs
