/*
 * Checks the message-box wrapper, the error hook reached through the application's notify(),
 * runGuarded and the parameters dialog, all under the program's own application object. In test
 * mode MsgBox shows nothing: it records the kind, title, text and button captions of each box,
 * answers from a queue or else with the first button, and takeRecords hands over the records
 * gathered since its last call. The hook tests make an error leave an event handler or a timer
 * slot, then check that exactly one StandardError record appears and that the program goes on.
 * realBox alone turns test mode off and drives a real QMessageBox from the keyboard.
 */
#include "app/AppContext.h"
#include "app/AppError.h"
#include "app/AppExceptionHook.h"
#include "app/MsgBox.h"
#include "app/fParams.h"
#include "tests/app/ScalesTestMain.h"

#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <stdexcept>

namespace {

// An object whose event handler fails the way a window's handler can.
class Failing : public QObject
{
public:
    // Must be set before any User event arrives, because calling an empty std::function throws
    // std::bad_function_call.
    std::function<void()> failure;
    bool event(QEvent* e) override
    {
        // Only QEvent::User runs the failure; all other events take the normal path.
        if (e->type() == QEvent::User)
            failure();
        return QObject::event(e);
    }
};

} // namespace

class TestAppShell : public QObject
{
    Q_OBJECT

private slots:
    // Each test starts in test mode, so no box can block it.
    void init() { MsgBox::setTestMode(true); }

    // Closes every modal window still open, topmost first, so the next test does not start under
    // one.
    void cleanup()
    {
        MsgBox::setTestMode(true);
        while (QWidget* w = QApplication::activeModalWidget())
            w->close();
    }

    // Records list the captions in a fixed order, whatever order the flags are written in: No |
    // Yes still gives "&Да" before "&Нет". Plain and StandardError boxes take the application
    // title, and the other kinds take a title of their own.
    void boxTitlesAndButtons_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("buttons");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("captions");
        const QString app = QStringLiteral("Система управления весами Лорвен");
        QTest::newRow("plain") << int(MsgBox::Plain) << int(MsgBox::Ok) << app << QStringList {"OK"};
        QTest::newRow("standard error") << int(MsgBox::StandardError) << int(MsgBox::Ok) << app << QStringList {"OK"};
        QTest::newRow("warning") << int(MsgBox::Warning) << int(MsgBox::Ok) << "Внимание" << QStringList {"OK"};
        QTest::newRow("error") << int(MsgBox::Error) << int(MsgBox::Ok) << "Ошибка" << QStringList {"OK"};
        QTest::newRow("information") << int(MsgBox::Information) << int(MsgBox::Ok) << "Информация"
                                     << QStringList {"OK"};
        QTest::newRow("ok cancel") << int(MsgBox::Confirmation) << int(MsgBox::Ok | MsgBox::Cancel) << "Подтверждение"
                                   << QStringList {"OK", "Отмена"};
        QTest::newRow("yes no") << int(MsgBox::Confirmation) << int(MsgBox::No | MsgBox::Yes) << "Подтверждение"
                                << QStringList {"&Да", "&Нет"};
        // Asking for no buttons gives a single OK button.
        QTest::newRow("no buttons asked") << int(MsgBox::Warning) << 0 << "Внимание" << QStringList {"OK"};
    }

    void boxTitlesAndButtons()
    {
        QFETCH(int, kind);
        QFETCH(int, buttons);
        QFETCH(QString, title);
        QFETCH(QStringList, captions);
        const MsgBox::Button answer =
            MsgBox::show(MsgBox::Kind(kind), QStringLiteral("Текст"), MsgBox::Buttons(buttons));
        const QList<MsgBox::Record> boxes = MsgBox::takeRecords();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(int(boxes[0].kind), kind);
        QCOMPARE(boxes[0].title, title);
        QCOMPARE(boxes[0].text, QStringLiteral("Текст"));
        QCOMPARE(boxes[0].buttons, captions);
        QCOMPARE(MsgBox::captionOf(answer), captions.first()); // unanswered: the default button
    }

    // Queued answers are used first in, first out. Cancel makes confirm return false and Ok makes
    // it return true, and each confirm is still recorded.
    void queuedAnswers()
    {
        MsgBox::queueAnswer(MsgBox::Cancel);
        MsgBox::queueAnswer(MsgBox::Ok);
        QCOMPARE(MsgBox::confirm(QStringLiteral("Удалить?")), false);
        QCOMPARE(MsgBox::confirm(QStringLiteral("Удалить?")), true);
        QCOMPARE(MsgBox::takeRecords().size(), 2);
    }

    // The real box, driven as an operator would: its title, its buttons, Esc.
    void realBox_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("buttons");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("captions");
        QTest::addColumn<int>("escapeAnswer");
        QTest::newRow("confirmation") << int(MsgBox::Confirmation) << int(MsgBox::Ok | MsgBox::Cancel)
                                      << "Подтверждение" << QStringList {"OK", "Отмена"} << int(MsgBox::Cancel);
        QTest::newRow("yes no") << int(MsgBox::Confirmation) << int(MsgBox::Yes | MsgBox::No) << "Подтверждение"
                                << QStringList {"&Да", "&Нет"} << int(MsgBox::No);
        QTest::newRow("plain") << int(MsgBox::Plain) << int(MsgBox::Ok) << "Система управления весами Лорвен"
                               << QStringList {"OK"} << int(MsgBox::Ok);
    }

    void realBox()
    {
        QFETCH(int, kind);
        QFETCH(int, buttons);
        QFETCH(QString, title);
        QFETCH(QStringList, captions);
        QFETCH(int, escapeAnswer);
        MsgBox::setTestMode(false);
        QString seenTitle, seenText;
        QStringList seenCaptions;
        // The single-shot timer fires inside the event loop that show() runs for the box, so the
        // lambda finds the box as the active modal widget, reads it and closes it with Esc.
        // Without that key press show() would not return.
        QTimer::singleShot(0, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            seenTitle = box->windowTitle();
            seenText = box->text();
            for (QAbstractButton* b : box->buttons())
                seenCaptions.append(b->text());
            QTest::keyClick(box, Qt::Key_Escape);
        });
        const MsgBox::Button answer =
            MsgBox::show(MsgBox::Kind(kind), QStringLiteral("Строка 1\r\n\r\nСтрока 2"), MsgBox::Buttons(buttons));
        // Test mode is switched back before the comparisons, because a failing QCOMPARE returns at
        // once.
        MsgBox::setTestMode(true);
        QCOMPARE(seenTitle, title);
        // The box shows the text with each CRLF turned into LF.
        QCOMPARE(seenText, QStringLiteral("Строка 1\n\nСтрока 2"));
        // Both lists are sorted, so only the set of captions is compared, not the order in which
        // the box lays them out.
        seenCaptions.sort();
        captions.sort();
        QCOMPARE(seenCaptions, captions);
        // Esc gives Cancel for Ok | Cancel, No for Yes | No, and Ok when OK is the only button.
        QCOMPARE(int(answer), escapeAnswer);
    }

    // Errors leaving an event handler reach the hook through notify(); the program goes on.
    void hookCatchesHandlerErrors_data()
    {
        // which selects the case thrown in hookCatchesHandlerErrors. The hook adds a full stop
        // unless the text ends in ")". Each of the two English messages here is shown in Russian,
        // followed by a blank line and "Сообщение:" with the original text, and an empty message
        // stays empty.
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("shown");
        QTest::newRow("app error, full stop added") << 0 << QStringLiteral("Нет таблицы Products.DBF.");
        QTest::newRow("standard exception") << 1 << QStringLiteral("bad thing.");
        QTest::newRow("localised")
            << 2
            << QStringLiteral("'1,2,3' не является числом.\r\n\r\nСообщение: '1,2,3' is not a valid floating point "
                              "value.");
        QTest::newRow("ends with parenthesis")
            << 3
            << QStringLiteral("Невозможно открыть COM-порт (код ошибки: 2)\r\n\r\nСообщение: Unable to open com port "
                              "(win error code: 2)");
        QTest::newRow("empty text") << 4 << QString();
    }

    void hookCatchesHandlerErrors()
    {
        QFETCH(int, which);
        QFETCH(QString, shown);
        Failing failing;
        failing.failure = [which] {
            switch (which) {
            case 0:
                throw AppError(QStringLiteral("Нет таблицы Products.DBF"));
            case 1:
                throw std::runtime_error("bad thing");
            case 2:
                throw AppError(QStringLiteral("'1,2,3' is not a valid floating point value"));
            case 3:
                throw AppError(QStringLiteral("Unable to open com port (win error code: 2)"));
            default:
                throw AppError(QString());
            }
        };
        QEvent event(QEvent::User);
        // sendEvent passes through notify(), where the hook catches the error, so the call returns
        // normally and the test goes on.
        QCoreApplication::sendEvent(&failing, &event);
        const QList<MsgBox::Record> boxes = MsgBox::takeRecords();
        QCOMPARE(boxes.size(), 1);
        // Each row gives one StandardError box with the application title and a single OK button.
        QCOMPARE(boxes[0].kind, MsgBox::StandardError);
        QCOMPARE(boxes[0].title, QStringLiteral("Система управления весами Лорвен"));
        QCOMPARE(boxes[0].text, shown);
        QCOMPARE(boxes[0].buttons, QStringList {"OK"});
    }

    void hookCatchesErrorsFromTheEventLoop()
    {
        bool after = false;
        // The first timer throws from inside the event loop. The second timer, due 5 ms later,
        // sets after, which shows that the loop kept running; QTRY_VERIFY spins the loop until
        // then.
        QTimer::singleShot(0, this, [] { throw AppError(QStringLiteral("Ошибка в таймере")); });
        QTimer::singleShot(5, this, [&after] { after = true; });
        QTRY_VERIFY(after);
        const QList<MsgBox::Record> boxes = MsgBox::takeRecords();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].text, QStringLiteral("Ошибка в таймере."));
    }

    void runGuarded()
    {
        // The global function is named with :: because this slot has the same name.
        QVERIFY(::runGuarded([] {}));
        QVERIFY(MsgBox::takeRecords().isEmpty());
        // runGuarded returns false when the call throws, and the error is shown as one box.
        QVERIFY(!::runGuarded([] { throw AppError(QStringLiteral("Сбой")); }));
        const QList<MsgBox::Record> boxes = MsgBox::takeRecords();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].text, QStringLiteral("Сбой."));
    }

    void paramsDialog()
    {
        AppContext context;
        TfrmParams dialog(context);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Параметры"));
        QCOMPARE(dialog.chkSound->text(), QStringLiteral("Включить звук"));
        QCOMPARE(dialog.chkEditProd->text(), QStringLiteral("Разрешить редактирование товаров"));
        QCOMPARE(dialog.chkEditWeight->text(), QStringLiteral("Разрешить изменение массы штуки"));
        QCOMPARE(dialog.chkEditCOM->text(), QStringLiteral("Разрешить настройку COM-порта"));
        QCOMPARE(dialog.btnAccept->text(), QStringLiteral("Принять"));
        QCOMPARE(dialog.btnCancel->text(), QStringLiteral("Отменить"));
        QVERIFY(dialog.btnAccept->isDefault());
        QCOMPARE(dialog.minimumSize(), dialog.maximumSize()); // not resizable
        QVERIFY(dialog.width() >= 235 && dialog.height() >= 143);
        dialog.show();
        // Positions are checked only after the window is exposed, once the layout has placed the
        // boxes.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // The boxes stand one under another in the order of the settings.
        QVERIFY(dialog.chkSound->y() < dialog.chkEditProd->y());
        QVERIFY(dialog.chkEditProd->y() < dialog.chkEditWeight->y());
        QVERIFY(dialog.chkEditWeight->y() < dialog.chkEditCOM->y());
    }

    void paramsDialogKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("result");
        QTest::newRow("Enter accepts") << int(Qt::Key_Return) << int(QDialog::Accepted);
        QTest::newRow("Esc cancels") << int(Qt::Key_Escape) << int(QDialog::Rejected);
    }

    void paramsDialogKeys()
    {
        QFETCH(int, key);
        QFETCH(int, result);
        AppContext context;
        TfrmParams dialog(context);
        // This runs once exec() has started the dialog's loop. The key goes to a focused check
        // box, so Enter must reach the default Accept button and Esc must reach the dialog's
        // reject.
        QTimer::singleShot(0, &dialog, [&dialog, key] {
            dialog.chkEditCOM->setFocus();
            QTest::keyClick(dialog.chkEditCOM, Qt::Key(key));
        });
        QCOMPARE(dialog.exec(), result);
    }
};

SCALES_GUI_TEST_MAIN(TestAppShell)
#include "TestAppShell.moc"
