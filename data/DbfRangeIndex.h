#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

// The smallest and the largest value of one numeric column in each run of kBlock records, and
// whether the run holds a record without a value. That is enough to skip every run that cannot
// hold a value in a range, and to find the greatest or the smallest value by reading one run:
// a journal's ids grow with the record number, so their runs do not overlap.
//
// The ranges only ever widen: a changed or deleted value may leave a run's range wider than its
// values, never narrower, so the runs a lookup reads always hold every match. 24 bytes per run of
// 64 records (under 4 MB for 10,000,000 records).
class DbfRangeIndex
{
public:
    static constexpr int64_t kBlock = 64;

    void add(int64_t record, double value);
    void addNull(int64_t record);

    int64_t blockCount() const { return int64_t(m_blocks.size()); }
    bool hasValue(int64_t block) const { return m_blocks[size_t(block)].min <= m_blocks[size_t(block)].max; }
    bool hasNull(int64_t block) const { return m_blocks[size_t(block)].nulls; }
    double min(int64_t block) const { return m_blocks[size_t(block)].min; }
    double max(int64_t block) const { return m_blocks[size_t(block)].max; }

    // Whether every value of a run is at least every value of the runs before it.
    bool ordered() const { return m_ordered; }

    // The runs whose range meets [lo, hi], by ascending number.
    void blocksMeeting(double lo, double hi, std::vector<int64_t>& out) const;
    // While ordered: the runs with a value in order, and the stretch [first, last) of them whose
    // range meets [lo, hi], found without looking at the others.
    int64_t valuedBlock(size_t i) const { return m_valued[i]; }
    void valuedMeeting(double lo, double hi, size_t& first, size_t& last) const;
    // The runs that hold a record without a value, ascending.
    const std::vector<uint32_t>& nullBlocks() const { return m_nullBlocks; }

private:
    struct Block
    {
        double min;
        double max;
        bool nulls;
    };
    Block& block(int64_t record);

    std::vector<Block> m_blocks;
    std::vector<uint32_t> m_nullBlocks;
    std::vector<uint32_t> m_valued; // runs with a value, ascending; complete while ordered
    bool m_ordered = true;
    double m_beforeLast = -std::numeric_limits<double>::infinity(); // greatest value before the last run
};
