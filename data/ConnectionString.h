#pragma once

#include <QString>

// The connection string that the main window hands to its connection. The pieces are
// kept as the data files' original driver expects them, so a settings dump or a log
// shows the same string on every platform; our connection reads DefaultDir and ReadOnly.
QString BuildConnectionString(const QString& DataFolder);

// The value of one key of the connection string ("DefaultDir", "ReadOnly"), looked up
// without regard to case inside the quoted extended properties as well; empty if absent.
// In a string of BuildConnectionString's shape, DefaultDir is exactly the folder it was built
// from, whatever characters (';', '"', '=') the folder holds.
QString connectionStringValue(const QString& connectionString, const QString& key);
