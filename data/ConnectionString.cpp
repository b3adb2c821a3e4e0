#include "data/ConnectionString.h"

QString BuildConnectionString(const QString& DataFolder)
{
    return QStringLiteral("Provider=MSDASQL.1;Persist Security Info=False;Mode=ReadWrite;Extended Properties=")
        + QLatin1Char('"') + QStringLiteral("CollatingSequence=ASCII;DefaultDir=") + DataFolder
        + QStringLiteral(";Deleted=1;Driver={Microsoft dBase Driver (*.dbf)};DriverId=533;")
        + QStringLiteral("FIL=dBase 5.0;MaxBufferSize=2048;MaxScanRows=8;PageTimeout=5;")
        + QStringLiteral("SafeTransactions=0;Statistics=0;Threads=3;UID=admin;UserCommitSync=Yes;")
        + QStringLiteral("ReadOnly=False;") + QLatin1Char('"') + QStringLiteral(";Initial Catalog=") + DataFolder;
}

QString connectionStringValue(const QString& connectionString, const QString& key)
{
    // The quotes only group the driver's properties; every piece is still "key=value;".
    // A folder may itself contain ';' only at the end of the string (Initial Catalog),
    // so DefaultDir is read up to the next ';'.
    QString plain = connectionString;
    plain.remove(QLatin1Char('"'));
    const QString wanted = key + QLatin1Char('=');
    int from = 0;
    while (from <= plain.size()) {
        int end = plain.indexOf(QLatin1Char(';'), from);
        if (end < 0)
            end = plain.size();
        const QString piece = plain.mid(from, end - from).trimmed();
        if (piece.startsWith(wanted, Qt::CaseInsensitive))
            return piece.mid(wanted.size());
        from = end + 1;
    }
    return {};
}
