// Decoder picture storage: blocks reused by size, fresh ones carved from huge-page slabs.
#include "VideoBuffers.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace ffmpeg {

namespace {

constexpr size_t kHugePage = size_t(2) << 20;
constexpr size_t kSlabBytes = size_t(32) << 20;
// A block starts with its size; the picture's planes follow, each on a cache line.
constexpr size_t kHeader = 64;
constexpr size_t kAlign = 64;
// What FFmpeg's own pool leaves after every plane for vector code reading past it.
constexpr size_t kPlaneSlack = 16 + kAlign - 1;

size_t RoundUp(size_t aBytes, size_t aTo) { return (aBytes + aTo - 1) / aTo * aTo; }

size_t PageBytes()
{
    static const size_t page = static_cast<size_t>(sysconf(_SC_PAGE_SIZE));
    return page;
}

// A slab holds whole blocks and ends on the page after the last: the huge page its end
// falls in is mapped in small pages, so nothing past the last block is ever faulted in.
size_t SlabBytes(size_t aBlockBytes, size_t aBlocks) { return RoundUp(aBlockBytes * aBlocks, PageBytes()); }

size_t BlocksPerSlab(size_t aBlockBytes) { return std::max<size_t>(1, kSlabBytes / aBlockBytes); }

} // namespace

class TPictureStore {
public:
    ~TPictureStore()
    {
        StopPreparing();
        for (const TSlab& slab : FSlabs)
            munmap(slab.Base, slab.Bytes);
        for (const TSlab& slab : FReady)
            munmap(slab.Base, slab.Bytes);
    }

    // Faults in storage for aBlocks more blocks of the size last taken, on a thread of its own,
    // while the decoder works.
    void Prepare(int64_t aBlocks)
    {
        StopPreparing();
        size_t blocks = 0, blockBytes = 0;
        {
            std::lock_guard<std::mutex> lock(FLock);
            if (FLastBytes == 0 || aBlocks <= 0)
                return;
            const size_t block = RoundUp(kHeader + FLastBytes, kAlign);
            const size_t left = FSlabs.empty() ? 0 : FSlabs.back().Bytes - FSlabs.back().Used;
            // Every block made so far will hold one of them (the decoder's are on their way out,
            // free ones are taken first), and so will what the slab being carved still holds.
            const size_t have = FMade[FLastBytes] + left / block;
            if (static_cast<size_t>(aBlocks) <= have)
                return;
            blocks = static_cast<size_t>(aBlocks) - have;
            blockBytes = block;
        }
        FStop = false;
        FPreparer = std::thread([this, blocks, blockBytes] {
            for (size_t made = 0; made < blocks && !FStop;) {
                const size_t slabBlocks = std::min(BlocksPerSlab(blockBytes), blocks - made);
                TSlab slab = Map(SlabBytes(blockBytes, slabBlocks));
                if (!slab.Base)
                    return;
                // A huge page at a time, so that a stop is heard soon.
                for (size_t at = 0; at < slab.Bytes && !FStop; at += kHugePage)
                    madvise(slab.Base + at, std::min(kHugePage, slab.Bytes - at), MADV_POPULATE_WRITE);
                made += slabBlocks;
                std::lock_guard<std::mutex> lock(FLock);
                FReady.push_back(slab);
            }
        });
    }

    void StopPreparing()
    {
        FStop = true;
        if (FPreparer.joinable())
            FPreparer.join();
    }

    void Ref() { FRefs.fetch_add(1, std::memory_order_relaxed); }
    void Unref()
    {
        if (FRefs.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }

    // A block of aBytes after its header (the payload), or null when memory runs out.
    uint8_t* Take(size_t aBytes)
    {
        std::lock_guard<std::mutex> lock(FLock);
        FLastBytes = aBytes;
        std::vector<uint8_t*>& free = FFree[aBytes];
        uint8_t* block = nullptr;
        if (!free.empty()) {
            block = free.back();
            free.pop_back();
        } else {
            block = Carve(kHeader + aBytes);
            if (!block)
                return nullptr;
            *reinterpret_cast<size_t*>(block) = aBytes;
            ++FMade[aBytes];
        }
        return block + kHeader;
    }

    void Give(uint8_t* aPayload)
    {
        uint8_t* block = aPayload - kHeader;
        const size_t bytes = *reinterpret_cast<size_t*>(block);
        std::lock_guard<std::mutex> lock(FLock);
        FFree[bytes].push_back(block);
    }

private:
    struct TSlab {
        uint8_t* Base = nullptr;
        size_t Bytes = 0;
        size_t Used = 0;
    };

    // aBytes (whole pages) starting on a huge page; no base when memory runs out.
    static TSlab Map(size_t aBytes)
    {
        TSlab slab;
        // Mapped with room to start on a huge page, the rest given back.
        void* raw = mmap(nullptr, aBytes + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (raw == MAP_FAILED)
            return slab;
        auto* start = static_cast<uint8_t*>(raw);
        auto* base = reinterpret_cast<uint8_t*>(RoundUp(reinterpret_cast<uintptr_t>(start), kHugePage));
        if (base > start)
            munmap(start, static_cast<size_t>(base - start));
        const size_t tail = kHugePage - static_cast<size_t>(base - start);
        if (tail > 0)
            munmap(base + aBytes, tail);
        madvise(base, aBytes, MADV_HUGEPAGE);
        slab.Base = base;
        slab.Bytes = aBytes;
        return slab;
    }

    uint8_t* Carve(size_t aBytes)
    {
        aBytes = RoundUp(aBytes, kAlign);
        if (FSlabs.empty() || FSlabs.back().Bytes - FSlabs.back().Used < aBytes) {
            if (!FReady.empty() && FReady.front().Bytes >= aBytes) {
                FSlabs.push_back(FReady.front());
                FReady.pop_front();
            } else {
                const TSlab slab = Map(SlabBytes(aBytes, BlocksPerSlab(aBytes)));
                if (!slab.Base)
                    return nullptr;
                FSlabs.push_back(slab);
            }
        }
        TSlab& slab = FSlabs.back();
        uint8_t* block = slab.Base + slab.Used;
        slab.Used += aBytes;
        // One call faults the block in, instead of a fault per page under the decoder; where the
        // kernel cannot, the decoder's writes still do.
        const size_t page = PageBytes();
        const uintptr_t from = reinterpret_cast<uintptr_t>(block) / page * page;
        const uintptr_t to = RoundUp(reinterpret_cast<uintptr_t>(block) + aBytes, page);
        madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
        return block;
    }

    std::atomic<int64_t> FRefs{1};
    std::mutex FLock;
    std::vector<TSlab> FSlabs;           // carved from, the last one being carved
    std::deque<TSlab> FReady;            // faulted in ahead, not carved from yet
    std::unordered_map<size_t, std::vector<uint8_t*>> FFree;
    std::unordered_map<size_t, size_t> FMade; // blocks made, by size
    size_t FLastBytes = 0;               // the size the decoder asked for last
    std::atomic<bool> FStop{false};
    std::thread FPreparer;
};

namespace {

void FreeBlock(void* aStore, uint8_t* aPayload)
{
    auto* store = static_cast<TPictureStore*>(aStore);
    store->Give(aPayload);
    store->Unref();
}

// FFmpeg's default layout (aligned dimensions, linesizes that suit every plane's alignment), all
// planes in one block of the store.
int GetBuffer(AVCodecContext* aCodec, AVFrame* aFrame, int aFlags)
{
    auto* store = static_cast<TPictureStore*>(aCodec->opaque);
    const auto format = static_cast<AVPixelFormat>(aFrame->format);
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    constexpr uint64_t kOwnLayout = AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_BITSTREAM;
    if (!store || !desc || (desc->flags & kOwnLayout) || aCodec->hw_frames_ctx || aFrame->width <= 0
        || aFrame->height <= 0)
        return avcodec_default_get_buffer2(aCodec, aFrame, aFlags);
    int w = aFrame->width, h = aFrame->height;
    int align[AV_NUM_DATA_POINTERS] = {};
    avcodec_align_dimensions2(aCodec, &w, &h, align);
    int linesize[4] = {};
    for (;;) {
        if (av_image_fill_linesizes(linesize, format, w) < 0)
            return avcodec_default_get_buffer2(aCodec, aFrame, aFlags);
        bool unaligned = false;
        for (int i = 0; i < 4; ++i)
            unaligned = unaligned || (align[i] > 0 && linesize[i] % align[i] != 0);
        if (!unaligned)
            break;
        w += w & ~(w - 1); // the next power of two that divides it
    }
    const ptrdiff_t strides[4] = {linesize[0], linesize[1], linesize[2], linesize[3]};
    size_t sizes[4] = {};
    if (av_image_fill_plane_sizes(sizes, format, h, strides) < 0)
        return avcodec_default_get_buffer2(aCodec, aFrame, aFlags);
    size_t total = 0;
    for (const size_t size : sizes)
        if (size > 0)
            total += RoundUp(size + kPlaneSlack, kAlign);
    if (total > static_cast<size_t>(INT32_MAX))
        return AVERROR(EINVAL);
    uint8_t* payload = store->Take(total);
    if (!payload)
        return AVERROR(ENOMEM);
    aFrame->buf[0] = av_buffer_create(payload, total, FreeBlock, store, 0);
    if (!aFrame->buf[0]) {
        store->Give(payload);
        return AVERROR(ENOMEM);
    }
    store->Ref();
    size_t offset = 0;
    for (int i = 0; i < AV_NUM_DATA_POINTERS; ++i) {
        if (i < 4 && sizes[i] > 0) {
            aFrame->data[i] = payload + offset;
            aFrame->linesize[i] = linesize[i];
            offset += RoundUp(sizes[i] + kPlaneSlack, kAlign);
        } else {
            aFrame->data[i] = nullptr;
            aFrame->linesize[i] = 0;
        }
    }
    aFrame->extended_data = aFrame->data;
    return 0;
}

} // namespace

TPictureStoreRef::TPictureStoreRef() : FStore(new TPictureStore) {}

TPictureStoreRef::~TPictureStoreRef()
{
    // The pictures still out keep the storage; nothing more is made for them.
    FStore->StopPreparing();
    FStore->Unref();
}

void TPictureStoreRef::Prepare(int64_t aPictures) { FStore->Prepare(aPictures); }

void TPictureStoreRef::Attach(AVCodecContext* aCodec)
{
    if (!aCodec->codec || !(aCodec->codec->capabilities & AV_CODEC_CAP_DR1))
        return;
    aCodec->opaque = FStore;
    aCodec->get_buffer2 = GetBuffer;
}

} // namespace ffmpeg
