/*
 * Keeps one slot per record in doubly linked chains, one chain per bucket, picked by the low bits
 * of the key's 64-bit hash. Chain links hold record + 1, so 0 (kNone) means no neighbour. set
 * grows the per-record arrays, unlinks the record if it was present, pushes it at its bucket's
 * head, and rehashes when chains grow long. lookup walks one chain and compares the full hash.
 */
#include "data/DbfIndex.h"

#include <algorithm>
#include <cstring>

namespace {

// Spreads every input bit into the low bits, which alone choose the bucket.
uint64_t mix(uint64_t h)
{
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h;
}

} // namespace

uint64_t dbfHashBytes(const char* data, int size)
{
    uint64_t h = 0xcbf29ce484222325ULL;
    for (int i = 0; i < size; ++i) {
        h ^= static_cast<unsigned char>(data[i]);
        h *= 0x100000001b3ULL;
    }
    return mix(h);
}

uint64_t dbfHashNumber(double value)
{
    // -0 compares equal to 0, so this stores +0 and both get the same bit pattern and hash.
    if (value == 0)
        value = 0; // -0 and 0 are equal
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return mix(bits ^ 0x9e3779b97f4a7c15ULL);
}

DbfIndex::DbfIndex(int64_t expectedRecords)
{
    // The bucket count stays a power of two, so masking with size - 1 picks a bucket; e.g. 100
    // expected records give 128 buckets.
    size_t buckets = 64;
    while (int64_t(buckets) < expectedRecords)
        buckets *= 2;
    m_heads.assign(buckets, kNone);
    m_slots.reserve(size_t(expectedRecords));
    m_present.reserve(size_t(expectedRecords));
}

void DbfIndex::grow(int64_t record)
{
    if (record < int64_t(m_slots.size()))
        return;
    const size_t n = size_t(record) + 1;
    // Zeroed slots are in no chain.
    m_slots.resize(n, Slot {kNone, kNone, 0, 0});
    m_present.resize(n, false);
}

void DbfIndex::link(uint32_t slot, uint64_t hash)
{
    const size_t record = slot - 1;
    Slot& s = m_slots[record];
    s.upper = uint32_t(hash >> 32);
    s.lower = uint32_t(hash);
    const size_t b = s.lower & (m_heads.size() - 1);
    s.next = m_heads[b];
    s.prev = kNone;
    if (s.next != kNone)
        m_slots[s.next - 1].prev = slot;
    m_heads[b] = slot;
    m_present[record] = true;
}

void DbfIndex::unlink(uint32_t slot)
{
    const size_t record = slot - 1;
    Slot& s = m_slots[record];
    if (s.prev == kNone)
        m_heads[s.lower & (m_heads.size() - 1)] = s.next;
    else
        m_slots[s.prev - 1].next = s.next;
    if (s.next != kNone)
        m_slots[s.next - 1].prev = s.prev;
    s.next = kNone;
    s.prev = kNone;
    m_present[record] = false;
}

void DbfIndex::rehash(size_t buckets)
{
    m_heads.assign(buckets, kNone);
    // Only present records are relinked, each at its new bucket's head.
    for (size_t r = 0; r < m_slots.size(); ++r) {
        if (!m_present[r])
            continue;
        const size_t b = m_slots[r].lower & (buckets - 1);
        m_slots[r].next = m_heads[b];
        m_slots[r].prev = kNone;
        if (m_heads[b] != kNone)
            m_slots[m_heads[b] - 1].prev = uint32_t(r + 1);
        m_heads[b] = uint32_t(r + 1);
    }
}

void DbfIndex::set(int64_t record, uint64_t hash)
{
    grow(record);
    const uint32_t slot = uint32_t(record + 1);
    // Unlinking first keeps a record in one chain only; m_size counts present records.
    if (m_present[size_t(record)])
        unlink(slot);
    else
        ++m_size;
    link(slot, hash);
    // E.g. 64 buckets: the 129th record makes 256.
    if (m_size > int64_t(m_heads.size()) * 2)
        rehash(m_heads.size() * 4);
}

void DbfIndex::remove(int64_t record)
{
    if (record < 0 || record >= int64_t(m_present.size()) || !m_present[size_t(record)])
        return;
    unlink(uint32_t(record + 1));
    --m_size;
}

void DbfIndex::lookup(uint64_t hash, std::vector<int64_t>& out) const
{
    out.clear();
    const uint32_t upper = uint32_t(hash >> 32);
    const uint32_t lower = uint32_t(hash);
    for (uint32_t s = m_heads[lower & (m_heads.size() - 1)]; s != kNone;) {
        const Slot& slot = m_slots[s - 1];
        // Other hashes share the bucket; the full compare drops them.
        if (slot.upper == upper && slot.lower == lower)
            out.push_back(int64_t(s) - 1);
        s = slot.next;
    }
    // Chain order follows insertion, so sorting gives ascending record numbers.
    if (out.size() > 1)
        std::sort(out.begin(), out.end());
}
