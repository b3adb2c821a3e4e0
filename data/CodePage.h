#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <string>

// A single-byte code page of the data files: Windows 1251 or DOS 866. Each has its own
// 256-entry table, so reading and writing text needs no locale and no conversion library.
class CodePage
{
public:
    // 1251 or 866; any other number gives 1251, the code page of the files we create.
    static const CodePage& get(int number);

    // The code page that a dBASE language driver byte names, or 0 when the byte names none we know.
    static int fromLanguageDriver(unsigned char ldid);
    // The code page that the text of a .cpg file names ("1251", "CP866", "windows-1251"), or 0.
    static int fromCpgText(const QByteArray& text);

    int number() const { return m_number; }

    // Appends the UTF-8 form of the bytes to out.
    void appendUtf8(const char* bytes, std::size_t size, std::string& out) const;
    QString decode(const QByteArray& bytes) const;

    // Appends the bytes of UTF-8 text in this code page to out. Returns false, leaving out as it
    // was, when the text is not valid UTF-8 or holds a character this code page has no byte for.
    bool encodeUtf8(const char* utf8, std::size_t size, QByteArray& out) const;
    bool encode(const QString& text, QByteArray& out) const;

private:
    CodePage(int number, const char16_t* upper);
    int byteFor(char32_t c) const; // -1 when none

    int m_number;
    char16_t m_toUnicode[256];
    char m_utf8[256][4]; // UTF-8 of each byte, m_utf8Len bytes long
    unsigned char m_utf8Len[256];
    struct Reverse
    {
        char16_t unicode;
        unsigned char byte;
    };
    Reverse m_reverse[128]; // upper half sorted by code point
};
