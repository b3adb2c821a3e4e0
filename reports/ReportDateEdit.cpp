#include "reports/ReportDateEdit.h"

#include <QCalendarWidget>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QRegularExpression>

namespace {
// The lowest date stands for "no date"; real dates start the day after.
const QDate EmptyDate(1899, 12, 30);

// The system's short date form with every part in digits and of fixed width, so a date is
// typed digit by digit whatever the regional settings ("d MMM yyyy" becomes "dd MM yyyy").
QString numericDateFormat(QString format)
{
    format.replace(QRegularExpression(QStringLiteral("M{3,}")), QStringLiteral("MM"));
    format.replace(QRegularExpression(QStringLiteral("d{3,}")), QString());
    format.replace(QRegularExpression(QStringLiteral("(?<!d)d(?!d)")), QStringLiteral("dd"));
    format.replace(QRegularExpression(QStringLiteral("(?<!M)M(?!M)")), QStringLiteral("MM"));
    format.replace(QRegularExpression(QStringLiteral("(?<!y)y{1,3}(?!y)")), QStringLiteral("yyyy"));
    format = format.trimmed();
    return format.contains(QLatin1String("dd")) && format.contains(QLatin1String("MM"))
                   && format.contains(QLatin1String("yyyy"))
               ? format
               : QStringLiteral("dd.MM.yyyy");
}

} // namespace

ReportDateEdit::ReportDateEdit(QWidget* parent) : QDateEdit(parent)
{
    setDisplayFormat(numericDateFormat(QLocale::system().dateFormat(QLocale::ShortFormat)));
    setCalendarPopup(true);
    // A typed date counts once it is complete (Enter or leaving the edit), so a half-typed
    // year never runs a report or warns about the period.
    setKeyboardTracking(false);
    setMinimumDate(EmptyDate);
    setMaximumDate(QDate(9999, 12, 31));
    // A blank, not an empty string: an empty special text would show the date itself.
    setSpecialValueText(QStringLiteral(" "));
    setDate(EmptyDate);
    connect(this, &QDateEdit::dateChanged, this, &ReportDateEdit::report);
    // Typing today's date into an empty edit leaves the date as it silently became, but the
    // edit is no longer empty: that is a change too.
    connect(this, &QDateEdit::editingFinished, this, [this] {
        if (isEmpty() != m_reportedEmpty)
            report();
    });
}

void ReportDateEdit::report()
{
    m_reportedEmpty = isEmpty();
    emit changed();
}

void ReportDateEdit::setEmpty()
{
    setDate(minimumDate());
}

void ReportDateEdit::setDateValue(const QDate& date)
{
    if (date.isValid() && date > minimumDate())
        setDate(date);
    else
        setEmpty();
}

void ReportDateEdit::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) {
        if (isEmpty() || lineEdit()->selectedText() == lineEdit()->text()) {
            setEmpty();
            event->accept();
            return;
        }
    }
    // A separator typed right after a part that filled up and moved on is the one already
    // passed over, so "10.01.2005" types as it reads.
    const QString typed = event->text();
    if (typed.size() == 1 && !typed.at(0).isLetterOrNumber() && typed.at(0).isPrint() && !isEmpty()) {
        const int cursor = lineEdit()->cursorPosition();
        const QString text = lineEdit()->text();
        if (cursor > 0 && cursor <= text.size() && !text.at(cursor - 1).isDigit()) {
            event->accept();
            return;
        }
    }
    // Typing into an empty edit starts from today's date, with the first part being typed over.
    if (isEmpty() && !event->text().isEmpty() && event->text().at(0).isPrint()) {
        {
            const QSignalBlocker quiet(this);
            setDate(QDate::currentDate());
            setCurrentSectionIndex(0);
            setSelectedSection(currentSection());
        }
        QDateEdit::keyPressEvent(event);
        return;
    }
    QDateEdit::keyPressEvent(event);
}

// The calendar of an empty edit opens on today, not on the day that stands for "no date".
void ReportDateEdit::mousePressEvent(QMouseEvent* event)
{
    if (isEmpty() && calendarWidget())
        calendarWidget()->setCurrentPage(QDate::currentDate().year(), QDate::currentDate().month());
    QDateEdit::mousePressEvent(event);
    if (isEmpty() && calendarWidget() && calendarWidget()->isVisible())
        calendarWidget()->setCurrentPage(QDate::currentDate().year(), QDate::currentDate().month());
}

// Stepping up from empty starts at today.
void ReportDateEdit::stepBy(int steps)
{
    if (isEmpty()) {
        setDate(QDate::currentDate());
        return;
    }
    QDateEdit::stepBy(steps);
}
