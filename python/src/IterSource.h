#pragma once
// A Python re-iterable as a frame source: every pass calls iter() again, every frame is a
// uint8 array of the first frame's shape, copied into a one-byte-a-lane bitmap.
#include "ArrayFrames.h"
#include "BgsFrameSource.h"

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace pyb {

class TPyIterSource : public TBgsFrameSource {
public:
    // aExpected: len() of the iterable, or 0 when it has none. Holds the GIL only inside
    // Rewind and Next; the caller may release it around the engine.
    TPyIterSource(py::object aIterable, int64_t aExpected);
    ~TPyIterSource() override;

    int64_t ExpectedFrames() const override { return FExpected; }
    bool Rewind() override;
    const TBitmap* Next() override;
    std::unique_ptr<TBitmap> TakeCurrent() override { return std::move(FFrame); }
    void GiveBack(std::unique_ptr<TBitmap> aFrame) override;

    const TFrameShape& Shape() const { return FShape; }
    // With the GIL held: raises what the iterable raised, or the error the frames gave.
    void RaiseIfFailed();

private:
    void Fail(py::error_already_set aError);

    py::object FIterable;
    py::object FIterator;
    int64_t FExpected;
    int64_t FIndex = 0;
    bool FHaveShape = false;
    TFrameShape FShape;
    std::unique_ptr<TBitmap> FFrame;
    std::mutex FSpareLock; // frames come back from the engine's threads
    std::vector<std::unique_ptr<TBitmap>> FSpare;
    std::optional<py::error_already_set> FError;
};

} // namespace pyb
