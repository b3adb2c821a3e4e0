#include "widgets/GridFooter.h"

#include "app/MyStrLib.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QTableView>

GridFooter::GridFooter(QTableView* table, QWidget* parent) : QWidget(parent), m_table(table)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    QHeaderView* header = table->horizontalHeader();
    const auto repaint = [this] { update(); };
    connect(header, &QHeaderView::sectionResized, this, repaint);
    connect(header, &QHeaderView::sectionMoved, this, repaint);
    connect(header, &QHeaderView::geometriesChanged, this, repaint);
    connect(table->horizontalScrollBar(), &QScrollBar::valueChanged, this, repaint);
    connect(table->verticalHeader(), &QHeaderView::geometriesChanged, this, repaint);
    watchModel();
}

void GridFooter::watchModel()
{
    for (auto& c : m_modelConnections)
        disconnect(c);
    QAbstractItemModel* model = m_table->model();
    if (!model)
        return;
    const auto again = [this] { recalculate(); };
    m_modelConnections[0] = connect(model, &QAbstractItemModel::rowsInserted, this, again);
    m_modelConnections[1] = connect(model, &QAbstractItemModel::rowsRemoved, this, again);
    m_modelConnections[2] = connect(model, &QAbstractItemModel::modelReset, this, again);
    m_modelConnections[3] = connect(model, &QAbstractItemModel::layoutChanged, this, again);
    m_modelConnections[4] = connect(model, &QAbstractItemModel::dataChanged, this, [this] {
        for (const Summary& s : std::as_const(m_summaries)) {
            if (s.isSum) {
                recalculate();
                return;
            }
        }
    });
    m_modelConnections[5] = connect(model, &QObject::destroyed, this, [this] { m_texts.clear(); });
}

void GridFooter::setCount(int column)
{
    m_summaries[column] = Summary {false, 0, QString()};
    watchModel();
    recalculate();
}

void GridFooter::setCount(int column, const QString& prefix)
{
    m_summaries[column] = Summary {false, 0, prefix.isNull() ? QStringLiteral("") : prefix};
    watchModel();
    recalculate();
}

void GridFooter::setSum(int column, int decimals)
{
    m_summaries[column] = Summary {true, decimals, QString()};
    watchModel();
    recalculate();
}

void GridFooter::clearSummaries()
{
    m_summaries.clear();
    recalculate();
}

QString GridFooter::summaryText(int column) const
{
    return m_texts.value(column);
}

void GridFooter::recalculate()
{
    m_texts.clear();
    const QAbstractItemModel* model = m_table->model();
    const int rows = model ? model->rowCount() : 0;
    for (auto it = m_summaries.cbegin(); it != m_summaries.cend(); ++it) {
        if (!it->isSum) {
            m_texts[it.key()] = it->prefix.isNull() ? QString::number(rows) : it->prefix + FormatGrouped(rows, 0);
            continue;
        }
        double sum = 0.0;
        for (int row = 0; row < rows; ++row)
            sum += model->index(row, it.key()).data(Qt::EditRole).toDouble();
        m_texts[it.key()] = FormatGrouped(sum, it->decimals);
    }
    update();
}

QSize GridFooter::sizeHint() const
{
    return {100, fontMetrics().height() + 8};
}

int GridFooter::viewportOffset() const
{
    return m_table->viewport()->mapTo(parentWidget() ? parentWidget() : m_table, QPoint(0, 0)).x()
           - (parentWidget() ? x() : 0);
}

void GridFooter::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    const QHeaderView* header = m_table->horizontalHeader();
    const int offset = viewportOffset();
    painter.setClipRect(QRect(offset, 0, m_table->viewport()->width(), height()));
    for (auto it = m_texts.cbegin(); it != m_texts.cend(); ++it) {
        const int column = it.key();
        if (column >= header->count() || header->isSectionHidden(column))
            continue;
        const QRect cell(
            offset + header->sectionViewportPosition(column), 1, header->sectionSize(column), height() - 2);
        QStyleOptionFrame frame;
        frame.initFrom(this);
        frame.rect = cell;
        frame.state |= QStyle::State_Sunken;
        frame.lineWidth = 1;
        style()->drawPrimitive(QStyle::PE_Frame, &frame, &painter, this);
        painter.drawText(cell.adjusted(3, 0, -3, 0), Qt::AlignVCenter | Qt::AlignRight, it.value());
    }
}
