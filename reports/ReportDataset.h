#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

// The rows a report reads through a named dataset ("rdbReport"): a fixed number of rows whose
// fields are addressed by name, without regard to letter case. The report reads it from the
// first row and never changes it.
class ReportDataset
{
public:
    virtual ~ReportDataset() = default;

    virtual int rowCount() const = 0;
    virtual QStringList fieldNames() const = 0;
    // The field's column, or -1 when the dataset has no field of that name (any case).
    virtual int fieldIndex(const QString& name) const = 0;
    virtual QVariant value(int row, int field) const = 0;
};

// A dataset held in memory: the rows of a result copied out, or rows a caller builds itself.
class TableDataset : public ReportDataset
{
public:
    TableDataset() = default;
    explicit TableDataset(QStringList fields) : m_fields(std::move(fields)) { }

    void setFields(const QStringList& fields) { m_fields = fields; }
    void appendRow(const QVariantList& values) { m_rows.push_back(values); }
    void clear() { m_rows.clear(); }

    int rowCount() const override { return static_cast<int>(m_rows.size()); }
    QStringList fieldNames() const override { return m_fields; }
    int fieldIndex(const QString& name) const override
    {
        for (int i = 0; i < m_fields.size(); ++i) {
            if (m_fields.at(i).compare(name, Qt::CaseInsensitive) == 0)
                return i;
        }
        return -1;
    }
    QVariant value(int row, int field) const override
    {
        if (row < 0 || row >= rowCount())
            return {};
        const QVariantList& values = m_rows[static_cast<size_t>(row)];
        return field >= 0 && field < values.size() ? values.at(field) : QVariant();
    }

private:
    QStringList m_fields;
    std::vector<QVariantList> m_rows;
};
