// HEIF reading: libheif's handles owned here, its errors turned into ours naming the file.
#include "PhotoHeif.h"

#include "Bitmap.h"
#include "Exceptions.h"
#include "ImageLimits.h"
#include "PhotoHeifBoxes.h"

#include <QFile>
#include <QFileInfo>
#include <libheif/heif.h>
#include <algorithm>
#include <memory>
#include <vector>

namespace {

// One deleter covers every libheif handle type, chosen by overload, so each THeif<T> is released
// through its own libheif call when it leaves scope, including when Fail throws.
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

// Every failure ends in an EInOutError that names the file and the reason; because it never
// returns, callers need no code after a failed check.
[[noreturn]] void Fail(const QString& aName, const QString& aWhy)
{
    throw EInOutError(QStringLiteral("Cannot read \"%1\": %2").arg(aName, aWhy));
}

// libheif ends some of its messages with a line break.
QString MessageOf(const heif_error& aError) { return QString::fromUtf8(aError.message).trimmed(); }

// Any code other than heif_error_Ok counts as damage and carries libheif's own message.
void Check(const heif_error& aError, const QString& aName)
{
    if (aError.code != heif_error_Ok)
        Fail(aName, QStringLiteral("the file is damaged (%1)").arg(MessageOf(aError)));
}

// The brands of still images and of sequences, main or compatible: libheif answers "maybe"
// for mif1 and nothing for mif2, and reads what it can whatever the brand.
bool HasBrand(const QByteArray& aHead, const char* const* aBrands)
{
    // Walks the null-terminated brand list: a brand matches when it is the major brand at bytes 8
    // to 11, or when libheif finds it among the compatible brands.
    const auto* data = reinterpret_cast<const uint8_t*>(aHead.constData());
    for (; *aBrands; ++aBrands)
        if (aHead.mid(8, 4) == *aBrands || heif_has_compatible_brand(data, static_cast<int>(aHead.size()), *aBrands) == 1)
            return true;
    return false;
}
constexpr const char* kStillBrands[] = {"heic", "heix", "heim", "heis", "mif1", "mif2", "avif", nullptr};
constexpr const char* kSequenceBrands[] = {"msf1", "hevc", "hevx", "hevm", "hevs", "avis", nullptr};
constexpr int kHeadBytes = 256; // the ftyp box and its brands

QByteArray Head(const uint8_t* aData, size_t aSize)
{
    // Clipped to the data, so a buffer shorter than kHeadBytes gives a shorter head.
    return QByteArray(reinterpret_cast<const char*>(aData), static_cast<qsizetype>(std::min<size_t>(aSize, kHeadBytes)));
}

QByteArray MetadataBlock(const heif_image_handle* aHandle, heif_item_id aId)
{
    QByteArray data(static_cast<qsizetype>(heif_image_handle_get_metadata_size(aHandle, aId)), Qt::Uninitialized);
    // A size of zero gives an empty array and no read is made; a failed read also gives an empty
    // result.
    if (data.isEmpty() || heif_image_handle_get_metadata(aHandle, aId, data.data()).code != heif_error_Ok)
        return {};
    return data;
}

void ReadMeta(const heif_image_handle* aHandle, TPhotoMeta& aMeta)
{
    const heif_color_profile_type type = heif_image_handle_get_color_profile_type(aHandle);
    // Only raw ICC profiles are kept; other colour descriptions carry no ICC bytes and are left
    // out.
    if (type == heif_color_profile_type_prof || type == heif_color_profile_type_rICC) {
        QByteArray icc(static_cast<qsizetype>(heif_image_handle_get_raw_color_profile_size(aHandle)), Qt::Uninitialized);
        if (!icc.isEmpty() && heif_image_handle_get_raw_color_profile(aHandle, icc.data()).code == heif_error_Ok)
            aMeta.Icc = icc;
    }
    // A null type filter lists every block; a negative count becomes an empty list.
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
            // Example: a 20-byte block with offset 6 passes because 6 < 16, and the EXIF is the 10
            // bytes starting at byte 10. An offset at or past the remaining bytes leaves Exif
            // empty.
            if (skip < static_cast<uint32_t>(block.size()) - 4)
                aMeta.Exif = block.mid(4 + static_cast<qsizetype>(skip));
        } else if (type == "mime" && QByteArray(heif_image_handle_get_metadata_content_type(aHandle, id))
                                         == "application/rdf+xml") {
            // XMP is recognised by its content type inside a mime block.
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

// The suffix is lower-cased before comparing, so "IMG.HEIC" matches; the file's contents are not
// read.
bool IsHeifName(const QString& aFile) { return Extensions().contains(QFileInfo(aFile).suffix().toLower()); }

bool LooksLikeHeif(const QString& aFile)
{
    QFile file(aFile);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(kHeadBytes);
    // Twelve bytes cover the box size, the "ftyp" type and the major brand.
    if (head.size() < 12 || head.mid(4, 4) != "ftyp")
        return false;
    // libheif's own verdict comes first; the brand lists catch the files it answers with only a
    // maybe or not at all.
    return heif_check_filetype(reinterpret_cast<const uint8_t*>(head.constData()), static_cast<int>(head.size()))
               == heif_filetype_yes_supported
           || HasBrand(head, kStillBrands) || HasBrand(head, kSequenceBrands);
}

void Read(const QString& aFile, TBitmap& aBitmap, TPhotoMeta* aMeta)
{
    QFile file(aFile);
    if (!file.open(QIODevice::ReadOnly))
        Fail(aFile, file.errorString());
    // The size is checked before readAll, so an oversized file is never loaded into memory.
    if (file.size() > kMaxFileBytes)
        Fail(aFile, QStringLiteral("the file is larger than %1 bytes").arg(kMaxFileBytes));
    const QByteArray bytes = file.readAll();
    // A short read fails with the file's error text instead of handing truncated data to the
    // decoder.
    if (bytes.size() != file.size())
        Fail(aFile, file.errorString());
    // bytes lives until this call returns, which the memory reader needs because it does not copy
    // the data.
    Read(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size()), aFile, aBitmap, aMeta);
}

void Read(const uint8_t* aData, size_t aSize, const QString& aName, TBitmap& aBitmap, TPhotoMeta* aMeta)
{
    THeif<heif_context> ctx(heif_context_alloc());
    if (!ctx)
        Fail(aName, QStringLiteral("out of memory"));
    // Without a copy, aData must stay valid until ctx is freed at the end of this function.
    const heif_error read = heif_context_read_from_memory_without_copy(ctx.get(), aData, aSize, nullptr);
    heif_image_handle* rawHandle = nullptr;
    // A failed read is carried forward as primary, so the sequence test below can report it with
    // the same message.
    const heif_error primary = read.code == heif_error_Ok ? heif_context_get_primary_image_handle(ctx.get(), &rawHandle) : read;
    // rawHandle is owned at once, so every later Fail releases it.
    const THeif<heif_image_handle> handle(rawHandle);
    // A sequence's cover image is its primary image; a sequence without one has nothing to read.
    const QByteArray head = Head(aData, aSize);
    // Only a file with a sequence brand and no still brand gets the sequence message; any other
    // failure goes on to Check's damaged-file message.
    if (primary.code != heif_error_Ok && HasBrand(head, kSequenceBrands) && !HasBrand(head, kStillBrands))
        Fail(aName, QStringLiteral("it is a HEIF image sequence without a cover image (%1); only still images and "
                                   "the cover images of sequences are read").arg(MessageOf(primary)));
    Check(primary, aName);
    // The size the handle declares is checked before decoding, so an oversized image fails before
    // any pixel memory is taken.
    if (const QString why = ImageLimits::Check(heif_image_handle_get_width(rawHandle), heif_image_handle_get_height(rawHandle));
        !why.isEmpty())
        Fail(aName, why);
    // A grid is decoded to the size its descriptor gives, which its ispe box need not match.
    uint32_t gridWidth = 0, gridHeight = 0;
    // GridSize reads the grid descriptor from the raw bytes; when there is no grid, this check is
    // skipped.
    if (PhotoHeifBoxes::GridSize(aData, aSize, gridWidth, gridHeight))
        if (const QString why = ImageLimits::Check(gridWidth, gridHeight); !why.isEmpty())
            Fail(aName, QStringLiteral("its image grid: %1").arg(why));

    // Alpha decides the decoded layout: interleaved RGBA at 4 bytes a pixel, otherwise RGB at 3.
    const bool alpha = heif_image_handle_has_alpha_channel(rawHandle) != 0;
    const THeif<heif_decoding_options> options(heif_decoding_options_alloc());
    // Deeper images are brought down to 8 bits, which the plane check below requires.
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
    // Checked again on the decoded picture, whose size can differ from the declared one.
    if (const QString why = ImageLimits::Check(width, height); !why.isEmpty())
        Fail(aName, why);

    // Set up for overwrite, since the loop below writes every pixel.
    aBitmap.SetSizeForOverwrite(width, height, TPixelFormat::BGRA);
    const int step = alpha ? 4 : 3;
    // Rows advance by stride, which can be more than width times step; within a row, red and blue
    // swap places. Example: RGB (10, 20, 30) without alpha becomes bytes 30, 20, 10, 255.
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
    // Reached only after decoding succeeds, so a failed read leaves aMeta as it was given; it is
    // reset first so nothing from earlier survives.
    if (aMeta) {
        *aMeta = TPhotoMeta{};
        ReadMeta(rawHandle, *aMeta);
    }
}

} // namespace PhotoHeif
