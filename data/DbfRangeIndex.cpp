#include "data/DbfRangeIndex.h"

#include <algorithm>
#include <limits>

DbfRangeIndex::Block& DbfRangeIndex::block(int64_t record)
{
    const size_t b = size_t(record / kBlock);
    if (b >= m_blocks.size()) {
        constexpr double inf = std::numeric_limits<double>::infinity();
        m_blocks.resize(b + 1, Block {inf, -inf, false});
    }
    return m_blocks[b];
}

void DbfRangeIndex::add(int64_t record, double value)
{
    Block& b = block(record);
    const uint32_t number = uint32_t(record / kBlock);
    // The runs stay in order while values only arrive in the last run with a value or a later
    // one, and none is below a value of an earlier run.
    if (m_valued.empty() || number > m_valued.back()) {
        if (!m_valued.empty())
            m_beforeLast = std::max(m_beforeLast, m_blocks[m_valued.back()].max);
        if (value < m_beforeLast)
            m_ordered = false;
        m_valued.push_back(number);
    } else if (number < m_valued.back() || value < m_beforeLast) {
        m_ordered = false;
    }
    b.min = std::min(b.min, value);
    b.max = std::max(b.max, value);
}

void DbfRangeIndex::addNull(int64_t record)
{
    Block& b = block(record);
    if (b.nulls)
        return;
    b.nulls = true;
    const uint32_t number = uint32_t(record / kBlock);
    m_nullBlocks.insert(std::lower_bound(m_nullBlocks.begin(), m_nullBlocks.end(), number), number);
}

void DbfRangeIndex::valuedMeeting(double lo, double hi, size_t& first, size_t& last) const
{
    // Both ends of the ranges grow with the run's number: the matches are one stretch.
    const auto byMax = [&](uint32_t b, double v) { return m_blocks[b].max < v; };
    const auto byMin = [&](double v, uint32_t b) { return v < m_blocks[b].min; };
    first = size_t(std::lower_bound(m_valued.begin(), m_valued.end(), lo, byMax) - m_valued.begin());
    last = size_t(std::upper_bound(m_valued.begin() + std::ptrdiff_t(first), m_valued.end(), hi, byMin)
                  - m_valued.begin());
}

void DbfRangeIndex::blocksMeeting(double lo, double hi, std::vector<int64_t>& out) const
{
    out.clear();
    if (m_ordered) {
        size_t first = 0;
        size_t last = 0;
        valuedMeeting(lo, hi, first, last);
        for (size_t i = first; i < last; ++i)
            out.push_back(m_valued[i]);
        return;
    }
    for (size_t b = 0; b < m_blocks.size(); ++b) {
        if (m_blocks[b].min <= hi && m_blocks[b].max >= lo)
            out.push_back(int64_t(b));
    }
}
