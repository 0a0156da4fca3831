// exiv2 behind two calls: read a file's metadata, write metadata into a file.
#include "PhotoExif.h"

#include "Exceptions.h"

#include <algorithm>
#include <exiv2/exiv2.hpp>
#include <mutex>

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
    if (group == "Image")
        return std::find(std::begin(kStructureTags), std::end(kStructureTags), aDatum.tag()) == std::end(kStructureTags);
    // Thumbnails show the frame as it was; sub-images and further IFDs are other pictures.
    return group.rfind("Thumbnail", 0) != 0 && group.rfind("SubImage", 0) != 0 && group.rfind("SubThumb", 0) != 0
           && !(group.size() == 6 && group.rfind("Image", 0) == 0);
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

} // namespace

namespace PhotoExif {

TPhotoMeta Read(const QString& aFile)
{
    InitOnce();
    TPhotoMeta meta;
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

void Write(const QString& aFile, const QByteArray& aIcc, const TPhotoMeta* aMeta, int32_t aWidth, int32_t aHeight)
{
    InitOnce();
    try {
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(aFile.toStdString());
        image->readMetadata(); // a TIFF file's own layout tags stay as its writer made them
        if (!aIcc.isEmpty()) {
            Exiv2::DataBuf icc(reinterpret_cast<const Exiv2::byte*>(aIcc.constData()), static_cast<long>(aIcc.size()));
            image->setIccProfile(icc, false);
        }
        if (aMeta && !aMeta->Exif.isEmpty()) {
            Exiv2::ExifData shot;
            Exiv2::ExifParser::decode(shot, reinterpret_cast<const Exiv2::byte*>(aMeta->Exif.constData()),
                                      static_cast<uint32_t>(aMeta->Exif.size()));
            Exiv2::ExifData& exif = image->exifData();
            for (const Exiv2::Exifdatum& datum : shot)
                if (Kept(datum))
                    exif[datum.key()] = datum.value();
            // The pixels are upright and are this program's work now.
            exif["Exif.Image.Orientation"] = uint16_t(1);
            exif["Exif.Image.Software"] = std::string(kSoftware);
            if (exif.findKey(Exiv2::ExifKey("Exif.Photo.PixelXDimension")) != exif.end()) {
                exif["Exif.Photo.PixelXDimension"] = uint32_t(aWidth);
                exif["Exif.Photo.PixelYDimension"] = uint32_t(aHeight);
            }
        }
        if (aMeta && !aMeta->Xmp.isEmpty()) {
            Exiv2::XmpData xmp;
            if (Exiv2::XmpParser::decode(xmp, aMeta->Xmp.toStdString()) == 0) {
                if (xmp.findKey(Exiv2::XmpKey("Xmp.tiff.Orientation")) != xmp.end())
                    xmp["Xmp.tiff.Orientation"] = "1";
                image->setXmpData(xmp);
            }
        }
        image->writeMetadata();
    } catch (const std::exception& e) {
        throw EInOutError(QStringLiteral("its metadata could not be written: %1").arg(QString::fromUtf8(e.what())));
    }
}

} // namespace PhotoExif
