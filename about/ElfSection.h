#pragma once

#include <QByteArray>
#include <QByteArrayView>

class QIODevice;

// One named section read from an ELF file, whichever its class (32 or 64 bit) and byte order.
// Every offset, size and index taken from the file is checked against the file before use,
// so a damaged or hostile file gives Missing or Unreadable, never a read out of bounds.
struct ElfSection
{
    enum Status {
        Found, // data holds the section's bytes
        Missing, // not an ELF file, no usable section table, or no non-empty section of that name
        Unreadable, // the section is named but its bytes lie outside the file or exceed the limit
    };

    Status status = Missing;
    QByteArray data;

    // device must be open for reading and allow seeking.
    static ElfSection read(QIODevice& device, QByteArrayView name, qint64 maxSize);
};
