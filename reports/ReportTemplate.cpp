/*
 * Reads template XML into a ReportTemplate in one pass of a QXmlStreamReader. read() requires a
 * root <report> and hands its page, datasets, variables and band children to their readers.
 * Unknown elements at each level are skipped. Readers take attributes through number(), flag() and
 * text(), which give defaults for absent attributes and throw ReportError with the reader's line
 * for bad ones. Variable expressions are parsed and text objects compiled while reading, so syntax
 * errors surface when the template loads, and counts and coordinates are bounded.
 */
#include "reports/ReportTemplate.h"

#include "reports/ReportError.h"

#include <QLocale>
#include <QXmlStreamReader>
#include <cmath>

namespace {

// Bounds that keep a damaged or hostile file from asking for absurd work.
constexpr int MaxBands = 1000;
constexpr int MaxObjects = 20000;
constexpr double MaxCoordinate = 100000;

class TemplateReader
{
public:
    explicit TemplateReader(const QByteArray& xml) : m_xml(xml) { }

    ReportTemplate read()
    {
        // No start element means either an XML error or no content; failXml tells the two apart.
        if (!m_xml.readNextStartElement())
            failXml();
        if (m_xml.name() != QLatin1String("report"))
            fail(QStringLiteral("корневой элемент должен быть <report>, а не <%1>").arg(m_xml.name()));
        // A missing name attribute gives an empty name.
        m_result.name = m_xml.attributes().value(QLatin1String("name")).toString();
        while (m_xml.readNextStartElement()) {
            const auto name = m_xml.name();
            if (name == QLatin1String("page"))
                readPage();
            else if (name == QLatin1String("datasets"))
                readDatasets();
            else if (name == QLatin1String("variables"))
                readVariables();
            else if (name == QLatin1String("band"))
                readBand();
            else
                m_xml.skipCurrentElement();
        }
        // readNextStartElement returns false both at the root's end and on an error, so the error
        // is checked here.
        if (m_xml.hasError())
            failXml();
        // The result is moved out, so a reader serves one call.
        return std::move(m_result);
    }

private:
    [[noreturn]] void fail(const QString& what) const
    {
        // The line is the one the reader has reached at the moment of failing.
        throw ReportError(QStringLiteral("Ошибка в шаблоне отчета (строка %1): %2.").arg(m_xml.lineNumber()).arg(what));
    }

    [[noreturn]] void failXml() const
    {
        // Without an XML error the reader just ran out of input, reported as an empty file.
        const QString why = m_xml.hasError() ? m_xml.errorString() : QStringLiteral("файл пуст");
        fail(QStringLiteral("это не XML-шаблон отчета (%1)").arg(why));
    }

    double number(const QString& attribute, double fallback, double low, double high) const
    {
        const QStringView text = m_xml.attributes().value(attribute);
        // Only an absent attribute takes the fallback; anything present must parse.
        if (text.isNull())
            return fallback;
        bool ok = false;
        // The C locale takes a dot as decimal separator whatever the system locale is: " 12.5 "
        // gives 12.5, and "12,5" fails.
        const double value = QLocale::c().toDouble(text.trimmed(), &ok);
        // NaN and infinities are rejected; both bounds are inclusive.
        if (!ok || !std::isfinite(value) || value < low || value > high)
            fail(QStringLiteral("атрибут %1=\"%2\" должен быть числом от %3 до %4")
                     .arg(attribute, text.toString())
                     .arg(low)
                     .arg(high));
        return value;
    }

    bool flag(const QString& attribute, bool fallback) const
    {
        const QStringView text = m_xml.attributes().value(attribute);
        if (text.isNull())
            return fallback;
        // Only these four spellings are accepted, case-sensitively: "TRUE" or "yes" fails.
        if (text == QLatin1String("true") || text == QLatin1String("1"))
            return true;
        if (text == QLatin1String("false") || text == QLatin1String("0"))
            return false;
        fail(QStringLiteral("атрибут %1=\"%2\" должен быть true или false").arg(attribute, text.toString()));
    }

    // An absent attribute gives an empty string.
    QString text(const QString& attribute) const { return m_xml.attributes().value(attribute).toString(); }

    void readPage()
    {
        ReportPageSetup& page = m_result.page;
        // Each value defaults to what ReportPageSetup already holds.
        page.widthMm = number(QStringLiteral("width"), page.widthMm, 10, 5000);
        page.heightMm = number(QStringLiteral("height"), page.heightMm, 10, 5000);
        page.leftMm = number(QStringLiteral("left"), page.leftMm, 0, 1000);
        page.topMm = number(QStringLiteral("top"), page.topMm, 0, 1000);
        page.rightMm = number(QStringLiteral("right"), page.rightMm, 0, 1000);
        page.bottomMm = number(QStringLiteral("bottom"), page.bottomMm, 0, 1000);
        // A 210 mm width with margins of 100 and 101 leaves 9 mm and fails.
        if (page.widthMm - page.leftMm - page.rightMm < 10 || page.heightMm - page.topMm - page.bottomMm < 10)
            fail(QStringLiteral("поля страницы не оставляют места для отчета"));
        // Children of <page> are ignored.
        m_xml.skipCurrentElement();
    }

    void readDatasets()
    {
        while (m_xml.readNextStartElement()) {
            if (m_xml.name() == QLatin1String("dataset")) {
                const QString name = text(QStringLiteral("name"));
                if (name.isEmpty())
                    fail(QStringLiteral("у набора данных нет имени"));
                m_result.datasets.append(name);
            }
            // This also skips a dataset's children and passes over any other element.
            m_xml.skipCurrentElement();
        }
    }

    void readVariables()
    {
        // The category of the <variables> element is given to each variable inside it.
        const QString category = text(QStringLiteral("category"));
        while (m_xml.readNextStartElement()) {
            if (m_xml.name() == QLatin1String("variable")) {
                ReportVariable variable {text(QStringLiteral("name")), text(QStringLiteral("value")), category};
                if (variable.name.trimmed().isEmpty())
                    fail(QStringLiteral("у переменной нет имени"));
                // Parsed only to raise its error now; the tree is dropped. A blank expression is
                // kept unparsed.
                if (!variable.expression.trimmed().isEmpty())
                    ReportExpression::parse(variable.expression);
                m_result.variables.push_back(variable);
            }
            m_xml.skipCurrentElement();
        }
    }

    ReportBand::Type bandType() const
    {
        // Type names match case-sensitively; a missing type attribute is empty and fails.
        static const std::pair<const char*, ReportBand::Type> types[] = {
            {"reportTitle", ReportBand::Type::ReportTitle},
            {"pageHeader", ReportBand::Type::PageHeader},
            {"header", ReportBand::Type::Header},
            {"masterData", ReportBand::Type::MasterData},
            {"footer", ReportBand::Type::Footer},
            {"reportSummary", ReportBand::Type::ReportSummary},
            {"pageFooter", ReportBand::Type::PageFooter},
        };
        const QString type = text(QStringLiteral("type"));
        for (const auto& [name, value] : types) {
            if (type == QLatin1String(name))
                return value;
        }
        fail(QStringLiteral("неизвестный тип бэнда «%1»").arg(type));
    }

    void readBand()
    {
        // Checked before reading, so at most MaxBands bands are kept.
        if (static_cast<int>(m_result.bands.size()) >= MaxBands)
            fail(QStringLiteral("слишком много бэндов"));
        ReportBand band;
        band.type = bandType();
        band.name = text(QStringLiteral("name"));
        // The height is bounded by the page read so far; a <page> later in the file does not
        // recheck bands already read.
        band.height = number(QStringLiteral("height"), 0, 0, m_result.page.contentHeight());
        band.stretch = flag(QStringLiteral("stretch"), false);
        band.repeatOnEveryPage = flag(QStringLiteral("repeatOnEveryPage"), false);
        band.dataset = text(QStringLiteral("dataset"));
        // A masterData band must name its dataset.
        if (band.type == ReportBand::Type::MasterData && band.dataset.isEmpty())
            fail(QStringLiteral("у бэнда данных «%1» не указан набор данных").arg(band.name));
        while (m_xml.readNextStartElement()) {
            if (m_xml.name() == QLatin1String("text"))
                band.objects.push_back(readText());
            else
                m_xml.skipCurrentElement();
        }
        m_result.bands.push_back(std::move(band));
    }

    Qt::Alignment alignment() const
    {
        Qt::Alignment align;
        // A missing halign means left, a missing valign top.
        const QString h = text(QStringLiteral("halign"));
        if (h.isEmpty() || h == QLatin1String("left"))
            align |= Qt::AlignLeft;
        else if (h == QLatin1String("center"))
            align |= Qt::AlignHCenter;
        else if (h == QLatin1String("right"))
            align |= Qt::AlignRight;
        else if (h == QLatin1String("justify"))
            align |= Qt::AlignJustify;
        else
            fail(QStringLiteral("неизвестное выравнивание halign=\"%1\"").arg(h));
        const QString v = text(QStringLiteral("valign"));
        if (v.isEmpty() || v == QLatin1String("top"))
            align |= Qt::AlignTop;
        else if (v == QLatin1String("center"))
            align |= Qt::AlignVCenter;
        else if (v == QLatin1String("bottom"))
            align |= Qt::AlignBottom;
        else
            fail(QStringLiteral("неизвестное выравнивание valign=\"%1\"").arg(v));
        return align;
    }

    int frames() const
    {
        const QString frameText = text(QStringLiteral("frame"));
        // Empty or "none" gives no frame, "all" gives FrameAll; otherwise a comma list, e.g.
        // "left, bottom" gives FrameLeft|FrameBottom. Spaces around items are trimmed, a repeated
        // side sets the same bit again, and an empty item as in "left," fails.
        if (frameText.isEmpty() || frameText == QLatin1String("none"))
            return 0;
        if (frameText == QLatin1String("all"))
            return FrameAll;
        int result = 0;
        for (const QString& side : frameText.split(u',')) {
            const QString s = side.trimmed();
            if (s == QLatin1String("left"))
                result |= FrameLeft;
            else if (s == QLatin1String("top"))
                result |= FrameTop;
            else if (s == QLatin1String("right"))
                result |= FrameRight;
            else if (s == QLatin1String("bottom"))
                result |= FrameBottom;
            else
                fail(QStringLiteral("неизвестная рамка frame=\"%1\"").arg(frameText));
        }
        return result;
    }

    DisplayFormat displayFormat() const
    {
        DisplayFormat format;
        const QString kind = text(QStringLiteral("format"));
        if (kind.isEmpty() || kind == QLatin1String("text"))
            format.kind = DisplayFormat::Kind::Text;
        else if (kind == QLatin1String("number"))
            format.kind = DisplayFormat::Kind::Number;
        else if (kind == QLatin1String("boolean"))
            format.kind = DisplayFormat::Kind::Boolean;
        else if (kind == QLatin1String("date"))
            format.kind = DisplayFormat::Kind::Date;
        else
            fail(QStringLiteral("неизвестный вид формата format=\"%1\"").arg(kind));
        format.format = text(QStringLiteral("formatString"));
        format.decimalSeparator = text(QStringLiteral("decimalSeparator"));
        // The format string and separator are checked by DisplayFormat::validate.
        format.validate();
        return format;
    }

    ReportTextObject readText()
    {
        // Counted before the check across all bands, so at most MaxObjects objects are read.
        if (++m_objects > MaxObjects)
            fail(QStringLiteral("слишком много объектов"));
        ReportTextObject object;
        object.name = text(QStringLiteral("name"));
        // Left and top may be negative; width and height may not.
        const double left = number(QStringLiteral("left"), 0, -MaxCoordinate, MaxCoordinate);
        const double top = number(QStringLiteral("top"), 0, -MaxCoordinate, MaxCoordinate);
        const double width = number(QStringLiteral("width"), 0, 0, MaxCoordinate);
        const double height = number(QStringLiteral("height"), 0, 0, MaxCoordinate);
        object.rect = QRectF(left, top, width, height);
        const QString family = text(QStringLiteral("font"));
        if (!family.isEmpty())
            object.font.family = family;
        // The size is truncated to whole pixels: 10.7 gives 10.
        object.font.pixelSize = static_cast<int>(number(QStringLiteral("size"), object.font.pixelSize, 1, 500));
        object.font.bold = flag(QStringLiteral("bold"), false);
        object.font.italic = flag(QStringLiteral("italic"), false);
        object.align = alignment();
        object.frames = frames();
        // Frames default to width 1 and text wraps unless told otherwise.
        object.frameWidth = number(QStringLiteral("frameWidth"), 1, 0, 20);
        object.wordWrap = flag(QStringLiteral("wordWrap"), true);
        object.format = displayFormat();
        // Taken before reading the text, which moves the reader to the element's end, so messages
        // point to where the object starts.
        const qint64 line = m_xml.lineNumber();
        // Child elements inside <text> are skipped; only its own character data is kept.
        object.text = m_xml.readElementText(QXmlStreamReader::SkipChildElements);
        if (m_xml.hasError())
            failXml();
        // Each CR LF pair becomes one LF before compiling.
        object.text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        try {
            object.compiled = CompiledText::compile(object.text);
        } catch (const ReportError& error) {
            // The compile message is wrapped with the object's start line and name.
            throw ReportError(QStringLiteral("Ошибка в шаблоне отчета (строка %1, объект «%2»): %3")
                                  .arg(line)
                                  .arg(object.name, error.message()));
        }
        return object;
    }

    QXmlStreamReader m_xml;
    ReportTemplate m_result;
    // Counts text objects over the whole template, not per band.
    int m_objects = 0;
};

} // namespace

ReportTemplate ReportTemplate::parse(const QByteArray& xml)
{
    // A fresh reader is made for every call.
    TemplateReader reader(xml);
    return reader.read();
}
