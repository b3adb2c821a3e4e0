/*
 * Serves one .DBF table to the SQL layer. Records are read in chunks, and those flagged deleted
 * are skipped. Per-column equality indexes, range indexes and sampled statistics are derived on
 * first request. insert, update and markDeleted encode a record buffer, write it, and patch any
 * index already built so it matches the file without a rebuild. A statement runs from begin, which
 * locks and re-reads the file, to commit or rollback; in between, remember keeps each overwritten
 * record's first image and the count before the first append, which rollback uses to put the file
 * back.
 */
#include "data/DbfTable.h"

#include "app/AppError.h"

#include <algorithm>
#include <cstring>

namespace {

// Records sampled for statistics; a table of at most this many records is read whole instead.
constexpr int64_t kSampleSize = 2000;
// Buffer budget per read in forEachRecord; the number of records per read is derived from it.
constexpr size_t kChunkBytes = 256 * 1024;

// Calls f(recordNumber, recordBytes) for every record that is not marked deleted.
template<typename F>
void forEachRecord(const DbfFile& file, F f)
{
    const int64_t count = file.recordCount();
    // At least one record per read even when a record is longer than the budget; e.g. a 300-byte
    // record gives 262144 / 300 = 873 records per call.
    const int64_t perChunk = std::max<int64_t>(1, int64_t(kChunkBytes) / file.recordLength());
    std::vector<char> buffer(size_t(perChunk * file.recordLength()));
    for (int64_t first = 0; first < count; first += perChunk) {
        // The last chunk asks only for the records that remain.
        const int64_t got = file.readRecords(first, std::min(perChunk, count - first), buffer.data());
        for (int64_t i = 0; i < got; ++i) {
            const char* rec = buffer.data() + i * file.recordLength();
            // The first byte of a record is its deletion flag; '*' marks a deleted one.
            if (rec[0] != '*')
                f(first + i, rec);
        }
        // A short read means the file ended sooner than the header's count, so the loop stops
        // instead of asking past it.
        if (got < std::min(perChunk, count - first))
            break;
    }
}

} // namespace

DbfTable::DbfTable(const QString& path, bool wantWrite)
{
    // Opening comes first because the fields, and so the number of columns, come from the file.
    m_file.open(path, wantWrite);
    for (const DbfField& f : m_file.fields())
        m_kinds.push_back(DbfCodec::kindOf(f));
    // One empty slot per column; indexes and statistics are built only when first asked for.
    m_indexes.resize(m_kinds.size());
    m_ranges.resize(m_kinds.size());
    m_stats.resize(m_kinds.size());
}

void DbfTable::refresh()
{
    // Derived data is dropped only when the file really changed, so repeated refreshes keep built
    // indexes.
    if (m_file.refreshIfChanged())
        dropDerived();
}

void DbfTable::dropDerived()
{
    // Bumped even though no record was written by us, so a reader comparing generations sees the
    // change.
    ++m_generation;
    for (auto& index : m_indexes)
        index.reset();
    for (auto& range : m_ranges)
        range.reset();
    for (Stats& s : m_stats)
        s = Stats {};
}

bool DbfTable::indexable(int column) const
{
    switch (kind(column)) {
    case DbfCodec::Kind::Text:
    case DbfCodec::Kind::Date:
    case DbfCodec::Kind::Real:
        return true;
    case DbfCodec::Kind::Integer:
        return field(column).length > 2; // at most 100 different values: a scan is cheaper
    default:
        return false;
    }
}

bool DbfTable::keyHash(int column, const char* record, uint64_t& hash) const
{
    const DbfField& f = field(column);
    const char* p = record + f.offset;
    switch (kind(column)) {
    case DbfCodec::Kind::Text:
        // A text value always yields a key; its hash covers the length DbfCodec::textLength
        // reports.
        hash = dbfHashBytes(p, DbfCodec::textLength(p, f.length));
        return true;
    case DbfCodec::Kind::Integer:
    case DbfCodec::Kind::Real: {
        const DbfCodec::Number n = DbfCodec::readNumber(p, f.length, kind(column) == DbfCodec::Kind::Integer);
        if (n.type == DbfCodec::Number::Null)
            return false;
        // Integers and reals are hashed through the same double, so 5 in an integer field and 5.0
        // in a real one share a key.
        hash = dbfHashNumber(n.type == DbfCodec::Number::Integer ? double(n.i) : n.r);
        return true;
    }
    case DbfCodec::Kind::Date: {
        char iso[10];
        // readDate only decides whether the date is valid or null; the hash is taken from the
        // field's 8 stored bytes, not from the converted text.
        if (!DbfCodec::readDate(p, f.length, iso))
            return false;
        hash = dbfHashBytes(p, 8);
        return true;
    }
    default:
        return false;
    }
}

bool DbfTable::rangeIndexable(int column) const
{
    const DbfCodec::Kind k = kind(column);
    return (k == DbfCodec::Kind::Integer || k == DbfCodec::Kind::Real) && indexable(column)
           && field(column).length <= 15;
}

bool DbfTable::keyNumber(int column, const char* record, double& value) const
{
    const DbfField& f = field(column);
    const DbfCodec::Number n =
        DbfCodec::readNumber(record + f.offset, f.length, kind(column) == DbfCodec::Kind::Integer);
    if (n.type == DbfCodec::Number::Null)
        return false;
    value = n.type == DbfCodec::Number::Integer ? double(n.i) : n.r;
    return true;
}

bool DbfTable::looksSequential(int column)
{
    if (!rangeIndexable(column))
        return false;
    // An empty or one-record table counts as sequential without sampling.
    if (m_file.recordCount() <= 1)
        return true;
    // Values repeated over many records (a constant field) would not narrow the runs to read.
    return estimatedRowsPerKey(column) <= double(DbfRangeIndex::kBlock) && m_stats[size_t(column)].sequential;
}

double DbfTable::estimatedRowsPerKey(int column)
{
    const int64_t count = m_file.recordCount();
    if (count <= 1)
        return 1;
    const Stats& known = m_stats[size_t(column)];
    // A cached estimate is reused while the count stays within a factor of two of the count it was
    // sampled at; e.g. sampled at 10000 records, it holds from 5000 to 20000.
    if (known.sampledAt >= 0 && count <= 2 * std::max<int64_t>(known.sampledAt, kSampleSize)
        && 2 * count >= known.sampledAt)
        return known.rowsPerKey;

    // Count the keys of a sample of evenly spread records and estimate the number of distinct
    // keys in the whole table from how often keys repeat in the sample (Chao's estimator).
    std::unordered_map<uint64_t, int> seen;
    int64_t looked = 0;
    int64_t keyed = 0;
    // For numbers, how many neighbours in the sample come in ascending order.
    const bool numeric = rangeIndexable(column);
    double previous = 0;
    int64_t numbers = 0;
    int64_t ascending = 0;
    const auto take = [&](const char* rec) {
        ++looked;
        uint64_t h;
        if (keyHash(column, rec, h)) {
            ++keyed;
            ++seen[h];
        }
        double v;
        if (numeric && keyNumber(column, rec, v)) {
            // A pair ascends when the value is not below the previous number in sample order; null
            // values are skipped without breaking the chain.
            ascending += numbers > 0 && v >= previous;
            ++numbers;
            previous = v;
        }
    };
    const bool whole = count <= kSampleSize;
    if (whole) {
        forEachRecord(m_file, [&](int64_t, const char* rec) { take(rec); });
    } else {
        std::vector<char> rec(size_t(m_file.recordLength()));
        // Sample k reads record k*count/2000, spreading the reads evenly; with 10000 records it
        // reads 0, 5, 10 and so on. A deleted or unread record counts in neither looked nor keyed.
        for (int64_t k = 0; k < kSampleSize; ++k) {
            if (m_file.readRecords(k * count / kSampleSize, 1, rec.data()) == 1 && rec[0] != '*')
                take(rec.data());
        }
    }
    // With no non-null key in the sample, every record is taken to share one key.
    double rowsPerKey = double(count);
    if (keyed > 0) {
        const double distinctSeen = double(seen.size());
        double distinct = distinctSeen;
        if (!whole) {
            double f1 = 0;
            double f2 = 0;
            for (const auto& kv : seen) {
                f1 += kv.second == 1;
                f2 += kv.second == 2;
            }
            // The correction adds f1(f1-1)/(2(f2+1)) unseen keys, capped at the record count; e.g.
            // 1000 keys seen once and 100 seen twice add 1000*999/202, about 4946.
            distinct = std::min(double(count), distinctSeen + f1 * (f1 - 1) / (2 * (f2 + 1)));
        }
        // The share of sampled records holding a key scales the table's count to the rows that
        // carry one.
        const double keyedRows = double(count) * double(keyed) / double(std::max<int64_t>(looked, 1));
        // distinct is clamped to 1 before dividing, and the result is never below 1.
        rowsPerKey = std::max(1.0, keyedRows / std::max(1.0, distinct));
    }
    // Sequential when at least nine in ten neighbour pairs ascend; with 101 numbers, 90 of the 100
    // pairs must. A sample with no or one number counts as sequential.
    const bool sequential = numbers <= 1 || ascending * 10 >= (numbers - 1) * 9;
    // Stored with the count it was sampled at, for the reuse test above.
    m_stats[size_t(column)] = Stats {rowsPerKey, count, sequential};
    return rowsPerKey;
}

const DbfIndex& DbfTable::index(int column)
{
    auto& slot = m_indexes[size_t(column)];
    // Built once by a full scan; updateIndexes keeps it current afterwards and dropDerived
    // discards it. Records whose key is null get no entry.
    if (!slot) {
        auto index = std::make_unique<DbfIndex>(m_file.recordCount());
        forEachRecord(m_file, [&](int64_t r, const char* rec) {
            uint64_t h;
            if (keyHash(column, rec, h))
                index->set(r, h);
        });
        slot = std::move(index);
    }
    return *slot;
}

std::shared_ptr<const DbfRangeIndex> DbfTable::rangeIndex(int column)
{
    auto& slot = m_ranges[size_t(column)];
    if (!slot) {
        // Unlike the equality index, null values are recorded too, through addNull.
        auto range = std::make_shared<DbfRangeIndex>();
        forEachRecord(m_file, [&](int64_t r, const char* rec) {
            double v;
            if (keyNumber(column, rec, v))
                range->add(r, v);
            else
                range->addNull(r);
        });
        slot = std::move(range);
    }
    // Shared ownership lets a caller keep its copy when dropDerived releases the slot.
    return slot;
}

void DbfTable::readRecord(int64_t record, std::vector<char>& into)
{
    // Sized first so readRecords has a full record of room. A negative or past-the-end number
    // throws before any read, and the message counts records from one.
    into.resize(size_t(m_file.recordLength()));
    if (record < 0 || record >= m_file.recordCount() || m_file.readRecords(record, 1, into.data()) != 1)
        throw AppError(
            QStringLiteral("Запись %1 не найдена в файле данных %2.").arg(record + 1).arg(m_file.displayName()));
}

QString DbfTable::encodeInto(const std::vector<NewValue>& values, char* record) const
{
    // Values beyond the column count are ignored, and columns without a value keep their bytes.
    // Encoding stops at the first value that does not fit and returns its message; the buffer may
    // be partly written, but the file is untouched.
    for (int c = 0; c < columnCount() && c < int(values.size()); ++c) {
        if (values[size_t(c)].keep)
            continue;
        const DbfField& f = field(c);
        const QString error =
            DbfCodec::encode(f, m_file.codePage(), values[size_t(c)].value, record + f.offset, m_file.displayName());
        if (!error.isEmpty())
            return error;
    }
    return {};
}

void DbfTable::remember(int64_t record, const std::vector<char>& before)
{
    // Outside a statement nothing is logged. Records at or past the count taken before the first
    // append are new; truncation removes them, so they need no image.
    if (!m_inTransaction || (m_countAtBegin >= 0 && record >= m_countAtBegin))
        return;
    // emplace leaves an existing entry alone, so a record changed twice keeps its image from
    // before the first change, the one rollback must restore.
    m_before.emplace(record, before);
}

void DbfTable::updateIndexes(int64_t record, const char* oldRecord, const char* newRecord)
{
    ++m_generation;
    // Range indexes only widen: a deleted record or a value left behind stays inside its range.
    for (int c = 0; c < columnCount(); ++c) {
        DbfRangeIndex* range = m_ranges[size_t(c)].get();
        // A deleted record is not taken out of a range index; its old value stays inside the
        // range.
        if (!range || !newRecord || newRecord[0] == '*')
            continue;
        const DbfField& f = field(c);
        // When the old record was live and this column's bytes are unchanged, the index already
        // holds the value.
        if (oldRecord && oldRecord[0] != '*'
            && std::memcmp(oldRecord + f.offset, newRecord + f.offset, size_t(f.length)) == 0)
            continue;
        double v;
        if (keyNumber(c, newRecord, v))
            range->add(record, v);
        else
            range->addNull(record);
    }
    for (int c = 0; c < columnCount(); ++c) {
        DbfIndex* index = m_indexes[size_t(c)].get();
        if (!index)
            continue;
        uint64_t h;
        if (newRecord && newRecord[0] != '*' && keyHash(c, newRecord, h)) {
            uint64_t old;
            // The entry is rewritten only when the key is new to this record: no old record, a
            // null old key, a different hash, or an old record that was deleted.
            if (!oldRecord || !keyHash(c, oldRecord, old) || old != h || oldRecord[0] == '*')
                index->set(record, h);
        } else {
            // A deleted record, a record being removed, or a null key leaves no entry for the
            // record.
            index->remove(record);
        }
    }
}

int64_t DbfTable::insert(const std::vector<NewValue>& values)
{
    if (!m_file.isWritable())
        throw AppError(
            QStringLiteral("Файл данных %1 открыт только для чтения: запись невозможна.").arg(m_file.displayName()));
    // Filled with spaces, so the deletion flag is blank (live) and fields without a value stay
    // blank.
    std::vector<char> rec(size_t(m_file.recordLength()), ' ');
    const QString error = encodeInto(values, rec.data());
    if (!error.isEmpty())
        throw AppError(error);
    // The count before the statement's first insert is kept; rollback truncates back to it.
    if (m_inTransaction && m_countAtBegin < 0)
        m_countAtBegin = m_file.recordCount();
    // The new record's number is the count before the append.
    const int64_t record = m_file.recordCount();
    m_file.appendRecord(rec.data());
    updateIndexes(record, nullptr, rec.data());
    return record;
}

void DbfTable::update(int64_t record, const std::vector<NewValue>& values)
{
    if (!m_file.isWritable())
        throw AppError(
            QStringLiteral("Файл данных %1 открыт только для чтения: запись невозможна.").arg(m_file.displayName()));
    std::vector<char> before;
    readRecord(record, before);
    std::vector<char> after = before;
    const QString error = encodeInto(values, after.data());
    if (!error.isEmpty())
        throw AppError(error);
    // An update that changes no byte writes nothing and leaves the generation as it is.
    if (after == before)
        return;
    // The image is taken before the write so rollback can restore it.
    remember(record, before);
    m_file.writeRecord(record, after.data());
    updateIndexes(record, before.data(), after.data());
}

void DbfTable::markDeleted(int64_t record)
{
    if (!m_file.isWritable())
        throw AppError(
            QStringLiteral("Файл данных %1 открыт только для чтения: запись невозможна.").arg(m_file.displayName()));
    std::vector<char> before;
    readRecord(record, before);
    // Deleting a record already flagged does nothing.
    if (before[0] == '*')
        return;
    std::vector<char> after = before;
    after[0] = '*';
    remember(record, before);
    m_file.writeRecord(record, after.data());
    // A null new record removes the equality entries; range indexes keep the value.
    updateIndexes(record, before.data(), nullptr);
}

void DbfTable::begin()
{
    // Under the lock, the header's record count is re-read before anything is appended.
    m_file.lockForWrite();
    try {
        // If the refresh or the trim fails, the lock is released before the error goes on, so a
        // failed begin leaves no lock behind.
        refresh();
        // A program killed inside an append may have left bytes after the counted records.
        m_file.trimUncounted();
    } catch (...) {
        m_file.unlock();
        throw;
    }
    m_inTransaction = true;
    // -1 means nothing has been appended yet in this statement.
    m_countAtBegin = -1;
    m_before.clear();
}

void DbfTable::sync()
{
    m_file.sync();
}

void DbfTable::commit()
{
    // Forgets the undo log and releases the lock taken by begin; nothing is written here.
    m_inTransaction = false;
    m_countAtBegin = -1;
    m_before.clear();
    m_file.unlock();
}

void DbfTable::rollback()
{
    // Decided before restoring, because truncation lowers the record count this test reads.
    const bool changed = !m_before.empty() || (m_countAtBegin >= 0 && m_file.recordCount() > m_countAtBegin);
    try {
        // Images go back first, then appended records are cut off. Every logged record number is
        // below m_countAtBegin, so truncation never removes a restored record.
        for (const auto& kv : m_before)
            m_file.writeRecord(kv.first, kv.second.data());
        if (m_countAtBegin >= 0)
            m_file.truncateRecords(m_countAtBegin);
        m_file.sync();
    } catch (const AppError&) {
        // The statement has failed already; its error is the one the user sees.
    }
    if (changed)
        dropDerived();
    // Clearing the log and releasing the lock through commit ends the statement the same way on
    // both paths.
    commit();
}
