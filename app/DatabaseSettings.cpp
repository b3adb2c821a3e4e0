#include "app/DatabaseSettings.h"

#include "app/IniFile.h"
#include "data/ConnectionString.h"

QString DatabaseConnectionString(const IniFile& settings, const QString& dataFolder)
{
    const QString section = QStringLiteral("Database");
    const QString driver = settings.readString(section, QStringLiteral("Driver"), QString()).trimmed();
    if (driver.isEmpty())
        return BuildConnectionString(dataFolder);
    if (driver.compare(serverDriverName(), Qt::CaseInsensitive) != 0)
        return QStringLiteral("Driver=%1;").arg(driver);
    ServerAddress address;
    address.host = settings.readString(section, QStringLiteral("Host"), QString()).trimmed();
    address.port = settings.readInteger(section, QStringLiteral("Port"), 0);
    address.database = settings.readString(section, QStringLiteral("Database"), QString()).trimmed();
    address.user = settings.readString(section, QStringLiteral("User"), QString()).trimmed();
    address.service = settings.readString(section, QStringLiteral("Service"), QString()).trimmed();
    return BuildServerConnectionString(address);
}
