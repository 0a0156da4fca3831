#pragma once
// An INI file in memory: case-insensitive section and key names, load order kept,
// UTF-8 text. Every line the file held is kept as it was unless its value is written,
// so comments, lines that are not entries (even with NUL bytes) and the rest of a
// damaged file survive a save; UTF-16 and UTF-32 files (with a byte-order mark) are
// read and saved as UTF-8. Writes stay in memory until UpdateFile() (or destruction,
// when something changed), which replaces the file in one step or leaves it as it was.
#include <QString>
#include <QStringList>
#include <memory>

class TIniFile {
public:
    // Settings files are a few kilobytes; anything this large is not one.
    static constexpr qint64 kMostBytes = 64 * 1024 * 1024;

    // A file larger than aMostBytes is not read: it is unreadable (reads give the defaults and
    // it is never overwritten).
    explicit TIniFile(const QString& aFileName, qint64 aMostBytes = kMostBytes);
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

    // Writes the file through a temporary file and a rename; false when it cannot be
    // written (the old file stays as it was), with the reason in LastError(). A file
    // that existed but could not be read is never overwritten.
    bool UpdateFile();
    const QString& LastError() const { return FLastError; }
    // The file exists but could not be read (or is above the size given).
    bool Unreadable() const;

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
    QString FFileName;
    QString FLastError;
    bool FModified = false;
};
