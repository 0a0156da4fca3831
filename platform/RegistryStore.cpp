/*
 * Keeps a tree of keys and values in an INI file through SimpleIni: each key path is a section
 * name and each value is an entry of the current section. The constructor loads the whole file
 * into memory. OpenKey selects the section that every value call acts on, and each change only
 * sets FModified. CloseKey, which the destructor also runs, serializes the whole document and
 * replaces the file in one step. Value calls do nothing, or fail, while no key is open.
 */
#include "RegistryStore.h"

#include "KnownFolders.h"
#include "SaveFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>
// The member templates are defined only under SI_IMPLEMENTATION; instances are shared.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

struct TRegistryStore::TImpl {
    CSimpleIniA Ini{true /*UTF-8*/, false /*one value per key*/, false /*no multi-line*/};
};

namespace {

QByteArray Utf8(const QString& s) { return s.toUtf8(); }

// "\Software\Corlith_Tech\x\" and "Software/Corlith_Tech/x" name the same key.
QString NormalizedKey(const QString& aKey)
{
    // Both separators count and empty pieces are dropped, so "/a//b/" and "a\b" both give the
    // section "a\b".
    QStringList parts = QString(aKey).replace(QLatin1Char('/'), QLatin1Char('\\')).split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    return parts.join(QLatin1Char('\\'));
}

} // namespace

TRegistryStore::TRegistryStore() : TRegistryStore(DefaultFileName()) {}

TRegistryStore::TRegistryStore(const QString& aFileName) : FImpl(std::make_unique<TImpl>()), FFileName(aFileName)
{
    FImpl->Ini.SetSpaces(false);
    QFile file(aFileName);
    // A missing or unreadable file leaves the store empty; the file is created by the first
    // CloseKey after a change.
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray data = file.readAll();
        FImpl->Ini.LoadData(data.constData(), static_cast<size_t>(data.size()));
    }
}

TRegistryStore::~TRegistryStore() { CloseKey(); }

QString TRegistryStore::DefaultFileName()
{
    return UserConfigFolder() + QStringLiteral("/Corlith_Tech/") + ExecutableBaseName() + QStringLiteral("/registry.ini");
}

bool TRegistryStore::KeyExists(const QString& aKey) const
{
    return FImpl->Ini.GetSection(Utf8(NormalizedKey(aKey)).constData()) != nullptr;
}

bool TRegistryStore::OpenKey(const QString& aKey, bool aCanCreate)
{
    const QString key = NormalizedKey(aKey);
    if (key.isEmpty())
        return false;
    if (!KeyExists(key)) {
        if (!aCanCreate)
            return false;
        // A null name and value make SimpleIni create only the section, so a key opened this way
        // exists in the file even with no values.
        FImpl->Ini.SetValue(Utf8(key).constData(), nullptr, nullptr);
        FModified = true;
    }
    FCurrentKey = key;
    return true;
}

bool TRegistryStore::CloseKey()
{
    // With no changes there is nothing to write, and that counts as success.
    if (!FModified)
        return true;
    std::string text;
    if (FImpl->Ini.Save(text) < 0)
        return false;
    // The folder chain is created first, so the first save into a new config folder can succeed.
    QDir().mkpath(QFileInfo(FFileName).absolutePath());
    // The save file writes to a temporary file and renames it over the target only on commit, so a
    // failed write leaves the old file whole. OpenToReplace also gives the temporary file the old
    // file's owner and mode.
    QSaveFile file(FFileName);
    // Unbuffered: a write that fails when a buffer is flushed would not stop the commit.
    if (!OpenToReplace(file, QIODevice::WriteOnly | QIODevice::Unbuffered).isEmpty())
        return false;
    if (!WriteWhole(file, text.data(), static_cast<qint64>(text.size())) || !file.commit())
        return false;
    // Cleared only after a successful commit, so a failed save is tried again by the next CloseKey
    // or by the destructor.
    FModified = false;
    return true;
}

bool TRegistryStore::ValueExists(const QString& aName) const
{
    return !FCurrentKey.isEmpty() &&
           FImpl->Ini.GetValue(Utf8(FCurrentKey).constData(), Utf8(aName).constData(), nullptr) != nullptr;
}

QString TRegistryStore::ReadString(const QString& aName) const
{
    if (FCurrentKey.isEmpty())
        return {};
    return QString::fromUtf8(FImpl->Ini.GetValue(Utf8(FCurrentKey).constData(), Utf8(aName).constData(), ""));
}

bool TRegistryStore::ReadInteger(const QString& aName, int32_t& aValue) const
{
    bool ok = false;
    // Surrounding spaces are allowed. A missing or non-numeric value fails and leaves aValue
    // untouched.
    const int32_t value = ReadString(aName).trimmed().toInt(&ok);
    if (ok)
        aValue = value;
    return ok;
}

bool TRegistryStore::ReadBinaryData(const QString& aName, QByteArray& aData) const
{
    if (!ValueExists(aName))
        return false;
    const QByteArray hex = ReadString(aName).trimmed().toLatin1();
    const QByteArray data = QByteArray::fromHex(hex);
    // "0AFF" decodes to two bytes and passes. Text of odd length can never equal twice a byte
    // count, so it is refused.
    if (data.size() * 2 != hex.size())
        return false;
    aData = data;
    return true;
}

void TRegistryStore::WriteString(const QString& aName, const QString& aValue)
{
    if (FCurrentKey.isEmpty())
        return;
    FImpl->Ini.SetValue(Utf8(FCurrentKey).constData(), Utf8(aName).constData(), Utf8(aValue).constData());
    FModified = true;
}

void TRegistryStore::WriteInteger(const QString& aName, int32_t aValue) { WriteString(aName, QString::number(aValue)); }

void TRegistryStore::WriteBinaryData(const QString& aName, const QByteArray& aData)
{
    // The bytes 0x0A 0xFF are stored as "0AFF".
    WriteString(aName, QString::fromLatin1(aData.toHex().toUpper()));
}

bool TRegistryStore::DeleteValue(const QString& aName)
{
    if (FCurrentKey.isEmpty())
        return false;
    const bool done = FImpl->Ini.Delete(Utf8(FCurrentKey).constData(), Utf8(aName).constData());
    // A delete that finds nothing leaves FModified as it was.
    FModified = FModified || done;
    return done;
}

bool TRegistryStore::DeleteKey(const QString& aKey)
{
    const QString key = NormalizedKey(aKey);
    const bool done = !key.isEmpty() && FImpl->Ini.Delete(Utf8(key).constData(), nullptr);
    FModified = FModified || done;
    // Deleting the open key also forgets it, so later value calls see no current key.
    if (done && key.compare(FCurrentKey, Qt::CaseInsensitive) == 0)
        FCurrentKey.clear();
    return done;
}
