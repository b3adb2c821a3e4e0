#pragma once

#include <QString>
#include <optional>
#include <vector>

// The known scale models, each with the largest tare in kilograms it accepts, in a fixed
// order. The weighing window looks a reported model up by its whole name.
class ModelTable
{
public:
    struct Entry
    {
        QString name;
        double tareLimit = 0.0; // kilograms
    };

    ModelTable() = default;

    // The twelve models the program knows, from "ЛР-3" to "ЛР-32.3".
    static ModelTable standard();

    // Adds a model at the end; false (and nothing added) when the name is already there.
    bool add(const QString& name, double tareLimit);
    void clear() { m_entries.clear(); }

    int count() const { return static_cast<int>(m_entries.size()); }
    const Entry& at(int index) const { return m_entries.at(static_cast<size_t>(index)); }
    const std::vector<Entry>& entries() const { return m_entries; }

    int indexOf(const QString& name) const; // whole name, case-sensitive; -1 when unknown
    std::optional<double> tareLimit(const QString& name) const;

private:
    std::vector<Entry> m_entries;
};
