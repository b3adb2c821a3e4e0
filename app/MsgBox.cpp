/*
 * Builds every message box in show, which lays the buttons out in the fixed kOrder order whatever
 * order the flags come in. A process-wide hook decides whether show opens a real modal QMessageBox
 * or takes the test path. The test path records kind, title, text and captions, calls the
 * observer, and answers from the queue or with the first button. setTestMode resets the queue, the
 * records and the observer, so setObserver and queueAnswer must be called after it.
 */
#include "app/MsgBox.h"

#include "app/ApplicationTitle.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <deque>

namespace {

struct TestHook
{
    bool on = false;
    std::deque<MsgBox::Button> answers;
    QList<MsgBox::Record> records;
    std::function<void(const MsgBox::Record&)> observer;
};

TestHook& hook()
{
    static TestHook h;
    return h;
}

// Yes|Ok|Cancel given in any order still shows as Yes, Ok, Cancel.
const MsgBox::Button kOrder[] = {MsgBox::Yes, MsgBox::No, MsgBox::Ok, MsgBox::Cancel};

} // namespace

QString MsgBox::titleOf(Kind kind)
{
    switch (kind) {
    case Warning:
        return QStringLiteral("Внимание");
    case Error:
        return QStringLiteral("Ошибка");
    case Information:
        return QStringLiteral("Информация");
    case Confirmation:
        return QStringLiteral("Подтверждение");
    case Plain:
    case StandardError:
        break;
    }
    return ApplicationTitle();
}

QString MsgBox::captionOf(Button button)
{
    switch (button) {
    case Yes:
        return QStringLiteral("&Да");
    case No:
        return QStringLiteral("&Нет");
    case Ok:
        return QStringLiteral("OK");
    case Cancel:
        return QStringLiteral("Отмена");
    case NoButton:
        break;
    }
    return {};
}

MsgBox::Button MsgBox::show(Kind kind, const QString& text, Buttons buttons, QWidget* parent)
{
    // An empty set of buttons gives a box with a single "OK".
    if (!buttons)
        buttons = Ok;
    QList<Button> present;
    for (Button b : kOrder) {
        if (buttons.testFlag(b))
            present.append(b);
    }

    TestHook& h = hook();
    if (h.on) {
        Record record {kind, titleOf(kind), text, {}};
        for (Button b : present)
            record.buttons.append(captionOf(b));
        h.records.append(record);
        // The observer runs before the answer is taken, while the caller of show is still waiting
        // on it.
        if (h.observer)
            h.observer(record);
        Button answer = present.first();
        if (!h.answers.empty()) {
            // A queued answer is returned as it stands, even if the box does not offer that
            // button.
            answer = h.answers.front();
            h.answers.pop_front();
        }
        return answer;
    }

    // Without a parent the box is owned by the active window, so it stays above it.
    QMessageBox box(parent ? parent : QApplication::activeWindow());
    box.setWindowTitle(titleOf(kind));
    QString shown = text;
    // Texts built with "\r\n" would otherwise break twice per pair.
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // Plain text keeps a "<" in a file name or message from being read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(shown);
    switch (kind) {
    case Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case Error:
    case StandardError:
        box.setIcon(QMessageBox::Critical);
        break;
    case Information:
        box.setIcon(QMessageBox::Information);
        break;
    case Confirmation:
        box.setIcon(QMessageBox::Question);
        break;
    case Plain:
        box.setIcon(QMessageBox::NoIcon);
        break;
    }
    QList<QPushButton*> pushButtons;
    for (Button b : present) {
        const QMessageBox::ButtonRole role =
            (b == Cancel || b == No) ? QMessageBox::RejectRole : QMessageBox::AcceptRole;
        pushButtons.append(box.addButton(captionOf(b), role));
    }
    box.setDefaultButton(pushButtons.first());
    QPushButton* escape = pushButtons.first();
    // The last of Cancel and No in kOrder wins, so a box with both gives Cancel on Esc.
    for (int i = 0; i < present.size(); ++i) {
        if (present[i] == Cancel || present[i] == No)
            escape = pushButtons[i];
    }
    box.setEscapeButton(escape);
    box.exec();
    for (int i = 0; i < present.size(); ++i) {
        if (box.clickedButton() == pushButtons[i])
            return present[i];
    }
    // No button was clicked when the box was closed another way; the fallback is the same button
    // Esc would give.
    return present.contains(Cancel) ? Cancel : (present.contains(No) ? No : present.first());
}

bool MsgBox::confirm(const QString& text, Buttons buttons)
{
    const Button answer = show(Confirmation, text, buttons);
    return answer == Ok || answer == Yes;
}

void MsgBox::setTestMode(bool on)
{
    TestHook& h = hook();
    h.on = on;
    h.answers.clear();
    h.records.clear();
    h.observer = nullptr;
}

bool MsgBox::testMode()
{
    return hook().on;
}

void MsgBox::queueAnswer(Button answer)
{
    hook().answers.push_back(answer);
}

QList<MsgBox::Record> MsgBox::records()
{
    return hook().records;
}

QList<MsgBox::Record> MsgBox::takeRecords()
{
    QList<Record> taken;
    // Swapping leaves the hook's list empty without copying it; records() above copies and keeps
    // the list.
    taken.swap(hook().records);
    return taken;
}

void MsgBox::setObserver(std::function<void(const Record&)> observer)
{
    hook().observer = std::move(observer);
}
