// The version block layout and the ELF section reader, on files laid out in memory: every
// ELF class and byte order, damaged headers and blocks, and a seeded mutation run over a real
// executable that must never read out of bounds or crash.
#include "ElfBuilder.h"
#include "about/ElfSection.h"
#include "about/VersionBlock.h"
#include "about/VersionInfo.h"
#include "tests/common/FileBytes.h"

#include <QBuffer>
#include <QRandomGenerator>
#include <QtTest>

namespace {

// The section the reader looks for; other sections only share its start or have different names.
const QByteArray Section(".scales_version");

// The reader works on a QBuffer over a copy, since QBuffer needs a non-const array; maxSize is the
// largest section accepted.
ElfSection readSection(const QByteArray& file, qint64 maxSize = TVersionInfo::MaxBlockSize)
{
    QByteArray copy = file;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return ElfSection::read(buffer, Section, maxSize);
}

// Two entries: a four-byte translation value and a version string with its terminating zero.
QByteArray sampleBlock()
{
    return VersionBlock::build({{"\\VarFileInfo\\Translation", QByteArray("\x19\x04\xe3\x04", 4)},
                                {"\\StringFileInfo\\041904E3\\FileVersion", QByteArray("1.0.0.0\0", 8)}});
}

// Always little-endian, which matches the block fields and the default little-endian ElfBuilder
// files patched below.
void putLe(QByteArray& data, qsizetype at, quint64 value, int width)
{
    for (int i = 0; i < width; ++i)
        data[at + i] = char((value >> (8 * i)) & 0xff);
}

} // namespace

class TestVersionBlock : public QObject
{
    Q_OBJECT

private slots:
    void blockFindsPathsIgnoringCase();
    void blockRejectsDamage_data();
    void blockRejectsDamage();
    void blockAllowsPaddingAfterIt();
    void buildWritesWhatTheBuildEmbeds();
    void sectionOfEveryLayout_data();
    void sectionOfEveryLayout();
    void sectionInDamagedFile_data();
    void sectionInDamagedFile();
    void sectionLargerThanLimit();
    void mutatedExecutablesNeverCrash();
    void mutatedBlocksNeverCrash();
};

// find matches the whole path regardless of case; a shorter path that is a prefix, a missing name
// and the empty path all give nothing.
void TestVersionBlock::blockFindsPathsIgnoringCase()
{
    const auto block = VersionBlock::parse(sampleBlock());
    QVERIFY(block);
    QCOMPARE(block->count(), 2);
    const auto version = block->find("\\stringfileinfo\\041904e3\\FILEVERSION");
    QVERIFY(version);
    QCOMPARE(QByteArray(version->data(), version->size()), QByteArray("1.0.0.0\0", 8));
    QVERIFY(!block->find("\\StringFileInfo\\041904E3\\SpecialBuild"));
    QVERIFY(!block->find("\\StringFileInfo\\041904E3\\FileVersio"));
    QVERIFY(!block->find(""));
}

void TestVersionBlock::blockRejectsDamage_data()
{
    QTest::addColumn<QByteArray>("data");
    const QByteArray good = sampleBlock();
    auto patched = [&](qsizetype at, quint64 value, int width) {
        QByteArray data = good;
        putLe(data, at, value, width);
        return data;
    };
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("header only part") << good.left(VersionBlock::HeaderSize - 1);
    QTest::newRow("wrong magic") << QByteArray("XBLK").append(good.mid(4));
    // The patched offsets follow the header: a two-byte format at 4, a two-byte entry count at 6,
    // a four-byte total length at 8, then the first entry's two-byte path length at 12 and
    // four-byte value length at 14.
    QTest::newRow("unknown format") << patched(4, 2, 2);
    QTest::newRow("length beyond data") << patched(8, quint64(good.size()) + 1, 4);
    QTest::newRow("length below header") << patched(8, 4, 4);
    QTest::newRow("length huge") << patched(8, 0xffffffffu, 4);
    // The entry count must match the bytes exactly in both directions: one entry too many runs out
    // of data, one too few leaves bytes the entries do not cover.
    QTest::newRow("more entries than bytes") << patched(6, 3, 2);
    QTest::newRow("fewer entries than bytes") << patched(6, 1, 2);
    QTest::newRow("path length past end") << patched(12, 0xffff, 2);
    QTest::newRow("value length past end") << patched(14, 0xfffffff0u, 4);
    // Missing only its last byte.
    QTest::newRow("truncated block") << good.left(good.size() - 1);
}

void TestVersionBlock::blockRejectsDamage()
{
    QFETCH(QByteArray, data);
    QVERIFY(!VersionBlock::parse(data));
}

void TestVersionBlock::blockAllowsPaddingAfterIt()
{
    // Sixteen zero bytes after the declared length are ignored.
    const auto block = VersionBlock::parse(sampleBlock() + QByteArray(16, '\0'));
    QVERIFY(block);
    QVERIFY(block->find("\\VarFileInfo\\Translation"));
}

void TestVersionBlock::buildWritesWhatTheBuildEmbeds()
{
    // The block that cmake/VersionBlock.cmake placed in a real executable, byte for byte.
    const ElfSection section = readSection(readFileBytes(QStringLiteral(SAMPLE_PLAIN)));
    QCOMPARE(section.status, ElfSection::Found);
    QCOMPARE(section.data, sampleBlock());
}

void TestVersionBlock::sectionOfEveryLayout_data()
{
    QTest::addColumn<bool>("is64");
    QTest::addColumn<bool>("bigEndian");
    QTest::addColumn<bool>("extended");
    QTest::newRow("64 little") << true << false << false;
    QTest::newRow("64 big") << true << true << false;
    QTest::newRow("32 little") << false << false << false;
    QTest::newRow("32 big") << false << true << false;
    QTest::newRow("64 little, count in section 0") << true << false << true;
    QTest::newRow("32 big, count in section 0") << false << true << true;
}

// The reader must find the block in every class and byte order, with the count in the header or in
// section 0.
void TestVersionBlock::sectionOfEveryLayout()
{
    QFETCH(bool, is64);
    QFETCH(bool, bigEndian);
    QFETCH(bool, extended);
    ElfBuilder elf;
    elf.is64 = is64;
    elf.bigEndian = bigEndian;
    elf.extendedNumbering = extended;
    // A section whose name starts like ours must not be taken for it.
    elf.sections = {{".text", QByteArray(40, '\x90')},
                    {".scales_version_old", QByteArray("old")},
                    {Section, sampleBlock()},
                    {".data", QByteArray("data")}};
    const ElfSection section = readSection(elf.build());
    QCOMPARE(section.status, ElfSection::Found);
    QCOMPARE(section.data, sampleBlock());
}

void TestVersionBlock::sectionInDamagedFile_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("status");

    ElfBuilder elf;
    elf.sections = {{".text", QByteArray(24, '\x90')}, {Section, sampleBlock()}};
    const QByteArray good = elf.build();
    // Entry 2 is our section, since entry 0 is empty and entry 1 is .text; entry 3 is the name
    // table.
    const qsizetype ours = elf.tableOffset + 2 * elf.entrySize;
    const qsizetype names = elf.tableOffset + 3 * elf.entrySize;
    auto patched = [&](qsizetype at, quint64 value, int width) {
        QByteArray data = good;
        putLe(data, at, value, width);
        return data;
    };
    // The statuses are kept as int, the column type of the data table.
    const int missing = ElfSection::Missing;
    const int unreadable = ElfSection::Unreadable;

    QTest::newRow("empty file") << QByteArray() << missing;
    QTest::newRow("text file") << QByteArray("FileVersion=1.0.0.0\n") << missing;
    QTest::newRow("magic only") << QByteArray("\x7f"
                                              "ELF")
                                << missing;
    QTest::newRow("header cut") << good.left(50) << missing;
    QTest::newRow("unknown class") << patched(4, 3, 1) << missing;
    QTest::newRow("unknown byte order") << patched(5, 0, 1) << missing;
    // In the default 64-bit layout 0x28 is the table offset, 0x3a the entry size, 0x3c the entry
    // count and 0x3e the name table index.
    QTest::newRow("no section table") << patched(0x28, 0, 8) << missing;
    QTest::newRow("table past end") << patched(0x28, quint64(good.size()), 8) << missing;
    QTest::newRow("table offset wraps") << patched(0x28, ~quint64(0) - 10, 8) << missing;
    QTest::newRow("entry size too small") << patched(0x3a, 16, 2) << missing;
    QTest::newRow("entry size huge") << patched(0x3a, 0xffff, 2) << missing;
    QTest::newRow("count past end") << patched(0x3c, 0xfffe, 2) << missing;
    // With 4 entries the valid indexes are 0 to 3.
    QTest::newRow("name table index past count") << patched(0x3e, 4, 2) << missing;
    // A count of zero would mean the count is in entry 0, but that entry has size 0.
    QTest::newRow("count zero, section 0 empty") << patched(0x3c, 0, 2) << missing;
    QTest::newRow("file cut before table") << good.left(elf.tableOffset + elf.entrySize) << missing;
    // Inside an entry, 4 is the type, 24 the offset and 32 the size; type 8 marks a section that
    // occupies no bytes in the file.
    QTest::newRow("name table past end") << patched(names + 24, quint64(good.size()), 8) << missing;
    QTest::newRow("name table huge") << patched(names + 32, ~quint64(0), 8) << missing;
    QTest::newRow("name table occupies no bytes") << patched(names + 4, 8, 4) << missing;
    QTest::newRow("name offset past table") << patched(ours, 0x7fffffff, 4) << missing;
    // Damage to the file or the name table, or an empty section, gives Missing; a section found by
    // name whose bytes cannot be read gives Unreadable.
    QTest::newRow("our section empty") << patched(ours + 32, 0, 8) << missing;
    QTest::newRow("our section past end") << patched(ours + 24, quint64(good.size()), 8) << unreadable;
    QTest::newRow("our section too long") << patched(ours + 32, quint64(good.size()), 8) << unreadable;
    QTest::newRow("our section offset wraps") << patched(ours + 24, ~quint64(0) - 2, 8) << unreadable;
    QTest::newRow("our section occupies no bytes") << patched(ours + 4, 8, 4) << unreadable;

    // The name table's last name without its zero byte: no name may run past the table.
    ElfBuilder unterminated;
    unterminated.sections = {{Section, sampleBlock()}};
    QByteArray file = unterminated.build();
    const qsizetype nameEntry = unterminated.tableOffset + 2 * unterminated.entrySize;
    // Shorten the table so it ends inside our section's name.
    putLe(file, nameEntry + 32, 1 + Section.size() - 2, 8);
    QTest::newRow("name without its zero byte") << file << missing;
}

void TestVersionBlock::sectionInDamagedFile()
{
    QFETCH(QByteArray, file);
    QFETCH(int, status);
    const ElfSection section = readSection(file);
    QCOMPARE(int(section.status), status);
    // Whenever the section is not found, no bytes come back.
    if (section.status != ElfSection::Found)
        QVERIFY(section.data.isEmpty());
}

void TestVersionBlock::sectionLargerThanLimit()
{
    ElfBuilder elf;
    elf.sections = {{Section, sampleBlock()}};
    const QByteArray file = elf.build();
    // A limit equal to the block's size still finds it; one byte less makes it Unreadable.
    QCOMPARE(readSection(file, sampleBlock().size()).status, ElfSection::Found);
    QCOMPARE(readSection(file, sampleBlock().size() - 1).status, ElfSection::Unreadable);
}

void TestVersionBlock::mutatedExecutablesNeverCrash()
{
    const QByteArray original = readFileBytes(QStringLiteral(SAMPLE_SPECIAL));
    QVERIFY(original.size() > 64);
    QCOMPARE(readSection(original).status, ElfSection::Found);
    // The table offset of a 64-bit little-endian file, which the check below confirms lies inside
    // the file.
    const quint64 tableOffset = qFromLittleEndian<quint64>(original.constData() + 0x28);
    QVERIFY(tableOffset < quint64(original.size()));

    // A fixed seed makes every run damage the same bytes.
    QRandomGenerator random(20261212);
    int found = 0;
    for (int round = 0; round < 3000; ++round) {
        QByteArray file = original;
        // Between 1 and 6 bytes are changed per round.
        const int flips = 1 + random.bounded(6);
        for (int i = 0; i < flips; ++i) {
            // Aim most damage at the headers, where the reader takes its offsets from.
            qsizetype at;
            switch (random.bounded(3)) {
            case 0:
                at = random.bounded(64);
                break;
            case 1:
                // An offset between the section table and the end of the file.
                at = qsizetype(tableOffset) + random.bounded(qsizetype(original.size() - tableOffset));
                break;
            default:
                at = random.bounded(original.size());
            }
            file[at] = char(random.bounded(256));
        }
        // One round in eight also cuts the file to a shorter length.
        if (random.bounded(8) == 0)
            file.truncate(random.bounded(file.size()));
        const ElfSection section = readSection(file);
        if (section.status == ElfSection::Found) {
            ++found;
            // A section found in a damaged file must still respect the size limit and parse
            // without crashing.
            QVERIFY(section.data.size() <= TVersionInfo::MaxBlockSize);
            const auto block = VersionBlock::parse(section.data);
            if (block)
                block->find("\\StringFileInfo\\041904E3\\FileVersion");
        } else {
            QVERIFY(section.data.isEmpty());
        }
    }
    // Most single flips miss the fields that matter, so the section is still found often.
    QVERIFY(found > 100);
}

void TestVersionBlock::mutatedBlocksNeverCrash()
{
    const QByteArray original = sampleBlock();
    QRandomGenerator random(7);
    for (int round = 0; round < 5000; ++round) {
        QByteArray data = original;
        const int flips = 1 + random.bounded(4);
        for (int i = 0; i < flips; ++i)
            data[random.bounded(data.size())] = char(random.bounded(256));
        if (random.bounded(4) == 0)
            data.truncate(random.bounded(data.size() + 1));
        const auto block = VersionBlock::parse(data);
        if (!block)
            continue;
        for (const char* path : {"\\VarFileInfo\\Translation", "\\StringFileInfo\\041904E3\\FileVersion"}) {
            const auto value = block->find(path);
            // A value found must never be longer than the data it came from.
            if (value)
                QVERIFY(value->size() <= data.size());
        }
    }
}

QTEST_GUILESS_MAIN(TestVersionBlock)
#include "TestVersionBlock.moc"
