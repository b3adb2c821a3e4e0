/*
 * Generates the benchmark tables by appending fixed-width DBF records after the headers
 * TableDefs::createEmptyTables writes, then patching each header's record count. put() lays fields
 * left to right from a running offset, fixed() formats scaled integers, and journalRow() draws
 * each row from one seeded generator, so runs repeat.
 */
#include "bench/BenchTables.h"

#include "data/TableDefs.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <cinttypes>
#include <cstdio>
#include <unistd.h>

namespace {

// Prints units as a fixed-point number with the given decimals: fixed(1250, 4) has scale 10000 and
// gives "0.1250", fixed(500, 5) gives "0.00500".
std::string fixed(int64_t units, int decimals)
{
    int64_t scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%" PRId64 ".%0*" PRId64, units / scale, decimals, units % scale);
    return buf;
}

// Overwrites width bytes from at with v, right-aligned when right is set, else left-aligned, and
// moves at past the field; v must fit in width.
void put(std::string& rec, size_t& at, const std::string& v, int width, bool right)
{
    const std::string pad(size_t(width) - v.size(), ' ');
    rec.replace(at, size_t(width), right ? pad + v : v + pad);
    at += size_t(width);
}

std::string productName(int i)
{
    // "Товар " in code page 1251, then the number.
    return std::string("\xD2\xEE\xE2\xE0\xF0 ") + std::to_string(i);
}

// Its generator calls come in a fixed order, so reordering them changes every later row. Dates
// spread evenly over 2023: row 500000 of 1000000 gets day 182, 2 July.
JournalRow journalRow(int i, int rows, int catalogue, QRandomGenerator& rng)
{
    JournalRow r;
    r.logId = i + 1;
    // 1 % of the weighings carry a code that is not (or no longer) in the catalogue.
    const int code = rng.bounded(100) == 0 ? catalogue + int(rng.bounded(1000)) : int(rng.bounded(catalogue));
    r.code = QByteArray::number(code).rightJustified(6, '0').toStdString();
    r.date = QDate(2023, 1, 1).addDays(qint64(i) * 365 / rows);
    const int sec = int(rng.bounded(86400));
    char t[16];
    std::snprintf(t, sizeof t, "%02d:%02d:%02d", sec / 3600, sec / 60 % 60, sec % 60);
    r.time = t;
    r.weight = rng.bounded(1000000);
    r.quant = rng.bounded(2000);
    r.acc = 1 + rng.bounded(500);
    r.operType = 1 + int(rng.bounded(2));
    r.cancel = rng.bounded(20) == 0 ? 1 : 0;
    return r;
}

// Appends records to a table that createEmptyTables made, then sets the count in the header.
void fillDbf(const QString& path, int count, const std::function<std::string(int)>& record)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite))
        qFatal("cannot open %s", qPrintable(path));
    f.seek(f.size() - 1); // over the end marker
    std::string buffer;
    for (int i = 0; i < count; ++i) {
        buffer += record(i);
        // Flushes past 4 MiB and at the last record; a count of 0 writes only the end marker.
        if (buffer.size() > (4 << 20) || i == count - 1) {
            f.write(buffer.data(), qint64(buffer.size()));
            buffer.clear();
        }
    }
    f.write("\x1A", 1);
    // The DBF record count, little-endian at bytes 4 to 7 of the header.
    unsigned char n[4] = {uchar(count), uchar(count >> 8), uchar(count >> 16), uchar(count >> 24)};
    f.seek(4);
    f.write(reinterpret_cast<const char*>(n), 4);
    // On the disk before anything is measured: else the first flushes of the benchmarks wait for
    // the system to write the generated file back.
    f.flush();
    ::fsync(f.handle());
}

} // namespace

void writeBenchTables(const QString& folder,
                      int journal,
                      int catalogue,
                      const std::function<void(const JournalRow&)>& eachRow)
{
    TableDefs::createEmptyTables(folder);
    fillDbf(QDir(folder).filePath("Products.DBF"), catalogue + 1, [&](int i) {
        // 235 bytes: the deletion flag, a space, then nine fields; row 0 is the off-catalogue row
        // with blank figures.
        std::string rec(1 + 10 + 6 + 150 + 12 + 12 + 12 + 12 + 10 + 10, ' ');
        size_t at = 1;
        if (i == 0) {
            put(rec, at, "0", 10, true);
            put(rec, at, "000000", 6, false);
            put(rec,
                at,
                " \xD2\xEE\xE2\xE0\xF0\xFB \xED\xE5 \xE8\xE7 \xF1\xEF\xF0\xE0\xE2\xEE\xF7\xED\xE8\xEA\xE0",
                150,
                false);
            return rec;
        }
        // Row i holds product n = i - 1: row 43 gets ID 43, code "000042" and the name for 42.
        const int n = i - 1;
        put(rec, at, std::to_string(i), 10, true);
        put(rec, at, QByteArray::number(n).rightJustified(6, '0').toStdString(), 6, false);
        put(rec, at, productName(n), 150, false);
        put(rec, at, "1,250", 12, false);
        put(rec, at, "1,25", 12, false);
        put(rec, at, fixed(500, 5), 12, true);
        put(rec, at, fixed(1250, 4), 12, true);
        put(rec, at, "10", 10, true);
        put(rec, at, "100", 10, true);
        return rec;
    });
    QRandomGenerator rng(20230101);
    fillDbf(QDir(folder).filePath("Protocol.DBF"), journal, [&](int i) {
        const JournalRow r = journalRow(i, journal, catalogue, rng);
        // 93 bytes: the flag and eleven fields of widths 10, 6, 8, 8, 12, 12, 12, 10, 12, 1 and 1.
        std::string rec(93, ' ');
        size_t at = 1;
        put(rec, at, std::to_string(r.logId), 10, true);
        put(rec, at, r.code, 6, false);
        put(rec, at, r.date.toString("yyyyMMdd").toStdString(), 8, false);
        put(rec, at, r.time, 8, false);
        put(rec, at, fixed(r.weight, 4), 12, true);
        put(rec, at, "1,250", 12, false);
        put(rec, at, "1,25", 12, false);
        put(rec, at, std::to_string(r.quant), 10, true);
        put(rec, at, fixed(r.acc, 5), 12, true);
        put(rec, at, std::to_string(r.operType), 1, true);
        put(rec, at, std::to_string(r.cancel), 1, true);
        // Handed over as each record is built, so the callback sees the rows in LOG_ID order.
        if (eachRow)
            eachRow(r);
        return rec;
    });
}
