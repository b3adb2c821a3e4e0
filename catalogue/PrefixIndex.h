#pragma once

#include <QString>
#include <functional>
#include <vector>

// The rows of a list in ascending order of one text column, compared without regard to case
// (Cyrillic and Latin alike), ties in list order. Finds the first row whose text begins with
// a prefix by binary search, and follows the list's inserts, removals and changes without
// sorting again, so a search costs the same on a hundred thousand rows as on a thousand.
class PrefixIndex
{
public:
    using TextOf = std::function<QString(int row)>;

    // The comparison key of a text: case-folded.
    static QString keyOf(const QString& text);

    void rebuild(int rowCount, const TextOf& textOf);
    void clear() { m_entries.clear(); }

    // Rows first .. first + count - 1 were inserted into the list (numbers after the insert).
    void insertRows(int first, int count, const TextOf& textOf);
    // Rows first .. first + count - 1 were removed from the list (numbers before the removal).
    void removeRows(int first, int count);
    // The row's text changed.
    void updateRow(int row, const QString& text);

    // The first row, in ascending order, whose text begins with the prefix; -1 when none.
    int findPrefix(const QString& prefix) const;

    int size() const { return static_cast<int>(m_entries.size()); }
    // The row at a position of the ascending order.
    int rowAt(int position) const { return m_entries[static_cast<size_t>(position)].row; }
    std::vector<int> ascendingRows() const;

private:
    struct Entry
    {
        QString key;
        int row;
        bool operator<(const Entry& other) const
        {
            const int c = QString::compare(key, other.key, Qt::CaseSensitive);
            return c != 0 ? c < 0 : row < other.row;
        }
    };

    void insertEntry(Entry entry);

    std::vector<Entry> m_entries; // sorted by key, then row
};
