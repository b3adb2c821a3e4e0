/*
 * Keeps recently read records in memory as fixed-size blocks of consecutive records, read whole
 * from the file on first use. A record's block is its number divided by the records per block:
 * with 100-byte records that is 163, so record 500 sits in block 3, which starts at record 489.
 */
#include "data/DbfRecordCache.h"

#include <algorithm>

void DbfRecordCache::clear()
{
    m_blocks.clear();
    m_counts.clear();
    m_bytes = 0;
}

const char* DbfRecordCache::record(const DbfFile& file, int64_t r, uint64_t generation)
{
    const int64_t len = file.recordLength();
    if (r < 0 || r >= file.recordCount() || len <= 0)
        return nullptr;
    // A new generation or a first call drops every block, since their bytes may no longer match
    // the file.
    if (generation != m_generation || m_perBlock == 0) {
        clear();
        m_generation = generation;
        m_perBlock = std::max<int64_t>(1, kBlockBytes / len);
    }
    const int64_t block = r / m_perBlock;
    const int64_t first = block * m_perBlock;
    if (block >= int64_t(m_blocks.size())) {
        m_blocks.resize(size_t(block) + 1);
        m_counts.resize(size_t(block) + 1, 0);
    }
    // A block that holds fewer records than the one asked for is read again, because the file may
    // have grown since.
    if (!m_blocks[size_t(block)] || r - first >= m_counts[size_t(block)]) {
        if (!m_blocks[size_t(block)]) {
            // Memory is only freed by dropping every block, and only when something is already
            // held, so one block larger than the limit can still be kept.
            if (m_bytes > 0 && m_bytes + m_perBlock * len > m_maxBytes) {
                clear();
                m_blocks.resize(size_t(block) + 1);
                m_counts.resize(size_t(block) + 1, 0);
            }
            m_blocks[size_t(block)].reset(new char[size_t(m_perBlock * len)]);
            m_bytes += m_perBlock * len;
        }
        const int64_t wanted = std::min(m_perBlock, file.recordCount() - first);
        m_counts[size_t(block)] = int32_t(file.readRecords(first, wanted, m_blocks[size_t(block)].get()));
        if (r - first >= m_counts[size_t(block)])
            return nullptr; // the file got shorter under us
    }
    return m_blocks[size_t(block)].get() + (r - first) * len;
}
