// Values for the settings file, gathered during a run and written once at shutdown.
#include "AppSettings.h"

#include "IniFile.h"
#include "MscUtility.h"

#include <QFileInfo>
#include <QMutex>
#include <cstdio>
#include <vector>

namespace {

// One pending value; Section and Ident are matched without case.
struct TStoredValue {
    QString Section;
    QString Ident;
    QString Value;
};

// Guards the pending list; both statics are created at first use.
QMutex& StoreLock()
{
    static QMutex lock;
    return lock;
}

std::vector<TStoredValue>& Stored()
{
    static std::vector<TStoredValue> values;
    return values;
}

bool SameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

} // namespace

// The file is read on each call; when it is missing the default is returned without opening it.
QString ReadAppSetting(const QString& aSection, const QString& aIdent, const QString& aDefault)
{
    const QString fileName = GetAppIniFileName();
    if (!QFileInfo::exists(fileName))
        return aDefault;
    return TIniFile(fileName).ReadString(aSection, aIdent, aDefault);
}

// Missing and non-numeric values both give aDefault: " 12 " gives 12, "12a" gives aDefault.
int ReadAppSettingInteger(const QString& aSection, const QString& aIdent, int aDefault)
{
    bool ok = false;
    const int value = ReadAppSetting(aSection, aIdent, QString()).trimmed().toInt(&ok);
    return ok ? value : aDefault;
}

// A pending value with the same section and name, in any case, is overwritten and keeps its first
// spelling; otherwise one is appended.
void StoreAppSetting(const QString& aSection, const QString& aIdent, const QString& aValue)
{
    QMutexLocker locker(&StoreLock());
    for (TStoredValue& stored : Stored())
        if (SameName(stored.Section, aSection) && SameName(stored.Ident, aIdent)) {
            stored.Value = aValue;
            return;
        }
    Stored().push_back({aSection, aIdent, aValue});
}

void StoreAppSettingInteger(const QString& aSection, const QString& aIdent, int aValue)
{
    StoreAppSetting(aSection, aIdent, QString::number(aValue));
}

// The lock is held through the write, so stores made meanwhile wait; the list is cleared only
// after the file was written.
bool SaveAppSettings()
{
    QMutexLocker locker(&StoreLock());
    if (Stored().empty())
        return true;
    const QString fileName = GetAppIniFileName();
    TIniFile ini(fileName);
    for (const TStoredValue& stored : Stored())
        ini.WriteString(stored.Section, stored.Ident, stored.Value);
    if (ini.UpdateFile()) {
        Stored().clear();
        return true;
    }
    std::fprintf(stderr, "Settings not saved: cannot write \"%s\": %s\n", qPrintable(fileName),
                 qPrintable(ini.LastError()));
    return false;
}
