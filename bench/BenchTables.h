#pragma once

#include <QDate>
#include <QString>

#include <cstdint>
#include <functional>
#include <string>

// The tables the data-store benchmarks run on, written straight into .DBF files (much faster than
// through the program's statements): a catalogue of `catalogue` products plus the off-catalogue row,
// and a journal of `journal` rows over one year, 2023. 1 % of the weighings carry a code not in the
// catalogue, 5 % are cancelled; product n (0-based) has the code n and the name "Товар n"; the
// rows are the same on every run.

// One generated journal row, for a benchmark that also writes it elsewhere (native SQLite tables).
struct JournalRow
{
    int64_t logId;
    std::string code;
    QDate date;
    std::string time;
    int64_t weight; // 1/10000 kg
    int64_t quant;
    int64_t acc; // 1/100000 g
    int operType;
    int cancel;
};

// Makes folder/Products.DBF and folder/Protocol.DBF with the rows above; each journal row is also
// handed to eachRow when one is given. The files reach the disk before it returns.
void writeBenchTables(const QString& folder,
                      int journal,
                      int catalogue,
                      const std::function<void(const JournalRow&)>& eachRow = {});
