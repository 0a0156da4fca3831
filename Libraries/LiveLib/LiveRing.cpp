// The ring of samples: in memory as decoded, or in an unnamed ring file of fixed-size slots.
#include "LiveRing.h"

#include "VideoStream.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr uint32_t kBgraMagic = 0x42475231; // "BGR1"

// The header in front of the raw rows of a packed BGRA sample: three 4-byte fields, 12 bytes.
struct TBgraHeader {
    uint32_t Magic;
    int32_t Width, Height;
};

// The ring file's descriptor, closed with its owner.
struct TFdCloser {
    // The descriptor is held in a heap int, so the deleter both closes it and frees it.
    void operator()(int* p) const
    {
        if (p && *p >= 0)
            ::close(*p);
        delete p;
    }
};
using TFdPtr = std::unique_ptr<int, TFdCloser>;

// A compact sample handed to the in-memory build without a copy.
class TRingPicture final : public TBgsPicture {
public:
    // Shares the image, so the sample stays alive while the build holds this picture, even after
    // the ring has dropped it.
    explicit TRingPicture(std::shared_ptr<const TSampleImage> aImage) : FImage(std::move(aImage)) {}
    int32_t Width() const override { return FImage->Width(); }
    int32_t Height() const override { return FImage->Height(); }
    int32_t RowStep() const override { return FImage->RowStep(); }
    bool ExpandRows(int32_t aY0, int32_t aY1, uint8_t* aRows, int32_t aPitch) const override
    {
        return FImage->ExpandRows(aY0, aY1, aRows, aPitch);
    }
    int64_t Bytes() const override { return FImage->Bytes(); }

private:
    std::shared_ptr<const TSampleImage> FImage;
};

} // namespace

int32_t TSampleImage::Width() const { return Picture ? Picture->Width() : Bgra.Width(); }

int32_t TSampleImage::Height() const { return Picture ? Picture->Height() : Bgra.Height(); }

// A BGRA sample counts its full pitch per row, not only Width × 4.
int64_t TSampleImage::Bytes() const { return Picture ? Picture->Bytes() : int64_t(Bgra.Pitch()) * Bgra.Height(); }

int32_t TSampleImage::RowStep() const { return Picture ? TVideoPicture::kRowStep : 1; }

bool TSampleImage::ExpandRows(int32_t aY0, int32_t aY1, uint8_t* aRows, int32_t aPitch) const
{
    if (Picture)
        return Picture->ExpandRows(aY0, aY1, aRows, aPitch);
    // Rows aY0 to aY1 − 1 are copied, each Width × 4 bytes, the first to aRows and the rest aPitch
    // apart.
    for (int32_t y = aY0; y < aY1; ++y)
        std::memcpy(aRows + ptrdiff_t(y - aY0) * aPitch, Bgra.ScanLine(y), size_t(Bgra.Width()) * 4);
    return true;
}

std::vector<uint8_t> TSampleImage::Pack() const
{
    std::vector<uint8_t> bytes;
    if (Picture) {
        // A size of 0 or less means the picture cannot be packed; the empty vector tells the ring
        // so.
        const int64_t size = PackedPictureBytes(*Picture);
        if (size > 0) {
            bytes.resize(size_t(size));
            PackPicture(*Picture, bytes.data());
        }
        return bytes;
    }
    const TBgraHeader header{kBgraMagic, Bgra.Width(), Bgra.Height()};
    const size_t row = size_t(Bgra.Width()) * 4;
    // The rows are stored tightly with no pitch padding: 640 × 480 packs to 12 + 1,228,800 bytes.
    bytes.resize(sizeof header + row * size_t(Bgra.Height()));
    std::memcpy(bytes.data(), &header, sizeof header);
    for (int32_t y = 0; y < Bgra.Height(); ++y)
        std::memcpy(bytes.data() + sizeof header + row * size_t(y), Bgra.ScanLine(y), row);
    return bytes;
}

std::unique_ptr<TSampleImage> TSampleImage::Unpack(const uint8_t* aData, int64_t aSize)
{
    auto image = std::make_unique<TSampleImage>();
    TBgraHeader header{};
    // Data shorter than the header leaves the magic at 0, so it is handed to UnpackPicture.
    if (aSize >= int64_t(sizeof header))
        std::memcpy(&header, aData, sizeof header);
    if (header.Magic != kBgraMagic) {
        image->Picture = UnpackPicture(aData, aSize);
        return image->Picture ? std::move(image) : nullptr;
    }
    const int64_t row = int64_t(header.Width) * 4;
    // The size must match the header exactly; any other length or a non-positive size gives null.
    if (header.Width <= 0 || header.Height <= 0 || aSize != int64_t(sizeof header) + row * header.Height)
        return nullptr;
    image->Bgra.SetSizeForOverwrite(header.Width, header.Height, TPixelFormat::BGRA);
    for (int32_t y = 0; y < header.Height; ++y)
        std::memcpy(image->Bgra.ScanLine(y), aData + sizeof header + row * y, size_t(row));
    return image;
}

struct TSampleRing::TState {
    // At least 1, so the slot arithmetic never divides by 0.
    int64_t Capacity = 1;
    int64_t Memory = 0;
    QString SpillDir;
    // The first sample after a Clear fixes the size, the compact form, the spill choice and the
    // slot size.
    bool Decided = false;
    bool Spill = false;
    int32_t Width = 0, Height = 0;
    bool Compact = false;
    // In memory.
    std::deque<TSample> Samples;
    // In the ring file: slot (Added - Count + i) % Capacity holds sample i.
    std::deque<double> Times;
    TFdPtr Fd;
    // Bytes per slot, taken from the first packed sample; slot n starts at byte n × Slot.
    int64_t Slot = 0;
    // Samples written to the file since the last Clear; it picks the next slot and locates the
    // oldest.
    int64_t Added = 0;

    // Dropping the descriptor closes the file, so a restart with a new frame size also starts a
    // new ring file.
    void Clear()
    {
        Samples.clear();
        Times.clear();
        Fd.reset();
        Decided = Spill = false;
        Added = Slot = 0;
    }

    bool OpenFile(QString& aError)
    {
        const QString dir = SpillDir.isEmpty() ? QDir::tempPath() : SpillDir;
        QByteArray path = QFile::encodeName(dir + QStringLiteral("/pelundo-ring-XXXXXX"));
        const int fd = ::mkstemp(path.data());
        if (fd < 0) {
            aError = QStringLiteral("cannot make a ring file in %1 (%2)").arg(dir, QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        ::unlink(path.constData()); // nothing is left behind, whatever ends the run
        Fd.reset(new int(fd));
        return true;
    }

    bool WriteSlot(int64_t aSlot, const std::vector<uint8_t>& aBytes, QString& aError)
    {
        size_t done = 0;
        while (done < aBytes.size()) {
            // pwrite may write less than asked, so the loop resumes at the next unwritten byte and
            // retries on EINTR.
            const ssize_t n = ::pwrite(*Fd, aBytes.data() + done, aBytes.size() - done, off_t(aSlot * Slot + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                aError = QStringLiteral("cannot write the ring file in %1 (%2)")
                             .arg(SpillDir.isEmpty() ? QDir::tempPath() : SpillDir,
                                  QString::fromLocal8Bit(std::strerror(n < 0 ? errno : ENOSPC)));
                return false;
            }
            done += size_t(n);
        }
        return true;
    }
};

TSampleRing::TSampleRing(int64_t aCapacity, int64_t aMemory, QString aSpillDir) : F(std::make_unique<TState>())
{
    F->Capacity = std::max<int64_t>(1, aCapacity);
    F->Memory = aMemory;
    F->SpillDir = std::move(aSpillDir);
}

TSampleRing::~TSampleRing() = default;

bool TSampleRing::Add(const TSample& aSample, QString& aError, bool* aRestarted)
{
    const TSampleImage& image = *aSample.Image;
    const bool compact = !!image.Picture;
    // A change of size or of compact form drops every sample held and starts the window over.
    if (F->Decided && (image.Width() != F->Width || image.Height() != F->Height || compact != F->Compact)) {
        F->Clear();
        if (aRestarted)
            *aRestarted = true;
    }
    if (!F->Decided) {
        F->Decided = true;
        F->Width = image.Width();
        F->Height = image.Height();
        F->Compact = compact;
        // The samples, the plate and one frame being expanded.
        const int64_t frameBytes = int64_t(F->Width) * F->Height * 4;
        // 300 samples of 1920 × 1080 BGRA at a pitch of 7680 need 2,488,320,000 bytes plus
        // 16,588,800 for two frames, so a 1 GB budget spills.
        F->Spill = F->Capacity * image.Bytes() + 2 * frameBytes > F->Memory;
        if (F->Spill) {
            const std::vector<uint8_t> bytes = image.Pack();
            if (bytes.empty()) {
                aError = QStringLiteral("these frames cannot be kept in a ring file");
                return false;
            }
            // Every later sample must pack to this same size to fit its slot.
            F->Slot = int64_t(bytes.size());
            if (!F->OpenFile(aError))
                return false;
        }
    }
    if (!F->Spill) {
        F->Samples.push_back(aSample);
        // The oldest sample is dropped once the window holds Capacity samples.
        while (int64_t(F->Samples.size()) > F->Capacity)
            F->Samples.pop_front();
        return true;
    }
    const std::vector<uint8_t> bytes = image.Pack();
    if (int64_t(bytes.size()) != F->Slot) {
        aError = QStringLiteral("a sample does not fit the ring file's slots");
        return false;
    }
    // Slots are reused in turn: with Capacity 3, the fourth sample overwrites slot 0, where the
    // first was.
    if (!F->WriteSlot(F->Added % F->Capacity, bytes, aError))
        return false;
    ++F->Added;
    F->Times.push_back(aSample.Time);
    // Times holds one time per sample in the file, oldest first, in step with the slots.
    while (int64_t(F->Times.size()) > F->Capacity)
        F->Times.pop_front();
    return true;
}

int64_t TSampleRing::Count() const { return F->Spill ? int64_t(F->Times.size()) : int64_t(F->Samples.size()); }

int64_t TSampleRing::Capacity() const { return F->Capacity; }

bool TSampleRing::Spilled() const { return F->Spill; }

double TSampleRing::Time(int64_t aIndex) const { return F->Spill ? F->Times[size_t(aIndex)] : F->Samples[size_t(aIndex)].Time; }

int64_t TSampleRing::MemoryBytes() const
{
    int64_t bytes = 0;
    // Only samples held in memory are counted, so a spilled ring reports 0.
    for (const TSample& s : F->Samples)
        bytes += s.Image->Bytes();
    return bytes;
}

int64_t TSampleRing::SlotBytes() const { return F->Slot; }

bool TSampleRing::Packed(int64_t aIndex, std::vector<uint8_t>& aBytes, QString& aError) const
{
    if (aIndex < 0 || aIndex >= Count()) {
        aError = QStringLiteral("no such sample");
        return false;
    }
    if (!F->Spill) {
        aBytes = F->Samples[size_t(aIndex)].Image->Pack();
        return !aBytes.empty();
    }
    aBytes.resize(size_t(F->Slot));
    // With Capacity 3, Added 5 and Count 3, sample 0 is in slot (5−3+0)%3 = 2 and sample 2 in slot
    // 1, the one written fifth.
    const int64_t slot = (F->Added - Count() + aIndex) % F->Capacity;
    size_t done = 0;
    while (done < aBytes.size()) {
        const ssize_t n = ::pread(*F->Fd, aBytes.data() + done, aBytes.size() - done, off_t(slot * F->Slot + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            aError = QStringLiteral("cannot read the ring file back (%1)")
                         .arg(QString::fromLocal8Bit(std::strerror(n < 0 ? errno : EIO)));
            return false;
        }
        done += size_t(n);
    }
    return true;
}

namespace {

// The ring's samples as frames: pictures lent to an in-memory build, BGRA for every other read.
class TRingSource final : public TBgsFrameSource {
public:
    // The source keeps a reference to the ring, which must outlive it.
    explicit TRingSource(const TSampleRing& aRing, std::vector<std::shared_ptr<const TSampleImage>> aImages)
        : FRing(aRing), FImages(std::move(aImages))
    {
    }

    int64_t ExpectedFrames() const override { return FRing.Count(); }
    bool Rewind() override
    {
        FNext = 0;
        return true;
    }
    const TBitmap* Next() override
    {
        // A picture not taken by the previous call is dropped here.
        FPicture.reset();
        if (FNext >= FRing.Count())
            return nullptr;
        const int64_t index = FNext++;
        std::shared_ptr<const TSampleImage> image;
        if (FRing.Spilled()) {
            std::vector<uint8_t> bytes;
            QString why;
            if (!FRing.Packed(index, bytes, why))
                return nullptr;
            // A spilled sample is read back and unpacked on every pass, since nothing of the file
            // is kept in memory.
            image = TSampleImage::Unpack(bytes.data(), int64_t(bytes.size()));
            if (!image)
                return nullptr;
        } else {
            image = FImages[size_t(index)];
        }
        // FCurrent is reused, so the pointer returned holds its frame only until the next call.
        FCurrent.SetSizeForOverwrite(image->Width(), image->Height(), TPixelFormat::BGRA);
        // Pictures are lent only from memory; FCurrent is then sized but left unfilled, and the
        // frame comes through TakePicture.
        if (FKeep && !FRing.Spilled()) {
            FPicture = std::make_unique<TRingPicture>(image);
            return &FCurrent;
        }
        if (!image->ExpandRows(0, image->Height(), FCurrent.ScanLine(0), FCurrent.Pitch()))
            return nullptr;
        return &FCurrent;
    }
    void KeepPictures(bool aOn) override { FKeep = aOn; }
    int64_t PictureBytes() const override
    {
        // The size of one in-memory sample; 0 when the ring spilled or holds nothing.
        return FRing.Spilled() || FImages.empty() ? 0 : FImages.front()->Bytes();
    }
    std::unique_ptr<TBgsPicture> TakePicture() override { return std::move(FPicture); }

private:
    const TSampleRing& FRing;
    std::vector<std::shared_ptr<const TSampleImage>> FImages;
    int64_t FNext = 0;
    bool FKeep = false;
    TBitmap FCurrent;
    std::unique_ptr<TBgsPicture> FPicture;
};

} // namespace

std::unique_ptr<TBgsFrameSource> TSampleRing::Frames() const
{
    // Takes the in-memory samples' images as they are now; for a spilled ring the list is empty
    // and Next reads the file.
    std::vector<std::shared_ptr<const TSampleImage>> images;
    for (const TSample& s : F->Samples)
        images.push_back(s.Image);
    return std::make_unique<TRingSource>(*this, std::move(images));
}
