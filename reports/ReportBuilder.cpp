/*
 * Lays out a report template into PreparedReport pages. build first checks that every field, data
 * band and variable an expression names exists. It then lays the report out once, and again with
 * the known page count if any expression uses TotalPages. layout walks the bands in template order
 * and hands each to placeBand, which evaluates the texts, stretches lines, breaks pages and
 * records items; page headers and footers are added last by placePageBands. Expressions are
 * evaluated with the builder passed in, which supplies field values from m_currentRow, running
 * aggregates over the rows in m_printed, and variables. Mutable caches let the const methods
 * memoize.
 */
#include "reports/ReportBuilder.h"

#include "reports/ReportError.h"
#include "reports/ReportValue.h"

#include <QDate>
#include <QFont>
#include <QGuiApplication>
#include <limits>

namespace {

// Inner gaps between a text object's frame and its text.
constexpr double GapX = 2;
constexpr double GapY = 1;
// A report this long is a runaway, not a print.
constexpr int MaxPages = 100000;
// Variables that name variables are followed this deep at most.
constexpr int MaxVariableNesting = 50;

// Matches variable nodes by name in any case across every object's expressions; only a match makes
// build run a second pass.
bool usesTotalPages(const ReportTemplate& definition)
{
    bool used = false;
    for (const ReportBand& band : definition.bands) {
        for (const ReportTextObject& object : band.objects) {
            for (const CompiledText::Part& part : object.compiled.parts) {
                if (!part.expr)
                    continue;
                ReportExpression::forEachNode(*part.expr, [&](const ExprNode& node) {
                    if (node.kind == ExprNode::Kind::Variable
                        && node.name.compare(QLatin1String("TotalPages"), Qt::CaseInsensitive) == 0)
                        used = true;
                });
            }
        }
    }
    return used;
}

} // namespace

ReportBuilder::ReportBuilder(const ReportTemplate& definition,
                             const std::vector<ReportVariable>& variables,
                             const QHash<QString, const ReportDataset*>& datasets)
    : m_template(definition), m_datasets(datasets)
{
    // Variable names are stored lowercased so lookups ignore case; a later variable with the same
    // name replaces an earlier one.
    for (const ReportVariable& variable : variables)
        m_variables.insert(variable.name.toLower(), variable.expression);
    // Text is measured only where fonts can be: a GUI application is running.
    m_measure = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

PreparedReport ReportBuilder::build()
{
    check();
    layout(0);
    // The first pass has no total, so during it TotalPages reads 0. The second pass clears row
    // positions, printed counts and aggregate totals so it starts from the same state, then runs
    // with the first pass's page count.
    if (usesTotalPages(m_template)) {
        const int total = m_result.pageCount();
        m_printed.clear();
        m_currentRow.clear();
        m_aggregates.clear();
        layout(total);
    }
    return std::move(m_result);
}

// Everything an expression names must exist before the first page is laid out.
void ReportBuilder::check() const
{
    // Each expression gets its own seen set, and any error is rethrown with the object's name and
    // the expression's source.
    for (const ReportBand& band : m_template.bands) {
        for (const ReportTextObject& object : band.objects) {
            for (const CompiledText::Part& part : object.compiled.parts) {
                if (!part.expr)
                    continue;
                try {
                    QSet<QString> seen;
                    checkNode(*part.expr, seen);
                } catch (const ReportError& error) {
                    throw ReportError(QStringLiteral("Ошибка в отчете (объект «%1», выражение [%2]): %3")
                                          .arg(object.name, part.source, error.message()));
                }
            }
        }
    }
}

void ReportBuilder::checkNode(const ExprNode& root, QSet<QString>& seenVariables) const
{
    // Visits every node of the expression. A variable already in the seen set is not checked
    // again, so a self-reference does not recurse here. A user variable's expression is parsed and
    // checked with the same seen set; any other name goes to variable(), which returns the
    // built-ins and throws on the rest.
    ReportExpression::forEachNode(root, [&](const ExprNode& node) {
        switch (node.kind) {
        case ExprNode::Kind::Field: {
            const ReportDataset* data = dataset(node.name);
            if (data->fieldIndex(node.field) < 0)
                throw ReportError(QStringLiteral("в наборе данных «%1» нет поля «%2».").arg(node.name, node.field));
            break;
        }
        case ExprNode::Kind::Aggregate:
            dataBand(node.band);
            break;
        case ExprNode::Kind::Variable: {
            const QString key = node.name.toLower();
            if (seenVariables.contains(key))
                break;
            if (seenVariables.size() > MaxVariableNesting)
                throw ReportError(QStringLiteral("слишком глубокая вложенность переменных."));
            seenVariables.insert(key);
            if (!m_variables.contains(key)) {
                variable(node.name); // built-in or unknown (throws)
                break;
            }
            const QString expression = m_variables.value(key);
            if (!expression.trimmed().isEmpty())
                checkNode(*ReportExpression::parse(expression), seenVariables);
            break;
        }
        default:
            break;
        }
    });
}

const ReportDataset* ReportBuilder::dataset(const QString& name) const
{
    // The lookup uses the lowercased name, so datasets match only under lowercase keys in the hash
    // given to the constructor.
    const ReportDataset* data = m_datasets.value(name.toLower());
    if (!data)
        throw ReportError(QStringLiteral("набор данных «%1» не подключен к отчету.").arg(name));
    return data;
}

const ReportBand* ReportBuilder::dataBand(const QString& name) const
{
    // Only MasterData bands count; a band of another type with the same name is never matched.
    for (const ReportBand& band : m_template.bands) {
        if (band.type == ReportBand::Type::MasterData && band.name.compare(name, Qt::CaseInsensitive) == 0)
            return &band;
    }
    throw ReportError(QStringLiteral("в отчете нет бэнда данных «%1».").arg(name));
}

QVariant ReportBuilder::variable(const QString& name) const
{
    const QString key = name.toLower();
    const auto found = m_variables.constFind(key);
    // User variables are tried first, so a user variable named Page hides the built-in one. An
    // empty expression yields an empty string.
    if (found != m_variables.constEnd()) {
        if (found->trimmed().isEmpty())
            return QString();
        // m_evaluating holds the variables whose evaluation is in progress, so a chain such as A
        // to B to A throws here instead of recursing endlessly.
        if (m_evaluating.contains(key))
            throw ReportError(QStringLiteral("переменная «%1» ссылается сама на себя.").arg(name));
        if (m_evaluating.size() > MaxVariableNesting)
            throw ReportError(QStringLiteral("слишком глубокая вложенность переменных."));
        // Each variable is parsed once and then reused from m_variableExprs.
        ExprPtr& expr = m_variableExprs[key];
        if (!expr)
            expr = ReportExpression::parse(*found);
        m_evaluating.insert(key);
        // The key is removed on success and on failure alike, so a failed evaluation does not
        // leave the variable marked as in progress.
        try {
            QVariant value = ReportExpression::evaluate(*expr, *this);
            m_evaluating.remove(key);
            return value;
        } catch (...) {
            m_evaluating.remove(key);
            throw;
        }
    }
    if (key == QLatin1String("page"))
        return m_page;
    if (key == QLatin1String("totalpages"))
        return m_totalPages;
    // Date is read each time it is asked for, not fixed when the build starts.
    if (key == QLatin1String("date"))
        return QDate::currentDate();
    throw ReportError(QStringLiteral("неизвестная переменная «%1».").arg(name));
}

QVariant ReportBuilder::field(const QString& datasetName, const QString& fieldName) const
{
    const ReportDataset* data = dataset(datasetName);
    const int column = data->fieldIndex(fieldName);
    if (column < 0)
        throw ReportError(QStringLiteral("в наборе данных «%1» нет поля «%2».").arg(datasetName, fieldName));
    // A dataset with no current row reads row 0; a row outside the data, as in an empty dataset,
    // yields a null value.
    const int row = m_currentRow.value(datasetName.toLower(), 0);
    if (row < 0 || row >= data->rowCount())
        return {};
    return data->value(row, column);
}

// Aggregates run over the rows their data band has printed so far; in a footer that is every
// row. The totals are kept per expression and only the rows added since the last call are read.
QVariant ReportBuilder::aggregate(const ExprNode& node) const
{
    // COUNT needs no evaluation: it is the number of rows the band has printed.
    const ReportBand* band = dataBand(node.band);
    const int printed = m_printed.value(band->name.toLower(), 0);
    if (node.name == QLatin1String("COUNT"))
        return printed;
    // Totals are keyed by the node's address, so each aggregate in the template keeps its own
    // running state; build clears them between passes.
    Aggregate& total = m_aggregates[&node];
    const QString datasetKey = band->dataset.toLower();
    const int savedRow = m_currentRow.value(datasetKey, 0);
    try {
        // Only rows not yet counted are evaluated, each with the dataset moved to that row. With 5
        // rows printed and 3 counted, rows 3 and 4 are read.
        for (; total.counted < printed; ++total.counted) {
            m_currentRow[datasetKey] = total.counted;
            const QVariant value = ReportExpression::evaluate(*node.args.at(0), *this);
            // Null values are skipped and do not count toward AVG.
            if (value.isNull())
                continue;
            double number = 0;
            if (!ReportValue::toNumber(value, &number))
                throw ReportError(
                    QStringLiteral("значение «%1» не число для %2.").arg(ReportValue::toText(value), node.name));
            const bool whole = ReportValue::isIntegral(value);
            // Once a single non-integral value is seen, SUM returns the double sum instead of the
            // exact integer sum.
            total.integral = total.integral && whole;
            total.sum += number;
            if (whole)
                total.wholeSum += value.toLongLong(); // 128 bits: no sum of 64-bit rows overflows it
            // MIN and MAX keep the original value but compare as doubles.
            if (total.values == 0 || number < total.min.toDouble())
                total.min = value;
            if (total.values == 0 || number > total.max.toDouble())
                total.max = value;
            ++total.values;
        }
    } catch (...) {
        // The caller's row is restored on both paths, so the expression being evaluated still sees
        // its own row.
        m_currentRow[datasetKey] = savedRow;
        throw;
    }
    m_currentRow[datasetKey] = savedRow;
    if (node.name == QLatin1String("SUM")) {
        if (!total.integral)
            return total.sum;
        // An exact integer sum that does not fit 64 bits throws instead of wrapping.
        if (total.wholeSum > std::numeric_limits<qlonglong>::max()
            || total.wholeSum < std::numeric_limits<qlonglong>::min())
            throw ReportError(
                QStringLiteral("сумма %1 целых значений не помещается в целое число (64 бита).").arg(total.values));
        return qlonglong(total.wholeSum);
    }
    if (node.name == QLatin1String("AVG"))
        return total.values ? QVariant(total.sum / total.values) : QVariant(0);
    if (node.name == QLatin1String("MIN"))
        return total.min;
    // Any name not matched above yields the maximum.
    return total.max;
}

QString ReportBuilder::evaluateText(const ReportTextObject& object) const
{
    QString text;
    // Literal parts are copied as they are; each expression's value goes through the object's
    // display format.
    for (const CompiledText::Part& part : object.compiled.parts) {
        if (!part.expr) {
            text += part.literal;
            continue;
        }
        try {
            text += object.format.apply(ReportExpression::evaluate(*part.expr, *this));
        } catch (const ReportError& error) {
            throw ReportError(QStringLiteral("Ошибка в отчете (объект «%1», выражение [%2]): %3")
                                  .arg(object.name, part.source, error.message()));
        }
    }
    return text;
}

const QFontMetricsF& ReportBuilder::metrics(const ReportFont& font) const
{
    // Fonts are cached by family, pixel size, bold and italic. The shared_ptr keeps each metrics
    // object at a fixed address, so a returned reference survives later insertions into m_metrics.
    const QString key =
        QStringLiteral("%1|%2|%3|%4").arg(font.family).arg(font.pixelSize).arg(font.bold).arg(font.italic);
    std::shared_ptr<QFontMetricsF>& cached = m_metrics[key];
    if (!cached) {
        QFont qfont(font.family);
        qfont.setPixelSize(font.pixelSize);
        qfont.setBold(font.bold);
        qfont.setItalic(font.italic);
        qfont.setHintingPreference(QFont::PreferNoHinting);
        cached = std::make_shared<QFontMetricsF>(qfont);
    }
    return *cached;
}

// The height a text needs when it does not fit on one line of its object; 0 when it does.
double ReportBuilder::neededHeight(const ReportTextObject& object, const QString& text) const
{
    // Without a GUI application, or with an empty text, an object never grows.
    if (!m_measure || text.isEmpty())
        return 0;
    // The gaps are taken on both sides, so an object 100 wide leaves 96 for text.
    const double width = object.rect.width() - 2 * GapX;
    if (width <= 0)
        return 0;
    const QFontMetricsF& fm = metrics(object.font);
    const bool multiLine = text.contains(u'\n');
    // A single-line text that fits, or that is not allowed to wrap, keeps the design height.
    if (!multiLine && (!object.wordWrap || advance(object, text) <= width))
        return 0;
    const int flags = static_cast<int>(object.align) | (object.wordWrap ? Qt::TextWordWrap : 0);
    // The very tall rectangle lets only the width limit the layout, so the height is what the
    // wrapped text needs.
    const QRectF bounds = fm.boundingRect(QRectF(0, 0, width, 1.0e6), flags, text);
    // A single word wider than its object stays on one line (it is cut at the edge): the design
    // height is meant for one line, so that is no reason to grow.
    if (bounds.height() < 1.5 * fm.lineSpacing())
        return 0;
    return bounds.height() + 2 * GapY;
}

// The width of an object's text on one line at its own font. Each row's texts are measured once
// for both the band's height and the object's font.
double ReportBuilder::advance(const ReportTextObject& object, const QString& text) const
{
    // Each object caches one text and its width; a different text is measured again.
    auto& [measured, width] = m_advances[&object];
    if (measured.isNull() || measured != text) {
        measured = text;
        width = metrics(object.font).horizontalAdvance(text);
    }
    return width;
}

// A word wider than its object, such as a long figure, would be cut at the object's edge and
// lose digits: the font is made smaller until the widest word fits.
ReportFont ReportBuilder::fittedFont(const ReportTextObject& object, const QString& text) const
{
    ReportFont font = object.font;
    if (!m_measure || text.isEmpty())
        return font;
    const double width = object.rect.width() - 2 * GapX;
    constexpr double Slack = 0.01;
    // The slack keeps rounding in the measurement from shrinking a text that fits.
    if (width <= 0 || advance(object, text) <= width + Slack)
        return font;
    const int flags = static_cast<int>(object.align) | (object.wordWrap ? Qt::TextWordWrap : 0);
    // The pixel size drops one step at a time until the wrapped layout is no wider than the area,
    // stopping at 1.
    while (font.pixelSize > 1
           && metrics(font).boundingRect(QRectF(0, 0, width, 1.0e6), flags, text).width() > width + Slack)
        --font.pixelSize;
    return font;
}

// In a stretching band the objects that start at the same height form a line. A line is as
// tall as the tallest text in it needs, and each of its objects takes that height, so framed
// cells stay even. Whatever starts below a line that grew moves down by as much, so a long
// text pushes the lines after it down instead of running over them. Returns the band's height.
double ReportBuilder::stretchObjects(const ReportBand& band,
                                     const std::vector<QString>& texts,
                                     std::vector<QRectF>& rects) const
{
    constexpr double SameLine = 0.5;
    const size_t count = band.objects.size();
    std::vector<size_t> order(count);
    for (size_t i = 0; i < count; ++i)
        order[i] = i;
    // The stable sort keeps objects with equal tops in template order.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return band.objects[a].rect.top() < band.objects[b].rect.top();
    });
    std::vector<double> shift(count, 0);
    std::vector<double> grow(count, 0);
    double designBottom = 0;
    for (const ReportTextObject& object : band.objects)
        designBottom = std::max(designBottom, object.rect.bottom());
    double lowest = designBottom;
    // Each pass takes one line: every object whose top is within SameLine of the first object's
    // top.
    for (size_t first = 0; first < count;) {
        const double top = band.objects[order[first]].rect.top();
        size_t end = first;
        double lineShift = 0;
        // A line moves down by the largest shift plus growth among earlier objects that end at or
        // above its top.
        for (size_t j = 0; j < first; ++j) {
            const size_t above = order[j];
            if (band.objects[above].rect.bottom() <= top + SameLine)
                lineShift = std::max(lineShift, shift[above] + grow[above]);
        }
        double needBottom = 0;
        double lineBottom = 0;
        for (; end < count && band.objects[order[end]].rect.top() < top + SameLine; ++end) {
            const ReportTextObject& object = band.objects[order[end]];
            const double needed = std::max(object.rect.height(), neededHeight(object, texts[order[end]]));
            needBottom = std::max(needBottom, object.rect.top() + needed);
            lineBottom = std::max(lineBottom, object.rect.bottom());
        }
        // Every object in the line grows by the same amount. If the line's design bottom is 10 and
        // a text needs to reach 30, every object in it grows by 20, and a line starting at 10
        // below it shifts by 20.
        const double lineGrow = std::max(0.0, needBottom - lineBottom);
        for (size_t j = first; j < end; ++j) {
            const size_t i = order[j];
            shift[i] = lineShift;
            grow[i] = lineGrow;
            rects[i] =
                QRectF(rects[i].left(), rects[i].top() + lineShift, rects[i].width(), rects[i].height() + lineGrow);
            lowest = std::max(lowest, rects[i].bottom());
        }
        first = end;
    }
    // The band grows by how far its lowest object moved past the design bottom, and never shrinks
    // below its design height. A band 20 high whose objects end at 20 but now reach 40 becomes 40
    // high.
    return std::max(band.height, band.height + lowest - designBottom);
}

void ReportBuilder::newPage()
{
    // The page limit turns a runaway report into an error instead of endless pages.
    if (m_result.pageCount() >= MaxPages)
        throw ReportError(QStringLiteral("Отчет занимает больше %1 страниц.").arg(MaxPages));
    m_result.pages.emplace_back();
    m_page = m_result.pageCount();
    double header = 0;
    double footer = 0;
    for (const ReportBand& band : m_template.bands) {
        if (band.type == ReportBand::Type::PageHeader)
            header += band.height;
        else if (band.type == ReportBand::Type::PageFooter)
            footer += band.height;
    }
    // Body bands start below all page headers and must end above all page footers.
    m_y = header;
    m_pageTop = header;
    m_bottom = m_template.page.contentHeight() - footer;
}

void ReportBuilder::placeBand(const ReportBand& band, int row)
{
    // The texts are evaluated before any page break, while the current row is still set for this
    // band.
    std::vector<QString> texts;
    texts.reserve(band.objects.size());
    for (const ReportTextObject& object : band.objects)
        texts.push_back(evaluateText(object));
    std::vector<QRectF> rects;
    rects.reserve(band.objects.size());
    for (const ReportTextObject& object : band.objects)
        rects.push_back(object.rect);
    const double height = band.stretch ? stretchObjects(band, texts, rects) : band.height;
    constexpr double Tolerance = 0.01;
    // A page breaks only when the band does not fit and the page already holds something, so a
    // band taller than a page is never pushed onto page after page.
    if (m_y + height > m_bottom + Tolerance && m_y > m_pageTop + Tolerance) {
        newPage();
        // A header that repeats goes above the rows that continue on the new page.
        if (row >= 0 && m_repeatHeader)
            placeBand(*m_repeatHeader, -1);
    }
    // A band taller than a whole page is cut at the page's bottom edge.
    const double shown = std::min(height, m_bottom - m_y);
    PreparedPage& page = m_result.pages.back();
    for (size_t i = 0; i < band.objects.size(); ++i) {
        const ReportTextObject& object = band.objects[i];
        QRectF rect = rects[i].translated(0, m_y);
        // Objects that start below the cut are dropped, and the others are clipped to it.
        if (rect.top() >= m_y + shown)
            continue;
        rect.setBottom(std::min(rect.bottom(), m_y + shown));
        PreparedItem item;
        item.rect = rect;
        item.text = texts[i];
        item.font = fittedFont(object, item.text);
        item.align = object.align;
        item.frames = object.frames;
        item.frameWidth = object.frameWidth;
        item.wordWrap = object.wordWrap;
        item.objectName = object.name;
        item.bandName = band.name;
        item.row = band.type == ReportBand::Type::MasterData ? row : -1;
        page.items.push_back(std::move(item));
    }
    // If m_y is already past the bottom, shown is negative; the max keeps m_y from moving back up.
    m_y += std::max(shown, 0.0);
}

// Page headers and footers are filled in once the pages are known, so they can show
// [Page] and [TotalPages].
void ReportBuilder::placePageBands()
{
    // Page headers stack down from the top and page footers from the top of the footer area, in
    // template order. Page bands are neither stretched nor cut. Setting m_page on each page lets
    // [Page] show that page's number.
    const int total = m_result.pageCount();
    for (int index = 0; index < total; ++index) {
        m_page = index + 1;
        m_totalPages = total;
        double top = 0;
        double footerHeight = 0;
        for (const ReportBand& band : m_template.bands) {
            if (band.type == ReportBand::Type::PageFooter)
                footerHeight += band.height;
        }
        double bottom = m_template.page.contentHeight() - footerHeight;
        for (const ReportBand& band : m_template.bands) {
            double* y = band.type == ReportBand::Type::PageHeader   ? &top
                        : band.type == ReportBand::Type::PageFooter ? &bottom
                                                                    : nullptr;
            if (!y)
                continue;
            for (const ReportTextObject& object : band.objects) {
                PreparedItem item;
                item.rect = object.rect.translated(0, *y);
                item.text = evaluateText(object);
                item.font = fittedFont(object, item.text);
                item.align = object.align;
                item.frames = object.frames;
                item.frameWidth = object.frameWidth;
                item.wordWrap = object.wordWrap;
                item.objectName = object.name;
                item.bandName = band.name;
                m_result.pages[static_cast<size_t>(index)].items.push_back(std::move(item));
            }
            *y += band.height;
        }
    }
}

void ReportBuilder::layout(int totalPages)
{
    // Each pass starts from an empty result and places its first page before any band.
    m_result = PreparedReport();
    m_result.page = m_template.page;
    m_totalPages = totalPages;
    m_repeatHeader = nullptr;
    newPage();
    for (const ReportBand& band : m_template.bands) {
        switch (band.type) {
        case ReportBand::Type::PageHeader:
        case ReportBand::Type::PageFooter:
            break;
        case ReportBand::Type::Header:
            // A repeating header stays in force only until the next data band has finished.
            m_repeatHeader = band.repeatOnEveryPage ? &band : nullptr;
            placeBand(band, -1);
            break;
        case ReportBand::Type::MasterData: {
            const QString key = band.dataset.toLower();
            const ReportDataset* data = m_datasets.value(key);
            // A dataset that is not connected gives the band no rows.
            const int rows = data ? data->rowCount() : 0;
            const QString bandKey = band.name.toLower();
            for (int row = 0; row < rows; ++row) {
                m_currentRow[key] = row;
                m_printed[bandKey] = row + 1; // a running total includes its own row
                placeBand(band, row);
            }
            // After the rows, the dataset stays on its last row, so footers and summaries read the
            // last row's fields.
            if (rows > 0)
                m_currentRow[key] = rows - 1;
            m_repeatHeader = nullptr;
            break;
        }
        case ReportBand::Type::ReportTitle:
        case ReportBand::Type::Footer:
        case ReportBand::Type::ReportSummary:
            placeBand(band, -1);
            break;
        }
    }
    // In the first pass this fills in the total now known, before the page bands are placed.
    if (m_totalPages == 0)
        m_totalPages = m_result.pageCount();
    placePageBands();
}
