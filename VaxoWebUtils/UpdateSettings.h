#pragma once
// Where the update check looks, read from the settings file's "TUpdateManager" section.
// Nothing is built in: with no UpdateRootUrl the check does nothing.
#include <QString>
#include <QStringList>

struct TUpdateSettings {
    QString UpdateRootUrl;      // folder address of the info files and releases, ending in "/"
    QStringList MakerPages;     // the maker's fixed pages opened after the new-version dialog
    QStringList DefaultAdvWebs; // advert pages written into a new info file (developer runs)
};

inline const char* const kUpdateSettingsSection = "TUpdateManager";

TUpdateSettings ReadUpdateSettings();
