/*
 * Reads the update settings from the program's settings file: the root address, given a final "/"
 * unless empty, and two lists of numbered pages, each value trimmed.
 */
#include "UpdateSettings.h"

#include "IniFile.h"
#include "MscUtility.h"

namespace {

// Reads keys aPrefix1 to aPrefixN; a missing key still adds an empty entry, so the list always
// holds aCount items.
QStringList ReadNumbered(const TIniFile& aIni, const QString& aPrefix, int aCount)
{
    QStringList values;
    for (int i = 1; i <= aCount; ++i)
        values << aIni.ReadString(kUpdateSettingsSection, aPrefix + QString::number(i), {}).trimmed();
    return values;
}

} // namespace

TUpdateSettings ReadUpdateSettings()
{
    const TIniFile ini(GetAppIniFileName());
    TUpdateSettings settings;
    settings.UpdateRootUrl = ini.ReadString(kUpdateSettingsSection, QStringLiteral("UpdateRootUrl"), {}).trimmed();
    if (!settings.UpdateRootUrl.isEmpty() && !settings.UpdateRootUrl.endsWith(u'/'))
        settings.UpdateRootUrl += u'/';
    settings.MakerPages = ReadNumbered(ini, QStringLiteral("MakerPage"), 2);
    settings.DefaultAdvWebs = ReadNumbered(ini, QStringLiteral("DefaultAdvWeb"), 3);
    return settings;
}
