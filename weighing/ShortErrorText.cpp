/*
 * Localises the message and cuts it at its first blank line ("\r\n\r\n"); without one, the whole
 * text is returned.
 */
#include "weighing/ShortErrorText.h"

#include "app/MyCommon.h"

QString shortErrorText(const QString& message)
{
    const QString localized = LocalizeMessage(message);
    const qsizetype end = localized.indexOf(QLatin1String("\r\n\r\n"));
    return end < 0 ? localized : localized.left(end);
}
