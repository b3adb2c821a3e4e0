#pragma once

#include <QByteArray>
#include <QString>

// Raw file access for tests that check what reached the disk, byte by byte,
// without going through the code under test.
QByteArray readFileBytes(const QString& path);
void writeFileBytes(const QString& path, const QByteArray& bytes);
