#include "IniFile.h"

#include <QFile>
// Text stays UTF-8 end to end, so no conversion layer is needed.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

struct TIniFile::TImpl {
    CSimpleIniA Ini{true /*UTF-8*/, false /*one value per key*/, false /*no multi-line*/};
};

namespace {

QByteArray Utf8(const QString& s) { return s.toUtf8(); }

} // namespace

TIniFile::TIniFile(const QString& aFileName) : FImpl(std::make_unique<TImpl>()), FFileName(aFileName)
{
    FImpl->Ini.SetSpaces(false);
    QFile file(aFileName);
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray data = file.readAll();
        FImpl->Ini.LoadData(data.constData(), static_cast<size_t>(data.size()));
    }
}

TIniFile::~TIniFile()
{
    if (FModified)
        UpdateFile();
}

QString TIniFile::ReadString(const QString& aSection, const QString& aIdent, const QString& aDefault) const
{
    const char* value = FImpl->Ini.GetValue(Utf8(aSection).constData(), Utf8(aIdent).constData(), nullptr);
    return value ? QString::fromUtf8(value) : aDefault;
}

int TIniFile::ReadInteger(const QString& aSection, const QString& aIdent, int aDefault) const
{
    bool ok = false;
    const int value = ReadString(aSection, aIdent, QString()).trimmed().toInt(&ok);
    return ok ? value : aDefault;
}

bool TIniFile::ReadBool(const QString& aSection, const QString& aIdent, bool aDefault) const
{
    return ReadInteger(aSection, aIdent, aDefault ? 1 : 0) != 0;
}

void TIniFile::WriteString(const QString& aSection, const QString& aIdent, const QString& aValue)
{
    FImpl->Ini.SetValue(Utf8(aSection).constData(), Utf8(aIdent).constData(), Utf8(aValue).constData());
    FModified = true;
}

void TIniFile::WriteInteger(const QString& aSection, const QString& aIdent, int aValue)
{
    WriteString(aSection, aIdent, QString::number(aValue));
}

void TIniFile::WriteBool(const QString& aSection, const QString& aIdent, bool aValue)
{
    WriteString(aSection, aIdent, aValue ? QStringLiteral("1") : QStringLiteral("0"));
}

bool TIniFile::SectionExists(const QString& aSection) const
{
    return FImpl->Ini.GetSection(Utf8(aSection).constData()) != nullptr;
}

bool TIniFile::ValueExists(const QString& aSection, const QString& aIdent) const
{
    return FImpl->Ini.GetValue(Utf8(aSection).constData(), Utf8(aIdent).constData(), nullptr) != nullptr;
}

QStringList TIniFile::ReadSections() const
{
    CSimpleIniA::TNamesDepend names;
    FImpl->Ini.GetAllSections(names);
    names.sort(CSimpleIniA::Entry::LoadOrder());
    QStringList out;
    for (const auto& e : names)
        out << QString::fromUtf8(e.pItem);
    return out;
}

QStringList TIniFile::ReadSection(const QString& aSection) const
{
    CSimpleIniA::TNamesDepend names;
    FImpl->Ini.GetAllKeys(Utf8(aSection).constData(), names);
    names.sort(CSimpleIniA::Entry::LoadOrder());
    QStringList out;
    for (const auto& e : names)
        out << QString::fromUtf8(e.pItem);
    return out;
}

void TIniFile::EraseSection(const QString& aSection)
{
    FImpl->Ini.Delete(Utf8(aSection).constData(), nullptr);
    FModified = true;
}

void TIniFile::DeleteKey(const QString& aSection, const QString& aIdent)
{
    FImpl->Ini.Delete(Utf8(aSection).constData(), Utf8(aIdent).constData(), false);
    FModified = true;
}

bool TIniFile::UpdateFile()
{
    std::string text;
    if (FImpl->Ini.Save(text, false) < 0)
        return false;
    QFile file(FFileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const bool ok = file.write(text.data(), static_cast<qint64>(text.size())) == static_cast<qint64>(text.size());
    FModified = !ok;
    return ok;
}
