#pragma once

#include <QString>

// The text a status line or message label shows for an error (a port that cannot be opened, a
// table that cannot be written): localised, and without the technical original that
// LocalizeMessage keeps after a blank line, which belongs in an error box, not in one line.
QString shortErrorText(const QString& message);
