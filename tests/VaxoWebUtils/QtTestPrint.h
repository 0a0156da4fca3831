#pragma once
// Readable Qt texts in test failures. Every test file of this program includes it, so
// all of them print QString and QByteArray the same way.
#include <QByteArray>
#include <QString>
#include <ostream>

inline void PrintTo(const QString& aText, std::ostream* aStream) { *aStream << '"' << aText.toStdString() << '"'; }
inline void PrintTo(const QByteArray& aBytes, std::ostream* aStream)
{
    *aStream << '"' << aBytes.toStdString() << '"';
}
