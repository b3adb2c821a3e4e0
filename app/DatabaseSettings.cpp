#include "app/DatabaseSettings.h"

#include "app/IniFile.h"
#include "data/ConnectionString.h"

QString DatabaseConnectionString(const IniFile& settings, const QString& dataFolder)
{
    const QString section = QStringLiteral("Database");
    const QString driver = settings.ReadString(section, QStringLiteral("Driver"), QString()).trimmed();
    if (driver.isEmpty())
        return BuildConnectionString(dataFolder);
    if (driver.compare(serverDriverName(), Qt::CaseInsensitive) != 0)
        return QStringLiteral("Driver=%1;").arg(driver);
    ServerAddress address;
    address.host = settings.ReadString(section, QStringLiteral("Host"), QString()).trimmed();
    address.port = settings.ReadInteger(section, QStringLiteral("Port"), 0);
    address.database = settings.ReadString(section, QStringLiteral("Database"), QString()).trimmed();
    address.user = settings.ReadString(section, QStringLiteral("User"), QString()).trimmed();
    address.service = settings.ReadString(section, QStringLiteral("Service"), QString()).trimmed();
    return BuildServerConnectionString(address);
}
