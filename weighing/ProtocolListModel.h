#pragma once

#include <QAbstractTableModel>

class SnapshotModel;

// The journal list of the weighing window over the snapshot of qryProtocol: the seven columns
// the operator sees, with their captions, display forms and alignments.
class ProtocolListModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { ProdCode, OperDate, OperTime, WeightTot, WeightUS, Quant, WeightAcc, ColumnCount };

    explicit ProtocolListModel(SnapshotModel* source, QObject* parent = nullptr);

    SnapshotModel* source() const { return m_source; }
    static QString fieldOf(int column);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    SnapshotModel* m_source;
};
