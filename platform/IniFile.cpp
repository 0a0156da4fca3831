// The INI file as a list of its lines, with an index of sections and keys over them.
#include "IniFile.h"

#include "SaveFile.h"

#include <QFile>
#include <QHash>
#include <QSaveFile>
#include <QStringDecoder>
#include <vector>

namespace {


enum class TLineKind { Other, Header, Entry };

struct TParsedLine {
    TLineKind Kind = TLineKind::Other;
    QByteArray Name;  // section or key, trimmed
    QByteArray Value; // trimmed
};

// A line is a section header, a "key=value" entry or anything else (blank, comment,
// damaged), which is kept but never read.
TParsedLine ParseLine(const QByteArray& aRaw)
{
    TParsedLine parsed;
    if (aRaw.contains('\0'))
        return parsed;
    const QByteArray text = aRaw.trimmed();
    if (text.isEmpty() || text[0] == ';' || text[0] == '#')
        return parsed;
    if (text[0] == '[') {
        const qsizetype close = text.indexOf(']');
        if (close > 0) {
            parsed.Kind = TLineKind::Header;
            parsed.Name = text.mid(1, close - 1).trimmed();
        }
        return parsed;
    }
    const qsizetype equals = text.indexOf('=');
    if (equals <= 0)
        return parsed;
    parsed.Name = text.left(equals).trimmed();
    if (parsed.Name.isEmpty())
        return parsed;
    parsed.Kind = TLineKind::Entry;
    parsed.Value = text.mid(equals + 1).trimmed();
    return parsed;
}

QString Folded(const QString& aName) { return aName.toLower(); }
QString Folded(const QByteArray& aName) { return QString::fromUtf8(aName).toLower(); }

// The file's text as UTF-8: a UTF-8 mark is dropped, UTF-16 and UTF-32 are converted.
QByteArray AsUtf8(const QByteArray& aData)
{
    const auto encoding = QStringConverter::encodingForData(aData, u'[');
    if (!encoding || *encoding == QStringConverter::Utf8)
        return aData.startsWith("\xEF\xBB\xBF") ? aData.mid(3) : aData;
    QStringDecoder decode(*encoding, QStringConverter::Flag::Stateless);
    const QString text = decode(aData);
    return text.toUtf8();
}

} // namespace

struct TIniFile::TImpl {
    struct TKey {
        QString Name; // as first written in the file
        int Line = -1; // the last line holding it: the one read and written
    };
    struct TSection {
        QString Name;
        int LastLine = -1; // its last header or entry: new keys go after it
        QStringList KeyOrder; // folded, in file order
        QHash<QString, TKey> Keys;
    };

    std::vector<QByteArray> Lines; // without "\n"; a "\r" before it stays part of the line
    QByteArray NewLineTail;        // "\r" in files written with CR LF
    bool Unreadable = false;       // the file exists but could not be read: never overwrite it

    // Rebuilt on demand after lines are added or removed.
    mutable bool IndexValid = false;
    mutable std::vector<TSection> Sections;
    mutable QHash<QString, int> SectionIndex;

    void Load(const QByteArray& aData)
    {
        const QByteArray text = AsUtf8(aData);
        if (text.isEmpty())
            return;
        Lines.clear();
        for (const QByteArray& line : text.split('\n'))
            Lines.push_back(line);
        if (text.endsWith('\n'))
            Lines.pop_back();
        if (!Lines.empty() && Lines.front().endsWith('\r'))
            NewLineTail = "\r";
    }

    void Invalidate() { IndexValid = false; }

    // The index of the section, added when new.
    int SectionFor(const QString& aName) const
    {
        const QString folded = Folded(aName);
        auto it = SectionIndex.constFind(folded);
        if (it != SectionIndex.constEnd())
            return *it;
        SectionIndex.insert(folded, int(Sections.size()));
        Sections.push_back(TSection{aName, -1, {}, {}});
        return int(Sections.size()) - 1;
    }

    void Index() const
    {
        if (IndexValid)
            return;
        Sections.clear();
        SectionIndex.clear();
        int current = -1; // keys above the first header belong to the nameless section
        for (int i = 0; i < int(Lines.size()); ++i) {
            const TParsedLine parsed = ParseLine(Lines[size_t(i)]);
            if (parsed.Kind == TLineKind::Header) {
                current = SectionFor(QString::fromUtf8(parsed.Name));
                Sections[size_t(current)].LastLine = i;
            } else if (parsed.Kind == TLineKind::Entry) {
                if (current < 0)
                    current = SectionFor(QString());
                TSection& section = Sections[size_t(current)];
                const QString key = Folded(parsed.Name);
                TKey& entry = section.Keys[key];
                if (entry.Line < 0) {
                    entry.Name = QString::fromUtf8(parsed.Name);
                    section.KeyOrder << key;
                }
                entry.Line = i;
                section.LastLine = i;
            }
        }
        IndexValid = true;
    }

    const TSection* Find(const QString& aSection) const
    {
        Index();
        auto it = SectionIndex.constFind(Folded(aSection));
        return it == SectionIndex.constEnd() ? nullptr : &Sections[size_t(*it)];
    }

    const TKey* Find(const QString& aSection, const QString& aIdent) const
    {
        const TSection* section = Find(aSection);
        if (!section)
            return nullptr;
        auto it = section->Keys.constFind(Folded(aIdent));
        return it == section->Keys.constEnd() ? nullptr : &*it;
    }

    QByteArray Line(const QString& aText) const { return aText.toUtf8() + NewLineTail; }

    void Write(const QString& aSection, const QString& aIdent, const QString& aValue)
    {
        if (const TKey* key = Find(aSection, aIdent)) {
            Lines[size_t(key->Line)] = Line(key->Name + u'=' + aValue);
            return;
        }
        const QByteArray entry = Line(aIdent + u'=' + aValue);
        if (const TSection* section = Find(aSection)) {
            Lines.insert(Lines.begin() + section->LastLine + 1, entry);
        } else if (aSection.isEmpty()) {
            Lines.insert(Lines.begin(), entry);
        } else {
            if (!Lines.empty() && !Lines.back().trimmed().isEmpty())
                Lines.push_back(NewLineTail);
            Lines.push_back(Line(u'[' + aSection + u']'));
            Lines.push_back(entry);
        }
        Invalidate();
    }

    // Removes the lines for which aDrop holds, given the folded section each lies in.
    template <class TDrop>
    void RemoveLines(TDrop aDrop)
    {
        std::vector<QByteArray> kept;
        kept.reserve(Lines.size());
        QString section;
        for (QByteArray& line : Lines) {
            const TParsedLine parsed = ParseLine(line);
            if (parsed.Kind == TLineKind::Header)
                section = Folded(parsed.Name);
            if (!aDrop(section, parsed))
                kept.push_back(std::move(line));
        }
        Lines = std::move(kept);
        Invalidate();
    }

    QByteArray Text() const
    {
        QByteArray text;
        for (const QByteArray& line : Lines)
            text += line + '\n';
        return text;
    }
};

TIniFile::TIniFile(const QString& aFileName, qint64 aMostBytes) : FImpl(std::make_unique<TImpl>()), FFileName(aFileName)
{
    QFile file(aFileName);
    if (!file.exists())
        return;
    // Held as lines and indexed, a file costs tens of times its size: a larger one is refused
    // before it is read.
    if (!file.open(QIODevice::ReadOnly) || file.size() > aMostBytes) {
        FImpl->Unreadable = true;
        return;
    }
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        FImpl->Unreadable = true;
        return;
    }
    FImpl->Load(data);
}

bool TIniFile::Unreadable() const { return FImpl->Unreadable; }

TIniFile::~TIniFile()
{
    if (FModified && !UpdateFile())
        qWarning("Cannot write \"%s\": %s", qPrintable(FFileName), qPrintable(FLastError));
}

QString TIniFile::ReadString(const QString& aSection, const QString& aIdent, const QString& aDefault) const
{
    const TImpl::TKey* key = FImpl->Find(aSection, aIdent);
    return key ? QString::fromUtf8(ParseLine(FImpl->Lines[size_t(key->Line)]).Value) : aDefault;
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
    FImpl->Write(aSection, aIdent, aValue);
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

bool TIniFile::SectionExists(const QString& aSection) const { return FImpl->Find(aSection) != nullptr; }

bool TIniFile::ValueExists(const QString& aSection, const QString& aIdent) const
{
    return FImpl->Find(aSection, aIdent) != nullptr;
}

QStringList TIniFile::ReadSections() const
{
    FImpl->Index();
    QStringList out;
    for (const TImpl::TSection& section : FImpl->Sections)
        out << section.Name;
    return out;
}

QStringList TIniFile::ReadSection(const QString& aSection) const
{
    QStringList out;
    if (const TImpl::TSection* section = FImpl->Find(aSection))
        for (const QString& key : section->KeyOrder)
            out << section->Keys.value(key).Name;
    return out;
}

void TIniFile::EraseSection(const QString& aSection)
{
    const QString folded = Folded(aSection);
    // A named section goes with everything under its headers; keys above the first
    // header (the nameless section) go alone.
    FImpl->RemoveLines([&](const QString& aLineSection, const TParsedLine& aLine) {
        return aLineSection == folded && (!folded.isEmpty() || aLine.Kind == TLineKind::Entry);
    });
    FModified = true;
}

void TIniFile::DeleteKey(const QString& aSection, const QString& aIdent)
{
    const QString section = Folded(aSection);
    const QString key = Folded(aIdent);
    FImpl->RemoveLines([&](const QString& aLineSection, const TParsedLine& aLine) {
        return aLineSection == section && aLine.Kind == TLineKind::Entry && Folded(aLine.Name) == key;
    });
    FModified = true;
}

bool TIniFile::UpdateFile()
{
    if (FImpl->Unreadable) {
        FLastError = QStringLiteral("the file could not be read, so it is left as it is");
        FModified = false;
        return false;
    }
    QSaveFile file(FFileName);
    const QByteArray text = FImpl->Text();
    // Unbuffered: a write that fails when a buffer is flushed would not stop the commit.
    if (const QString why = OpenToReplace(file, QIODevice::WriteOnly | QIODevice::Unbuffered); !why.isEmpty()) {
        FLastError = why;
        FModified = false; // reported to the caller; the destructor does not try again
        return false;
    }
    if (!WriteWhole(file, text.constData(), text.size()) || !file.commit()) {
        FLastError = file.errorString();
        FModified = false; // reported to the caller; the destructor does not try again
        return false;
    }
    FLastError.clear();
    FModified = false;
    return true;
}
