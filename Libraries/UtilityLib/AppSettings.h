#pragma once
// The program's settings file as its classes see it during a run: values read from
// the file, values stored for the next run gathered in memory and written at
// shutdown, together, in one replacement of the file.
#include <QString>

// The stored value when one was stored this run, else the file's, else aDefault.
QString ReadAppSetting(const QString& aSection, const QString& aIdent, const QString& aDefault);
int ReadAppSettingInteger(const QString& aSection, const QString& aIdent, int aDefault);
// Keeps a value for SaveAppSettings.
void StoreAppSetting(const QString& aSection, const QString& aIdent, const QString& aValue);
void StoreAppSettingInteger(const QString& aSection, const QString& aIdent, int aValue);
// Writes the stored values into the settings file (everything else in it kept) and
// forgets them. True when there was nothing to write or the file was written; false,
// with the reason on stderr, when it could not be: the old file stays as it was and
// the values stay stored.
bool SaveAppSettings();
