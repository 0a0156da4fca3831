#pragma once
// The current user's registry, kept as an INI file per program under the XDG config
// folder (<config>/Corlith_Tech/<exe name>/registry.ini). A key path is a section
// ("Software\Corlith_Tech\pelundo"); names are case-insensitive; integers are decimal
// text and binary values hex text. Changes are written by CloseKey() and on destruction.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>

class TRegistryStore {
public:
    // The program's own store.
    TRegistryStore();
    explicit TRegistryStore(const QString& aFileName);
    ~TRegistryStore();
    TRegistryStore(const TRegistryStore&) = delete;
    TRegistryStore& operator=(const TRegistryStore&) = delete;

    static QString DefaultFileName();
    const QString& FileName() const { return FFileName; }

    bool KeyExists(const QString& aKey) const;
    // Makes aKey current; with aCanCreate a missing key is created (empty).
    bool OpenKey(const QString& aKey, bool aCanCreate);
    // Writes pending changes; false when the file cannot be written.
    bool CloseKey();
    const QString& CurrentPath() const { return FCurrentKey; }

    // Values of the current key.
    bool ValueExists(const QString& aName) const;
    QString ReadString(const QString& aName) const; // empty when missing
    bool ReadInteger(const QString& aName, int32_t& aValue) const;
    bool ReadBinaryData(const QString& aName, QByteArray& aData) const;
    void WriteString(const QString& aName, const QString& aValue);
    void WriteInteger(const QString& aName, int32_t aValue);
    void WriteBinaryData(const QString& aName, const QByteArray& aData);
    bool DeleteValue(const QString& aName);
    bool DeleteKey(const QString& aKey);

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
    QString FFileName;
    QString FCurrentKey;
    bool FModified = false;
};
