#pragma once
// An INI file in memory: case-insensitive section and key names, load order kept,
// UTF-8 text without a byte-order mark. Writes stay in memory until UpdateFile()
// (or destruction, when something changed).
#include <QString>
#include <QStringList>
#include <memory>

class TIniFile {
public:
    explicit TIniFile(const QString& aFileName);
    ~TIniFile();
    TIniFile(const TIniFile&) = delete;
    TIniFile& operator=(const TIniFile&) = delete;

    const QString& FileName() const { return FFileName; }

    QString ReadString(const QString& aSection, const QString& aIdent, const QString& aDefault) const;
    int ReadInteger(const QString& aSection, const QString& aIdent, int aDefault) const;
    bool ReadBool(const QString& aSection, const QString& aIdent, bool aDefault) const;
    void WriteString(const QString& aSection, const QString& aIdent, const QString& aValue);
    void WriteInteger(const QString& aSection, const QString& aIdent, int aValue);
    void WriteBool(const QString& aSection, const QString& aIdent, bool aValue);

    bool SectionExists(const QString& aSection) const;
    bool ValueExists(const QString& aSection, const QString& aIdent) const;
    QStringList ReadSections() const;              // in file order
    QStringList ReadSection(const QString& aSection) const; // key names, in file order
    void EraseSection(const QString& aSection);
    void DeleteKey(const QString& aSection, const QString& aIdent);

    // Writes the file; false when it cannot be written.
    bool UpdateFile();

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
    QString FFileName;
    bool FModified = false;
};
