/*
 * Routes every save-file choice through one process-wide state that holds the remembered folder,
 * the test switch, a queue of canned answers and a log of the dialogs seen. getSaveFileName
 * proposes the name inside folder(), takes a path from the Qt dialog or from the answer queue, and
 * falls back to the first offered filter. It then asks confirmReplace and remembers the chosen
 * folder only after that. setTestMode empties the queue and the log, so answers must be queued
 * after it is switched on.
 */
#include "app/FileDialog.h"

#include "app/MsgBox.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QQueue>

namespace {

struct State
{
    QString folder;
    bool testMode = false;
    QQueue<FileDialog::Choice> answers;
    QList<FileDialog::Record> records;
};

State& state()
{
    // A function-local static, built on first use and shared by every call for the rest of the
    // run.
    static State s;
    return s;
}

} // namespace

QString FileDialog::folder()
{
    const QString& remembered = state().folder;
    // A folder never set, or one removed since the last save, falls back to the home folder.
    return remembered.isEmpty() || !QFileInfo(remembered).isDir() ? QDir::homePath() : remembered;
}

void FileDialog::setFolder(const QString& folder)
{
    state().folder = folder;
}

FileDialog::Choice FileDialog::getSaveFileName(QWidget* parent,
                                               const QString& title,
                                               const QString& proposedName,
                                               const QStringList& filters)
{
    const QString proposed = QDir(folder()).filePath(proposedName);
    Choice choice;
    if (state().testMode) {
        // The dialog is logged before an answer is taken, so a cancelled test dialog still shows
        // up in takeRecords.
        state().records.append({title, proposed, filters});
        // With the queue empty the choice keeps an empty path, which the check below treats as a
        // cancel.
        if (!state().answers.isEmpty())
            choice = state().answers.dequeue();
    } else {
        // The replace question is asked below, in the program's own words and boxes.
        choice.path = QFileDialog::getSaveFileName(parent,
                                                   title,
                                                   proposed,
                                                   filters.join(QStringLiteral(";;")),
                                                   &choice.filter,
                                                   QFileDialog::DontConfirmOverwrite);
    }
    if (choice.path.isEmpty())
        return {};
    // A queued answer may carry no filter (queueAnswer defaults it), so the first offered filter
    // is reported.
    if (choice.filter.isEmpty() && !filters.isEmpty())
        choice.filter = filters.first();
    // Declining the replacement returns the same empty choice as a cancel, and the folder is not
    // remembered.
    if (!confirmReplace(parent, choice.path))
        return {};
    setFolder(QFileInfo(choice.path).absolutePath());
    return choice;
}

bool FileDialog::confirmReplace(QWidget* parent, const QString& path)
{
    const QFileInfo file(path);
    if (!file.exists())
        return true;
    const QString question = QStringLiteral("Файл %1 уже существует.\r\nЗаменить его?")
                                 .arg(QDir::toNativeSeparators(file.absoluteFilePath()));
    // "&Да" is the first button and so the default; in MsgBox test mode an unqueued question
    // therefore answers yes.
    return MsgBox::show(MsgBox::Confirmation, question, MsgBox::Buttons(MsgBox::Yes) | MsgBox::No, parent)
           == MsgBox::Yes;
}

void FileDialog::setTestMode(bool on)
{
    state().testMode = on;
    // The queue and the log are cleared whether the mode is turned on or off.
    state().answers.clear();
    state().records.clear();
}

void FileDialog::queueAnswer(const QString& path, const QString& filter)
{
    state().answers.enqueue({path, filter});
}

QList<FileDialog::Record> FileDialog::takeRecords()
{
    QList<Record> records = state().records;
    state().records.clear();
    return records;
}
