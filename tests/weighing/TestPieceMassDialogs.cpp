// The piece-mass dialog against the scale simulator on a real pseudo-terminal, and the
// parameters-changed dialog's keys; real windows offscreen, message boxes answered by the hook.
#include "WeighingFixture.h"
#include "WindowDriver.h"

#include "app/MsgBox.h"
#include "tests/app/ScalesTestMain.h"
#include "weighing/fParamsChanged.h"
#include "weighing/fUnitW.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>

namespace {

// Label text the dialog shows when a query goes unanswered. saveChecks and failuresInTheLabel wait
// for exactly this string.
const QString kNoReply = QStringLiteral("Нет ответа. Проверьте подключение весов к компьютеру.");
// The lamp is compared with QColor equality, so it must be painted with exactly these components
// to count as red.
const QColor kRed(255, 0, 0);

QString dec(QString text)
{
    // Turns each '.' into the system decimal point, so dec("12.345") gives "12,345" under a comma
    // locale and stays as it is under a dot one. The parameter is taken by value because replace()
    // edits the string in place.
    return text.replace(QLatin1Char('.'), QLocale::system().decimalPoint());
}

// Runs AcquirePieceMass with `script` inside the dialog; the dialog is cancelled after the script
// unless the script closed it.
bool acquire(TfrmUnitW& dialog, AcquiredPieceMass& result, const std::function<void(TfrmUnitW*)>& script)
{
    // AcquirePieceMass blocks until the dialog closes, so the script must run from this callback
    // once the modal dialog is up. A failing QVERIFY inside `script` only returns from that
    // lambda, so the Escape below still closes the dialog and the test goes on to report the
    // failure.
    whenModal<TfrmUnitW>([script](TfrmUnitW* d) {
        script(d);
        if (d->isVisible())
            pressKey(d, Qt::Key_Escape);
    });
    // The tests read true as saved and false as cancelled.
    return dialog.AcquirePieceMass(result);
}

bool waitShown(TfrmUnitW* d)
{
    // The text box stays empty until the first reply is shown, so non-empty text means polling has
    // delivered a piece mass. Gives up after 5 s.
    return QTest::qWaitFor([d] { return !d->edtUnitW->text().isEmpty(); }, 5000);
}

} // namespace

// Each test builds its own WeighingRig and a fresh dialog, so no scale or dialog state carries
// over from one test to the next.
class TestPieceMassDialogs : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void pieceMassReturned_data();
    void pieceMassReturned();
    void lampStates();
    void saveChecks_data();
    void saveChecks();
    void cancelLeavesOutputs_data();
    void cancelLeavesOutputs();
    void failuresInTheLabel_data();
    void failuresInTheLabel();
    void scaleVanishesAndComesBack();
    void portCannotBeOpened();

    void paramsChangedKeys_data();
    void paramsChangedKeys();
    void paramsChangedCloseBox();
};

void TestPieceMassDialogs::init()
{
    // Drops box records left by an earlier test, so each test's MsgBox::records() holds only its
    // own boxes.
    MsgBox::takeRecords();
}

void TestPieceMassDialogs::cleanup()
{
    // Closes any modal left open after a failed check. The loop also catches a modal that becomes
    // active only once the one above it closes.
    while (QWidget* modal = QApplication::activeModalWidget())
        modal->close();
}

void TestPieceMassDialogs::pieceMassReturned_data()
{
    QTest::addColumn<QString>("product"); // the scale's piece mass and accuracy in grams
    // `shown` is the text box's rounded text, and `forScale` is the full-precision string handed
    // on for the scale.
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("forScale");
    QTest::addColumn<double>("accuracy");
    // Accuracy chooses the shown decimals: 0.0005 keeps three (12.345) and 0.05 keeps one (12.3).
    // forScale keeps all three decimals in both rows.
    QTest::newRow("12345 with accuracy 5") << "12.345 0.0005" << dec("12.345") << dec("12.345") << 0.0005;
    QTest::newRow("12345 with accuracy 500") << "12.345 0.05" << dec("12.3") << dec("12.345") << 0.05;
    // An accuracy of 0.0499 needs two decimals, and 12.345 rounded half to even at two decimals is
    // 12.34.
    QTest::newRow("accuracy 499: two decimals, half to even")
        << "12.345 0.0499" << dec("12.34") << dec("12.345") << 0.0499;
    // With 0.5 g accuracy the box shows whole grams: 12.5 goes down to the even 12 and 13.5 goes
    // up to the even 14. forScale is padded to three decimals.
    QTest::newRow("whole grams, 12.5 to even") << "12.5 0.5" << QStringLiteral("12") << dec("12.500") << 0.5;
    QTest::newRow("whole grams, 13.5 to even") << "13.5 0.5" << QStringLiteral("14") << dec("13.500") << 0.5;
}

void TestPieceMassDialogs::pieceMassReturned()
{
    QFETCH(QString, product);
    QFETCH(QString, shown);
    QFETCH(QString, forScale);
    QFETCH(double, accuracy);
    WeighingRig rig;
    QVERIFY2(rig.ok(), qPrintable(rig.error()));
    // An empty reply from Execute means the simulator accepted the command.
    QVERIFY(rig.sim.Execute(QStringLiteral("product 1 ") + product).isEmpty());
    TfrmUnitW dialog(rig.context);
    QString textShown;
    // These are filled inside the script while the dialog runs and compared only after it has
    // closed.
    int parameterQueries = 0, resultQueries = 0;
    AcquiredPieceMass result;
    const bool ok = acquire(dialog, result, [&](TfrmUnitW* d) {
        QVERIFY(waitShown(d));
        // Polled in pairs: a parameter query, then at once a result query.
        QVERIFY(QTest::qWaitFor([&] { return rig.sim.Model().Requests[4] >= 2; }, 5000));
        // Both counters are read together. If the read lands between the two requests of a pair,
        // the parameter count leads by one.
        parameterQueries = rig.sim.Model().Requests[3];
        resultQueries = rig.sim.Model().Requests[4];
        textShown = d->edtUnitW->text();
        // F2 saves and closes the dialog, so acquire skips its Escape.
        pressKey(d, Qt::Key_F2);
    });
    QVERIFY(ok);
    QCOMPARE(textShown, shown);
    QCOMPARE(result.Shown, shown);
    QCOMPARE(result.ForScale, forScale);
    QCOMPARE(result.Accuracy, accuracy);
    // Holds the pairing: the two counts are equal, or parameter queries lead by exactly one.
    QVERIFY(parameterQueries - resultQueries <= 1 && parameterQueries >= resultQueries);
    QVERIFY(MsgBox::records().isEmpty());
    // The link is given back.
    QCOMPARE(rig.exchange->ExchangeMode(), 0);
    QVERIFY(!rig.exchange->comWeights().isOpen());
    // Both dialog timers must stop with the dialog; otherwise they would keep polling or flashing
    // behind a closed window.
    QVERIFY(!dialog.tmrQuery->isActive());
    QVERIFY(!dialog.tmrFlash->isActive());
}

void TestPieceMassDialogs::lampStates()
{
    WeighingRig rig;
    QVERIFY2(rig.ok(), qPrintable(rig.error()));
    QVERIFY(rig.sim.Execute(QStringLiteral("product 1 12.345 0.0005")).isEmpty());
    // The script's comments name the states: 1 insufficient, 0 sufficient, 2 not determined.
    rig.sim.Model().AccuracyState = 1;
    TfrmUnitW dialog(rig.context);
    // Read before the dialog runs. This is the colour the lamp shows between red flashes.
    const QColor window = dialog.windowColour();
    QList<QColor> flashing;
    QColor afterSufficient;
    QList<QColor> notDetermined;
    // Samples the lamp on every flash tick. The &dialog context ties the connection to the
    // dialog's lifetime.
    connect(dialog.tmrFlash, &QTimer::timeout, &dialog, [&] { flashing << dialog.lampColour(); });
    AcquiredPieceMass result;
    acquire(dialog, result, [&](TfrmUnitW* d) {
        // Insufficient: red alternating with the window colour every 600 ms.
        QVERIFY(QTest::qWaitFor([&] { return flashing.size() >= 4; }, 6000));
        // Sufficient: the flashing stops on the window colour.
        rig.sim.Model().AccuracyState = 0;
        // The stopped flash timer shows the dialog has taken in the sufficient state. The lamp is
        // then read once.
        QVERIFY(QTest::qWaitFor([&] { return !d->tmrFlash->isActive(); }, 3000));
        afterSufficient = d->lampColour();
        // Not determined: steady red.
        rig.sim.Model().AccuracyState = 2;
        // After the first steady red, five samples 300 ms apart (half the flash period) would
        // catch any window-coloured phase if the lamp were still flashing.
        QVERIFY(QTest::qWaitFor([&] { return d->lampColour() == kRed; }, 3000));
        for (int i = 0; i < 5; ++i) {
            QTest::qWait(300);
            notDetermined << d->lampColour();
        }
    });
    // Guards the alternation check: if the window colour were red itself, flashing could not be
    // told apart from steady red.
    QVERIFY(window != kRed);
    // Each sample differs from the one before it, so the lamp changes colour on every tick.
    for (int i = 1; i < flashing.size(); ++i)
        QVERIFY(flashing[i] != flashing[i - 1]);
    for (const QColor& c : flashing)
        QVERIFY(c == kRed || c == window);
    QCOMPARE(afterSufficient, window);
    for (const QColor& c : notDetermined)
        QCOMPARE(c, kRed);
}

void TestPieceMassDialogs::saveChecks_data()
{
    QTest::addColumn<int>("accuracyState");
    QTest::addColumn<bool>("emptied"); // the last poll failed and emptied the text box
    // `answer` is a MsgBox::Button queued for the confirmation. 0 means nothing is queued and a
    // warning with OK alone is expected.
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("box");
    // `closes` means the dialog is gone after F2 and AcquirePieceMass returns true.
    QTest::addColumn<bool>("closes");
    QTest::newRow("sufficient: saved") << 0 << false << 0 << 0 << QString() << true;
    QTest::newRow("Shift+F2 saves as well") << 0 << false << 0 << int(Qt::ShiftModifier) << QString() << true;
    // With accuracy not determined, saving is refused with a warning, whether or not the text box
    // was emptied.
    QTest::newRow("not determined") << 2 << false << 0 << 0 << "Масса штуки не определена." << false;
    QTest::newRow("not determined, text emptied") << 2 << true << 0 << 0 << "Масса штуки не определена." << false;
    // Accuracy is sufficient but the box is empty, so the last value is not a number and saving is
    // refused.
    QTest::newRow("text emptied by a failed poll")
        << 0 << true << 0 << 0 << "Последняя полученная масса штуки не является числом." << false;
    // Insufficient accuracy asks first: OK saves and closes, Отмена keeps the dialog open.
    QTest::newRow("insufficient, OK") << 1 << false << int(MsgBox::Ok) << 0
                                      << "Недостаточно точность определения массы штуки. Продолжить?" << true;
    QTest::newRow("insufficient, Отмена") << 1 << false << int(MsgBox::Cancel) << 0
                                          << "Недостаточно точность определения массы штуки. Продолжить?" << false;
}

void TestPieceMassDialogs::saveChecks()
{
    QFETCH(int, accuracyState);
    QFETCH(bool, emptied);
    QFETCH(int, answer);
    QFETCH(int, modifiers);
    QFETCH(QString, box);
    QFETCH(bool, closes);
    WeighingRig rig;
    QVERIFY2(rig.ok(), qPrintable(rig.error()));
    QVERIFY(rig.sim.Execute(QStringLiteral("product 1 12.345 0.0005")).isEmpty());
    rig.sim.Model().AccuracyState = accuracyState;
    TfrmUnitW dialog(rig.context);
    bool openAfterSave = false;
    AcquiredPieceMass result;
    const bool ok = acquire(dialog, result, [&](TfrmUnitW* d) {
        QVERIFY(waitShown(d));
        // Waits for one answered result query and then for the exchange timeout timer to stop, so
        // F2 lands between polls with no reply pending.
        QVERIFY(QTest::qWaitFor([&] { return rig.sim.Model().Requests[4] >= 1; }, 5000));
        QVERIFY(QTest::qWaitFor([&] { return !rig.exchange->tmrComTimeOut().isActive(); }, 5000));
        if (emptied) {
            // Silences the scale so the next poll fails. That puts the no-reply text in the label
            // and empties the box.
            rig.sim.faults().Silent = true;
            QVERIFY(QTest::qWaitFor([&] { return d->lblMess->text() == kNoReply; }, 5000));
            QCOMPARE(d->edtUnitW->text(), QString());
        }
        // Queued before F2 because the hook answers the box as soon as it opens.
        if (answer)
            MsgBox::queueAnswer(MsgBox::Button(answer));
        pressKey(d, Qt::Key_F2, Qt::KeyboardModifiers(modifiers));
        // Read right after the key. F2 has either closed the dialog or left it open for acquire's
        // Escape.
        openAfterSave = d->isVisible();
    });
    const QList<MsgBox::Record> boxes = MsgBox::records();
    if (box.isEmpty()) {
        QVERIFY(boxes.isEmpty());
    } else {
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].text, box);
        // A queued answer goes with the two-button confirmation; no answer goes with the
        // one-button warning.
        QCOMPARE(boxes[0].kind, answer ? MsgBox::Confirmation : MsgBox::Warning);
        QCOMPARE(boxes[0].buttons,
                 answer ? QStringList({QStringLiteral("OK"), QStringLiteral("Отмена")})
                        : QStringList({QStringLiteral("OK")}));
    }
    QCOMPARE(!openAfterSave, closes);
    QCOMPARE(ok, closes);
    // A saved result carries the scale's full-precision mass.
    if (closes)
        QCOMPARE(result.ForScale, dec("12.345"));
}

void TestPieceMassDialogs::cancelLeavesOutputs_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Esc") << "esc";
    QTest::newRow("Отменить (Esc) button") << "button";
    QTest::newRow("close box") << "close";
}

void TestPieceMassDialogs::cancelLeavesOutputs()
{
    QFETCH(QString, how);
    WeighingRig rig;
    QVERIFY2(rig.ok(), qPrintable(rig.error()));
    QVERIFY(rig.sim.Execute(QStringLiteral("product 1 12.345 0.0005")).isEmpty());
    TfrmUnitW dialog(rig.context);
    AcquiredPieceMass result;
    // Sentinel values: a cancel must leave every output field exactly as it was.
    result.ForScale = QStringLiteral("untouched");
    result.Shown = QStringLiteral("untouched");
    result.Accuracy = 7;
    const bool ok = acquire(dialog, result, [&](TfrmUnitW* d) {
        QVERIFY(waitShown(d));
        // Three ways out: Escape, the cxButton4 button and the window's close box. All three must
        // act the same.
        if (how == QLatin1String("esc"))
            pressKey(d, Qt::Key_Escape);
        else if (how == QLatin1String("button"))
            d->cxButton4->click();
        else
            d->close();
    });
    QVERIFY(!ok);
    QCOMPARE(result.ForScale, QStringLiteral("untouched"));
    QCOMPARE(result.Shown, QStringLiteral("untouched"));
    QCOMPARE(result.Accuracy, 7.0);
    QVERIFY(MsgBox::records().isEmpty());
    QCOMPARE(rig.exchange->ExchangeMode(), 0);
    QVERIFY(!rig.exchange->comWeights().isOpen());
    // Nothing polls on behind the closed dialog.
    const int polls = rig.sim.Model().Requests[3];
    // If a poll timer were still running, the parameter query count would rise during this wait.
    QTest::qWait(800);
    QCOMPARE(rig.sim.Model().Requests[3], polls);
}

void TestPieceMassDialogs::failuresInTheLabel_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("recover");
    QTest::addColumn<QString>("message");
    // Silence needs the recover command to end it. The rows without one expect polling to come
    // back with no command at all.
    QTest::newRow("silence") << "silent on"
                             << "silent off" << kNoReply;
    QTest::newRow("wrong checksum") << "bad-checksum" << QString() << "Ошибка контрольной суммы";
    QTest::newRow("error reply") << "error 1" << QString() << "Ошибка команды";
    // An unexpected reply code shows the same label text as an error reply.
    QTest::newRow("unexpected code") << "wrong-code 130" << QString() << "Ошибка команды";
}

void TestPieceMassDialogs::failuresInTheLabel()
{
    QFETCH(QString, fault);
    QFETCH(QString, recover);
    QFETCH(QString, message);
    WeighingRig rig;
    QVERIFY2(rig.ok(), qPrintable(rig.error()));
    QVERIFY(rig.sim.Execute(QStringLiteral("product 1 12.345 0.0005")).isEmpty());
    TfrmUnitW dialog(rig.context);
    AcquiredPieceMass result;
    acquire(dialog, result, [&](TfrmUnitW* d) {
        QVERIFY(waitShown(d));
        // Injected only after the first value is shown, so the failure replaces a good reading.
        QVERIFY(rig.sim.Execute(fault).isEmpty());
        QVERIFY(QTest::qWaitFor([&] { return d->lblMess->text() == message; }, 5000));
        // A failed poll also clears the box, so a stale mass cannot be saved.
        QCOMPARE(d->edtUnitW->text(), QString());
        if (!recover.isEmpty())
            QVERIFY(rig.sim.Execute(recover).isEmpty());
        // Polling goes on: the dialog recovers by itself.
        QVERIFY(QTest::qWaitFor([&] { return d->lblMess->text().isEmpty() && !d->edtUnitW->text().isEmpty(); }, 5000));
        // After recovery the box shows the same product mass as before the failure.
        QCOMPARE(d->edtUnitW->text(), dec("12.345"));
    });
}

void TestPieceMassDialogs::scaleVanishesAndComesBack()
{
    WeighingRig rig;
    QVERIFY2(rig.ok(), qPrintable(rig.error()));
    QVERIFY(rig.sim.Execute(QStringLiteral("product 1 12.345 0.0005")).isEmpty());
    TfrmUnitW dialog(rig.context);
    QString away;
    AcquiredPieceMass result;
    const bool ok = acquire(dialog, result, [&](TfrmUnitW* d) {
        QVERIFY(waitShown(d));
        rig.sim.Vanish();
        // The device's name goes with it, as a USB adapter's does: a terminal that another program
        // opens meanwhile may get the old number, and must not be taken for the scale.
        QFile::remove(rig.portLink());
        // Waits for both signs of the loss: the box is emptied and the label gives some reason.
        QVERIFY(QTest::qWaitFor([&] { return d->edtUnitW->text().isEmpty() && !d->lblMess->text().isEmpty(); }, 5000));
        // A further second lets reopen attempts run, so the label read next is what the dialog
        // settles on while the device is away.
        QTest::qWait(1000);
        away = d->lblMess->text();
        // A message longer than the label holds is cut visibly and whole in the label's hint.
        if (away.endsWith(QChar(0x2026))) {
            // A cut label ends in an ellipsis. The hint must begin with the visible text minus
            // that ellipsis, and `away` then takes the full text from the hint.
            QVERIFY2(d->lblMess->toolTip().startsWith(away.chopped(1)), qPrintable(d->lblMess->toolTip()));
            away = d->lblMess->toolTip();
        } else {
            // Text that fits in the label has no hint.
            QVERIFY(d->lblMess->toolTip().isEmpty());
        }
        // After the device returns, a different product mass proves the box shows fresh replies
        // and not the old value.
        QVERIFY(rig.sim.Reappear());
        QVERIFY(rig.sim.Execute(QStringLiteral("product 1 9.876 0.0005")).isEmpty());
        // On timeout the message reports the label, the box, the port state and the parameter
        // query count, to show where reconnection stalled.
        QVERIFY2(QTest::qWaitFor([&] { return d->edtUnitW->text() == dec("9.876"); }, 5000),
                 qPrintable(QStringLiteral("label \"%1\", box \"%2\", port open %3, parameter queries %4")
                                .arg(d->lblMess->text(), d->edtUnitW->text())
                                .arg(rig.exchange->comWeights().isOpen())
                                .arg(rig.sim.Model().Requests[3])));
        QCOMPARE(d->lblMess->text(), QString());
        pressKey(d, Qt::Key_F2);
    });
    // While the device stays away the label says why it went, not how reopening it fails.
    QVERIFY2(away.startsWith(QStringLiteral("Устройство COM-порта")), qPrintable(away));
    QVERIFY(ok);
    QCOMPARE(result.ForScale, dec("9.876"));
}

void TestPieceMassDialogs::portCannotBeOpened()
{
    WeighingRig rig;
    QVERIFY2(rig.ok(), qPrintable(rig.error()));
    // Points the connection settings at a device path that cannot exist, so the port fails to open
    // before any dialog is shown.
    rig.ini->writeString(QStringLiteral("Connection"), QStringLiteral("COMPort"), QStringLiteral("/nonexistent/tty9"));
    TfrmUnitW dialog(rig.context);
    AcquiredPieceMass result;
    bool shown = false;
    // Waits at most 1000 ms for the modal. If the dialog did appear, `shown` records it and the
    // dialog is rejected at once.
    whenModal<TfrmUnitW>(
        [&](TfrmUnitW* d) {
            shown = true;
            d->reject();
        },
        1000);
    QVERIFY(!dialog.AcquirePieceMass(result));
    // A short wait so that a dialog shown late would still set `shown`.
    QTest::qWait(100);
    QVERIFY(!shown);
    const QList<MsgBox::Record> boxes = MsgBox::records();
    QCOMPARE(boxes.size(), 1);
    // The open failure is reported exactly once, as a standard error whose text names the COM
    // port.
    QCOMPARE(boxes[0].kind, MsgBox::StandardError);
    QVERIFY2(boxes[0].text.contains(QStringLiteral("COM")), qPrintable(boxes[0].text));
}

void TestPieceMassDialogs::paramsChangedKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("result"); // -1: the key does nothing
    // Plain F2, F4 and Escape each end the dialog with their own result. F2 and F4 with modifiers
    // do nothing.
    QTest::newRow("F2: Новый") << int(Qt::Key_F2) << 0 << 6;
    QTest::newRow("F4: Изменить") << int(Qt::Key_F4) << 0 << 1;
    QTest::newRow("Esc: Отменить") << int(Qt::Key_Escape) << 0 << 2;
    QTest::newRow("Shift+F2") << int(Qt::Key_F2) << int(Qt::ShiftModifier) << -1;
    QTest::newRow("Ctrl+F4") << int(Qt::Key_F4) << int(Qt::ControlModifier) << -1;
    QTest::newRow("Alt+F2") << int(Qt::Key_F2) << int(Qt::AltModifier) << -1;
    QTest::newRow("Ctrl+Shift+F4") << int(Qt::Key_F4) << int(Qt::ControlModifier | Qt::ShiftModifier) << -1;
}

void TestPieceMassDialogs::paramsChangedKeys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, result);
    // A default AppContext is enough here; this dialog needs no rig.
    AppContext context;
    TfrmParamsChanged dialog(context);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Параметры изменились"));
    bool stillOpen = false;
    // A zero-delay single shot runs inside exec()'s loop once the dialog is showing.
    QTimer::singleShot(0, &dialog, [&] {
        pressKey(&dialog, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        stillOpen = dialog.isVisible();
        // A key that did nothing leaves the dialog open. The cancel button then ends exec(), so
        // the test cannot hang.
        if (stillOpen)
            dialog.bntCancel->click();
    });
    const int answer = dialog.exec();
    if (result < 0) {
        QVERIFY(stillOpen);
        // That cancel click gives 2, the same result as Escape.
        QCOMPARE(answer, 2);
    } else {
        QVERIFY(!stillOpen);
        QCOMPARE(answer, result);
    }
}

void TestPieceMassDialogs::paramsChangedCloseBox()
{
    AppContext context;
    TfrmParamsChanged dialog(context);
    // One dialog instance is run three times: the close box gives 2 like Escape, and the two
    // buttons give 1 and 6 like F4 and F2. exec() can therefore be repeated on the same object.
    QTimer::singleShot(0, &dialog, [&] { dialog.close(); });
    QCOMPARE(dialog.exec(), 2);
    QTimer::singleShot(0, &dialog, [&] { dialog.btnChange->click(); });
    QCOMPARE(dialog.exec(), 1);
    QTimer::singleShot(0, &dialog, [&] { dialog.btnNew->click(); });
    QCOMPARE(dialog.exec(), 6);
}

SCALES_GUI_TEST_MAIN(TestPieceMassDialogs)
#include "TestPieceMassDialogs.moc"
