#pragma once

#include "data/DbfCodec.h"
#include "data/DbfFile.h"
#include "data/DbfIndex.h"
#include "data/DbfRangeIndex.h"

#include <memory>
#include <unordered_map>
#include <vector>

// One table as the SQL module serves it: the file, the lazily built equality indexes, the
// column statistics the planner's costs come from, and the undo log that makes a statement
// whole or nothing. No SQL types here; the module converts.
class DbfTable
{
public:
    // Opens the file; throws AppError.
    DbfTable(const QString& path, bool wantWrite);

    DbfFile& file() { return m_file; }
    const DbfFile& file() const { return m_file; }
    int columnCount() const { return int(m_kinds.size()); }
    DbfCodec::Kind kind(int column) const { return m_kinds[size_t(column)]; }
    const DbfField& field(int column) const { return m_file.fields()[size_t(column)]; }

    // Re-reads the file when another program changed it and drops what came from the old contents.
    void refresh();
    // Counts the changes to the records (our writes, another program's, a rollback): what was
    // read before holds while it stays the same.
    uint64_t generation() const { return m_generation; }

    // Whether an index on the column can pay off at all (not for yes/no and one- or two-digit fields).
    bool indexable(int column) const;
    // Rows per key the planner should expect for "column = value": from the built index or a sample.
    double estimatedRowsPerKey(int column);
    // The index of the column, built on first use and then kept current by every write of ours.
    const DbfIndex& index(int column);
    // The key hash of the column's value in a record; false when the value is null.
    bool keyHash(int column, const char* record, uint64_t& hash) const;

    // Whether the column can have a range index: a number of at most 15 digits, which a double
    // holds exactly, so the ranges and the order agree with SQL's.
    bool rangeIndexable(int column) const;
    // Whether the column's values grow with the record number, judged on the planner's sample
    // (ids do): then its range index finds a value or a range by reading a run or two.
    bool looksSequential(int column);
    // The range index of the column, built on first use and then kept current by every write of ours.
    // A read holds on to it: the index lives on for that read when a change of the file drops it.
    std::shared_ptr<const DbfRangeIndex> rangeIndex(int column);
    // The column's value in a record as a number; false when it is null.
    bool keyNumber(int column, const char* record, double& value) const;

    // Writes. Each validates every value first and writes nothing when one does not fit; throws
    // AppError. A value with keep set leaves the field's bytes as they are (update only).
    struct NewValue
    {
        DbfCodec::Value value;
        bool keep = false;
    };
    int64_t insert(const std::vector<NewValue>& values); // returns the record number
    void update(int64_t record, const std::vector<NewValue>& values);
    void markDeleted(int64_t record);

    // Statement boundaries: begin() before the first write, sync() makes the writes durable,
    // commit() forgets the undo log, rollback() puts back what the statement changed.
    void begin();
    void sync();
    void commit();
    void rollback();

private:
    void readRecord(int64_t record, std::vector<char>& into);
    void remember(int64_t record, const std::vector<char>& before);
    void updateIndexes(int64_t record, const char* oldRecord, const char* newRecord);
    void dropDerived();
    QString encodeInto(const std::vector<NewValue>& values, char* record) const;

    DbfFile m_file;
    std::vector<DbfCodec::Kind> m_kinds;
    std::vector<std::unique_ptr<DbfIndex>> m_indexes;
    std::vector<std::shared_ptr<DbfRangeIndex>> m_ranges;
    struct Stats
    {
        double rowsPerKey = -1;
        int64_t sampledAt = -1;
        bool sequential = false; // numbers only: the sample's values grow with the record number
    };
    std::vector<Stats> m_stats;

    uint64_t m_generation = 0;
    bool m_inTransaction = false;
    int64_t m_countAtBegin = -1;
    std::unordered_map<int64_t, std::vector<char>> m_before;
};
