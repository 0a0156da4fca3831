#pragma once
// The program's settings file as its classes use it: values are read from the file at
// start; values for the next run are gathered in memory and written at shutdown,
// together, in one replacement of the file.
#include <QString>

// The file's value, or aDefault when the file or the value is missing.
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
