/*
 * Tests IniFile on real files in a temporary folder made afresh for each test. It covers defaults
 * for missing files and keys, integer and bool parsing, section and key names matched regardless
 * of letter case, code page 1251, UTF-8 and byte-order marks, and lone CR line ends. It also
 * covers saves that change single lines while keeping comments, blank lines, other sections and
 * the file's line ends, and saves that fail on a full disk, a missing folder or a read-only file.
 * Files are written and read back as raw bytes, so the exact layout of a save is checked, and a
 * failed save must leave the old bytes unchanged.
 */
#include "app/AppError.h"
#include "app/IniFile.h"
#include "tests/common/FileBytes.h"
#include "tests/common/FullDisk.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

class TestIniFile : public QObject
{
    Q_OBJECT

private slots:
    // A new folder per test means no file from an earlier test is seen, and assigning the pointer
    // deletes the previous folder.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_path = m_dir->filePath(QStringLiteral("scales.ini"));
    }

    void missingFileGivesDefaults()
    {
        IniFile ini(m_path);
        QCOMPARE(ini.readString("Params", "Sound", "x"), QStringLiteral("x"));
        QCOMPARE(ini.readInteger("Params", "Sound", 7), 7);
        QCOMPARE(ini.readBool("Params", "Edit COM", false), false);
        QCOMPARE(ini.readBool("Params", "Edit product", true), true);
        QVERIFY(!QFile::exists(m_path));
    }

    void readInteger_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("defaultValue");
        QTest::addColumn<int>("expected");
        QTest::newRow("one") << QByteArray("Sound=1") << 5 << 1;
        QTest::newRow("zero") << QByteArray("Sound=0") << 5 << 0;
        QTest::newRow("two") << QByteArray("Sound=2") << 5 << 2;
        QTest::newRow("negative") << QByteArray("Sound=-3") << 5 << -3;
        QTest::newRow("blanks around") << QByteArray("  Sound  =  4  ") << 5 << 4;
        // Only a whole decimal int counts. A word, an empty value, "1x", "1.5" and "99999999999"
        // (above the int maximum of 2147483647) all give the default, while blanks around key and
        // value are dropped and a minus sign is kept.
        QTest::newRow("word") << QByteArray("Sound=yes") << 5 << 5;
        QTest::newRow("empty value") << QByteArray("Sound=") << 5 << 5;
        QTest::newRow("number and text") << QByteArray("Sound=1x") << 5 << 5;
        QTest::newRow("fraction") << QByteArray("Sound=1.5") << 5 << 5;
        QTest::newRow("too large") << QByteArray("Sound=99999999999") << 5 << 5;
        QTest::newRow("key case") << QByteArray("SOUND=3") << 5 << 3;
        // A line starting with ';' is a comment, so the key counts as missing.
        QTest::newRow("commented") << QByteArray(";Sound=3") << 5 << 5;
    }

    void readInteger()
    {
        QFETCH(QByteArray, line);
        QFETCH(int, defaultValue);
        QFETCH(int, expected);
        // The same key stands in the sections before and after with values 9 and 8, so a match
        // outside "[params]" would show. The section is written "params" while "Params" is asked
        // for.
        writeFileBytes(m_path, "[Other]\nSound=9\n\n[params]\n" + line + "\n[Next]\nSound=8\n");
        QCOMPARE(IniFile(m_path).readInteger("Params", "Sound", defaultValue), expected);
    }

    void readBoolTakesNumbers()
    {
        // Any non-zero number, -1 and 2 included, is true and 0 is false; "yes" is not a number,
        // so the default comes back.
        writeFileBytes(m_path, "[Params]\r\nSound=2\r\nEdit COM=yes\r\nEdit product=0\r\nEdit weight=-1\r\n");
        IniFile ini(m_path);
        QCOMPARE(ini.readBool("Params", "Sound", false), true);
        QCOMPARE(ini.readBool("Params", "Edit COM", false), false);
        QCOMPARE(ini.readBool("Params", "Edit COM", true), true);
        QCOMPARE(ini.readBool("Params", "Edit product", true), false);
        QCOMPARE(ini.readBool("Params", "Edit weight", false), true);
    }

    void writeKeepsKeysWithBlanksPlain()
    {
        IniFile ini(m_path);
        ini.writeBool("Params", "Sound", true);
        ini.writeBool("Params", "Edit product", false);
        ini.writeString("Connection", "Port", "COM1");
        // A new file gets LF line ends, no blanks around '=', keys with blanks written as they
        // are, and a blank line before each further section.
        QCOMPARE(readFileBytes(m_path), QByteArray("[Params]\nSound=1\nEdit product=0\n\n[Connection]\nPort=COM1\n"));
        QCOMPARE(ini.readBool("Params", "Edit product", true), false);
    }

    void writeReplacesInPlaceAndKeepsEverythingElse()
    {
        const QByteArray before = "; settings of the storeroom\r\n"
                                  "[Connection]\r\n"
                                  "Port=COM3\r\n"
                                  "Speed = 9600\r\n"
                                  "\r\n"
                                  "[Params]\r\n"
                                  "Sound=1\r\n"
                                  "; the operator may not change products\r\n"
                                  "Edit product=1\r\n"
                                  "\r\n"
                                  "[Zzz]\r\n"
                                  "Sound=1\r\n";
        writeFileBytes(m_path, before);
        IniFile ini(m_path);
        // Existing keys change in place and lose their blanks ("Speed = 9600" becomes
        // "Speed=19200"). A new key goes after the last key of its section, before the blank line,
        // and every line keeps the file's CRLF; the same key in [Zzz] is left alone.
        ini.writeBool("Params", "Edit product", false);
        ini.writeBool("Params", "Edit COM", true);
        ini.writeString("Connection", "Speed", "19200");
        QCOMPARE(readFileBytes(m_path),
                 QByteArray("; settings of the storeroom\r\n"
                            "[Connection]\r\n"
                            "Port=COM3\r\n"
                            "Speed=19200\r\n"
                            "\r\n"
                            "[Params]\r\n"
                            "Sound=1\r\n"
                            "; the operator may not change products\r\n"
                            "Edit product=0\r\n"
                            "Edit COM=1\r\n"
                            "\r\n"
                            "[Zzz]\r\n"
                            "Sound=1\r\n"));
    }

    void readsCodePage1251()
    {
        // "Порт" in code page 1251: not valid UTF-8.
        writeFileBytes(m_path, QByteArray("[Connection]\nName=\xCF\xEE\xF0\xF2\n"));
        QCOMPARE(IniFile(m_path).readString("Connection", "Name", QString()), QStringLiteral("Порт"));
    }

    void loneCarriageReturnEndsALine()
    {
        // A value followed by a stray CR: the rest is a line of its own, and saving works.
        writeFileBytes(m_path, QByteArray("[Connection]\r\nCOMPort=COM3\rx\r\nBaudRate=9600\r\n"));
        IniFile ini(m_path);
        // The stray CR ends "COMPort=COM3", and "x" forms a line with no '=' that does not disturb
        // the next key.
        QCOMPARE(ini.readString("Connection", "COMPort", QString()), QStringLiteral("COM3"));
        QCOMPARE(ini.readString("Connection", "BaudRate", QString()), QStringLiteral("9600"));
        ini.writeString("Connection", "COMPort", "COM4");
        // After the save, both keys still read as expected.
        QCOMPARE(ini.readString("Connection", "COMPort", QString()), QStringLiteral("COM4"));
        QCOMPARE(ini.readString("Connection", "BaudRate", QString()), QStringLiteral("9600"));
    }

    void readsUtf8WithByteOrderMark()
    {
        writeFileBytes(m_path, QByteArray("\xEF\xBB\xBF[Params]\nName=Весы\n"));
        QCOMPARE(IniFile(m_path).readString("Params", "Name", QString()), QStringLiteral("Весы"));
    }

    // A byte-order mark before text of any encoding and any line ends: the first section is read,
    // and a save keeps it (and its keys) instead of gluing the mark to its name.
    void byteOrderMark_data()
    {
        QTest::addColumn<bool>("bom");
        QTest::addColumn<QByteArray>("encoding");
        QTest::addColumn<QByteArray>("lineEnd");
        for (const bool bom : {true, false}) {
            for (const char* encoding : {"ascii", "utf-8", "cp1251"}) {
                for (const char* lineEnd : {"\n", "\r\n", "\r"}) {
                    // CR and LF are spelled out so the row names stay readable.
                    const QByteArray shown = QByteArray(lineEnd).replace('\r', "CR").replace('\n', "LF");
                    QTest::addRow("%s, %s, %s", bom ? "BOM" : "no BOM", encoding, shown.constData())
                        << bom << QByteArray(encoding) << QByteArray(lineEnd);
                }
            }
        }
    }

    void byteOrderMark()
    {
        QFETCH(bool, bom);
        QFETCH(QByteArray, encoding);
        QFETCH(QByteArray, lineEnd);
        // The ASCII rows use a Latin name, so its bytes are the same whatever encoding is assumed.
        const QString name = encoding == "ascii" ? QStringLiteral("Scale") : QStringLiteral("Весы");
        QByteArray nameBytes = name.toUtf8();
        // These code page 1251 bytes must read back as the same name as the UTF-8 ones.
        if (encoding == "cp1251")
            nameBytes = QByteArray("\xC2\xE5\xF1\xFB");
        const QByteArray text = (bom ? QByteArray("\xEF\xBB\xBF") : QByteArray()) + "[Params]" + lineEnd + "Edit COM=1"
                                + lineEnd + "Sound=0" + lineEnd + "[Connection]" + lineEnd + "Name=" + nameBytes
                                + lineEnd;
        writeFileBytes(m_path, text);
        IniFile ini(m_path);
        QCOMPARE(ini.readBool("Params", "Edit COM", false), true);
        QCOMPARE(ini.readBool("Params", "Sound", true), false);
        QCOMPARE(ini.readString("Connection", "Name", QString()), name);

        // Writing a new key into the first section makes a save that must not lose the section the
        // mark stood before.
        ini.writeBool("Params", "Edit product", false);
        QCOMPARE(ini.readBool("Params", "Edit COM", false), true);
        QCOMPARE(ini.readBool("Params", "Sound", true), false);
        QCOMPARE(ini.readBool("Params", "Edit product", true), false);
        QCOMPARE(ini.readString("Connection", "Name", QString()), name);
        const QByteArray saved = readFileBytes(m_path);
        // The save drops the mark, so the file now begins with the section name.
        QVERIFY2(saved.startsWith("[Params]"), saved.constData());
        // A mark glued to the name would leave "[Params]" unmatched and a second one appended; a
        // single occurrence rules that out.
        QCOMPARE(saved.count("[Params]"), 1);
    }

    // A save that cannot be completed on a full disk fails with the error and leaves the old file
    // byte for byte, whether the new text goes through a temporary file or, with no file to be
    // made in the folder, into the old one.
    void fullDisk_data()
    {
        QTest::addColumn<bool>("noInodes");
        QTest::addColumn<int>("valueLength"); // of the key written: how far the file grows
        QTest::addColumn<bool>("fits");
        // noInodes leaves no room for a new file, so the save must go into the old one, and the
        // value length decides whether the larger file still fits.
        QTest::newRow("temporary file, no room") << false << 10 << false;
        QTest::newRow("in place, no room") << true << 200 << false;
        QTest::newRow("in place, room within the last block") << true << 10 << true;
    }

    void fullDisk()
    {
        QFETCH(bool, noInodes);
        QFETCH(int, valueLength);
        QFETCH(bool, fits);
        // About 4000 bytes: nearly one block, so growing by 200 needs a block more and by 10 does not.
        const QByteArray old =
            "[Params]\nSound=1\nEdit COM=1\nEdit product=0\n\n[Connection]\nCOMPort=/dev/ttyS0\nNote="
            + QByteArray(3900, 'x') + "\n";
        // Writing "Added=" plus the value plus LF adds 17 bytes for a value of 10 and 207 bytes
        // for a value of 200.
        const QByteArray value(valueLength, 'v');

        SmallFileSystem disk(64, noInodes ? 16 : 0);
        if (!disk.isMounted()) {
            // The in-place rows need that file system and are skipped without it.
            if (noInodes)
                QSKIP(qPrintable("a file system of its own is needed here: " + disk.error()));
            // A file size limit below the new text's size stands in for the full disk.
            writeFileBytes(m_path, old);
            // The limit is 2 bytes above the old size, so the save's 17 extra bytes go past it.
            FileSizeLimit limit(old.size() + 2);
            QVERIFY(limit.isSet());
            IniFile ini(m_path);
            QVERIFY_THROWS_EXCEPTION(AppError, ini.writeString("Connection", "Added", QString::fromLatin1(value)));
            QCOMPARE(readFileBytes(m_path), old);
            // Nothing else is left in the folder: a temporary file made for the save is gone after
            // the failure.
            QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList {"scales.ini"});
            return;
        }
        const QString path = disk.filePath(QStringLiteral("scales.ini"));
        writeFileBytes(path, old);
        QVERIFY(disk.fillBlocks() > 0);
        if (noInodes)
            QVERIFY(disk.fillInodes() >= 0);
        IniFile ini(path);
        if (fits) {
            ini.writeString("Connection", "Added", QString::fromLatin1(value));
            // The new key lands at the end of the file, since [Connection] is the last section.
            QCOMPARE(readFileBytes(path), old + "Added=" + value + "\n");
            return;
        }
        try {
            ini.writeString("Connection", "Added", QString::fromLatin1(value));
            QFAIL("a write on a full disk reported success");
        } catch (const AppError& e) {
            QCOMPARE(e.message(), QStringLiteral("Unable to write to ") + path);
        }
        QCOMPARE(readFileBytes(path), old);
        // The same object still reads the old 3900-character value after the failed save.
        QCOMPARE(ini.readString("Connection", "Note", QString()).size(), 3900);
        // No temporary file is left beside the settings file.
        QVERIFY(QDir(disk.path()).entryList({QStringLiteral("scales.ini*")}, QDir::Files | QDir::Hidden)
                == QStringList {"scales.ini"});
        // Room again: the same save goes through.
        disk.freeBlocks();
        // Once space is free again the same object saves, so the failure left it usable.
        ini.writeString("Connection", "Added", QString::fromLatin1(value));
        QCOMPARE(readFileBytes(path), old + "Added=" + value + "\n");
    }

    void writeFailureThrowsWithFileName()
    {
        // A save into a folder that does not exist fails, while constructing the IniFile does not.
        const QString path = m_dir->filePath(QStringLiteral("no such folder/scales.ini"));
        IniFile ini(path);
        try {
            ini.writeBool("Params", "Sound", true);
            QFAIL("no error");
        } catch (const AppError& e) {
            QCOMPARE(e.message(), QStringLiteral("Unable to write to ") + path);
        }
    }

    void readOnlyFileIsNotReplaced()
    {
        if (geteuid() == 0)
            QSKIP("root may write any file: a read-only file does not deny the write here");
        writeFileBytes(m_path, "[Params]\nSound=1\n");
        QVERIFY(QFile::setPermissions(m_path, QFile::ReadOwner));
        IniFile ini(m_path);
        // The folder stays writable, yet the read-only file must not be replaced, and the save
        // fails with AppError.
        QVERIFY_THROWS_EXCEPTION(AppError, ini.writeBool("Params", "Sound", false));
        QCOMPARE(readFileBytes(m_path), QByteArray("[Params]\nSound=1\n"));
    }

private:
    // Held through a pointer so init can put a new folder in place for every test.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
};

QTEST_GUILESS_MAIN(TestIniFile)
#include "TestIniFile.moc"
