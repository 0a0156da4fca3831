// HEIF reading: libheif's handles owned here, its errors turned into ours naming the file.
#include "PhotoHeif.h"

#include "Bitmap.h"
#include "Exceptions.h"
#include "ImageLimits.h"

#include <QFile>
#include <QFileInfo>
#include <libheif/heif.h>
#include <memory>
#include <vector>

namespace {

struct THeifFree {
    void operator()(heif_context* p) const { heif_context_free(p); }
    void operator()(heif_image_handle* p) const { heif_image_handle_release(p); }
    void operator()(heif_image* p) const { heif_image_release(p); }
    void operator()(heif_decoding_options* p) const { heif_decoding_options_free(p); }
};
template <class T>
using THeif = std::unique_ptr<T, THeifFree>;

// A HEIF file is read whole by libheif; larger ones are not photos.
constexpr qint64 kMaxFileBytes = qint64(1) << 30;

[[noreturn]] void Fail(const QString& aName, const QString& aWhy)
{
    throw EInOutError(QStringLiteral("Cannot read \"%1\": %2").arg(aName, aWhy));
}

void Check(const heif_error& aError, const QString& aName)
{
    if (aError.code != heif_error_Ok)
        Fail(aName, QStringLiteral("the file is damaged (%1)").arg(QString::fromUtf8(aError.message)));
}

QByteArray MetadataBlock(const heif_image_handle* aHandle, heif_item_id aId)
{
    QByteArray data(static_cast<qsizetype>(heif_image_handle_get_metadata_size(aHandle, aId)), Qt::Uninitialized);
    if (data.isEmpty() || heif_image_handle_get_metadata(aHandle, aId, data.data()).code != heif_error_Ok)
        return {};
    return data;
}

void ReadMeta(const heif_image_handle* aHandle, TPhotoMeta& aMeta)
{
    const heif_color_profile_type type = heif_image_handle_get_color_profile_type(aHandle);
    if (type == heif_color_profile_type_prof || type == heif_color_profile_type_rICC) {
        QByteArray icc(static_cast<qsizetype>(heif_image_handle_get_raw_color_profile_size(aHandle)), Qt::Uninitialized);
        if (!icc.isEmpty() && heif_image_handle_get_raw_color_profile(aHandle, icc.data()).code == heif_error_Ok)
            aMeta.Icc = icc;
    }
    const int count = heif_image_handle_get_number_of_metadata_blocks(aHandle, nullptr);
    std::vector<heif_item_id> ids(static_cast<size_t>(std::max(count, 0)));
    heif_image_handle_get_list_of_metadata_block_IDs(aHandle, nullptr, ids.data(), count);
    for (const heif_item_id id : ids) {
        const QByteArray type = heif_image_handle_get_metadata_type(aHandle, id);
        const QByteArray block = MetadataBlock(aHandle, id);
        if (type == "Exif" && block.size() > 4) {
            // A big-endian offset from after itself to the TIFF header comes first.
            const auto* p = reinterpret_cast<const uint8_t*>(block.constData());
            const uint32_t skip = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
            if (skip < static_cast<uint32_t>(block.size()) - 4)
                aMeta.Exif = block.mid(4 + static_cast<qsizetype>(skip));
        } else if (type == "mime" && QByteArray(heif_image_handle_get_metadata_content_type(aHandle, id))
                                         == "application/rdf+xml") {
            aMeta.Xmp = block;
        }
    }
    aMeta.Orientation = 1; // irot and imir are the orientation here, applied by the decoder
}

} // namespace

namespace PhotoHeif {

QStringList Extensions()
{
    return {QStringLiteral("heic"), QStringLiteral("heif"), QStringLiteral("hif"), QStringLiteral("avif")};
}

bool IsHeifName(const QString& aFile) { return Extensions().contains(QFileInfo(aFile).suffix().toLower()); }

bool LooksLikeHeif(const QString& aFile)
{
    QFile file(aFile);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(64);
    return heif_check_filetype(reinterpret_cast<const uint8_t*>(head.constData()), static_cast<int>(head.size()))
           == heif_filetype_yes_supported;
}

void Read(const QString& aFile, TBitmap& aBitmap, TPhotoMeta* aMeta)
{
    QFile file(aFile);
    if (!file.open(QIODevice::ReadOnly))
        Fail(aFile, file.errorString());
    if (file.size() > kMaxFileBytes)
        Fail(aFile, QStringLiteral("the file is larger than %1 bytes").arg(kMaxFileBytes));
    const QByteArray bytes = file.readAll();
    if (bytes.size() != file.size())
        Fail(aFile, file.errorString());
    Read(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size()), aFile, aBitmap, aMeta);
}

void Read(const uint8_t* aData, size_t aSize, const QString& aName, TBitmap& aBitmap, TPhotoMeta* aMeta)
{
    THeif<heif_context> ctx(heif_context_alloc());
    if (!ctx)
        Fail(aName, QStringLiteral("out of memory"));
    Check(heif_context_read_from_memory_without_copy(ctx.get(), aData, aSize, nullptr), aName);
    heif_image_handle* rawHandle = nullptr;
    Check(heif_context_get_primary_image_handle(ctx.get(), &rawHandle), aName);
    const THeif<heif_image_handle> handle(rawHandle);
    if (const QString why = ImageLimits::Check(heif_image_handle_get_width(rawHandle), heif_image_handle_get_height(rawHandle));
        !why.isEmpty())
        Fail(aName, why);

    const bool alpha = heif_image_handle_has_alpha_channel(rawHandle) != 0;
    const THeif<heif_decoding_options> options(heif_decoding_options_alloc());
    options->convert_hdr_to_8bit = 1;
    options->strict_decoding = 1; // missing tiles or data are damage, not grey
    heif_image* rawImage = nullptr;
    Check(heif_decode_image(rawHandle, &rawImage, heif_colorspace_RGB,
                            alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, options.get()),
          aName);
    const THeif<heif_image> image(rawImage);
    const int width = heif_image_get_width(rawImage, heif_channel_interleaved);
    const int height = heif_image_get_height(rawImage, heif_channel_interleaved);
    int stride = 0;
    const uint8_t* plane = heif_image_get_plane_readonly(rawImage, heif_channel_interleaved, &stride);
    if (!plane || heif_image_get_bits_per_pixel_range(rawImage, heif_channel_interleaved) != 8)
        Fail(aName, QStringLiteral("the decoder gave no 8-bit picture"));
    if (const QString why = ImageLimits::Check(width, height); !why.isEmpty())
        Fail(aName, why);

    aBitmap.SetSizeForOverwrite(width, height, TPixelFormat::BGRA);
    const int step = alpha ? 4 : 3;
    for (int y = 0; y < height; ++y) {
        const uint8_t* src = plane + static_cast<ptrdiff_t>(y) * stride;
        uint8_t* dst = aBitmap.ScanLine(y);
        for (int x = 0; x < width; ++x, src += step, dst += 4) {
            dst[0] = src[2];
            dst[1] = src[1];
            dst[2] = src[0];
            dst[3] = alpha ? src[3] : 0xFF;
        }
    }
    if (aMeta) {
        *aMeta = TPhotoMeta{};
        ReadMeta(rawHandle, *aMeta);
    }
}

} // namespace PhotoHeif
