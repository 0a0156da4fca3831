// The PNG chunk walk: each length against the file's size, from the signature to IEND.
#include "PngCheck.h"

#include "PngLayout.h"

#include <QIODevice>

QString PngDamage(QIODevice& aFile)
{
    const qint64 size = aFile.size();
    uint8_t head[8];
    QString why;
    if (!aFile.seek(0) || aFile.read(reinterpret_cast<char*>(head), 8) != 8
        || std::memcmp(head, PngLayout::kSignature, 8) != 0) {
        aFile.seek(0);
        return {};
    }
    for (qint64 at = 8; at + 8 <= size;) {
        if (!aFile.seek(at) || aFile.read(reinterpret_cast<char*>(head), 8) != 8)
            break;
        const qint64 length = PngLayout::Big32(head);
        // A cut file's last chunk may claim more than is left: the decoders say so themselves.
        if (length > size) {
            why = QStringLiteral("its %1 chunk claims %2 bytes, more than the whole file")
                      .arg(QString::fromLatin1(reinterpret_cast<const char*>(head + 4), 4))
                      .arg(length);
            break;
        }
        if (PngLayout::IsType(head + 4, "IEND"))
            break;
        at += 12 + length;
    }
    aFile.seek(0);
    return why;
}
