#pragma once

#include <QByteArray>
#include <QString>

// The optional log of the scale exchange: LogPrefix + "_COMOut.log" gets every frame sent and
// LogPrefix + "_COMIn.log" every reply as received, one frame per line, each byte as a blank
// and its value in three decimal digits, lines ending in CR LF.
namespace ExchangeLog {

inline const QString OutSuffix = QStringLiteral("_COMOut.log");
inline const QString InSuffix = QStringLiteral("_COMIn.log");
inline const QString WriteErrorText = QStringLiteral("Ошибка записи log-файла.");

// " 065 016 000 001 174" for the bytes 0x41 0x10 0x00 0x01 0xAE; empty for no bytes.
QString logLine(const QByteArray& bytes);

// Appends the text and CR LF to the file, creating the file anew when it cannot be opened for
// appending. The file is opened and closed for each line. Returns false when the line could
// not be written; the line is then lost.
bool WriteLogLine(const QString& fileName, const QString& text);

bool WriteLogBytes(const QString& fileName, const QByteArray& bytes);

} // namespace ExchangeLog
