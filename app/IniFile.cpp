#include "app/IniFile.h"

#include "app/AppError.h"

#include <QFile>
#include <QFileInfo>
#include <QStringConverter>
#include <QStringDecoder>
#include <QStringList>

#include <algorithm>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
    QByteArray bytes = file.readAll();
    // A byte-order mark says nothing about the rest: Notepad puts one before text it then
    // saves in the ANSI code page as well, so it is dropped before the encoding is chosen.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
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

bool pwriteAll(int fd, const char* data, size_t size, off_t offset)
{
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, size, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
        offset += n;
    }
    return true;
}

// The new text goes to a temporary file beside the old one, which it replaces only once every
// byte of it is on disk: a full disk fails the write and leaves the old file as it was.
// False with *noTemporary set when no file can be made in the folder.
bool replaceThroughTemporary(const QByteArray& path, const QByteArray& bytes, bool* noTemporary)
{
    struct stat old;
    const bool exists = ::stat(path.constData(), &old) == 0;
    QByteArray temporary = path + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        *noTemporary = true;
        return false;
    }
    bool ok = pwriteAll(fd, bytes.constData(), size_t(bytes.size()), 0);
    if (ok && exists) {
        ok = ::fchmod(fd, old.st_mode & 07777) == 0;
        if (ok && ::fchown(fd, old.st_uid, old.st_gid) != 0) {
            // Only the owner of the old file may hand a new one to it; the file stays ours.
        }
    } else if (ok) {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ok = ::fchmod(fd, 0666 & ~mask) == 0;
    }
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (ok && ::rename(temporary.constData(), path.constData()) == 0)
        return true;
    ::unlink(temporary.constData());
    return false;
}

// For a file the program may write in a folder it may not (an installation where only the
// settings file was handed to the operator). The part beyond the old end is written first, so
// the room is taken before the old text is touched; when that fails the file is cut back to its
// old length and is as it was.
bool writeInPlace(const QByteArray& path, const QByteArray& bytes)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0;
    const off_t oldSize = ok ? st.st_size : 0;
    const off_t newSize = off_t(bytes.size());
    if (ok && newSize > oldSize && !pwriteAll(fd, bytes.constData() + oldSize, size_t(newSize - oldSize), oldSize)) {
        if (::ftruncate(fd, oldSize) != 0) {
            // Nothing more can be done; the old text before oldSize is untouched either way.
        }
        ok = false;
    }
    ok = ok && pwriteAll(fd, bytes.constData(), size_t(std::min(oldSize, newSize)), 0);
    ok = ok && ::ftruncate(fd, newSize) == 0 && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    return ok;
}

} // namespace

IniFile::IniFile(const QString& fileName) : m_fileName(fileName) { }

QString IniFile::readString(const QString& section, const QString& key, const QString& defaultValue) const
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

int IniFile::readInteger(const QString& section, const QString& key, int defaultValue) const
{
    const QString value = readString(section, key, QString());
    bool ok = false;
    const int number = value.toInt(&ok, 10);
    return ok ? number : defaultValue;
}

bool IniFile::readBool(const QString& section, const QString& key, bool defaultValue) const
{
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void IniFile::writeString(const QString& section, const QString& key, const QString& value)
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

    // A link is followed: the file it names gets the new text, the link stays.
    const QString target = info.exists() ? info.canonicalFilePath() : m_fileName;
    const QByteArray path = QFile::encodeName(target);
    const QByteArray bytes = (text.lines.join(text.lineBreak) + text.lineBreak).toUtf8();
    bool noTemporary = false;
    if (replaceThroughTemporary(path, bytes, &noTemporary))
        return;
    if (!noTemporary || !writeInPlace(path, bytes))
        throw AppError(failure);
}

void IniFile::writeBool(const QString& section, const QString& key, bool value)
{
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}
