/*
 * Sizes a table view's columns to the widest of four widths: a minimum, the caption, the measured
 * cell texts and the footer's need. It then widens the last column of each band to fit the band's
 * caption and can share spare viewport width among the columns. Cell widths are cached in m_cells:
 * refit measures all rows, inserted or changed rows only add to the cache, and apply turns the
 * cache into column widths. Widths the operator drags wider are kept in m_userWidths. m_applying
 * stops apply's own resizes from re-entering through keepWide.
 */
#include "widgets/ColumnFitter.h"

#include "widgets/BandHeader.h"
#include "widgets/ColumnDelegate.h"
#include "widgets/GridFooter.h"

#include <QAbstractItemModel>
#include <QEvent>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QStyledItemDelegate>
#include <QTableView>
#include <cmath>
#include <functional>

namespace {

// Widths are rounded up so a fractional text advance never cuts off the last pixel.
int ceilWidth(const QFontMetricsF& metrics, const QString& text)
{
    return static_cast<int>(std::ceil(metrics.horizontalAdvance(text)));
}

// Texts of one column measured once: with digits of one width, every number of the same
// shape ("0 000,000") is as wide as any other, so only the shapes are measured.
class TextMeasure
{
public:
    explicit TextMeasure(const QFont& font) : m_metrics(font)
    {
        // Digits count as tabular only when '1' to '9' are each exactly as wide as '0'.
        const qreal zero = m_metrics.horizontalAdvance(u'0');
        m_tabularDigits = true;
        for (char16_t digit = u'1'; digit <= u'9'; ++digit)
            m_tabularDigits = m_tabularDigits && m_metrics.horizontalAdvance(QChar(digit)) == zero;
    }

    bool tabularDigits() const { return m_tabularDigits; }

    // The width of the texts of one shape, measured on the first text of that shape.
    int widthOfShape(qint64 shape, const std::function<QString()>& text)
    {
        // The text callback runs only for the first value of a shape; later values of that shape
        // reuse the stored width without building their text.
        auto found = m_shapes.constFind(shape);
        if (found == m_shapes.constEnd())
            found = m_shapes.insert(shape, width(text()));
        return *found;
    }

    int width(const QString& text)
    {
        QString key = text;
        // With tabular digits every nonzero digit becomes '0', so texts that differ only in digits
        // share one cache entry: "1 234,5" and "9 876,1" both key as "0 000,0".
        if (m_tabularDigits) {
            for (QChar& c : key) {
                if (c >= u'1' && c <= u'9')
                    c = u'0';
            }
        }
        auto found = m_widths.constFind(key);
        if (found == m_widths.constEnd())
            found = m_widths.insert(key, ceilWidth(m_metrics, key));
        return *found;
    }

private:
    QFontMetricsF m_metrics;
    bool m_tabularDigits = false;
    QHash<QString, int> m_widths;
    QHash<qint64, int> m_shapes;
};

int wholeDigits(unsigned long long value)
{
    // Counts the decimal digits of a magnitude; zero has one digit and 12345 has five.
    int digits = 1;
    for (; value >= 10; value /= 10)
        ++digits;
    return digits;
}

// With digits of one width, the texts of whole numbers of one sign and one count of digits are
// equally wide, and so are those of numbers shown with fixed decimals; so are texts shown as
// they are that hold nothing but digits, by their length. Gives the shape of such a value, or -1
// when its text must be measured.
qint64 shapeOf(const QVariant& value, int decimals)
{
    switch (value.userType()) {
    case QMetaType::Int:
    case QMetaType::LongLong: {
        const qlonglong number = value.toLongLong();
        const unsigned long long magnitude =
            number < 0 ? 0ULL - static_cast<unsigned long long>(number) : static_cast<unsigned long long>(number);
        // Bits from 40 tag the kind (1 whole, 2 fixed decimals, 3 digit string), bit 20 the sign,
        // bits from 8 the decimals (plus one for whole numbers, 0 when none), and the low bits the
        // digit count; -123 in a two-decimal column gives 1<<40 | 1<<20 | 3<<8 | 3.
        return (1LL << 40) | (number < 0 ? 1LL << 20 : 0) | (decimals < 0 ? 0 : decimals + 1) << 8
               | wholeDigits(magnitude);
    }
    case QMetaType::Double: {
        const double number = value.toDouble();
        // Doubles without fixed decimals, non-finite ones and those of 1e15 or more get no shape
        // and are measured as text.
        if (decimals < 0 || !std::isfinite(number) || std::fabs(number) >= 1e15)
            return -1;
        // Rounding to the shown decimals first makes 9.996 with two decimals count as 10.00 with
        // two whole digits: round(999.6) is 1000, and 1000/100 is 10.
        const double scaled = std::round(std::fabs(number) * std::pow(10.0, decimals));
        const auto whole =
            static_cast<unsigned long long>(scaled) / static_cast<unsigned long long>(std::pow(10.0, decimals));
        return (2LL << 40) | (number < 0 ? 1LL << 20 : 0) | static_cast<qint64>(decimals) << 8 | wholeDigits(whole);
    }
    case QMetaType::QString: {
        // A column of fixed decimals reads the text as a number: "0012" is as narrow as "12".
        const QString text = value.toString();
        // Only columns without fixed decimals give digit strings a shape, because there the text
        // shows unchanged and its length decides the width.
        if (text.isEmpty() || decimals >= 0)
            return -1;
        // Any other character, such as a sign, a space or a separator, sends the text to be
        // measured.
        for (const QChar c : text) {
            if (c < u'0' || c > u'9')
                return -1;
        }
        return (3LL << 40) | text.size();
    }
    default:
        return -1;
    }
}

} // namespace

ColumnFitter::ColumnFitter(QTableView* view, GridFooter* footer, BandHeader* bands)
    : QObject(view), m_view(view), m_footer(footer), m_bands(bands)
{
    QHeaderView* header = view->horizontalHeader();
    // Every section resize, whether by the operator or by the view, goes through keepWide.
    connect(header, &QHeaderView::sectionResized, this, &ColumnFitter::keepWide);
    if (footer)
        connect(footer, &GridFooter::summariesChanged, this, [this] { apply(); });
    // Font and style changes on the view, its viewport, the header or the bands trigger refit or
    // apply, and viewport resizes refill spare width.
    view->installEventFilter(this);
    view->viewport()->installEventFilter(this);
    header->installEventFilter(this);
    if (bands)
        bands->installEventFilter(this);
    watchModel();
}

void ColumnFitter::watchModel()
{
    // Old connections are dropped first so a replaced model no longer drives this fitter;
    // disconnecting a default-made connection does nothing.
    for (auto& c : m_modelConnections)
        disconnect(c);
    QAbstractItemModel* model = m_view->model();
    // m_watched lets refit notice when the view's model has been replaced.
    m_watched = model;
    if (!model)
        return;
    m_modelConnections[0] = connect(model, &QAbstractItemModel::modelReset, this, &ColumnFitter::refit);
    m_modelConnections[1] =
        connect(model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int last) {
            // Inserted rows only add to the cached widths; nothing shrinks until a full refit.
            measureRows(first, last);
            apply();
        });
    m_modelConnections[2] = connect(model,
                                    &QAbstractItemModel::dataChanged,
                                    this,
                                    [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                                        // Changed rows are measured on top of the old cache, so a
                                        // cell that got shorter keeps its column wide until refit.
                                        measureRows(topLeft.row(), bottomRight.row());
                                        apply();
                                    });
    // Caption changes need no cell measurement, only a new apply, since captionWidth reads the
    // caption each time.
    m_modelConnections[3] = connect(model, &QAbstractItemModel::headerDataChanged, this, [this] { apply(); });
}

void ColumnFitter::setMinimumWidth(int column, int width)
{
    m_minimum[column] = width;
    apply();
}

void ColumnFitter::setSortable(int column, bool sortable)
{
    if (sortable)
        m_sortable.insert(column);
    else
        m_sortable.remove(column);
    apply();
}

void ColumnFitter::setCellsFitted(int column, bool fitted)
{
    if (fitted)
        m_unfitted.remove(column);
    else
        m_unfitted.insert(column);
    // The unfitted set decides which columns are measured, so the cache is rebuilt rather than
    // just applied.
    refit();
}

void ColumnFitter::setFillViewport(bool fill)
{
    m_fill = fill;
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    apply();
}

void ColumnFitter::refit()
{
    if (m_view->model() != m_watched)
        watchModel();
    // The whole cache is rebuilt, so widths shrink back once long texts are gone.
    m_cells.clear();
    const QAbstractItemModel* model = m_view->model();
    if (model && model->rowCount() > 0)
        measureRows(0, model->rowCount() - 1);
    apply();
}

void ColumnFitter::measureRows(int first, int last)
{
    const QAbstractItemModel* model = m_view->model();
    if (!model || first < 0 || last < first)
        return;
    const auto* columns = qobject_cast<const ColumnDelegate*>(m_view->itemDelegate());
    const QLocale locale = m_view->locale();
    // The view's text margins on both sides and its grid line.
    const int padding = 2 * (m_view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_view) + 1)
                        + (m_view->showGrid() ? 1 : 0) + 1;
    for (int column = 0; column < model->columnCount(); ++column) {
        // Hidden and unfitted columns are not measured and keep whatever is cached for them, which
        // after refit is nothing.
        if (m_view->isColumnHidden(column) || m_unfitted.contains(column))
            continue;
        TextMeasure measure(m_view->font());
        const int decimals = columns ? columns->decimalsOf(column) : -1;
        // Starting from the cached width means measuring only some rows can widen a column but
        // never narrow it.
        int widest = m_cells.value(column, 0);
        for (int row = first; row <= last; ++row) {
            const QModelIndex index = model->index(row, column);
            const QVariant value = index.data(Qt::DisplayRole);
            // The text is built lazily, so values whose shape is already known are never
            // formatted.
            const auto textOf = [&] {
                if (columns)
                    return columns->columnText(column, value, locale);
                if (const auto* styled = qobject_cast<const QStyledItemDelegate*>(m_view->itemDelegateForIndex(index)))
                    return styled->displayText(value, locale);
                return value.toString();
            };
            const qint64 shape = measure.tabularDigits() ? shapeOf(value, decimals) : -1;
            const int width = shape >= 0 ? measure.widthOfShape(shape, textOf) : measure.width(textOf());
            // Empty texts are skipped, so a column of empty cells gets no padding-only width and
            // stays at 0.
            if (width > 0)
                widest = std::max(widest, width + padding);
        }
        m_cells[column] = widest;
    }
}

int ColumnFitter::captionWidth(int column) const
{
    const QHeaderView* header = m_view->horizontalHeader();
    const QAbstractItemModel* model = m_view->model();
    // A hidden header needs no room, so the caption counts 0 and the cells and footer decide.
    if (!model || header->isHidden())
        return 0;
    QStyleOptionHeader option;
    option.initFrom(header);
    option.state |= QStyle::State_Horizontal;
    option.orientation = Qt::Horizontal;
    option.section = column;
    option.text = model->headerData(column, Qt::Horizontal).toString();
    option.fontMetrics = header->fontMetrics();
    option.textAlignment = header->defaultAlignment();
    option.sortIndicator = m_sortable.contains(column) ? QStyleOptionHeader::SortDown : QStyleOptionHeader::None;
    const QStyle* style = header->style();
    // The style's size for the section, with room for a sort arrow when the column is sortable, is
    // the starting width.
    const QSize contents = style->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), header);
    // The caption is drawn in the style's label area, which leaves out the arrow: widen until
    // the caption fits there.
    const int text = ceilWidth(QFontMetricsF(header->font()), option.text) + 1;
    const int height = std::max({header->height(), header->sizeHint().height(), contents.height()});
    int width = contents.width();
    option.rect = QRect(0, 0, width, height);
    // The widening stops after 1000 pixels at most, even if the label area never reaches the text
    // width.
    for (int step = 0; step < 1000 && style->subElementRect(QStyle::SE_HeaderLabel, &option, header).width() < text;
         ++step)
        option.rect.setWidth(++width);
    return width;
}

int ColumnFitter::footerWidth(int column) const
{
    return m_footer ? m_footer->neededWidth(column) : 0;
}

int ColumnFitter::neededWidth(int column) const
{
    // A column gets the largest of the four widths: minimum 60, caption 45, cells 82 and footer 70
    // give 82.
    return std::max({m_minimum.value(column, 0), captionWidth(column), m_cells.value(column, 0), footerWidth(column)});
}

void ColumnFitter::apply()
{
    const QAbstractItemModel* model = m_view->model();
    // m_applying also stops apply being re-entered from signals that its own resizes raise.
    if (!model || m_applying)
        return;
    m_applying = true;
    const QHeaderView* header = m_view->horizontalHeader();
    QList<int> shown; // in visual order
    // Columns are collected in visual order, so a band's last column and the column that takes the
    // leftovers are the rightmost ones shown.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int column = header->logicalIndex(visual);
        if (column >= 0 && !header->isSectionHidden(column))
            shown.append(column);
    }
    QHash<int, int> widths;
    for (int column : shown)
        widths[column] = std::max(neededWidth(column), m_userWidths.value(column, 0));
    if (m_bands) {
        const QFontMetricsF metrics(m_bands->font());
        // A band caption gets twice the style's header margin plus 2 pixels around it.
        const int margin = 2 * m_bands->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, m_bands) + 2;
        for (const BandHeader::Band& band : m_bands->bands()) {
            int total = 0;
            int last = -1;
            for (int column : shown) {
                if (band.columns.contains(column)) {
                    total += widths[column];
                    last = column;
                }
            }
            const int needed = ceilWidth(metrics, band.caption) + margin;
            // A band narrower than its caption gives the whole shortfall to its rightmost shown
            // column, so columns of 40 and 50 under a caption needing 120 become 40 and 80; a band
            // with no shown column is skipped.
            if (last >= 0 && total < needed)
                widths[last] += needed - total;
        }
    }
    if (m_fill && !shown.isEmpty()) {
        int total = 0;
        for (int column : shown)
            total += widths[column];
        const int spare = m_view->viewport()->width() - total;
        if (spare > 0 && total > 0) {
            int given = 0;
            for (int column : shown) {
                // Each column gets a share of the spare width in proportion to its width, rounded
                // down, and the remainder goes to the last column; spare 10 over widths 30 and 60
                // gives shares 3 and 6, plus 1 more for the last, ending at 33 and 67.
                const int share = spare * widths[column] / total;
                widths[column] += share;
                given += share;
            }
            widths[shown.last()] += spare - given;
        }
    }
    for (int column : shown) {
        // Only changed widths are set, which avoids needless resize signals and relayouts.
        if (m_view->columnWidth(column) != widths[column])
            m_view->setColumnWidth(column, widths[column]);
    }
    m_applying = false;
}

void ColumnFitter::keepWide(int column, int oldSize, int newSize)
{
    // Resizes made by apply itself and those of hidden columns are ignored.
    if (m_applying || m_view->isColumnHidden(column))
        return;
    // A drag below the need drops the stored width and restores the need; in fill mode wider drags
    // are not stored, since apply shares out the viewport width again.
    const int needed = neededWidth(column);
    if (newSize < needed) {
        m_userWidths.remove(column);
        apply();
    } else if (!m_fill && oldSize > 0) {
        // A column the operator widened keeps its width when the rows change (a column that is
        // only being shown again has no width of its own yet).
        m_userWidths[column] = newSize;
    }
}

bool ColumnFitter::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::FontChange || type == QEvent::StyleChange) {
        // A font or style change on the view alters the cell text widths, so all rows are measured
        // again; elsewhere only captions and margins change, so applying is enough.
        if (watched == m_view)
            refit();
        else
            apply();
    } else if (type == QEvent::Resize && watched == m_view->viewport() && m_fill) {
        apply();
    }
    // Events are never consumed; the filter only observes them.
    return QObject::eventFilter(watched, event);
}
