/*
 * Writes an Export::Table as a one-sheet XLSX workbook with libxlsxwriter. write reserves a
 * temporary file beside the target. With CNumericLocale in force, it makes one plain and one bold
 * number format per column, writes the header row, the data rows and a bold totals row, and sizes
 * each column from displayLength. The Workbook guard closes the book if an exception leaves the
 * block. The first cell error is kept and reported after every cell has been tried. The target is
 * replaced by rename only after the book has closed without error.
 */
#include "export/XlsxWriter.h"

#include "app/AppError.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <xlsxwriter.h>

#include <algorithm>
#include <clocale>
#include <locale.h>

namespace XlsxWriter {

namespace {

// Display formats in the spreadsheet's own notation.
QByteArray numberFormat(const Export::Column& column)
{
    // Integer columns get thousands separators unless grouping is off. A Decimal column with 3
    // decimals gets "#,##0.000". A Decimal column with no decimals, and every other kind, uses
    // General.
    if (column.kind == Export::Kind::Integer)
        return column.grouping ? QByteArray("#,##0") : QByteArray("0");
    if (column.kind == Export::Kind::Decimal && column.decimals > 0)
        return "#,##0." + QByteArray(column.decimals, '0');
    return QByteArray("General");
}

int displayLength(const QVariant& value, const Export::Column& column)
{
    switch (value.metaType().id()) {
    case QMetaType::UnknownType:
        return 0;
    case QMetaType::QDate:
        return 10;
    case QMetaType::LongLong: {
        const int digits = int(QString::number(value.toLongLong()).size());
        // Adds room for group separators. For example, 1234567 has 7 digits and counts as 7 + 2 =
        // 9.
        return digits + digits / 3;
    }
    case QMetaType::Double: {
        const int length = int(Export::numberText(value.toDouble(), column.decimals).size());
        // A quarter more covers separators. For example, "1234.500" is 8 long and counts as 10.
        return length + length / 4;
    }
    default: {
        int longest = 0;
        // Text with several lines is measured by its longest line, because such cells wrap.
        for (const QString& line : value.toString().split(u'\n'))
            longest = std::max(longest, int(line.size()));
        return longest;
    }
    }
}

// libxlsxwriter prints numbers with printf, which follows LC_NUMERIC: under a locale with the
// decimal comma it would write "0,423" into the sheet's XML, which no reader accepts. The C
// locale is put in force for this thread while the workbook is written.
class CNumericLocale
{
public:
    // uselocale changes the locale of the calling thread only, so other threads keep theirs. If
    // newlocale fails, nothing is switched and the destructor does nothing.
    CNumericLocale() : m_c(newlocale(LC_ALL_MASK, "C", locale_t(nullptr)))
    {
        if (m_c)
            m_previous = uselocale(m_c);
    }
    ~CNumericLocale()
    {
        if (m_c) {
            // The previous locale is put back before the C one is freed, because a locale must not
            // be freed while the thread still uses it.
            uselocale(m_previous);
            freelocale(m_c);
        }
    }
    // A copy would restore and free the same locale twice.
    CNumericLocale(const CNumericLocale&) = delete;
    CNumericLocale& operator=(const CNumericLocale&) = delete;

private:
    locale_t m_c;
    locale_t m_previous = nullptr;
};

class Workbook
{
public:
    // workbook_new can return null. write checks get() before using the book.
    explicit Workbook(const QByteArray& path) : m_book(workbook_new(path.constData())) { }
    ~Workbook()
    {
        // Closes a book still open when an exception leaves write early. close() sets m_book to
        // null, so a book closed there is not closed again here.
        if (m_book)
            workbook_close(m_book);
    }
    lxw_workbook* get() const { return m_book; }
    lxw_error close()
    {
        const lxw_error result = workbook_close(m_book);
        m_book = nullptr;
        return result;
    }

private:
    lxw_workbook* m_book;
};

} // namespace

// Drops the characters a sheet name may not hold, keeps at most 31, strips apostrophes from both
// ends, and falls back to "Лист1" when nothing is left. For example, "Сводка: итог" becomes
// "Сводка итог".
QString sheetName(const QString& wanted)
{
    QString name;
    for (QChar c : wanted) {
        if (!QStringLiteral("[]:*?/\\").contains(c) && c.unicode() >= 0x20)
            name += c;
    }
    name = name.trimmed().left(31);
    while (name.startsWith(u'\''))
        name.remove(0, 1);
    while (name.endsWith(u'\''))
        name.chop(1);
    return name.isEmpty() ? QStringLiteral("Лист1") : name;
}

void write(const Export::Table& table, const QString& path)
{
    const QFileInfo target(path);
    const auto failure = [&](const QString& reason) {
        return AppError(QStringLiteral("Не удалось записать файл %1: %2.").arg(QDir::toNativeSeparators(path), reason));
    };
    // The folder is checked first so that a missing folder gets its own reason, not the temporary
    // file's error text.
    if (!target.absoluteDir().exists())
        throw failure(QStringLiteral("нет такой папки"));

    // The workbook is made under a temporary name beside the target and then put in its place,
    // so a failed export never leaves half a file under the chosen name.
    QTemporaryFile temporary(target.absoluteDir().filePath(QStringLiteral(".export-XXXXXX.xlsx")));
    // The temporary file is opened only to reserve a unique name and is closed at once.
    // libxlsxwriter then writes to that path itself.
    if (!temporary.open())
        throw failure(temporary.errorString());
    const QString temporaryPath = temporary.fileName();
    temporary.close();

    {
        // Must stay alive for the whole block, book.close() included, because the workbook's XML
        // is written when it closes.
        const CNumericLocale pointDecimals;
        // encodeName gives the path in the local 8-bit file name encoding that the C library
        // expects.
        Workbook book(QFile::encodeName(temporaryPath));
        if (!book.get())
            throw failure(QStringLiteral("не удалось создать книгу"));
        lxw_worksheet* sheet = workbook_add_worksheet(book.get(), sheetName(table.sheetName).toUtf8().constData());
        if (!sheet)
            throw failure(QStringLiteral("не удалось создать лист"));

        // Formats belong to the workbook and live until it closes, so these raw pointers stay
        // usable for the whole block.
        lxw_format* header = workbook_add_format(book.get());
        format_set_bold(header);
        format_set_text_wrap(header);
        format_set_align(header, LXW_ALIGN_CENTER);
        format_set_align(header, LXW_ALIGN_VERTICAL_CENTER);
        lxw_format* wrapped = workbook_add_format(book.get());
        format_set_text_wrap(wrapped);
        format_set_align(wrapped, LXW_ALIGN_VERTICAL_TOP);
        lxw_format* date = workbook_add_format(book.get());
        format_set_num_format(date, "dd.mm.yyyy");
        lxw_format* boldDate = workbook_add_format(book.get());
        format_set_num_format(boldDate, "dd.mm.yyyy");
        format_set_bold(boldDate);
        lxw_format* boldText = workbook_add_format(book.get());
        format_set_bold(boldText);
        std::vector<lxw_format*> numbers;
        std::vector<lxw_format*> boldNumbers;
        // Each column gets its own plain and bold format, indexed like the columns, because the
        // number format depends on the column.
        for (const Export::Column& column : table.columns) {
            const QByteArray format = numberFormat(column);
            lxw_format* plain = workbook_add_format(book.get());
            format_set_num_format(plain, format.constData());
            lxw_format* bold = workbook_add_format(book.get());
            format_set_num_format(bold, format.constData());
            format_set_bold(bold);
            numbers.push_back(plain);
            boldNumbers.push_back(bold);
        }

        std::vector<int> widths(size_t(table.columns.size()), 0);
        lxw_error error = LXW_NO_ERROR;
        const auto writeCell = [&](lxw_row_t row, int c, const QVariant& value, bool bold) {
            const Export::Column& column = table.columns[c];
            widths[size_t(c)] = std::max(widths[size_t(c)], displayLength(value, column));
            lxw_error result = LXW_NO_ERROR;
            switch (value.metaType().id()) {
            case QMetaType::UnknownType:
                return;
            case QMetaType::LongLong:
            case QMetaType::Double:
                result = worksheet_write_number(
                    sheet, row, lxw_col_t(c), value.toDouble(), bold ? boldNumbers[size_t(c)] : numbers[size_t(c)]);
                break;
            case QMetaType::QDate: {
                const QDate d = value.toDate();
                // The time part is zero, so the cell holds only the date.
                lxw_datetime when = {d.year(), d.month(), d.day(), 0, 0, 0};
                result = worksheet_write_datetime(sheet, row, lxw_col_t(c), &when, bold ? boldDate : date);
                break;
            }
            default: {
                const QString text = value.toString();
                // Only text containing a line break gets the wrapping format. Other plain text
                // gets the default format (nullptr).
                lxw_format* format = bold ? boldText : (text.contains(u'\n') ? wrapped : nullptr);
                result = worksheet_write_string(sheet, row, lxw_col_t(c), text.toUtf8().constData(), format);
                break;
            }
            }
            // Only the first error is kept. Writing goes on so every width is still measured, and
            // the error is raised after all rows.
            if (result != LXW_NO_ERROR && error == LXW_NO_ERROR)
                error = result;
        };

        for (int c = 0; c < table.columns.size(); ++c) {
            // Row 0 holds the headers. Each header's length is the starting width of its column,
            // and cells can only make it wider.
            worksheet_write_string(sheet, 0, lxw_col_t(c), table.columns[c].header.toUtf8().constData(), header);
            widths[size_t(c)] = int(table.columns[c].header.size());
        }
        // Data starts at row 1. After the loop, row points just past the last data row, which is
        // where the totals go.
        lxw_row_t row = 1;
        for (const QVariantList& values : table.rows) {
            for (int c = 0; c < table.columns.size(); ++c)
                writeCell(row, c, values.value(c), false);
            ++row;
        }
        if (!table.totals.isEmpty()) {
            for (int c = 0; c < table.columns.size(); ++c)
                writeCell(row, c, table.totals.value(c), true);
        }
        // Freezes the first row so the headers stay visible while scrolling.
        worksheet_freeze_panes(sheet, 1, 0);
        for (int c = 0; c < table.columns.size(); ++c)
            worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), std::clamp(widths[size_t(c)] + 2, 6, 60), nullptr);
        // A cell error stops before close, and the partial temporary file is removed.
        if (error != LXW_NO_ERROR) {
            QFile::remove(temporaryPath);
            throw failure(QString::fromUtf8(lxw_strerror(error)));
        }
        const lxw_error closed = book.close();
        if (closed != LXW_NO_ERROR) {
            QFile::remove(temporaryPath);
            throw failure(QString::fromUtf8(lxw_strerror(closed)));
        }
    }

    // Readable like any other file the user saves (the temporary one is private to its owner).
    QFile::setPermissions(temporaryPath, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    // QFile::rename does not overwrite, so an existing target is removed first. If it is in use or
    // write-protected, the new workbook is discarded and the old file stays.
    if (QFileInfo::exists(path) && !QFile::remove(path)) {
        QFile::remove(temporaryPath);
        throw failure(QStringLiteral("файл занят или защищён от записи"));
    }
    // On failure the temporary file is removed, so no stray workbook is left in the folder.
    if (!QFile::rename(temporaryPath, path)) {
        QFile::remove(temporaryPath);
        throw failure(QStringLiteral("не удалось переименовать временный файл"));
    }
}

} // namespace XlsxWriter
