/*
 * Computes and paints footer texts under chosen columns. Each setter stores a summary for its
 * column, hooks the table's current model again and recalculates. Recalculating turns each summary
 * into a text in m_texts, built from the model's rows. Painting, the width needed and the hover
 * hint all read those texts. A text is cut with the ellipsis when its cell is narrower than the
 * text needs.
 */
#include "widgets/GridFooter.h"

#include "app/MyStrLib.h"

#include <QAbstractItemModel>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QTableView>
#include <QToolTip>
#include <cmath>

namespace {
// Between a cell's frame and its text, on each side.
constexpr int TextMargin = 3;
// Frame and margin together take 4 pixels on each side of a cell's text; neededWidth, shownText
// and paintEvent all use that sum.
constexpr int FrameWidth = 1;
} // namespace

GridFooter::GridFooter(QTableView* table, QWidget* parent) : ColumnStrip(table, parent)
{
    watchModel();
}

void GridFooter::watchModel()
{
    // Dropping the earlier connections first stops repeated setter calls from firing recalculate
    // several times for one change. It also moves the watch to whatever model the table shows now.
    for (auto& c : m_modelConnections)
        disconnect(c);
    QAbstractItemModel* model = table()->model();
    if (!model)
        return;
    const auto again = [this] { recalculate(); };
    m_modelConnections[0] = connect(model, &QAbstractItemModel::rowsInserted, this, again);
    m_modelConnections[1] = connect(model, &QAbstractItemModel::rowsRemoved, this, again);
    m_modelConnections[2] = connect(model, &QAbstractItemModel::modelReset, this, again);
    m_modelConnections[3] = connect(model, &QAbstractItemModel::layoutChanged, this, again);
    // Edits change only sums, never the row count, so a data change recounts only when some column
    // sums.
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
    // A null prefix means the bare count, so a null argument becomes an empty non-null string, and
    // the count still gets grouped thousands.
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
    const QAbstractItemModel* model = table()->model();
    const int rows = model ? model->rowCount() : 0;
    for (auto it = m_summaries.cbegin(); it != m_summaries.cend(); ++it) {
        if (!it->isSum) {
            m_texts[it.key()] = it->prefix.isNull() ? QString::number(rows) : it->prefix + formatGrouped(rows, 0);
            continue;
        }
        double sum = 0.0;
        for (int row = 0; row < rows; ++row)
            sum += model->index(row, it.key()).data(Qt::EditRole).toDouble();
        m_texts[it.key()] = formatGrouped(sum, it->decimals);
    }
    update();
    emit summariesChanged();
}

int GridFooter::neededWidth(int column) const
{
    const QString text = m_texts.value(column);
    if (text.isEmpty())
        return 0;
    const int textWidth = static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(text)));
    // Example: a text 50.3 pixels wide rounds up to 51 and needs 51 + 2·4 + 1 = 60.
    return textWidth + 2 * (TextMargin + FrameWidth) + 1;
}

QString GridFooter::shownText(int column) const
{
    const QString text = m_texts.value(column);
    const QRect cell = cellRect(column);
    // An empty text, a hidden cell or a cell wide enough keeps the whole text. Otherwise the text
    // is elided to the cell width less the 8 pixels of frame and margin.
    if (text.isEmpty() || cell.isEmpty() || neededWidth(column) <= cell.width())
        return text;
    return fontMetrics().elidedText(text, Qt::ElideRight, cell.width() - 2 * (TextMargin + FrameWidth));
}

QRect GridFooter::cellRect(int column) const
{
    const QRect under = columnRect(column);
    return under.isEmpty() ? QRect() : under.adjusted(0, 1, 0, -1);
}

bool GridFooter::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        const QPoint pos = static_cast<QHelpEvent*>(event)->pos();
        for (auto it = m_texts.cbegin(); it != m_texts.cend(); ++it) {
            const QRect cell = cellRect(it.key());
            // A hint appears only over a cell whose text is cut. Anywhere else, any hint already
            // shown is hidden, and the event is marked ignored but still returned as handled.
            if (cell.contains(pos) && neededWidth(it.key()) > cell.width()) {
                QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), it.value(), this, cell);
                return true;
            }
        }
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    return QWidget::event(event);
}

void GridFooter::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    // Without this clip, cells of columns scrolled left past the viewport would draw over the
    // strip beside the viewport.
    painter.setClipRect(columnsArea());
    for (auto it = m_texts.cbegin(); it != m_texts.cend(); ++it) {
        const int column = it.key();
        const QRect cell = cellRect(column);
        if (cell.isEmpty())
            continue;
        QStyleOptionFrame frame;
        frame.initFrom(this);
        frame.rect = cell;
        frame.state |= QStyle::State_Sunken;
        frame.lineWidth = FrameWidth;
        style()->drawPrimitive(QStyle::PE_Frame, &frame, &painter, this);
        // A text too wide for its cell is cut visibly, never pushed past the cell's edge.
        const QRect textRect = cell.adjusted(TextMargin + FrameWidth, 0, -TextMargin - FrameWidth, 0);
        const QString text = shownText(column);
        painter.save();
        painter.setClipRect(textRect, Qt::IntersectClip);
        painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignRight, text);
        painter.restore();
    }
}
