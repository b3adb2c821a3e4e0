#pragma once

#include <QString>

// The settings file: a Windows-style INI file ("[Section]" lines and "Key=Value" lines,
// keys may contain blanks). Reads return the default when the file, section or key is
// missing; every write reaches the file at once. Text is read as UTF-8 or, when it is not
// valid UTF-8, as code page 1251 (a leading UTF-8 byte-order mark is dropped either way), and
// written as UTF-8 without a byte-order mark.
class IniFile
{
public:
    explicit IniFile(const QString& fileName);

    QString fileName() const { return m_fileName; }

    QString readString(const QString& section, const QString& key, const QString& defaultValue) const;
    // The value as a whole decimal number; a missing key or a value that is not a number
    // gives the default.
    int readInteger(const QString& section, const QString& key, int defaultValue) const;
    bool readBool(const QString& section, const QString& key, bool defaultValue) const; // 0 off, other numbers on

    // Throw AppError("Unable to write to <file name>") when the file cannot be written; the old
    // file is then left as it was, byte for byte (a full disk included).
    void writeString(const QString& section, const QString& key, const QString& value);
    void writeBool(const QString& section, const QString& key, bool value); // "1" or "0"

private:
    QString m_fileName;
};
