#pragma once

#include <QString>

// The application's title. The plain message box and the standard error box carry it.
// The entry sets it first thing; it is empty until then.
QString ApplicationTitle();
void setApplicationTitle(const QString& title);

// The title the program sets at its entry.
inline QString scalesApplicationTitle()
{
    return QStringLiteral("Система управления весами Лорвен");
}
