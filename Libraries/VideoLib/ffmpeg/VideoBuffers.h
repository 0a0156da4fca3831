#pragma once
// Storage the decoder decodes pictures into: blocks that come back when a picture is dropped are
// handed out again, and fresh ones come from large slabs faulted in a block at a time and never
// cleared by us. FFmpeg's own pool clears every new buffer and can reuse nothing while kept
// pictures hold theirs, so keeping hundreds of pictures would fault in and clear each page twice.
#include <cstdint>
#include <memory>

struct AVCodecContext;

namespace ffmpeg {

class TPictureStore;

// Storage shared by the decoders of one reader, kept alive by every picture still holding a block.
class TPictureStoreRef {
public:
    TPictureStoreRef();
    ~TPictureStoreRef();
    TPictureStoreRef(const TPictureStoreRef&) = delete;
    TPictureStoreRef& operator=(const TPictureStoreRef&) = delete;

    // Makes aCodec decode into this storage, before avcodec_open2; a decoder that cannot
    // decode into storage of the caller's keeps FFmpeg's. aCodec must not outlive this.
    void Attach(AVCodecContext* aCodec);
    // The caller will keep aPictures more pictures of the size decoded last: their storage is
    // faulted in ahead on a thread of its own (at normal priority: the decoder's own faults
    // would wait behind one that an idle thread held).
    void Prepare(int64_t aPictures);

private:
    TPictureStore* FStore;
};

} // namespace ffmpeg
