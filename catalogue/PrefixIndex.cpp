#include "catalogue/PrefixIndex.h"

#include <algorithm>

QString PrefixIndex::keyOf(const QString& text)
{
    return text.toCaseFolded();
}

void PrefixIndex::rebuild(int rowCount, const TextOf& textOf)
{
    m_entries.clear();
    m_entries.reserve(static_cast<size_t>(rowCount));
    for (int row = 0; row < rowCount; ++row)
        m_entries.push_back({keyOf(textOf(row)), row});
    std::sort(m_entries.begin(), m_entries.end());
}

void PrefixIndex::insertEntry(Entry entry)
{
    const auto at = std::lower_bound(m_entries.begin(), m_entries.end(), entry);
    m_entries.insert(at, std::move(entry));
}

void PrefixIndex::insertRows(int first, int count, const TextOf& textOf)
{
    if (count <= 0)
        return;
    // Later rows move down; their order among equal keys is kept because the shift is uniform.
    for (Entry& e : m_entries) {
        if (e.row >= first)
            e.row += count;
    }
    for (int row = first; row < first + count; ++row)
        insertEntry({keyOf(textOf(row)), row});
}

void PrefixIndex::removeRows(int first, int count)
{
    if (count <= 0)
        return;
    const int last = first + count - 1;
    m_entries.erase(std::remove_if(m_entries.begin(),
                                   m_entries.end(),
                                   [first, last](const Entry& e) { return e.row >= first && e.row <= last; }),
                    m_entries.end());
    for (Entry& e : m_entries) {
        if (e.row > last)
            e.row -= count;
    }
}

void PrefixIndex::updateRow(int row, const QString& text)
{
    const auto it = std::find_if(m_entries.begin(), m_entries.end(), [row](const Entry& e) { return e.row == row; });
    if (it == m_entries.end())
        return;
    QString key = keyOf(text);
    if (key == it->key)
        return;
    m_entries.erase(it);
    insertEntry({std::move(key), row});
}

int PrefixIndex::findPrefix(const QString& prefix) const
{
    if (m_entries.empty())
        return -1;
    const QString key = keyOf(prefix);
    // Every key that begins with the prefix sorts at or after the prefix itself, and all of
    // them stand together; the first one there is the answer, if it matches at all.
    const auto it = std::lower_bound(m_entries.begin(), m_entries.end(), key, [](const Entry& e, const QString& k) {
        return QString::compare(e.key, k, Qt::CaseSensitive) < 0;
    });
    if (it == m_entries.end() || !it->key.startsWith(key, Qt::CaseSensitive))
        return -1;
    return it->row;
}

std::vector<int> PrefixIndex::ascendingRows() const
{
    std::vector<int> rows;
    rows.reserve(m_entries.size());
    for (const Entry& e : m_entries)
        rows.push_back(e.row);
    return rows;
}
