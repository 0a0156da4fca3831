// _pelundo.Follower: TFollower with the GIL released while it waits, Ctrl-C heard meanwhile.
#include "FollowApi.h"

#include "Builds.h"
#include "LiveFollow.h"

#include <atomic>
#include <chrono>
#include <future>

namespace py = pybind11;

namespace pyb {

namespace {

// Wraps a TFollower for Python. FStop is the follower's stop flag (options.StopFlag), so stop() or
// a Ctrl-C during next_plate() ends its wait.
class TPyFollower {
public:
    TPyFollower(const std::string& aSource, double aWindow, double aSample, double aEvery, const std::string& aMethod,
                int64_t aMemory, const std::string& aSpill, double aTimeout, const std::string& aTransport)
    {
        TFollowOptions options;
        options.Source = QString::fromStdString(aSource);
        options.Window = aWindow;
        options.Sample = aSample;
        options.Every = aEvery;
        // Only 'median' and 'average' are accepted here; 'mean' is refused.
        if (aMethod != "median" && aMethod != "average")
            throw py::value_error("method must be 'median' or 'average', not '" + aMethod + "'");
        options.Method = aMethod == "median" ? TBGSMethod::bmMedian : TBGSMethod::bmAverage;
        if (aMemory < 0)
            throw py::value_error("the memory budget must not be negative");
        options.Memory = aMemory;
        options.SpillDir = QString::fromStdString(aSpill);
        options.Stream.Timeout = aTimeout;
        if (aTransport != "tcp" && aTransport != "udp")
            throw py::value_error("rtsp_transport must be 'tcp' or 'udp', not '" + aTransport + "'");
        options.Stream.RtspOverUdp = aTransport == "udp";
        // FStop is a member of this object, so it lives as long as FFollower, which points at it.
        options.StopFlag = &FStop;
        if (const QString why = options.Check(); !why.isEmpty())
            throw py::value_error(why.toStdString());
        QString error;
        bool opened = false;
        {
            // Open may block while the source is opened, so other Python threads run meanwhile.
            py::gil_scoped_release release;
            opened = FFollower.Open(options, {}, error);
        }
        if (!opened)
            Raise(error);
    }

    // (milliseconds since 1970 UTC, plate) or None at the end.
    py::object Next()
    {
        TPlate plate;
        QString error;
        // NextPlate runs on its own thread so this thread can poll for signals every 100 ms. It
        // writes plate and error by reference, which is why every path below waits for it before
        // those locals go away.
        auto pending = std::async(std::launch::async, [&] { return FFollower.NextPlate(plate, error); });
        for (;;) {
            bool ready = false;
            {
                py::gil_scoped_release release;
                ready = pending.wait_for(std::chrono::milliseconds(100)) == std::future_status::ready;
            }
            if (ready)
                break;
            // On a signal, the follower is told to stop and its thread is awaited with the GIL
            // released. Then the pending Python exception, such as KeyboardInterrupt, is raised.
            if (PyErr_CheckSignals() < 0) {
                FStop = true;
                py::gil_scoped_release release;
                pending.wait();
                throw py::error_already_set();
            }
        }
        // A false result with no error text is the end of the source and gives None. A false
        // result with error text raises OSError.
        if (!pending.get()) {
            if (!error.isEmpty())
                Raise(error);
            return py::none();
        }
        // Returns a three-item tuple: the UTC time in milliseconds, the background as RGB, and
        // plate.Samples.
        return py::make_tuple(plate.Utc.toMSecsSinceEpoch(), RgbOf(plate.Bitmap), plate.Samples);
    }

    void Stop() { FStop = true; }

private:
    [[noreturn]] static void Raise(const QString& aText)
    {
        PyErr_SetString(PyExc_OSError, aText.toUtf8().constData());
        throw py::error_already_set();
    }

    std::atomic<bool> FStop{false};
    TFollower FFollower;
};

} // namespace

void BindFollow(py::module_& aModule)
{
    py::class_<TPyFollower>(aModule, "Follower")
        .def(py::init<const std::string&, double, double, double, const std::string&, int64_t, const std::string&,
                      double, const std::string&>(),
             py::arg("source"), py::arg("window"), py::arg("sample"), py::arg("every"), py::arg("method"),
             py::arg("memory"), py::arg("spill"), py::arg("timeout"), py::arg("rtsp_transport"))
        .def("next_plate", &TPyFollower::Next)
        .def("stop", &TPyFollower::Stop);
}

} // namespace pyb
