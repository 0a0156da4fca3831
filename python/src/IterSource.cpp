// Frames from a Python re-iterable, one pass per iter(), copied into bitmaps the engines keep or count.
#include "IterSource.h"

#include "Bitmap.h"

namespace pyb {

TPyIterSource::TPyIterSource(py::object aIterable, int64_t aExpected)
    : FIterable(std::move(aIterable)), FExpected(aExpected)
{
}

// May run without the GIL held, for example after the engine finishes. The Python references are
// dropped while it is acquired.
TPyIterSource::~TPyIterSource()
{
    py::gil_scoped_acquire gil;
    FIterator = py::object();
    FIterable = py::object();
    FError.reset();
}

// Only the first error is kept. Dropping the iterator makes every later Next return nullptr, which
// ends the pass.
void TPyIterSource::Fail(py::error_already_set aError)
{
    if (!FError)
        FError = std::move(aError);
    FIterator = py::object();
}

// Each pass calls iter() on the iterable again. After any failure, Rewind keeps returning false
// until RaiseIfFailed clears the error.
bool TPyIterSource::Rewind()
{
    py::gil_scoped_acquire gil;
    if (FError)
        return false;
    try {
        FIterator = py::iter(FIterable);
    } catch (py::error_already_set& e) {
        Fail(std::move(e));
        return false;
    }
    FIndex = 0;
    return true;
}

const TBitmap* TPyIterSource::Next()
{
    py::gil_scoped_acquire gil;
    if (!FIterator)
        return nullptr;
    try {
        // PyIter_Next returns a new reference, or null. A null with no Python error set is the end
        // of the iteration.
        PyObject* item = PyIter_Next(FIterator.ptr());
        if (!item) {
            if (PyErr_Occurred())
                throw py::error_already_set();
            FIterator = py::object();
            return nullptr;
        }
        py::object object = py::reinterpret_steal<py::object>(item);
        const std::string what = "frame " + std::to_string(FIndex);
        py::array frame = py::array::ensure(object);
        if (!frame)
            throw py::type_error(what + " is not an array");
        const TFrameShape shape = ShapeOfFrame(frame, what);
        // The first frame ever read fixes the shape. FHaveShape is never reset, so frames on later
        // passes are checked against it too.
        if (!FHaveShape) {
            FShape = shape;
            FHaveShape = true;
        } else if (!(shape == FShape)) {
            throw py::value_error(what + " has the shape " + shape.Text() + ", frame 0 " + FShape.Text());
        }
        // FFrame is null after the engine takes it with TakeCurrent. A spare from GiveBack is
        // reused when there is one; otherwise a one-byte-a-lane bitmap, RowBytes wide and Height
        // high, is made.
        if (!FFrame) {
            std::lock_guard<std::mutex> lock(FSpareLock);
            if (!FSpare.empty()) {
                FFrame = std::move(FSpare.back());
                FSpare.pop_back();
            } else {
                FFrame = std::make_unique<TBitmap>();
                FFrame->SetSizeForOverwrite(FShape.RowBytes(), FShape.Height, TPixelFormat::A);
            }
        }
        const TFrameView view = ViewOfFrame(frame);
        // If the bitmap rows have no padding, all rows are copied in one call; otherwise they are
        // copied one row at a time.
        if (FFrame->Pitch() == FShape.RowBytes()) {
            view.CopyRows(FShape, 0, FShape.Height, FFrame->ScanLine(0));
        } else {
            for (int32_t y = 0; y < FShape.Height; ++y)
                view.CopyRows(FShape, y, y + 1, FFrame->ScanLine(y));
        }
        ++FIndex;
        return FFrame.get();
    } catch (py::error_already_set& e) {
        Fail(std::move(e));
    } catch (py::builtin_exception& e) {
        e.set_error();
        Fail(py::error_already_set());
    }
    return nullptr;
}

void TPyIterSource::GiveBack(std::unique_ptr<TBitmap> aFrame)
{
    // Only bitmaps of the current shape and format are kept, and at most 256 of them.
    if (aFrame && aFrame->Width() == FShape.RowBytes() && aFrame->Height() == FShape.Height &&
        aFrame->PixelFormat() == TPixelFormat::A) {
        std::lock_guard<std::mutex> lock(FSpareLock);
        if (FSpare.size() < 256)
            FSpare.push_back(std::move(aFrame));
    }
}

void TPyIterSource::RaiseIfFailed()
{
    // The error is moved out and cleared before it is thrown, so a second call raises nothing.
    if (FError) {
        py::error_already_set e = std::move(*FError);
        FError.reset();
        throw e;
    }
}

} // namespace pyb
