/*
 * Reads the [Database] keys and chooses the connection string: an empty Driver gives the string
 * for the data folder, the server driver name gives one built from Server, and any other name is
 * passed on as Driver=name;.
 */
#include "app/DatabaseSettings.h"

#include "app/IniFile.h"

DatabaseSettings DatabaseSettings::read(const IniFile& file)
{
    DatabaseSettings s;
    // Every string is trimmed, so a Driver made only of blanks counts as empty.
    s.Driver = file.readString(Section, QStringLiteral("Driver"), QString()).trimmed();
    s.Server.host = file.readString(Section, QStringLiteral("Host"), QString()).trimmed();
    // A missing Port reads as 0.
    s.Server.port = file.readInteger(Section, QStringLiteral("Port"), 0);
    s.Server.database = file.readString(Section, QStringLiteral("Database"), QString()).trimmed();
    s.Server.user = file.readString(Section, QStringLiteral("User"), QString()).trimmed();
    s.Server.service = file.readString(Section, QStringLiteral("Service"), QString()).trimmed();
    return s;
}

QString DatabaseSettings::connectionString(const QString& dataFolder) const
{
    if (Driver.isEmpty())
        return BuildConnectionString(dataFolder);
    // The server is chosen for any letter case of serverDriverName().
    if (Driver.compare(serverDriverName(), Qt::CaseInsensitive) != 0)
        return QStringLiteral("Driver=%1;").arg(Driver);
    return buildServerConnectionString(Server);
}
