#include "app/IniFile.h"

#include "app/AppError.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringConverter>
#include <QStringDecoder>
#include <QStringList>

namespace {

struct IniText
{
    QStringList lines;
    QString lineBreak;
};

IniText readLines(const QString& fileName)
{
    IniText text;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return text;
    const QByteArray bytes = file.readAll();
    QString decoded;
    {
        QStringDecoder utf8(QStringConverter::Utf8);
        decoded = utf8.decode(bytes);
        if (utf8.hasError()) {
            // Files written by hand on a Russian Windows desktop come in code page 1251.
            QStringDecoder cp1251("windows-1251");
            decoded = cp1251.isValid() ? cp1251.decode(bytes) : QString::fromLatin1(bytes);
        }
    }
    if (decoded.startsWith(QChar(0xFEFF)))
        decoded.remove(0, 1);
    text.lineBreak = decoded.contains(QLatin1String("\r\n")) ? QStringLiteral("\r\n") : QStringLiteral("\n");
    // CR LF, LF and a lone CR all end a line, so no value ever holds a line break that a
    // later write would have to refuse.
    decoded.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    decoded.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.lines = decoded.split(QLatin1Char('\n'));
    // A final line break leaves one empty piece behind; it is written back by the join.
    if (!text.lines.isEmpty() && text.lines.constLast().isEmpty())
        text.lines.removeLast();
    return text;
}

// "[Name]" gives Name; anything else gives a null string.
QString sectionName(const QString& line)
{
    const QString t = line.trimmed();
    if (t.size() >= 2 && t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']')))
        return t.mid(1, t.size() - 2).trimmed();
    return {};
}

bool isComment(const QString& trimmedLine)
{
    return trimmedLine.startsWith(QLatin1Char(';')) || trimmedLine.startsWith(QLatin1Char('#'));
}

// Splits "Key = Value" into its trimmed parts; false for lines that hold no key.
bool splitKeyLine(const QString& line, QString* key, QString* value)
{
    const QString t = line.trimmed();
    if (t.isEmpty() || isComment(t) || t.startsWith(QLatin1Char('[')))
        return false;
    const int eq = t.indexOf(QLatin1Char('='));
    if (eq <= 0)
        return false;
    *key = t.left(eq).trimmed();
    *value = t.mid(eq + 1).trimmed();
    return !key->isEmpty();
}

} // namespace

IniFile::IniFile(const QString& fileName) : m_fileName(fileName) { }

QString IniFile::ReadString(const QString& section, const QString& key, const QString& defaultValue) const
{
    const IniText text = readLines(m_fileName);
    bool inSection = false;
    for (const QString& line : text.lines) {
        const QString name = sectionName(line);
        if (!name.isNull()) {
            inSection = name.compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        QString k, v;
        if (inSection && splitKeyLine(line, &k, &v) && k.compare(key, Qt::CaseInsensitive) == 0)
            return v;
    }
    return defaultValue;
}

int IniFile::ReadInteger(const QString& section, const QString& key, int defaultValue) const
{
    const QString value = ReadString(section, key, QString());
    bool ok = false;
    const int number = value.toInt(&ok, 10);
    return ok ? number : defaultValue;
}

bool IniFile::ReadBool(const QString& section, const QString& key, bool defaultValue) const
{
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void IniFile::WriteString(const QString& section, const QString& key, const QString& value)
{
    const QString failure = QStringLiteral("Unable to write to ") + m_fileName;
    if (key.trimmed().isEmpty() || section.trimmed().isEmpty() || key.contains(QLatin1Char('='))
        || value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r')))
        throw AppError(failure);

    IniText text = readLines(m_fileName);
    if (text.lineBreak.isEmpty())
        text.lineBreak = QStringLiteral("\n");
    const QString newLine = key + QLatin1Char('=') + value;

    int sectionStart = -1; // index of the "[section]" line
    int lastKeyLine = -1; // last non-blank line of that section
    int replaceAt = -1;
    for (int i = 0; i < text.lines.size(); ++i) {
        const QString name = sectionName(text.lines.at(i));
        if (!name.isNull()) {
            if (sectionStart >= 0)
                break;
            if (name.compare(section, Qt::CaseInsensitive) == 0) {
                sectionStart = i;
                lastKeyLine = i;
            }
            continue;
        }
        if (sectionStart < 0)
            continue;
        if (!text.lines.at(i).trimmed().isEmpty())
            lastKeyLine = i;
        QString k, v;
        if (splitKeyLine(text.lines.at(i), &k, &v) && k.compare(key, Qt::CaseInsensitive) == 0) {
            replaceAt = i;
            break;
        }
    }

    if (replaceAt >= 0) {
        text.lines[replaceAt] = newLine;
    } else if (sectionStart >= 0) {
        text.lines.insert(lastKeyLine + 1, newLine);
    } else {
        if (!text.lines.isEmpty() && !text.lines.constLast().trimmed().isEmpty())
            text.lines.append(QString());
        text.lines.append(QLatin1Char('[') + section + QLatin1Char(']'));
        text.lines.append(newLine);
    }

    // A read-only settings file stays untouched, as the system's own profile writer leaves it.
    const QFileInfo info(m_fileName);
    if (info.exists() && !info.isWritable())
        throw AppError(failure);

    QSaveFile file(m_fileName);
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly))
        throw AppError(failure);
    const QByteArray bytes = (text.lines.join(text.lineBreak) + text.lineBreak).toUtf8();
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw AppError(failure);
}

void IniFile::WriteInteger(const QString& section, const QString& key, int value)
{
    WriteString(section, key, QString::number(value));
}

void IniFile::WriteBool(const QString& section, const QString& key, bool value)
{
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}
