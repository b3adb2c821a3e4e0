/*
 * Holds scale models in insertion order and finds them by a linear scan of exact names. standard()
 * fills the built-in list through add, which refuses a name already present. Names therefore stay
 * unique, and indexOf finds the single matching entry. tareLimit turns an unknown name into an
 * empty optional rather than a zero.
 */
#include "app/ModelTable.h"

ModelTable ModelTable::standard()
{
    ModelTable table;
    table.add(QStringLiteral("ЛР-3"), 1);
    table.add(QStringLiteral("ЛР-3.2"), 0.5);
    table.add(QStringLiteral("ЛР-3.3"), 0.15);
    table.add(QStringLiteral("ЛР-6"), 2);
    table.add(QStringLiteral("ЛР-6.2"), 1.5);
    table.add(QStringLiteral("ЛР-6.3"), 0.5);
    table.add(QStringLiteral("ЛР-15"), 5);
    table.add(QStringLiteral("ЛР-15.2"), 3);
    table.add(QStringLiteral("ЛР-15.3"), 1.5);
    table.add(QStringLiteral("ЛР-32"), 10);
    table.add(QStringLiteral("ЛР-32.2"), 7.5);
    table.add(QStringLiteral("ЛР-32.3"), 3);
    return table;
}

bool ModelTable::add(const QString& name, double tareLimit)
{
    if (indexOf(name) >= 0)
        return false;
    m_entries.push_back({name, tareLimit});
    return true;
}

int ModelTable::indexOf(const QString& name) const
{
    for (size_t i = 0; i < m_entries.size(); ++i) {
        // QString equality, so "лр-3" does not match "ЛР-3".
        if (m_entries[i].name == name)
            return static_cast<int>(i);
    }
    return -1;
}

std::optional<double> ModelTable::tareLimit(const QString& name) const
{
    const int index = indexOf(name);
    if (index < 0)
        return std::nullopt;
    return m_entries[static_cast<size_t>(index)].tareLimit;
}
