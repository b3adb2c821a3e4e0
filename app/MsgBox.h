#pragma once

#include <QFlags>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

// Every message box of the program goes through here, so each one has the title of its kind
// and the program's button texts, and tests can answer boxes instead of blocking on them.
class MsgBox
{
public:
    enum Kind {
        Plain, // application title, no icon
        Warning, // "Внимание"
        Error, // "Ошибка"
        Information, // "Информация"
        Confirmation, // "Подтверждение"
        StandardError, // the error hook's box: application title, error icon
    };

    // In the order they stand in a box.
    enum Button {
        NoButton = 0,
        Yes = 0x1, // "&Да"
        No = 0x2, // "&Нет"
        Ok = 0x4, // "OK"
        Cancel = 0x8, // "Отмена"
    };
    Q_DECLARE_FLAGS(Buttons, Button)

    // A box as a test sees it.
    struct Record
    {
        Kind kind = Plain;
        QString title;
        QString text;
        QStringList buttons; // captions in their order, "&Да" with its access mark
    };

    // Shows a modal box and returns the button pressed; the first button is the default one,
    // Esc gives "Отмена" or "&Нет" where the box has one. Line breaks "\r\n" show as breaks.
    static Button show(Kind kind, const QString& text, Buttons buttons, QWidget* parent = nullptr);

    static void showMessage(const QString& text) { show(Plain, text, Ok); }
    static void warning(const QString& text) { show(Warning, text, Ok); }
    static void error(const QString& text) { show(Error, text, Ok); }
    static void information(const QString& text) { show(Information, text, Ok); }
    // "OK"/"Отмена" by default; true for "OK" or "&Да".
    static bool confirm(const QString& text, Buttons buttons = Buttons(Ok) | Cancel);

    static QString titleOf(Kind kind);
    static QString captionOf(Button button);

    // Test hook. While it is on, no box is shown: each one is recorded, and answered with the
    // next queued answer or, when none is queued, with its first (default) button.
    static void setTestMode(bool on);
    static bool testMode();
    static void queueAnswer(Button answer);
    static QList<Record> records();
    static QList<Record> takeRecords();
    // Called for each recorded box before it is answered (a test may look at the window state).
    static void setObserver(std::function<void(const Record&)> observer);
};

Q_DECLARE_OPERATORS_FOR_FLAGS(MsgBox::Buttons)
