#include "reports/ReportDateEdit.h"

#include <QCalendarWidget>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>

namespace {
// The lowest date stands for "no date"; real dates start the day after.
const QDate EmptyDate(1899, 12, 30);
} // namespace

ReportDateEdit::ReportDateEdit(QWidget* parent) : QDateEdit(parent)
{
    setDisplayFormat(QLocale::system().dateFormat(QLocale::ShortFormat));
    setCalendarPopup(true);
    setMinimumDate(EmptyDate);
    setMaximumDate(QDate(9999, 12, 31));
    // A blank, not an empty string: an empty special text would show the date itself.
    setSpecialValueText(QStringLiteral(" "));
    setDate(EmptyDate);
    connect(this, &QDateEdit::dateChanged, this, &ReportDateEdit::changed);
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
