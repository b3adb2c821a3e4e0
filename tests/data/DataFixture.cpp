/*
 * Reads and builds raw .DBF bytes without going through the code under test, plus small helpers
 * for statements. dbfRecord, dbfCount and dbfField decode the header fields that makeDbf writes,
 * so a file built here reads back through them. rawRecord lays out one record in the field order
 * makeDbf declares.
 */
#include "tests/data/DataFixture.h"
#include "tests/data/Statements.h"

namespace {

int le16(const QByteArray& b, int at)
{
    // Little-endian: bytes 0x21 0x01 give 0x0121, that is 289.
    return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8;
}

} // namespace

QByteArray dbfRecord(const QByteArray& file, int index)
{
    const int header = le16(file, 8);
    const int length = le16(file, 10);
    // Record i starts after the header at i times the record length; an index past the end gives a
    // short or empty array.
    return file.mid(header + index * length, length);
}

int dbfCount(const QByteArray& file)
{
    // Two 16-bit halves at offsets 4 and 6 form the 32-bit count: bytes 05 00 00 00 give 5.
    return le16(file, 4) | le16(file, 6) << 16;
}

QByteArray dbfField(const QByteArray& file, const QByteArray& record, const QByteArray& name)
{
    // Offset 1 skips the deletion flag that opens every record.
    int offset = 1;
    // Descriptors are 32 bytes each from offset 32 up to the 0x0D terminator; an unknown name
    // gives empty bytes.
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
        // For example, "Ёж" gives 0xA8 then 0xE6, since ж is U+0436 and 0xC0 + 0x26 = 0xE6.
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
    // QVariantMap iterates in key order, so parameters come out sorted by name, not in the order
    // written at the call site.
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

QByteArray makeDbf(unsigned char languageDriver, const std::vector<DbfField>& fields, const QList<QByteArray>& records)
{
    // For two fields of lengths 10 and 5, the header is 32 + 64 + 1 = 97 bytes and a record is 1 +
    // 15 = 16.
    const int headerLength = 32 + 32 * int(fields.size()) + 1;
    int recordLength = 1;
    for (const DbfField& f : fields)
        recordLength += f.length;
    QByteArray b(headerLength, '\0');
    b[0] = 0x03;
    b[1] = char(124);
    b[2] = 1;
    b[3] = 2;
    const int count = records.size();
    // The count is stored little-endian in four bytes: 300 gives 2C 01 00 00.
    for (int i = 0; i < 4; ++i)
        b[4 + i] = char((count >> (8 * i)) & 0xFF);
    b[8] = char(headerLength & 0xFF);
    b[9] = char(headerLength >> 8);
    b[10] = char(recordLength & 0xFF);
    b[11] = char(recordLength >> 8);
    b[29] = char(languageDriver);
    for (size_t i = 0; i < fields.size(); ++i) {
        const int at = 32 + 32 * int(i);
        for (int k = 0; k < fields[i].name.size(); ++k)
            b[at + k] = fields[i].name[k];
        b[at + 11] = fields[i].type;
        b[at + 16] = char(fields[i].length);
        b[at + 17] = char(fields[i].decimals);
    }
    b[headerLength - 1] = 0x0D;
    for (const QByteArray& r : records)
        b += r;
    // 0x1A closes the file after the last record.
    b += char(0x1A);
    return b;
}

QByteArray rawRecord(const std::vector<DbfField>& fields, const QMap<QByteArray, QByteArray>& values, bool deleted)
{
    // "*" marks a deleted record and a space marks a live one.
    QByteArray r(deleted ? "*" : " ");
    for (const DbfField& f : fields) {
        QByteArray v = values.value(f.name).left(f.length);
        const QByteArray pad(f.length - v.size(), ' ');
        // Values are cut to the field length and padded with spaces: "12" in an N field of 5 gives
        // "   12", and in a C field "12   ".
        r += (f.type == 'N' || f.type == 'F') ? pad + v : v + pad;
    }
    return r;
}

void insertProduct(Database& db,
                   int id,
                   const QString& code,
                   const QString& name,
                   const QString& uwR,
                   const QString& uwS,
                   double acc,
                   double packW,
                   double lo,
                   double hi)
{
    db.exec(Stmt::comInsProd,
            params({{"PROD_ID", id},
                    {"PROD_CODE", code},
                    {"PROD_NAME", name},
                    {"PROD_UW_R", uwR},
                    {"PROD_UW_S", uwS},
                    {"PROD_UWACC", acc},
                    {"PROD_PACKW", packW},
                    {"PROD_WLPAR", lo},
                    {"PROD_WHPAR", hi}}));
}
