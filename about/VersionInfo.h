#pragma once

#include "about/VersionBlock.h"

#include <QByteArrayView>
#include <QObject>
#include <QString>

#include <optional>

// Reads string values from the version block of an executable: the block that the build
// places in the executable's ".scales_version" section (cmake/VersionBlock.cmake). It may be
// created without an owner; it then reads the running executable.
class TVersionInfo : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString FileName READ FileName WRITE setFileName)

public:
    static constexpr const char* SectionName = ".scales_version";
    // Far more than any version block needs; a larger section is treated as unreadable.
    static constexpr qint64 MaxBlockSize = 1024 * 1024;

    explicit TVersionInfo(QObject* owner = nullptr);
    ~TVersionInfo() override;

    QString FileName() const { return m_fileName; }
    // Discards the loaded block, so the next query reads the new file.
    void setFileName(const QString& fileName);

    // Loads the block and its translation key once per file name. Throws AppError
    // "Error in detecting VersionInfo size!" when the file has no block and
    // "Error in detecting VersionInfo!" when the block cannot be read; no block stays loaded then.
    void ReadVersionBlock();

    // Looks a path up in the block; value then points into the loaded block, valid until the
    // file name changes or this object is destroyed.
    bool QueryValue(const QString& subBlock, QByteArrayView& value);

    // The string under the key for the block's first translation; empty when there is none.
    QString GetStringValue(const QString& key);
    QString GetFileVersion();
    QString GetSpecialBuild();

    // Language and code page of the first translation, "041904E3"; empty when the block has
    // no translation table (every string value then reads as missing). Loads the block first.
    QString translationKey();

private:
    QString m_fileName;
    std::optional<VersionBlock> m_block;
    QString m_translation;
};
