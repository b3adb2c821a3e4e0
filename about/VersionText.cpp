/*
 * Joins the file version and the special build text of a TVersionInfo with two blanks; the form
 * without an argument reads the running executable through a TVersionInfo with no owner.
 */
#include "about/VersionText.h"

#include "about/VersionInfo.h"

QString GetVersionText(TVersionInfo& info)
{
    return info.GetFileVersion() + QStringLiteral("  ") + info.GetSpecialBuild();
}

QString GetVersionText()
{
    TVersionInfo info;
    return GetVersionText(info);
}
