// TVersionInfo and the version text on real executables built with different version blocks
// (see this folder's CMakeLists.txt), on files without a block and on damaged ones.
#include "about/VersionInfo.h"
#include "about/VersionText.h"
#include "app/AppError.h"
#include "tests/common/FileBytes.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

#include <sys/stat.h>

namespace {

// Message of the AppError that every query throws when no version block can be found in the file,
// whatever kind of file or path it is.
const QString SizeError = QStringLiteral("Error in detecting VersionInfo size!");
// Message expected instead when a block is found but its header is damaged, as damagedBlock
// checks.
const QString ReadError = QStringLiteral("Error in detecting VersionInfo!");

// The error text that call throws as AppError, or empty text when it throws nothing.
QString errorOf(const std::function<void()>& call)
{
    // Only AppError is caught, so any other exception leaves the test function and fails it. An
    // AppError with an empty message would look like no throw, which is why every caller compares
    // against a non-empty message.
    try {
        call();
    } catch (const AppError& e) {
        return e.message();
    }
    return QString();
}

// Replaces from with to only when from occurs exactly once, and returns false when it is absent or
// repeated. Searching again from at + 1 also catches a second match that overlaps the first.
bool replaceOnce(QByteArray& data, const QByteArray& from, const QByteArray& to)
{
    const qsizetype at = data.indexOf(from);
    if (at < 0 || data.indexOf(from, at + 1) >= 0)
        return false;
    // Each damagedBlock row gives from and to of equal length, so the file keeps its size and
    // every later offset stays where it was.
    data.replace(at, from.size(), to);
    return true;
}

} // namespace

// SAMPLE_* and STRIP_PROGRAM are string-literal macros defined outside this file with the paths to
// use. Each *_data slot feeds the slot of the same name row by row.
class TestVersionInfo : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void ownExecutable();
    void blocks_data();
    void blocks();
    void filesWithoutBlock_data();
    void filesWithoutBlock();
    void damagedBlock_data();
    void damagedBlock();
    void errorLeavesNoBlockLoaded();
    void assigningFileNameReadsTheOtherFile();
    void blockIsReadOncePerFileName();
    void queryValueGivesRawValue();
    void blockSurvivesStripping();

private:
    // Shared by all test functions: files written in a *_data slot must still exist when their
    // rows run, so the folder lives as long as the test object.
    QTemporaryDir m_dir;
};

void TestVersionInfo::initTestCase()
{
    // A failure here stops the whole run before any test writes into the folder.
    QVERIFY(m_dir.isValid());
}

// A default-constructed TVersionInfo names the running executable, and GetVersionText() without an
// argument gives the text for the same version.
void TestVersionInfo::ownExecutable()
{
    // This test program carries the same block as the program: built from the project version.
    TVersionInfo info;
    QCOMPARE(info.FileName(), QCoreApplication::applicationFilePath());
    QCOMPARE(info.GetFileVersion(), QStringLiteral("1.0.0.0"));
    QCOMPARE(info.GetSpecialBuild(), QString());
    QCOMPARE(info.translationKey(), QStringLiteral("041904E3"));
    QCOMPARE(GetVersionText(), QStringLiteral("1.0.0.0  "));
}

void TestVersionInfo::blocks_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("translation");
    QTest::addColumn<QString>("fileVersion");
    QTest::addColumn<QString>("specialBuild");
    QTest::addColumn<QString>("versionText");

    // An empty special build leaves two trailing spaces, an empty file version leaves two leading
    // ones ("  отладка"), and both empty leave just "  ".
    QTest::newRow("program's block") << QStringLiteral(SAMPLE_PLAIN) << "041904E3"
                                     << "1.0.0.0" << QString() << "1.0.0.0  ";
    QTest::newRow("special build") << QStringLiteral(SAMPLE_SPECIAL) << "041904E3"
                                   << "1.0.0.0" << QStringLiteral("Тестовая сборка 7")
                                   << QStringLiteral("1.0.0.0  Тестовая сборка 7");
    QTest::newRow("empty file version") << QStringLiteral(SAMPLE_EMPTY_VERSION) << "041904E3" << QString()
                                        << QStringLiteral("отладка") << QStringLiteral("  отладка");
    QTest::newRow("other translation") << QStringLiteral(SAMPLE_OTHER) << "040904B0"
                                       << "2.3.4.5" << QString() << "2.3.4.5  ";
    // Without a translation table there is no string to find: every value reads as missing.
    QTest::newRow("no translation table")
        << QStringLiteral(SAMPLE_NO_TRANSLATION) << QString() << QString() << QString() << "  ";
}

void TestVersionInfo::blocks()
{
    QFETCH(QString, file);
    QFETCH(QString, translation);
    QFETCH(QString, fileVersion);
    QFETCH(QString, specialBuild);
    QFETCH(QString, versionText);

    TVersionInfo info;
    info.setFileName(file);
    QCOMPARE(info.translationKey(), translation);
    QCOMPARE(info.GetFileVersion(), fileVersion);
    QCOMPARE(info.GetSpecialBuild(), specialBuild);
    QCOMPARE(GetVersionText(info), versionText);
    // A key absent from a block that was read gives empty text, not an error, unlike a file with
    // no block at all.
    QCOMPARE(info.GetStringValue(QStringLiteral("NoSuchKey")), QString());
}

void TestVersionInfo::filesWithoutBlock_data()
{
    QTest::addColumn<QString>("file");

    const QString text = m_dir.filePath(QStringLiteral("readme.txt"));
    writeFileBytes(text, "FileVersion 1.0.0.0\n");
    const QString binary = m_dir.filePath(QStringLiteral("picture.bin"));
    QByteArray bytes;
    // Because 131 is odd, (i * 131 + 7) & 0xff runs through all 256 byte values every 256 steps,
    // so the 4096 bytes hold each value 16 times.
    for (int i = 0; i < 4096; ++i)
        bytes.append(char((i * 131 + 7) & 0xff));
    writeFileBytes(binary, bytes);
    const QString empty = m_dir.filePath(QStringLiteral("empty"));
    writeFileBytes(empty, QByteArray());
    // A copy of an executable cut short loses its section table, which sits at the end.
    const QString truncated = m_dir.filePath(QStringLiteral("truncated"));
    const QByteArray program = readFileBytes(QStringLiteral(SAMPLE_SPECIAL));
    // Half of the special-build sample, which holds a block when it is whole.
    writeFileBytes(truncated, program.left(program.size() / 2));

    // Opening a named pipe would wait for a writer; it must be refused at once.
    const QString pipe = m_dir.filePath(QStringLiteral("pipe"));
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);

    QTest::newRow("executable without block") << QStringLiteral(SAMPLE_NO_BLOCK);
    QTest::newRow("text file") << text;
    QTest::newRow("binary file") << binary;
    QTest::newRow("empty file") << empty;
    QTest::newRow("truncated executable") << truncated;
    QTest::newRow("missing file") << m_dir.filePath(QStringLiteral("nothing-here"));
    QTest::newRow("folder") << m_dir.path();
    QTest::newRow("named pipe") << pipe;
    // Reading /dev/zero never reaches an end, so like the pipe it must be turned down.
    QTest::newRow("device") << QStringLiteral("/dev/zero");
    // An empty name does not fall back to the running executable, as a default-constructed object
    // does; it gives SizeError too.
    QTest::newRow("empty name") << QString();
}

void TestVersionInfo::filesWithoutBlock()
{
    QFETCH(QString, file);
    TVersionInfo info;
    info.setFileName(file);
    // setFileName above runs outside errorOf, so it must not throw for any of these names; the
    // error comes from the queries.
    QCOMPARE(errorOf([&] { info.GetFileVersion(); }), SizeError);
    QCOMPARE(errorOf([&] { info.GetSpecialBuild(); }), SizeError);
    QCOMPARE(errorOf([&] { info.ReadVersionBlock(); }), SizeError);
    QCOMPARE(errorOf([&] { info.translationKey(); }), SizeError);
}

void TestVersionInfo::damagedBlock_data()
{
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<QByteArray>("to");
    // The block starts with "VBLK", format 1, 3 entries; the file version path follows.
    QTest::newRow("magic") << QByteArray("VBLK\x01\x00", 6) << QByteArray("VBLX\x01\x00", 6);
    QTest::newRow("format") << QByteArray("VBLK\x01\x00", 6) << QByteArray("VBLK\x07\x00", 6);
    // The count goes from 3 to 9, more entries than the block holds, while the magic and format
    // rows each change one field.
    QTest::newRow("entry count") << QByteArray("VBLK\x01\x00\x03\x00", 8) << QByteArray("VBLK\x01\x00\x09\x00", 8);
}

void TestVersionInfo::damagedBlock()
{
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, to);
    QByteArray program = readFileBytes(QStringLiteral(SAMPLE_SPECIAL));
    QVERIFY(replaceOnce(program, from, to));
    const QString damaged = m_dir.filePath(QStringLiteral("damaged-") + QTest::currentDataTag());
    writeFileBytes(damaged, program);

    TVersionInfo info;
    info.setFileName(damaged);
    QCOMPARE(errorOf([&] { info.GetFileVersion(); }), ReadError);
}

void TestVersionInfo::errorLeavesNoBlockLoaded()
{
    // A failed read keeps nothing, so the next query tries again and fails again; once the file
    // carries a block, the same object reads it.
    const QString file = m_dir.filePath(QStringLiteral("later-good"));
    writeFileBytes(file, "not yet");
    TVersionInfo info;
    info.setFileName(file);
    QCOMPARE(errorOf([&] { info.GetFileVersion(); }), SizeError);
    QCOMPARE(errorOf([&] { info.GetFileVersion(); }), SizeError);
    // Rewriting the file under the same name is enough, with no new setFileName, because the
    // failed queries kept nothing.
    writeFileBytes(file, readFileBytes(QStringLiteral(SAMPLE_SPECIAL)));
    QCOMPARE(info.GetSpecialBuild(), QStringLiteral("Тестовая сборка 7"));
}

void TestVersionInfo::assigningFileNameReadsTheOtherFile()
{
    TVersionInfo info;
    QCOMPARE(info.GetFileVersion(), QStringLiteral("1.0.0.0"));
    info.setFileName(QStringLiteral(SAMPLE_OTHER));
    QCOMPARE(info.FileName(), QStringLiteral(SAMPLE_OTHER));
    QCOMPARE(info.GetFileVersion(), QStringLiteral("2.3.4.5"));
    QCOMPARE(info.GetStringValue(QStringLiteral("ProductName")), QStringLiteral("Другая программа"));
    info.setFileName(QStringLiteral(SAMPLE_SPECIAL));
    QCOMPARE(info.GetSpecialBuild(), QStringLiteral("Тестовая сборка 7"));
    // ProductName was found in SAMPLE_OTHER but is absent here, so nothing from the earlier file
    // survives setFileName.
    QCOMPARE(info.GetStringValue(QStringLiteral("ProductName")), QString());
    info.setFileName(QStringLiteral(SAMPLE_NO_BLOCK));
    QCOMPARE(errorOf([&] { info.GetFileVersion(); }), SizeError);
    // After an error, the same object still reads a good file once it is given that file's name.
    info.setFileName(QCoreApplication::applicationFilePath());
    QCOMPARE(info.GetFileVersion(), QStringLiteral("1.0.0.0"));
}

void TestVersionInfo::blockIsReadOncePerFileName()
{
    const QString file = m_dir.filePath(QStringLiteral("replaced"));
    writeFileBytes(file, readFileBytes(QStringLiteral(SAMPLE_SPECIAL)));
    TVersionInfo info;
    info.setFileName(file);
    QCOMPARE(info.GetSpecialBuild(), QStringLiteral("Тестовая сборка 7"));

    writeFileBytes(file, readFileBytes(QStringLiteral(SAMPLE_OTHER)));
    // The block is read once per setFileName, so after the file is overwritten with SAMPLE_OTHER
    // the queries still give the special build's values.
    QCOMPARE(info.GetFileVersion(), QStringLiteral("1.0.0.0"));
    QCOMPARE(info.GetSpecialBuild(), QStringLiteral("Тестовая сборка 7"));

    // Calling setFileName again, even with the same name, drops the kept block, and the next query
    // reads the new contents.
    info.setFileName(file);
    QCOMPARE(info.GetFileVersion(), QStringLiteral("2.3.4.5"));
    QCOMPARE(info.GetSpecialBuild(), QString());
}

void TestVersionInfo::queryValueGivesRawValue()
{
    TVersionInfo info;
    info.setFileName(QStringLiteral(SAMPLE_SPECIAL));
    QByteArrayView value;
    QVERIFY(info.QueryValue(QStringLiteral("\\VarFileInfo\\Translation"), value));
    QCOMPARE(QByteArray(value.data(), value.size()), QByteArray("\x19\x04\xe3\x04", 4));
    QVERIFY(info.QueryValue(QStringLiteral("\\StringFileInfo\\041904E3\\FileVersion"), value));
    QCOMPARE(QByteArray(value.data(), value.size()), QByteArray("1.0.0.0\0", 8));
    // A path that is not in the block gives false, not an exception.
    QVERIFY(!info.QueryValue(QStringLiteral("\\StringFileInfo\\041904E3\\Comments"), value));

    TVersionInfo none;
    none.setFileName(QStringLiteral(SAMPLE_NO_BLOCK));
    // Without a block, QueryValue throws SizeError like the other queries.
    QCOMPARE(errorOf([&] { none.QueryValue(QStringLiteral("\\VarFileInfo\\Translation"), value); }), SizeError);
}

void TestVersionInfo::blockSurvivesStripping()
{
    // An installed program may be stripped of symbols and debug data; the block must stay.
    const QString strip = QStringLiteral(STRIP_PROGRAM);
    if (strip.isEmpty())
        QSKIP("no strip program was found when the project was configured");
    const QString file = m_dir.filePath(QStringLiteral("stripped"));
    writeFileBytes(file, readFileBytes(QStringLiteral(SAMPLE_SPECIAL)));
    QProcess process;
    process.start(strip, {QStringLiteral("--strip-all"), file});
    // Waits up to 30000 ms; the result is false if strip has not finished by then or could not be
    // started.
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    QVERIFY(readFileBytes(file).size() < readFileBytes(QStringLiteral(SAMPLE_SPECIAL)).size());

    TVersionInfo info;
    info.setFileName(file);
    QCOMPARE(GetVersionText(info), QStringLiteral("1.0.0.0  Тестовая сборка 7"));
}

// Creates a QCoreApplication before the tests run, which ownExecutable needs for
// applicationFilePath.
QTEST_GUILESS_MAIN(TestVersionInfo)
#include "TestVersionInfo.moc"
