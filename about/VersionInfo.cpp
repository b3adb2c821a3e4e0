#include "about/VersionInfo.h"

#include "about/ElfSection.h"
#include "app/AppError.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

namespace {

QString runningExecutable()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    // Without an application object, ask the system where our image came from.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

} // namespace

TVersionInfo::TVersionInfo(QObject* owner) : QObject(owner), m_fileName(runningExecutable()) { }

TVersionInfo::~TVersionInfo() = default;

void TVersionInfo::setFileName(const QString& fileName)
{
    m_block.reset();
    m_translation.clear();
    m_fileName = fileName;
}

void TVersionInfo::ReadVersionBlock()
{
    if (m_block)
        return;

    QFile file(m_fileName);
    // A file we cannot open, that is no ELF file or has no block has no version size, as the
    // platform call reports 0 for a file without a version resource. Only regular files are
    // opened: opening a named pipe would wait for a writer forever.
    if (m_fileName.isEmpty() || !QFileInfo(m_fileName).isFile() || !file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("Error in detecting VersionInfo size!"));
    const ElfSection section = ElfSection::read(file, SectionName, MaxBlockSize);
    if (section.status == ElfSection::Missing)
        throw AppError(QStringLiteral("Error in detecting VersionInfo size!"));
    std::optional<VersionBlock> block;
    if (section.status == ElfSection::Found)
        block = VersionBlock::parse(section.data);
    if (!block)
        throw AppError(QStringLiteral("Error in detecting VersionInfo!"));

    m_block = std::move(block);
    m_translation.clear();
    const auto translation = m_block->find("\\VarFileInfo\\Translation");
    if (translation && translation->size() >= 4) {
        const auto* bytes = reinterpret_cast<const uchar*>(translation->data());
        const quint16 language = qFromLittleEndian<quint16>(bytes);
        const quint16 codePage = qFromLittleEndian<quint16>(bytes + 2);
        m_translation = QStringLiteral("%1%2")
                            .arg(language, 4, 16, QLatin1Char('0'))
                            .arg(codePage, 4, 16, QLatin1Char('0'))
                            .toUpper();
    }
}

bool TVersionInfo::QueryValue(const QString& subBlock, QByteArrayView& value)
{
    ReadVersionBlock();
    const auto found = m_block->find(subBlock.toUtf8());
    if (!found)
        return false;
    value = *found;
    return true;
}

QString TVersionInfo::GetStringValue(const QString& key)
{
    ReadVersionBlock();
    if (m_translation.isEmpty())
        return QString();
    QByteArrayView value;
    if (!QueryValue(QStringLiteral("\\StringFileInfo\\") + m_translation + QLatin1Char('\\') + key, value))
        return QString();
    // The text ends at its zero byte, or at the end of the value when the byte is missing.
    const qsizetype zeroAt = value.indexOf('\0');
    return QString::fromUtf8(zeroAt < 0 ? value : value.first(zeroAt));
}

QString TVersionInfo::translationKey()
{
    ReadVersionBlock();
    return m_translation;
}

QString TVersionInfo::GetFileVersion()
{
    return GetStringValue(QStringLiteral("FileVersion"));
}

QString TVersionInfo::GetSpecialBuild()
{
    return GetStringValue(QStringLiteral("SpecialBuild"));
}
