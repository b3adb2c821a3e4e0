#include "tests/data/DataFixture.h"

namespace {

int le16(const QByteArray& b, int at)
{
    return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8;
}

} // namespace

QByteArray dbfRecord(const QByteArray& file, int index)
{
    const int header = le16(file, 8);
    const int length = le16(file, 10);
    return file.mid(header + index * length, length);
}

int dbfCount(const QByteArray& file)
{
    return le16(file, 4) | le16(file, 6) << 16;
}

QByteArray dbfField(const QByteArray& file, const QByteArray& record, const QByteArray& name)
{
    int offset = 1;
    for (int pos = 32; pos + 32 <= file.size() && file[pos] != '\r'; pos += 32) {
        const QByteArray fieldName = file.mid(pos, 11).split('\0').first();
        const int length = static_cast<unsigned char>(file[pos + 16]);
        if (fieldName == name)
            return record.mid(offset, length);
        offset += length;
    }
    return {};
}

QByteArray cp1251(const QString& text)
{
    QByteArray out;
    for (QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c < 0x80)
            out.append(char(c));
        else if (c >= 0x410 && c <= 0x44F)
            out.append(char(0xC0 + (c - 0x410)));
        else if (c == 0x401)
            out.append(char(0xA8));
        else if (c == 0x451)
            out.append(char(0xB8));
        else
            qFatal("cp1251(): no byte for U+%04X in this test helper", unsigned(c));
    }
    return out;
}

SqlParams params(const QVariantMap& map)
{
    SqlParams out;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        out.push_back({it.key(), it.value()});
    return out;
}

QList<QVariantList> selectRows(Database& db, const QString& statement, const SqlParams& p)
{
    QSqlQuery q = db.exec(statement, p);
    QList<QVariantList> out;
    while (q.next()) {
        QVariantList row;
        for (int i = 0; i < q.record().count(); ++i)
            row << q.value(i);
        out << row;
    }
    return out;
}
