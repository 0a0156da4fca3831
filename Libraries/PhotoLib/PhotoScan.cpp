// JPEG segments and PNG chunks walked with every length checked; profiles inflated by libdeflate.
#include "PhotoScan.h"

#include <QFile>
#include <cstring>
#include <libdeflate.h>
#include <memory>

namespace {

// Metadata larger than this is not a photo's: left out.
constexpr uint32_t kMostChunk = uint32_t(16) << 20;
constexpr size_t kMostProfile = size_t(32) << 20;

uint32_t Big32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// The buffer starts at four times the input, at least 4096 bytes, and doubles while libdeflate
// reports it too small: 3000 compressed bytes try 12000, then 24000, up to kMostProfile. Any other
// failure, or output past that cap, gives an empty array.
QByteArray Inflate(const uint8_t* aData, size_t aSize)
{
    struct TFree {
        void operator()(libdeflate_decompressor* p) const { libdeflate_free_decompressor(p); }
    };
    const std::unique_ptr<libdeflate_decompressor, TFree> inflater(libdeflate_alloc_decompressor());
    for (size_t room = std::max<size_t>(aSize * 4, 4096); inflater && room <= kMostProfile; room *= 2) {
        QByteArray out(static_cast<qsizetype>(room), Qt::Uninitialized);
        size_t got = 0;
        const libdeflate_result result = libdeflate_zlib_decompress(inflater.get(), aData, aSize, out.data(), room, &got);
        if (result == LIBDEFLATE_SUCCESS) {
            out.truncate(static_cast<qsizetype>(got));
            return out;
        }
        if (result != LIBDEFLATE_INSUFFICIENT_SPACE)
            break;
    }
    return {};
}

bool ReadExactly(QIODevice& aFile, uint8_t* aTo, qint64 aSize) { return aFile.read(reinterpret_cast<char*>(aTo), aSize) == aSize; }

void ScanJpeg(QIODevice& aFile, TPhotoMeta& aMeta)
{
    static const char kExif[] = "Exif\0\0", kXmp[] = "http://ns.adobe.com/xap/1.0/", kIcc[] = "ICC_PROFILE";
    // One slot per value of the sequence byte; sequences start at 1, so slot 255 stays unused.
    QByteArray iccParts[256];
    int iccCount = 0;
    uint8_t marker[4];
    // Each segment's big-endian length counts its own two bytes, so a length of 2 means an empty
    // body.
    while (ReadExactly(aFile, marker, 4) && marker[0] == 0xFF) {
        const uint8_t type = marker[1];
        if (type == 0xDA || type == 0xD9 || (type >= 0xD0 && type <= 0xD7) || type == 0x01 || type == 0xFF)
            break; // the scan, the end, or no length follows: no more metadata
        const int length = marker[2] << 8 | marker[3];
        if (length < 2)
            break;
        const QByteArray body = aFile.read(length - 2);
        if (body.size() != length - 2)
            break;
        const auto* p = reinterpret_cast<const uint8_t*>(body.constData());
        // Only the first EXIF segment is kept, while a later XMP segment replaces an earlier one.
        if (type == 0xE1 && body.startsWith(QByteArray(kExif, 6)) && aMeta.Exif.isEmpty()) {
            aMeta.Exif = body.mid(6);
            aMeta.Orientation = PhotoScan::OrientationOf(p + 6, static_cast<size_t>(body.size()) - 6);
        } else if (type == 0xE1 && body.startsWith(QByteArray(kXmp, sizeof kXmp))) {
            // sizeof counts the string's zero, so the namespace and the zero ending it in the
            // segment are skipped together.
            aMeta.Xmp = body.mid(sizeof kXmp);
        } else if (type == 0xE2 && body.size() > 14 && body.startsWith(QByteArray(kIcc, sizeof kIcc))) {
            // Profiles larger than a segment come in numbered parts, 1 to the count.
            const int seq = p[12], count = p[13];
            // The first part's count fixes the total; parts giving another count or a sequence
            // outside 1..count are ignored, and a repeated sequence replaces the earlier part.
            if (seq >= 1 && seq <= count && (iccCount == 0 || iccCount == count)) {
                iccCount = count;
                iccParts[seq - 1] = body.mid(14);
            }
        }
    }
    QByteArray icc;
    // With a count of 3 and only parts 1 and 3, slot 1 is empty and Icc is left unset; with no
    // parts at all Icc is set empty.
    for (int i = 0; i < iccCount; ++i) {
        if (iccParts[i].isEmpty())
            return; // a part missing: no profile rather than half of one
        icc += iccParts[i];
    }
    aMeta.Icc = icc;
}

// Picks up right after the signature Read consumed. A chunk is length, type, data and a 4-byte CRC
// that is not checked; the walk ends at the first image data.
void ScanPng(QIODevice& aFile, TPhotoMeta& aMeta)
{
    static const char kXmpKeyword[] = "XML:com.adobe.xmp";
    uint8_t head[8];
    while (ReadExactly(aFile, head, 8)) {
        const uint32_t length = Big32(head);
        const QByteArray type(reinterpret_cast<const char*>(head + 4), 4);
        if (type == "IDAT" || type == "IEND" || length > kMostChunk)
            break;
        if (type != "eXIf" && type != "iCCP" && type != "iTXt") {
            if (!aFile.seek(aFile.pos() + length + 4))
                break;
            continue;
        }
        const QByteArray body = aFile.read(length);
        if (body.size() != static_cast<qsizetype>(length) || !aFile.seek(aFile.pos() + 4))
            break;
        const auto* p = reinterpret_cast<const uint8_t*>(body.constData());
        if (type == "eXIf") {
            aMeta.Exif = body;
            aMeta.Orientation = PhotoScan::OrientationOf(p, length);
        } else if (type == "iCCP") {
            // Name, its zero, the method (0: zlib), the compressed profile.
            const qsizetype zero = body.indexOf('\0');
            // A non-empty name and a method byte of 0 are required before the profile is inflated.
            if (zero > 0 && zero + 2 < body.size() && p[zero + 1] == 0)
                aMeta.Icc = Inflate(p + zero + 2, static_cast<size_t>(body.size() - zero - 2));
        } else if (body.startsWith(QByteArray(kXmpKeyword, sizeof kXmpKeyword))) {
            // Keyword, zero, compressed flag and method, language and its zero, translated keyword and its zero.
            qsizetype at = sizeof kXmpKeyword;
            if (at + 2 > body.size())
                continue;
            // The keyword was matched with its zero, so at is on the compressed flag, and the
            // method byte after it is stepped over.
            const bool compressed = p[at] != 0;
            at += 2;
            // The first pass finds the zero ending the language, the second the one ending the
            // translated keyword; with none indexOf gives -1, at becomes 0 and the chunk is passed
            // over.
            for (int field = 0; field < 2 && at > 0; ++field)
                at = body.indexOf('\0', at) + 1; // 0 when there is no zero
            if (at <= 0)
                continue;
            aMeta.Xmp = compressed ? Inflate(p + at, static_cast<size_t>(body.size() - at)) : body.mid(at);
        }
    }
}

} // namespace

namespace PhotoScan {

bool Read(const QString& aFile, TPhotoMeta& aMeta)
{
    // Reset first so a file that cannot be opened leaves the defaults.
    aMeta = TPhotoMeta{};
    QFile file(aFile);
    return file.open(QIODevice::ReadOnly) && Read(file, aMeta);
}

bool Read(QIODevice& aFile, TPhotoMeta& aMeta)
{
    aMeta = TPhotoMeta{};
    if (!aFile.seek(0))
        return false;
    uint8_t signature[8];
    if (!ReadExactly(aFile, signature, 8))
        return false;
    if (signature[0] == 0xFF && signature[1] == 0xD8) {
        // Eight bytes were read for the signature, so the JPEG walk goes back to just after its
        // 2-byte start marker; PNG chunks begin exactly where the signature ended.
        aFile.seek(2);
        ScanJpeg(aFile, aMeta);
        return true;
    }
    if (std::memcmp(signature, "\x89PNG\r\n\x1a\n", 8) == 0) {
        ScanPng(aFile, aMeta);
        return true;
    }
    return false;
}

// Only the first IFD is searched, for tag 0x0112 of type SHORT with a count of at least 1, its
// value in the first two bytes of the value field: big-endian 01 12 00 03 00 00 00 01 00 06 00 00
// gives 6. Any other case gives 1.
int OrientationOf(const uint8_t* aTiff, size_t aSize)
{
    if (aSize < 8)
        return 1;
    const bool little = aTiff[0] == 'I' && aTiff[1] == 'I';
    if (!little && !(aTiff[0] == 'M' && aTiff[1] == 'M'))
        return 1;
    const auto u16 = [&](size_t at) { return little ? aTiff[at] | aTiff[at + 1] << 8 : aTiff[at] << 8 | aTiff[at + 1]; };
    const auto u32 = [&](size_t at) { return little ? uint32_t(u16(at)) | uint32_t(u16(at + 2)) << 16
                                                    : uint32_t(u16(at)) << 16 | uint32_t(u16(at + 2)); };
    const uint32_t ifd = u32(4);
    // aSize is at least 8 here, so aSize - 2 cannot wrap; the check keeps the 2-byte entry count
    // inside the data.
    if (ifd > aSize - 2)
        return 1;
    const uint32_t entries = static_cast<uint32_t>(u16(ifd));
    for (uint32_t i = 0; i < entries; ++i) {
        const size_t at = ifd + 2 + size_t(12) * i;
        if (at + 12 > aSize)
            break;
        if (u16(at) == 0x0112 && u16(at + 2) == 3 && u32(at + 4) >= 1) {
            const int value = u16(at + 8);
            return value >= 1 && value <= 8 ? value : 1;
        }
    }
    return 1;
}

} // namespace PhotoScan
