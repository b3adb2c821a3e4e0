/*
 * Reads, writes and lists the operator switches through one table that pairs each key with a
 * pointer to its bool field, so keys(), read() and write() all walk the same four entries in the
 * same order.
 */
#include "app/OperatorSettings.h"

#include "app/IniFile.h"

namespace {

// Each switch with its key, in the order the keys are read and written.
struct Switch
{
    const char* key;
    // A pointer to member, so one loop can get or set whichever field an entry names.
    bool OperatorSettings::*flag;
};

constexpr Switch switches[] = {
    {"Sound", &OperatorSettings::SoundOn},
    {"Edit product", &OperatorSettings::EditProductAllowed},
    {"Edit weight", &OperatorSettings::EditWeightAllowed},
    {"Edit COM", &OperatorSettings::EditCOMAllowed},
};

} // namespace

QStringList OperatorSettings::keys()
{
    QStringList names;
    for (const Switch& each : switches)
        names << QString::fromLatin1(each.key);
    return names;
}

OperatorSettings OperatorSettings::read(const IniFile& file)
{
    const OperatorSettings defaults;
    OperatorSettings s;
    for (const Switch& each : switches)
        s.*each.flag = file.readBool(Section, QString::fromLatin1(each.key), defaults.*each.flag);
    return s;
}

void OperatorSettings::write(IniFile& file) const
{
    for (const Switch& each : switches)
        file.writeBool(Section, QString::fromLatin1(each.key), this->*each.flag);
}
