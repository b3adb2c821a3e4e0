#include "app/OperatorSettings.h"

#include "app/IniFile.h"

namespace {

// Each switch with its key, in the order the keys are read and written.
struct Switch
{
    const char* key;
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

OperatorSettings OperatorSettings::Read(const IniFile& file)
{
    const OperatorSettings defaults;
    OperatorSettings s;
    for (const Switch& each : switches)
        s.*each.flag = file.ReadBool(Section, QString::fromLatin1(each.key), defaults.*each.flag);
    return s;
}

void OperatorSettings::Write(IniFile& file) const
{
    for (const Switch& each : switches)
        file.WriteBool(Section, QString::fromLatin1(each.key), this->*each.flag);
}
