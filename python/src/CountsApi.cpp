// Pass and Counts over the bounded engine's counts: counting numpy blocks, adding, pickling.
#include "CountsApi.h"

#include "ArrayFrames.h"
#include "BgsBatch.h"
#include "BgsCountKernel.h"
#include "BgsCounts.h"
#include "Methods.h"

#include <pybind11/numpy.h>

#include <algorithm>
#include <memory>

namespace pyb {

namespace {

// One pass's state. Count copies Counts rather than changing it, so the same pass can count any
// number of blocks. Done is false for a pass made by NewPass and is set by NextPass or by
// unpickling.
struct TPass {
    std::shared_ptr<bgsb::TBgsCounts> Counts;
    TFrameShape Shape;
    bool Done = false;
};

// Counts made by Count, Sum or __iadd__. The pointer can be shared between Python objects:
// __radd__ returns a copy of the struct, not of the counts. __iadd__ relies on use_count to see
// this.
struct TCounts {
    std::shared_ptr<bgsb::TBgsCounts> Counts;
    TFrameShape Shape;
};

// Checks a Python shape tuple and turns it into a TFrameShape. For example, (480, 640, 3) gives
// Height 480, Width 640, Channels 3 and ChannelAxis true, while (480, 640) gives Channels 1 and
// ChannelAxis false.
TFrameShape ShapeOfTuple(const py::tuple& aShape)
{
    if (aShape.size() != 2 && aShape.size() != 3)
        throw py::value_error("a frame's shape is (H, W) or (H, W, C)");
    TFrameShape shape;
    const int64_t h = aShape[0].cast<int64_t>(), w = aShape[1].cast<int64_t>();
    const int64_t c = aShape.size() == 3 ? aShape[2].cast<int64_t>() : 1;
    // The height and the width times channels are each capped at 2^30, so the int32_t casts below
    // cannot overflow; (100, 2^29, 3) is rejected.
    if (h < 1 || w < 1 || (c != 1 && c != 3 && c != 4) || h > (1 << 30) || w * c > (1 << 30))
        throw py::value_error("a frame's shape is (H, W) or (H, W, C) with C 1, 3 or 4");
    shape.Height = static_cast<int32_t>(h);
    shape.Width = static_cast<int32_t>(w);
    shape.Channels = static_cast<int32_t>(c);
    // Keeps (H, W, 1) and (H, W) apart, so TupleOfShape gives back the tuple's own form.
    shape.ChannelAxis = aShape.size() == 3;
    return shape;
}

py::tuple TupleOfShape(const TFrameShape& aShape)
{
    if (aShape.ChannelAxis)
        return py::make_tuple(aShape.Height, aShape.Width, aShape.Channels);
    return py::make_tuple(aShape.Height, aShape.Width);
}

// The counts are Gray8, with RowBytes lanes per row and Height rows, so every channel of every
// pixel is a one-byte lane. An estimate is checked against the frames only by height and RowBytes,
// not by width and channels separately.
TPass NewPass(const py::tuple& aShape, const std::string& aMethod, const py::object& aEstimate)
{
    TPass pass;
    pass.Shape = ShapeOfTuple(aShape);
    const TBGSMethod method = MethodNamed(aMethod);
    pass.Counts = std::make_shared<bgsb::TBgsCounts>(method, bgs::TLayout::Gray8, pass.Shape.RowBytes(),
                                                     pass.Shape.Height);
    if (!aEstimate.is_none()) {
        if (method != TBGSMethod::bmMedian)
            throw py::value_error("an estimate only helps the median");
        py::array estimate = py::array::ensure(aEstimate);
        if (!estimate)
            throw py::type_error("the estimate must be an array");
        const TFrameShape shape = ShapeOfFrame(estimate, "the estimate");
        if (!(shape.Height == pass.Shape.Height && shape.RowBytes() == pass.Shape.RowBytes()))
            throw py::value_error("the estimate has the shape " + shape.Text() + ", the frames " + pass.Shape.Text());
        // The estimate may be strided or padded, so it is copied into one contiguous block of
        // Height × RowBytes bytes before PlanAround reads it.
        std::vector<uint8_t> packed(static_cast<size_t>(shape.Height) * shape.RowBytes());
        ViewOfFrame(estimate).CopyRows(shape, 0, shape.Height, packed.data());
        pass.Counts->PlanAround(packed.data());
    }
    return pass;
}

// Each call starts from a copy of the pass's counts carrying its plan, so blocks can be counted in
// any order, on any thread or process, and later merged. A done pass is refused because it has no
// further pass to count.
TCounts Count(const TPass& aPass, const py::array& aBlock, int32_t aThreads)
{
    if (aPass.Done)
        throw py::value_error("this pass is the last: take its result()");
    const TArrayFrames frames = FramesOfStack(aBlock);
    if (!(frames.Shape == aPass.Shape))
        throw py::value_error("the block's frames are " + frames.Shape.Text() + ", the pass's " + aPass.Shape.Text());
    TCounts counts{std::make_shared<bgsb::TBgsCounts>(*aPass.Counts), aPass.Shape};
    counts.Counts->TakePlan(*aPass.Counts);
    const TFrameShape& shape = aPass.Shape;
    {
        // From here on only C++ memory is touched. FramesOfStack already took its views while the
        // GIL was held, and the block array stays alive through aBlock.
        py::gil_scoped_release release;
        // The batch holds at most kMaxBatch frames. A block of 10 frames with a larger kMaxBatch
        // gives a batch of 10 and a single Add after the loop.
        const int32_t capacity =
            static_cast<int32_t>(std::min<size_t>(frames.Frames.size(), bgsb::detail::kMaxBatch));
        bgsb::TBgsBatch batch(bgs::TLayout::Gray8, shape.RowBytes(), 0, shape.Height, capacity);
        // One scratch buffer per batch slot, indexed by batch.Size(). It is allocated the first
        // time that slot needs it and reused after each Clear.
        std::vector<std::unique_ptr<uint8_t[]>> packed(capacity); // frames whose rows are not packed
        for (const TFrameView& frame : frames.Frames) {
            // Frames whose rows are not packed are copied into the slot's buffer and added in
            // place. Packed frames are added in place when the batch accepts them, and copied by
            // AddRows otherwise.
            if (!frame.RowsPacked(shape)) {
                auto& rows = packed[batch.Size()];
                if (!rows)
                    rows.reset(new uint8_t[static_cast<size_t>(shape.Height) * shape.RowBytes()]);
                frame.CopyRows(shape, 0, shape.Height, rows.get());
                batch.AddRowsInPlace(rows.get(), shape.RowBytes());
            } else if (!batch.AddRowsInPlace(frame.Data, frame.Row)) {
                batch.AddRows(frame.Data, frame.Row, aThreads);
            }
            // A full batch is counted and cleared. The Add after the loop counts whatever the
            // last, partly filled batch holds.
            if (batch.Full()) {
                counts.Counts->Add(batch, aThreads, bgs::TIsa::Auto);
                batch.Clear();
            }
        }
        counts.Counts->Add(batch, aThreads, bgs::TIsa::Auto);
    }
    return counts;
}

// Copies a's counts, so neither operand changes. Merge returns false for counts of different
// passes, which is reported with the same message as a shape mismatch.
TCounts Sum(const TCounts& a, const TCounts& b)
{
    TCounts sum{std::make_shared<bgsb::TBgsCounts>(*a.Counts), a.Shape};
    if (!(a.Shape == b.Shape) || !sum.Counts->Merge(*b.Counts))
        throw py::value_error("only counts of the same pass over frames of one shape add up");
    return sum;
}

// The new pass is marked done at first, because the average needs only one pass. For the median,
// Resolve narrows the lanes from the totals, and PlanNext returning false means no lane is left
// open, so the pass stays done.
TPass NextPass(const TCounts& aCounts)
{
    if (aCounts.Counts->Frames() == 0)
        throw py::value_error("no frames were counted");
    TPass pass{std::make_shared<bgsb::TBgsCounts>(*aCounts.Counts), aCounts.Shape, true};
    if (pass.Counts->Method() == TBGSMethod::bmMedian) {
        if (!pass.Counts->Resolve())
            throw py::value_error("these counts contradict the passes before: the frames changed between passes "
                                  "(the median needs the same frames on every pass)");
        pass.Done = !pass.Counts->PlanNext();
    }
    return pass;
}

// Writes the background into a fresh array of the pass's shape, one row every RowBytes bytes.
py::array Result(const TPass& aPass)
{
    if (!aPass.Done)
        throw py::value_error("the background is known once a pass is done: count this pass, then next()");
    py::array_t<uint8_t> out = NewFrame(aPass.Shape);
    aPass.Counts->Write(out.mutable_data(), aPass.Shape.RowBytes());
    return out;
}

py::bytes Saved(const bgsb::TBgsCounts& aCounts)
{
    const std::vector<uint8_t> bytes = aCounts.Save();
    return py::bytes(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Starts from a 1×1 average placeholder that Load overwrites. It then checks that the loaded rows
// and row bytes agree with the pickled shape, so a shape tuple and bytes that do not match are
// refused.
std::shared_ptr<bgsb::TBgsCounts> Loaded(const py::bytes& aBytes, const TFrameShape& aShape)
{
    const std::string_view data = aBytes;
    auto counts = std::make_shared<bgsb::TBgsCounts>(TBGSMethod::bmAverage, bgs::TLayout::Gray8, 1, 1);
    if (!counts->Load(reinterpret_cast<const uint8_t*>(data.data()), data.size()) ||
        counts->RowBytes() != aShape.RowBytes() || counts->Rows() != aShape.Height)
        throw py::value_error("these bytes hold no pelundo counts");
    return counts;
}

// An object of a class made pickleable by py::pickle, as protocol 2 and later reduce it.
py::tuple ReduceByState(const py::object& aSelf)
{
    // The tuple (copyreg.__newobj__, (type,), state) makes unpickling call type.__new__ and then
    // __setstate__ with the state from __getstate__.
    return py::make_tuple(py::module_::import("copyreg").attr("__newobj__"), py::make_tuple(aSelf.get_type()),
                          aSelf.attr("__getstate__")());
}

} // namespace

void BindCounts(py::module_& m)
{
    py::class_<TCounts>(m, "Counts", R"doc(
Counts of a block of frames against one pass's thresholds (or, for the average, sums).

Made by Pass.count(block). Counts of the same pass add up (``a + b``, ``sum(...)``,
``a += b``), in any order and grouping, and pickle, so they travel between processes.
``next()`` on the total over all frames gives the next Pass.)doc")
        .def_property_readonly("frames", [](const TCounts& c) { return c.Counts->Frames(); },
                               "Frames counted.")
        .def_property_readonly("shape", [](const TCounts& c) { return TupleOfShape(c.Shape); })
        .def_property_readonly("nbytes", [](const TCounts& c) { return c.Counts->Bytes(); },
                               "Memory the counts hold.")
        .def("__add__", &Sum)
        .def("__radd__",
             [](const TCounts& c, const py::object& other) -> TCounts {
                 // sum() starts from 0, so sum([a, b]) first computes 0 + a, which lands here and
                 // returns a. Any other non-Counts operand raises TypeError.
                 if (py::isinstance<py::int_>(other) && other.cast<int64_t>() == 0)
                     return c;
                 throw py::type_error("counts add up only with counts");
             })
        .def("__iadd__",
             [](TCounts& c, const TCounts& other) -> TCounts& {
                 // Copy on write: when another object still shares these counts, for example the
                 // one __radd__ returned, they are copied before merging, so the other object
                 // keeps its value.
                 if (c.Counts.use_count() > 1)
                     c.Counts = std::make_shared<bgsb::TBgsCounts>(*c.Counts);
                 if (!(c.Shape == other.Shape) || !c.Counts->Merge(*other.Counts))
                     throw py::value_error("only counts of the same pass over frames of one shape add up");
                 return c;
             })
        .def("next", &NextPass, R"doc(
The next Pass from counts over every frame: its thresholds narrowed from these counts, or
a done Pass whose result() is the background.)doc")
        // Every pickle protocol: 0 and 1 would otherwise make the object as a plain one, which
        // aborts; this is protocol 2's way, which they can take too.
        .def("__reduce__", &ReduceByState)
        .def(py::pickle([](const TCounts& c) { return py::make_tuple(TupleOfShape(c.Shape), Saved(*c.Counts)); },
                        [](const py::tuple& t) {
                            // The state is (shape tuple, saved bytes), as the pickle lambda above
                            // writes it.
                            if (t.size() != 2)
                                throw py::value_error("these bytes hold no pelundo counts");
                            const TFrameShape shape = ShapeOfTuple(t[0].cast<py::tuple>());
                            return TCounts{Loaded(t[1].cast<py::bytes>(), shape), shape};
                        }));

    py::class_<TPass>(m, "Pass", R"doc(
One pass of the exact median (or the average) over frames of one shape, for schedulers of
your own: what every block of frames is counted against.

    Pass(shape, method="median", estimate=None)

shape is one frame's (H, W) or (H, W, C); estimate (a frame of that shape, e.g. the median
of the first few frames) centres the first pass on it, so that a still scene is known after
one pass. The median takes two or three passes at most (one more for lanes the estimate
missed), the average one.

    p = pelundo.Pass(stack.shape[1:])
    while not p.done:
        total = sum(p.count(block) for block in np.array_split(stack, 4))  # anywhere, any order
        p = total.next()
    background = p.result()           # == pelundo.background(stack)

Counts and passes pickle; blocks of a frame's tiles get a Pass each.)doc")
        .def(py::init(&NewPass), py::arg("shape"), py::arg("method") = "median", py::arg("estimate") = py::none())
        .def("count", &Count, py::arg("block"), py::arg("threads") = 1, R"doc(
Counts a block of frames, shape (n, H, W[, C]) uint8 (read in place), against this pass.
Releases the GIL.)doc")
        .def_property_readonly("done", [](const TPass& p) { return p.Done; },
                               "True when result() holds the background.")
        .def_property_readonly("open", [](const TPass& p) { return p.Counts->OpenLanes(); },
                               "Pixel channels whose median is not known yet.")
        .def_property_readonly("shape", [](const TPass& p) { return TupleOfShape(p.Shape); })
        .def_property_readonly("method", [](const TPass& p) { return MethodName(p.Counts->Method()); })
        .def_property_readonly("nbytes", [](const TPass& p) { return p.Counts->Bytes(); },
                               "Memory a count of this pass holds.")
        .def("result", &Result, "The background, once done.")
        .def("__reduce__", &ReduceByState)
        .def(py::pickle(
            [](const TPass& p) { return py::make_tuple(TupleOfShape(p.Shape), p.Done, Saved(*p.Counts)); },
            [](const py::tuple& t) {
                // The state is (shape tuple, done, saved bytes). Done is restored as stored, so a
                // done pass unpickles ready for result().
                if (t.size() != 3)
                    throw py::value_error("these bytes hold no pelundo pass");
                const TFrameShape shape = ShapeOfTuple(t[0].cast<py::tuple>());
                return TPass{Loaded(t[2].cast<py::bytes>(), shape), shape, t[1].cast<bool>()};
            }));
}

} // namespace pyb
