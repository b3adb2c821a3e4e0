#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

// Lays out a minimal ELF file with named sections, in any class and byte order, so tests can
// check the section reader on layouts the local compiler never produces and damage it at
// known offsets.
struct ElfBuilder
{
    bool is64 = true;
    bool bigEndian = false;
    // Puts the section count and the name table index in section 0, as files with very many
    // sections do.
    bool extendedNumbering = false;
    QList<QPair<QByteArray, QByteArray>> sections;

    QByteArray build();

    // Filled by build(): where the section header table starts and how long an entry is.
    // Section i (1-based for the added sections; the name table follows them) starts at
    // tableOffset + i * entrySize.
    qsizetype tableOffset = 0;
    qsizetype entrySize = 0;

    // Offsets of fields inside a section header entry for this class.
    qsizetype offsetField() const { return is64 ? 24 : 16; }
    qsizetype sizeField() const { return is64 ? 32 : 20; }
};
