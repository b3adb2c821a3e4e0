#pragma once

#include <QDateEdit>

// A date edit that can be empty. The empty state is the lowest date of the edit shown as a
// blank; Delete or Backspace over the whole text empties it. Each change of the date, or of
// its emptiness, is reported once through changed().
class ReportDateEdit : public QDateEdit
{
    Q_OBJECT

public:
    explicit ReportDateEdit(QWidget* parent = nullptr);

    bool isEmpty() const { return date() == minimumDate(); }
    // The text the operator sees; empty when no date is set.
    QString dateText() const { return isEmpty() ? QString() : text(); }
    void setEmpty();
    // A valid date, or empty for an invalid one.
    void setDateValue(const QDate& date);

signals:
    void changed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void stepBy(int steps) override;

private:
    void report();

    bool m_reportedEmpty = true;
};
