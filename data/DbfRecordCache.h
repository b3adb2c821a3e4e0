#pragma once

#include "data/DbfFile.h"

#include <cstdint>
#include <memory>
#include <vector>

// Records read one by one, as an index lookup reads them, taken from blocks of the file kept in
// memory while a statement runs: a join looks the same catalogue records up again and again,
// and one read of a block costs about what one read of a record does. The blocks are dropped
// when the table's contents change (a write, or another program's) and when they would hold
// more than their limit (kMaxBytes unless told).
class DbfRecordCache
{
public:
    static constexpr int64_t kBlockBytes = 16 * 1024;
    static constexpr int64_t kMaxBytes = 32 * 1024 * 1024;

    explicit DbfRecordCache(int64_t maxBytes = kMaxBytes) : m_maxBytes(maxBytes) { }

    // The bytes of record r (file.recordLength() of them), or nullptr past the end of the file.
    // Valid until the next call. generation is the table's count of changes to its contents.
    const char* record(const DbfFile& file, int64_t r, uint64_t generation);

private:
    void clear();

    std::vector<std::unique_ptr<char[]>> m_blocks; // by block number, null when not read
    std::vector<int32_t> m_counts; // records read into each block
    int64_t m_maxBytes;
    int64_t m_bytes = 0;
    int64_t m_perBlock = 0;
    uint64_t m_generation = 0;
};
