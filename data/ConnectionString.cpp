#include "data/ConnectionString.h"

#include <QStringList>

namespace {

const QString kProperties = QStringLiteral("Extended Properties=\"");
const QString kCatalog = QStringLiteral("\";Initial Catalog=");
const QString kDefaultDir = QStringLiteral("DefaultDir=");

// Appends the "key=value" pieces of text, cut at ';', to pieces.
void splitPieces(const QString& text, QStringList& pieces)
{
    for (const QString& piece : text.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        pieces << piece.trimmed();
}

// The pieces of a string of BuildConnectionString's shape. The folder goes in unquoted and may
// hold ';', '"' or anything else, so it is not found by cutting at ';': it is the tail after
// "Initial Catalog=", and the same text must stand after "DefaultDir=" inside the quoted driver
// properties. The first cut that agrees with DefaultDir is the folder: an earlier cut can only lie
// inside DefaultDir's copy of the folder, and leaves a tail longer than everything before it, so it
// never agrees. False when the string has another shape.
bool splitBuilt(const QString& s, QStringList& pieces)
{
    const int propsAt = s.indexOf(kProperties, 0, Qt::CaseInsensitive);
    if (propsAt < 0)
        return false;
    const int propsBegin = propsAt + kProperties.size();
    for (int at = s.indexOf(kCatalog, propsBegin, Qt::CaseInsensitive); at >= 0;
         at = s.indexOf(kCatalog, at + 1, Qt::CaseInsensitive)) {
        const QString folder = s.mid(at + kCatalog.size());
        const QString props = s.mid(propsBegin, at - propsBegin);
        const QString dirPiece = kDefaultDir + folder;
        int dirAt = -1;
        for (int i = props.indexOf(dirPiece, 0, Qt::CaseInsensitive); i >= 0;
             i = props.indexOf(dirPiece, i + 1, Qt::CaseInsensitive)) {
            const int end = i + dirPiece.size();
            if ((i == 0 || props.at(i - 1) == QLatin1Char(';'))
                && (end == props.size() || props.at(end) == QLatin1Char(';'))) {
                dirAt = i;
                break;
            }
        }
        if (dirAt < 0)
            continue;
        splitPieces(s.left(propsAt), pieces);
        splitPieces(props.left(dirAt), pieces);
        pieces << dirPiece;
        splitPieces(props.mid(dirAt + dirPiece.size()), pieces);
        pieces << QStringLiteral("Initial Catalog=") + folder;
        return true;
    }
    return false;
}

} // namespace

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
    QStringList pieces;
    if (!splitBuilt(connectionString, pieces)) {
        // Any other string: the quotes only group the driver's properties, every piece is "key=value;".
        QString plain = connectionString;
        plain.remove(QLatin1Char('"'));
        splitPieces(plain, pieces);
    }
    const QString wanted = key + QLatin1Char('=');
    for (const QString& piece : pieces) {
        if (piece.startsWith(wanted, Qt::CaseInsensitive))
            return piece.mid(wanted.size());
    }
    return {};
}

QString buildServerConnectionString(const ServerAddress& address)
{
    QString s = QStringLiteral("Driver=") + serverDriverName() + QLatin1Char(';');
    const auto add = [&s](const char* key, const QString& value) {
        if (!value.isEmpty() && !value.contains(QLatin1Char(';')))
            s += QLatin1String(key) + QLatin1Char('=') + value + QLatin1Char(';');
    };
    add("Host", address.host);
    add("Port", address.port > 0 ? QString::number(address.port) : QString());
    add("Database", address.database);
    add("User", address.user);
    add("Service", address.service);
    return s;
}

bool isServerConnectionString(const QString& connectionString)
{
    return connectionStringValue(connectionString, QStringLiteral("Driver"))
               .trimmed()
               .compare(serverDriverName(), Qt::CaseInsensitive)
           == 0;
}

ServerAddress serverAddressOf(const QString& connectionString)
{
    ServerAddress a;
    a.host = connectionStringValue(connectionString, QStringLiteral("Host")).trimmed();
    a.port = connectionStringValue(connectionString, QStringLiteral("Port")).trimmed().toInt();
    a.database = connectionStringValue(connectionString, QStringLiteral("Database")).trimmed();
    a.user = connectionStringValue(connectionString, QStringLiteral("User")).trimmed();
    a.service = connectionStringValue(connectionString, QStringLiteral("Service")).trimmed();
    return a;
}
