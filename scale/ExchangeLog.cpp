/*
 * Formats raw bytes as decimal text and appends them as lines to a log file, opening and closing
 * the file for each line.
 */
#include "scale/ExchangeLog.h"

#include "app/MyStrLib.h"

#include <QFile>

namespace ExchangeLog {

QString logLine(const QByteArray& bytes)
{
    QString line;
    // Each byte takes four characters: a blank and three digits.
    line.reserve(bytes.size() * 4);
    for (const char byte : bytes) {
        line += QLatin1Char(' ');
        // The cast gives values from 0 to 255, so a byte above 127 is not shown as negative.
        line += ZeroPad(static_cast<unsigned char>(byte), 3);
    }
    return line;
}

bool WriteLogLine(const QString& fileName, const QString& text)
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
    }
    const QByteArray line = text.toLocal8Bit() + "\r\n";
    const bool written = file.write(line) == line.size();
    file.close();
    // Closing flushes the buffer, so a write error can appear only after close; checking it then
    // catches that error.
    return written && file.error() == QFileDevice::NoError;
}

bool WriteLogBytes(const QString& fileName, const QByteArray& bytes)
{
    return WriteLogLine(fileName, logLine(bytes));
}

} // namespace ExchangeLog
