/*
 * Formats cell text per column. Columns given decimals show grouped fixed-decimal numbers, whole
 * numbers show plainly, and other values fall back to the base delegate. displayText receives no
 * index, so initStyleOption records the column in m_column around the base call that invokes
 * displayText, then applies any alignment override. cellText and helpEvent reuse this path, so
 * tooltips show exactly the drawn text.
 */
#include "widgets/ColumnDelegate.h"

#include "app/MyStrLib.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QToolTip>

ColumnDelegate::ColumnDelegate(QObject* parent) : QStyledItemDelegate(parent) { }

void ColumnDelegate::setAlignment(int column, Qt::Alignment alignment)
{
    m_alignments[column] = alignment;
}

void ColumnDelegate::setGroupedNumber(int column, int decimals)
{
    m_decimals[column] = decimals;
    // A grouped-number column is right-aligned; a later setAlignment for it overrides this.
    m_alignments[column] = Qt::AlignRight | Qt::AlignVCenter;
}

QString ColumnDelegate::displayText(const QVariant& value, const QLocale& locale) const
{
    // m_column is -1 outside initStyleOption, so a call from elsewhere gets no fixed decimals.
    return columnText(m_column, value, locale);
}

QString ColumnDelegate::columnText(int column, const QVariant& value, const QLocale& locale) const
{
    if (column >= 0 && m_decimals.contains(column)) {
        // Null values and blank strings show as empty rather than as a zero.
        if (value.isNull() || (value.userType() == QMetaType::QString && value.toString().trimmed().isEmpty()))
            return {};
        bool ok = false;
        const double number = value.toDouble(&ok);
        // Values that do not convert to a number fall through to the plain formats below.
        if (ok)
            return formatGrouped(number, m_decimals.value(column));
    }
    // Whole numbers as they are, without the locale's grouping.
    if (value.userType() == QMetaType::Int || value.userType() == QMetaType::LongLong)
        return QString::number(value.toLongLong());
    if (value.userType() == QMetaType::Double) {
        const double d = value.toDouble();
        // A double with no fraction shows as a whole number, so 12.0 gives "12"; the others go to
        // floatToStr.
        if (d == static_cast<double>(static_cast<long long>(d)))
            return QString::number(static_cast<long long>(d));
        return floatToStr(d);
    }
    return QStyledItemDelegate::displayText(value, locale);
}

void ColumnDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    // Set before the base call, which reads the text through displayText, and reset after it so
    // the column does not carry over into other calls.
    m_column = index.column();
    QStyledItemDelegate::initStyleOption(option, index);
    m_column = -1;
    const auto it = m_alignments.constFind(index.column());
    if (it != m_alignments.constEnd())
        option->displayAlignment = *it;
}

QString ColumnDelegate::cellText(const QModelIndex& index) const
{
    QStyleOptionViewItem option;
    initStyleOption(&option, index);
    return option.text;
}

bool ColumnDelegate::helpEvent(QHelpEvent* event,
                               QAbstractItemView* view,
                               const QStyleOptionViewItem& option,
                               const QModelIndex& index)
{
    if (event->type() == QEvent::ToolTip && index.isValid()) {
        const QString text = cellText(index);
        // The 8 pixels allow for the cell's text margins; a tip shows only when the text plus them
        // is wider than the cell.
        const int needed = option.fontMetrics.horizontalAdvance(text) + 8;
        if (!text.isEmpty() && needed > option.rect.width()) {
            // Passing the cell rectangle hides the tip once the mouse leaves the cell.
            QToolTip::showText(event->globalPos(), text, view->viewport(), option.rect);
            return true;
        }
        // A text that fits hides any tip still showing, and the event is still consumed, so the
        // base delegate shows no tooltip of its own.
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}
