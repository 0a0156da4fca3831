#include "WinFileManage.h"

#include "Exceptions.h"
#include "KnownFolders.h"
#include "RegistryStore.h"
#include "SaveFile.h"
#include "VersionInfo.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cstring>

TWinFileManager* WinFileManager = nullptr;

const QString kRegExeAuthor = QStringLiteral("Corlith Tech");
// No contact or web address is published for the maker; the record keeps the fields empty.
const QString kRegExeAuthorEmail;
const QString kRegExeAuthorWeb;

namespace {

QString RegExeKey(const QString& fullExefn)
{
    return QStringLiteral("\\Software\\Corlith_Tech\\%1\\").arg(QFileInfo(fullExefn).completeBaseName());
}

// A dotted version without its dots, as a whole integer: optional sign, digits, leading zeros
// dropped. Raises the conversion error the platform raises for a text that is no integer.
struct TWholeInteger {
    bool Negative = false;
    QString Digits; // no leading zeros; empty for 0
};

TWholeInteger ReadWholeInteger(const QString& aVersion)
{
    const QString text = QString(aVersion).remove(QLatin1Char('.'));
    TWholeInteger value;
    qsizetype k = 0;
    while (k < text.size() && text[k] <= QLatin1Char(' '))
        ++k;
    if (k < text.size() && (text[k] == QLatin1Char('+') || text[k] == QLatin1Char('-')))
        value.Negative = text[k++] == QLatin1Char('-');
    const qsizetype first = k;
    while (k < text.size() && text[k] >= QLatin1Char('0') && text[k] <= QLatin1Char('9'))
        ++k;
    if (k == first || k != text.size())
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    value.Digits = text.mid(first);
    while (value.Digits.startsWith(QLatin1Char('0')))
        value.Digits.remove(0, 1);
    if (value.Digits.isEmpty())
        value.Negative = false;
    return value;
}

// -1, 0, 1 as a < b, a == b, a > b, with no limit on the number of digits.
int Compare(const TWholeInteger& a, const TWholeInteger& b)
{
    if (a.Negative != b.Negative)
        return a.Negative ? -1 : 1;
    int magnitude = 0;
    if (a.Digits.size() != b.Digits.size())
        magnitude = a.Digits.size() < b.Digits.size() ? -1 : 1;
    else
        magnitude = a.Digits.compare(b.Digits) < 0 ? -1 : (a.Digits == b.Digits ? 0 : 1);
    return a.Negative ? -magnitude : magnitude;
}

// Fmt with each "%d" replaced by the next number; "%%" stands for "%", anything else is kept.
QString FormatNumbers(const QString& aFmt, const int32_t (&aNumbers)[4])
{
    QString out;
    int used = 0;
    for (qsizetype k = 0; k < aFmt.size(); ++k) {
        if (aFmt[k] == QLatin1Char('%') && k + 1 < aFmt.size()) {
            const QChar next = aFmt[k + 1];
            if (next == QLatin1Char('d') && used < 4) {
                out += QString::number(aNumbers[used++]);
                ++k;
                continue;
            }
            if (next == QLatin1Char('%')) {
                out += QLatin1Char('%');
                ++k;
                continue;
            }
        }
        out += aFmt[k];
    }
    return out;
}

QByteArray DateTimeBytes(TDateTime aTime)
{
    QByteArray bytes(sizeof(aTime), '\0');
    std::memcpy(bytes.data(), &aTime, sizeof(aTime));
    return bytes;
}

} // namespace

TDateTime DateTimeNow()
{
    const QDateTime now = QDateTime::currentDateTime();
    const qint64 days = QDate(1899, 12, 30).daysTo(now.date());
    return static_cast<double>(days) + now.time().msecsSinceStartOfDay() / 86400000.0;
}

TWinFileManager::TWinFileManager() { RegisterUnitFileName(QStringLiteral("TWinFileManager")); }

QString TWinFileManager::GetUserAppRoot() const { return UserAppRootFolder(); }

void TWinFileManager::CreateDirEx(const QString& sDir) const
{
    if (!sDir.isEmpty())
        QDir().mkpath(sDir);
}

bool TWinFileManager::CopyFile_API(const QString& frFn, const QString& toFn) const
{
    if (!QFileInfo(frFn).isFile() || toFn.isEmpty())
        return false;
    const QString target = QFileInfo(toFn).absoluteFilePath();
    // A copy onto itself would empty the source before reading it.
    if (QFileInfo(frFn).canonicalFilePath() == QFileInfo(target).canonicalFilePath())
        return true;
    QFile source(frFn);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    QSaveFile destination(target);
    // Unbuffered: a write that fails when a buffer is flushed would not stop the commit.
    if (!OpenToReplace(destination, QIODevice::WriteOnly | QIODevice::Unbuffered).isEmpty())
        return false;
    constexpr qint64 kBlock = 8192;
    char buffer[kBlock];
    while (true) {
        const qint64 got = source.read(buffer, kBlock);
        if (got < 0 || (got > 0 && destination.write(buffer, got) != got)) {
            destination.cancelWriting();
            return false;
        }
        if (got < kBlock)
            break;
    }
    return destination.commit();
}

bool TWinFileManager::DelFile(const QString& fn) const { return !fn.isEmpty() && QFile::remove(fn); }

void TWinFileManager::SetFileAttrs(const QString& fn, TFileAttr fa) const
{
    if (!QFileInfo(fn).isFile())
        return;
    constexpr QFile::Permissions kWrite =
        QFile::WriteOwner | QFile::WriteUser | QFile::WriteGroup | QFile::WriteOther;
    const QFile::Permissions now = QFile::permissions(fn);
    switch (fa) {
    case TFileAttr::faReadOnly:
        QFile::setPermissions(fn, now & ~kWrite);
        break;
    case TFileAttr::faNotReadOnly:
        QFile::setPermissions(fn, now | QFile::WriteOwner | QFile::WriteUser);
        break;
    case TFileAttr::faHiden:
    case TFileAttr::faNotHiden:
        // Hidden is part of a file's name here (a leading dot); renaming would break
        // every path the caller holds, so the flag is left as the name says.
        break;
    }
}

bool TWinFileManager::GetTheFileVersion(const QString& fn, int32_t& Major, int32_t& Minor, int32_t& Release,
                                        int32_t& Build) const
{
    TFileVersion v;
    const bool found = QFileInfo(fn).isFile() && ReadFileVersion(fn, v);
    Major = v.Major;
    Minor = v.Minor;
    Release = v.Release;
    Build = v.Build;
    return found;
}

bool TWinFileManager::GetTheFileVersion(const QString& fn, QString& Vers) const
{
    Vers = GetTheFileVersion1(fn, QStringLiteral("%d.%d.%d.%d"));
    return QFileInfo(fn).isFile() && !Vers.isEmpty();
}

QString TWinFileManager::GetTheFileVersion1(const QString& filename, const QString& Fmt) const
{
    int32_t n[4] = {};
    if (!GetTheFileVersion(filename, n[0], n[1], n[2], n[3]))
        return {};
    return FormatNumbers(Fmt, n);
}

bool TWinFileManager::Version_A_GreaterThan_B(const QString& verA, const QString& verB) const
{
    return Compare(ReadWholeInteger(verA), ReadWholeInteger(verB)) > 0;
}

TRegExeInfo TWinFileManager::GetTRegExeInfo(const QString& fullExefn) const
{
    TRegExeInfo info;
    info.rFullFileName = QFileInfo(fullExefn).absoluteFilePath();
    GetTheFileVersion(fullExefn, info.rVersion);
    info.rAuthor = kRegExeAuthor;
    info.rAuthorEmail = kRegExeAuthorEmail;
    info.rAuthorWeb = kRegExeAuthorWeb;
    info.rLastRunTime = DateTimeNow();
    GetTheFileVersion(fullExefn, info.rVerMajor, info.rVerMinor, info.rVerRelease, info.rVerBuild);
    return info;
}

bool TWinFileManager::ReadRegExeInfo(const QString& fullExefn, TRegExeInfo& aExeInfo) const
{
    aExeInfo = TRegExeInfo();
    TRegistryStore reg;
    if (!reg.OpenKey(RegExeKey(fullExefn), true))
        return false;
    aExeInfo.rFullFileName = reg.ReadString(QStringLiteral("rFullFileName"));
    aExeInfo.rVersion = reg.ReadString(QStringLiteral("rVersion"));
    aExeInfo.rAuthor = reg.ReadString(QStringLiteral("rAuthor"));
    aExeInfo.rAuthorEmail = reg.ReadString(QStringLiteral("rAuthorEmail"));
    aExeInfo.rAuthorWeb = reg.ReadString(QStringLiteral("rAuthorWeb"));
    QByteArray time;
    if (reg.ReadBinaryData(QStringLiteral("rLastRunTime"), time) && time.size() == sizeof(TDateTime))
        std::memcpy(&aExeInfo.rLastRunTime, time.constData(), sizeof(TDateTime));
    if (reg.ValueExists(QStringLiteral("rVerMajor"))) {
        reg.ReadInteger(QStringLiteral("rVerMajor"), aExeInfo.rVerMajor);
        reg.ReadInteger(QStringLiteral("rVerMinor"), aExeInfo.rVerMinor);
        reg.ReadInteger(QStringLiteral("rVerRelease"), aExeInfo.rVerRelease);
        reg.ReadInteger(QStringLiteral("rVerBuild"), aExeInfo.rVerBuild);
    }
    return !aExeInfo.rFullFileName.isEmpty();
}

bool TWinFileManager::WriteRegExeInfo(const QString& fullExefn, const TRegExeInfo& aExeInfo) const
{
    if (!QFileInfo(fullExefn).isFile())
        return false;
    TRegExeInfo info = aExeInfo;
    GetTheFileVersion(fullExefn, info.rVerMajor, info.rVerMinor, info.rVerRelease, info.rVerBuild);
    TRegExeInfo registered;
    if (ReadRegExeInfo(fullExefn, registered)) {
        const bool lower = info.rVerMajor < registered.rVerMajor || info.rVerMinor < registered.rVerMinor ||
                           info.rVerRelease < registered.rVerRelease || info.rVerBuild < registered.rVerBuild;
        if (lower && info.rLastRunTime < registered.rLastRunTime)
            return false;
    }
    TRegistryStore reg;
    if (!reg.OpenKey(RegExeKey(fullExefn), true))
        return false;
    reg.WriteString(QStringLiteral("rFullFileName"), info.rFullFileName);
    reg.WriteString(QStringLiteral("rVersion"), info.rVersion);
    reg.WriteString(QStringLiteral("rAuthor"), info.rAuthor);
    reg.WriteString(QStringLiteral("rAuthorEmail"), info.rAuthorEmail);
    reg.WriteString(QStringLiteral("rAuthorWeb"), info.rAuthorWeb);
    reg.WriteBinaryData(QStringLiteral("rLastRunTime"), DateTimeBytes(info.rLastRunTime));
    reg.WriteInteger(QStringLiteral("rVerMajor"), info.rVerMajor);
    reg.WriteInteger(QStringLiteral("rVerMinor"), info.rVerMinor);
    reg.WriteInteger(QStringLiteral("rVerRelease"), info.rVerRelease);
    reg.WriteInteger(QStringLiteral("rVerBuild"), info.rVerBuild);
    return reg.CloseKey();
}

bool TWinFileManager::NewerThanRegisteredVersion(const QString& fullExefn) const
{
    TRegExeInfo registered;
    QString version;
    if (!QFileInfo(fullExefn).isFile() || !ReadRegExeInfo(fullExefn, registered) ||
        !GetTheFileVersion(fullExefn, version))
        return false;
    return Version_A_GreaterThan_B(version, registered.rVersion);
}
