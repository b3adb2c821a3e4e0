/*
 * Rewrites known English failure texts by a prefix rule and a substring rule, and appends the
 * original after the rewritten text whenever a rule changed it. appendFullStop adds a final full
 * stop by comparing the last character's code with '.'.
 */
#include "app/MyCommon.h"

QString LocalizeMessage(const QString& S)
{
    static const QString comPortPrefix = QStringLiteral("Unable to open com port");
    static const QString comPortText = QStringLiteral("Unable to open com port (win error code: ");
    static const QString notFloatText = QStringLiteral("is not a valid floating point value");

    QString R = S;
    if (S.startsWith(comPortPrefix))
        R = QString(S).replace(comPortText, QStringLiteral("Невозможно открыть COM-порт (код ошибки: "));
    // Checked on the original text and wins over the port rule.
    if (S.contains(notFloatText))
        R = S.left(S.indexOf(QStringLiteral("is not"))) + QStringLiteral("не является числом.");
    if (R != S)
        R += QStringLiteral("\r\n\r\nСообщение: ") + S;
    return R;
}

QString appendFullStop(const QString& text)
{
    // ')' and '\'' have codes below '.', so a text ending in either gets no full stop.
    if (!text.isEmpty() && text.back() > QLatin1Char('.'))
        return text + QLatin1Char('.');
    return text;
}
