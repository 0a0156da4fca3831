// exiv2 behind two calls: read a file's metadata, write metadata into a file.
#include "PhotoExif.h"

#include "Exceptions.h"

#include <QFile>
#include <QStringList>
#include <algorithm>
#include <exiv2/exiv2.hpp>
#include <mutex>
#include <vector>

namespace {

// exiv2 parses XMP through a toolkit that must be set up once before threads use it; its
// log would print on every odd file, and what it says is not the user's business here.
void InitOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        Exiv2::XmpParser::initialize();
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    });
}

// IFD0 tags that describe how one file stores its pixels, not the shot.
constexpr uint16_t kStructureTags[] = {
    0x00FE, 0x00FF, 0x0100, 0x0101, 0x0102, 0x0103, 0x0106, 0x0107, 0x0108, 0x0109, 0x010A, 0x0111,
    0x0115, 0x0116, 0x0117, 0x0118, 0x0119, 0x011C, 0x0122, 0x0123, 0x0124, 0x0125, 0x013D, 0x0140,
    0x0141, 0x0142, 0x0143, 0x0144, 0x0145, 0x0146, 0x014A, 0x0152, 0x0153, 0x0154, 0x0155, 0x0156,
    0x0200, 0x0201, 0x0202, 0x0203, 0x0205, 0x0206, 0x0207, 0x0208, 0x0209, 0x0211, 0x0212, 0x0213,
    0x0214, 0x02BC, 0x83BB, 0x8649, 0x8773, 0x935C};

bool Kept(const Exiv2::Exifdatum& aDatum)
{
    const std::string group = aDatum.groupName();
    // Maker notes are each maker's own layout, with offsets into the file they came from:
    // exiv2 misreads some and would write them back wrong, so they are left out whole (their
    // preview pointers with them).
    if (group == "MakerNote" || Exiv2::ExifTags::isMakerGroup(group) || (group == "Photo" && aDatum.tag() == 0x927C))
        return false;
    if (group == "Image")
        return std::find(std::begin(kStructureTags), std::end(kStructureTags), aDatum.tag()) == std::end(kStructureTags);
    // Thumbnails show the frame as it was; sub-images and further IFDs are other pictures.
    return group.rfind("Thumbnail", 0) != 0 && group.rfind("SubImage", 0) != 0 && group.rfind("SubThumb", 0) != 0
           && !(group.size() == 6 && group.rfind("Image", 0) == 0);
}

// The files exiv2 is given: TIFF, JPEG, PNG, and WebP whose chunks fit in the file. Its parsers
// of other formats trust sizes a damaged file gives (a HEIF file read as QuickTime ran for
// minutes and gigabytes); HEIF metadata comes through libheif. (Frames in JPEG and PNG are
// PhotoScan's: exiv2 reads those only in backgrounds this program wrote.)
bool ExivReads(const QString& aFile)
{
    QFile file(aFile);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(12);
    if (head.startsWith(QByteArray("II*\0", 4)) || head.startsWith(QByteArray("MM\0*", 4))
        || head.startsWith("\xFF\xD8") || head.startsWith("\x89PNG\r\n\x1A\n"))
        return true;
    if (head.size() < 12 || !head.startsWith("RIFF") || head.mid(8, 4) != "WEBP")
        return false;
    const qint64 size = file.size();
    for (qint64 at = 12; at < size;) {
        uchar chunk[8];
        if (!file.seek(at) || file.read(reinterpret_cast<char*>(chunk), 8) != 8)
            return false;
        const qint64 length = qint64(chunk[4]) | qint64(chunk[5]) << 8 | qint64(chunk[6]) << 16 | qint64(chunk[7]) << 24;
        at += 8 + length + (length & 1);
        if (at > size + 1) // the last chunk's pad byte may be missing
            return false;
    }
    return true;
}

int OrientationOf(const Exiv2::ExifData& aExif)
{
    const auto pos = aExif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
    if (pos == aExif.end() || pos->count() == 0)
        return 1;
    const long value = pos->toLong();
    return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
}

QByteArray Encoded(Exiv2::ExifData& aExif, Exiv2::ByteOrder aOrder)
{
    Exiv2::ExifData kept;
    for (const Exiv2::Exifdatum& datum : aExif)
        if (Kept(datum))
            kept.add(datum);
    if (kept.empty())
        return {};
    Exiv2::Blob blob;
    Exiv2::ExifParser::encode(blob, aOrder == Exiv2::invalidByteOrder ? Exiv2::littleEndian : aOrder, kept);
    return QByteArray(reinterpret_cast<const char*>(blob.data()), static_cast<qsizetype>(blob.size()));
}

// XMP properties of the frame's file layout (tiff:Compression, tiff:ImageWidth...) and its
// thumbnails.
bool IsXmpLayout(const std::string& aKey)
{
    static const char* const kLayout[] = {
        "Xmp.tiff.ImageWidth", "Xmp.tiff.ImageLength", "Xmp.tiff.BitsPerSample", "Xmp.tiff.Compression",
        "Xmp.tiff.PhotometricInterpretation", "Xmp.tiff.SamplesPerPixel", "Xmp.tiff.PlanarConfiguration",
        "Xmp.tiff.YCbCrSubSampling", "Xmp.tiff.YCbCrPositioning", "Xmp.tiff.YCbCrCoefficients",
        "Xmp.tiff.TransferFunction", "Xmp.tiff.NativeDigest", "Xmp.exif.NativeDigest", "Xmp.exif.ComponentsConfiguration",
        "Xmp.exif.CompressedBitsPerPixel", "Xmp.xmp.Thumbnails"};
    for (const char* key : kLayout)
        if (aKey.rfind(key, 0) == 0)
            return true;
    return false;
}

// One attempt: the profile, aExif's EXIF and aXmp's XMP (either may be null) into aFile.
void WriteOnce(const QString& aFile, const QByteArray& aIcc, const TPhotoMeta* aExif, const TPhotoMeta* aXmp,
               int32_t aWidth, int32_t aHeight)
{
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(aFile.toStdString());
    image->readMetadata(); // a TIFF file's own layout tags stay as its writer made them
    if (!aIcc.isEmpty()) {
        Exiv2::DataBuf icc(reinterpret_cast<const Exiv2::byte*>(aIcc.constData()), static_cast<long>(aIcc.size()));
        image->setIccProfile(icc, false);
    }
    if (aExif) {
        Exiv2::ExifData shot;
        Exiv2::ExifParser::decode(shot, reinterpret_cast<const Exiv2::byte*>(aExif->Exif.constData()),
                                  static_cast<uint32_t>(aExif->Exif.size()));
        Exiv2::ExifData& exif = image->exifData();
        for (const Exiv2::Exifdatum& datum : shot)
            if (Kept(datum))
                exif.add(datum); // not by key: two tags may share a name
        // JPEG files' EXIF says how chroma sits; ours is centred, as libjpeg writes it.
        if (image->mimeType() == "image/jpeg")
            exif["Exif.Image.YCbCrPositioning"] = uint16_t(1);
        // The pixels are upright and are this program's work now.
        exif["Exif.Image.Orientation"] = uint16_t(1);
        exif["Exif.Image.Software"] = std::string(PhotoExif::kSoftware);
        if (exif.findKey(Exiv2::ExifKey("Exif.Photo.PixelXDimension")) != exif.end()) {
            exif["Exif.Photo.PixelXDimension"] = uint32_t(aWidth);
            exif["Exif.Photo.PixelYDimension"] = uint32_t(aHeight);
        }
    }
    if (aXmp) {
        Exiv2::XmpData xmp;
        if (Exiv2::XmpParser::decode(xmp, aXmp->Xmp.toStdString()) == 0) {
            if (xmp.findKey(Exiv2::XmpKey("Xmp.tiff.Orientation")) != xmp.end())
                xmp["Xmp.tiff.Orientation"] = "1";
            // How the frame's file stored its pixels, and its thumbnails, say nothing true here.
            for (auto it = xmp.begin(); it != xmp.end();)
                it = IsXmpLayout(it->key()) ? xmp.erase(it) : std::next(it);
            if (xmp.findKey(Exiv2::XmpKey("Xmp.exif.PixelXDimension")) != xmp.end())
                xmp["Xmp.exif.PixelXDimension"] = std::to_string(aWidth);
            if (xmp.findKey(Exiv2::XmpKey("Xmp.exif.PixelYDimension")) != xmp.end())
                xmp["Xmp.exif.PixelYDimension"] = std::to_string(aHeight);
            image->setXmpData(xmp);
        }
    }
    image->writeMetadata();
}

} // namespace

namespace PhotoExif {

TPhotoMeta Read(const QString& aFile)
{
    InitOnce();
    TPhotoMeta meta;
    if (!ExivReads(aFile))
        return meta;
    try {
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(aFile.toStdString());
        if (!image.get())
            return meta;
        image->readMetadata();
        Exiv2::ExifData& exif = image->exifData();
        meta.Orientation = OrientationOf(exif);
        if (!exif.empty())
            meta.Exif = Encoded(exif, image->byteOrder());
        if (!image->xmpPacket().empty())
            meta.Xmp = QByteArray::fromStdString(image->xmpPacket());
        if (image->iccProfileDefined()) {
            const Exiv2::DataBuf* icc = image->iccProfile();
            meta.Icc = QByteArray(reinterpret_cast<const char*>(icc->pData_), icc->size_);
        }
    } catch (const std::exception&) {
        return TPhotoMeta{};
    }
    return meta;
}

QString Write(const QString& aFile, const QByteArray& aIcc, const TPhotoMeta* aMeta, int32_t aWidth, int32_t aHeight)
{
    InitOnce();
    // What exiv2 refuses (a damaged TIFF header in a frame's EXIF) is left out rather than the
    // background lost: each part is tried alone before the file goes without both.
    const bool exif = aMeta && !aMeta->Exif.isEmpty(), xmp = aMeta && !aMeta->Xmp.isEmpty();
    std::vector<std::pair<bool, bool>> tries{{exif, xmp}};
    for (const std::pair<bool, bool> fewer : {std::pair{exif, false}, std::pair{false, xmp}, std::pair{false, false}})
        if (std::find(tries.begin(), tries.end(), fewer) == tries.end())
            tries.push_back(fewer);
    QString why;
    for (const auto& [withExif, withXmp] : tries) {
        try {
            WriteOnce(aFile, aIcc, withExif ? aMeta : nullptr, withXmp ? aMeta : nullptr, aWidth, aHeight);
        } catch (const std::exception& e) {
            if (why.isEmpty())
                why = QString::fromUtf8(e.what());
            continue;
        }
        QStringList left;
        if (exif && !withExif)
            left << QStringLiteral("EXIF");
        if (xmp && !withXmp)
            left << QStringLiteral("XMP");
        return left.isEmpty() ? QString()
                              : QStringLiteral("the first frame's %1 could not be written (%2) and is left out")
                                    .arg(left.join(QStringLiteral(" and ")), why);
    }
    throw EInOutError(QStringLiteral("its metadata could not be written: %1").arg(why));
}

PhotoWriters::TResolution ResolutionOf(const QByteArray& aExif)
{
    InitOnce();
    PhotoWriters::TResolution resolution;
    try {
        Exiv2::ExifData exif;
        Exiv2::ExifParser::decode(exif, reinterpret_cast<const Exiv2::byte*>(aExif.constData()),
                                  static_cast<uint32_t>(aExif.size()));
        const auto x = exif.findKey(Exiv2::ExifKey("Exif.Image.XResolution"));
        const auto y = exif.findKey(Exiv2::ExifKey("Exif.Image.YResolution"));
        const auto unit = exif.findKey(Exiv2::ExifKey("Exif.Image.ResolutionUnit"));
        if (x == exif.end() || y == exif.end() || x->count() == 0 || y->count() == 0)
            return {};
        resolution.X = x->toFloat();
        resolution.Y = y->toFloat();
        if (unit != exif.end() && unit->count() > 0)
            resolution.Unit = static_cast<int>(unit->toLong());
    } catch (const std::exception&) {
        return {};
    }
    return resolution.Valid() ? resolution : PhotoWriters::TResolution{};
}

} // namespace PhotoExif
