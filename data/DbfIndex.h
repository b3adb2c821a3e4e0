#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// An equality index over one column of a table: record numbers by the 64-bit hash of their key.
// A lookup gives every record whose key has that hash, so it is a superset of the matches and the
// caller checks each row again. It is built once and then kept current record by record.
//
// Layout: a bucket array of chain heads and, per record, its neighbours in the chain and its hash
// side by side: 16 bytes per record plus the buckets, no allocation per key. A record leaves its
// chain in constant time however many records share its key.
class DbfIndex
{
public:
    explicit DbfIndex(int64_t expectedRecords = 0);

    void set(int64_t record, uint64_t hash); // adds or moves the record
    void remove(int64_t record); // no-op when absent
    void lookup(uint64_t hash, std::vector<int64_t>& out) const; // ascending record numbers
    int64_t size() const { return m_size; }

private:
    static constexpr uint32_t kNone = 0;
    void grow(int64_t record);
    void rehash(size_t buckets);
    void link(uint32_t slot, uint64_t hash);
    void unlink(uint32_t slot);

    struct Slot
    {
        uint32_t next; // next record of the chain (record + 1)
        uint32_t prev; // previous record of the chain (record + 1), kNone at the head
        uint32_t upper; // the hash, compared on lookup
        uint32_t lower;
    };
    std::vector<uint32_t> m_heads; // record + 1, kNone for an empty bucket
    std::vector<Slot> m_slots; // per record, one cache line away from the chain's previous
    std::vector<bool> m_present;
    int64_t m_size = 0;
};

// Hashes for the keys of the index.
uint64_t dbfHashBytes(const char* data, int size);
uint64_t dbfHashNumber(double value);
