// Parses the command line of pelundo-bgs and says how to use it.
#include "BgsOptions.h"

#include "ImageLimits.h"
#include "LiveFollow.h"

namespace {

// "--name=value" or "--name value" (or "-o value"); false when the value is missing.
bool TakeValue(const QStringList& aArgs, qsizetype& i, const QString& aArg, QString& aValue)
{
    // Only a long option takes the inline form: -o=x is not split, so the next argument becomes
    // the value.
    const qsizetype eq = aArg.indexOf(u'=');
    if (aArg.startsWith(QLatin1String("--")) && eq > 0) {
        aValue = aArg.mid(eq + 1);
        return true;
    }
    // Missing when the option is the last argument; otherwise i moves past the value, so the
    // caller's loop skips it.
    if (i + 1 >= aArgs.size())
        return false;
    aValue = aArgs[++i];
    return true;
}

// The option's name without an inline value: --quality=80 gives --quality, while -o and --quiet
// come back whole.
QString OptionName(const QString& aArg)
{
    const qsizetype eq = aArg.indexOf(u'=');
    return aArg.startsWith(QLatin1String("--")) && eq > 0 ? aArg.left(eq) : aArg;
}

} // namespace

// Bytes in a size such as 512M, 1.5G or 4096, with an optional B after a unit letter. Returns -1
// when the rest is not a positive number or the bytes would exceed 9e18.
int64_t ParseMemorySize(const QString& aText)
{
    QString digits = aText.trimmed();
    int shift = 0;
    // The B is dropped only after a non-digit, so 512MB becomes 512M, while 100B keeps its B and
    // then fails to parse as a number.
    if (digits.endsWith(u'B', Qt::CaseInsensitive) && digits.size() > 1 && !digits[digits.size() - 2].isDigit())
        digits.chop(1);
    if (!digits.isEmpty()) {
        // K, M, G and T, in either case, multiply by 2^10, 2^20, 2^30 and 2^40.
        switch (digits.back().toUpper().unicode()) {
        case u'K': shift = 10; break;
        case u'M': shift = 20; break;
        case u'G': shift = 30; break;
        case u'T': shift = 40; break;
        default: break;
        }
        if (shift)
            digits.chop(1);
    }
    bool ok = false;
    const double value = digits.toDouble(&ok);
    // Kept under 9e18 so the cast below stays inside int64; !(value > 0) refuses zero, negatives
    // and NaN alike.
    if (!ok || !(value > 0) || value * double(int64_t(1) << shift) > 9.0e18)
        return -1;
    // e.g. 1.5G is 1.5 × 2^30 = 1610612736 bytes; fractions of a byte are cut off.
    return static_cast<int64_t>(value * double(int64_t(1) << shift));
}

QString BgsUsageText()
{
    // The only placeholder, %1, takes the default pixel limit from ImageLimits.
    return QStringLiteral(
        "Usage: pelundo-bgs [-o OUTPUT] [--method median|average|clean] [--every K] [--quiet] [--keep-going]\n"
        "                   [--max-pixels N] [--engine auto|memory|bounded] [--memory SIZE]\n"
        "                   [--step S] [--frames N] [--start T] [--duration D] [--decode-only]\n"
        "                   [--align [MODEL]] [--quality Q] [--strip] [--each]\n"
        "                   [--masks PATTERN [--mask-threshold N] [--shadows]] INPUT...\n"
        "       pelundo-bgs --follow [--window D] [--sample D] [--every D] [--timeout D]\n"
        "                   [--rtsp-transport tcp|udp] [--spill DIR] [-o OUTPUT] STREAM|VIDEO\n"
        "Builds the background of a series of frames: per pixel and channel, the median\n"
        "(or the average) of the frames.\n"
        "\n"
        "  INPUT                an image or video file, or a folder whose image and video\n"
        "                       files are taken in natural order (2.png before 10.png)\n"
        "  -o, --output OUTPUT  the background file: .bmp, .jpg (.jpeg, .jpe, .jfif), .png,\n"
        "                       .tif, .tiff or .webp, written as named (default\n"
        "                       background.bmp); it keeps the first frame's colour\n"
        "                       profile, and its EXIF and XMP in JPEG, PNG and TIFF files\n"
        "  --quality Q          JPEG quality (default 90), or a lossy WebP at quality Q\n"
        "                       (0-100; WebP is lossless without it)\n"
        "  --strip              write no EXIF or XMP (capture time, camera, place)\n"
        "  --method METHOD      median (default), average, or clean: the median of each\n"
        "                       pixel's still samples, for scenes busy more than half the time\n"
        "  --every K            rebuild every K frames (K >= 2), keeping only the result and\n"
        "                       the newest frames: bounded memory, an approximate median\n"
        "  -q, --quiet          no progress bar and no summary\n"
        "  -k, --keep-going     skip inputs that cannot be read instead of stopping\n"
        "  --max-pixels N       refuse images of more than N pixels (default %1)\n"
        "  --engine ENGINE      auto (default): in memory when the frames fit the memory\n"
        "                       budget, otherwise counting in bounded memory; memory or\n"
        "                       bounded forces one (both give the same exact result)\n"
        "  --memory SIZE        the memory budget, e.g. 1G or 512M (default: a quarter of\n"
        "                       the physical memory)\n"
        "  --step S             take every S-th frame of each video\n"
        "  --frames N           take N frames spread evenly over each video\n"
        "  --start T            start each video T seconds in\n"
        "  --duration D         take D seconds of each video\n"
        "  --decode-only        decode every frame and drop it: how fast the inputs decode\n"
        "  --align [MODEL]      align hand-held frames to the middle one before the build and\n"
        "                       crop to what all of them cover; MODEL is translation,\n"
        "                       euclidean, similarity or homography (default)\n"
        "  --follow             keep the background of the one INPUT current: a stream\n"
        "                       (rtsp://, rtsps://, http(s):// MJPEG, HLS or video, udp://)\n"
        "                       or a video file read as fast as it decodes; runs until\n"
        "                       SIGINT or SIGTERM (a file: its end), then writes the last plate\n"
        "  --window D           with --follow: the plate is the median of the samples of the\n"
        "                       last D (default 10m; 90, 90s, 10m, 1h)\n"
        "  --sample D           with --follow: take the newest frame every D (default 2s)\n"
        "  --every D            with --follow: write a plate every D (default 30s); OUTPUT\n"
        "                       may hold {time}, the newest sample's UTC time (20240131T142501Z)\n"
        "  --timeout D          with --follow: the longest wait for a stream (default 10s);\n"
        "                       a stream that drops is opened again after 1, 2, 4 ... 30 s\n"
        "  --rtsp-transport P   tcp (default) or udp\n"
        "  --spill DIR          with --follow: where the samples go when they need more than\n"
        "                       --memory (default: the system's temporary folder)\n"
        "  --each               one background per input (a video or a folder of frames)\n"
        "                       instead of one from all; OUTPUT is a pattern where {name}\n"
        "                       is the input's name without extension, {dir} its folder\n"
        "                       and {index} its place among the inputs (1, 2, ...); an\n"
        "                       input that fails is named and the others go on\n"
        "  --masks PATTERN      also one foreground mask per frame (8-bit PNG: 0 background,\n"
        "                       255 foreground), against the background built; PATTERN holds\n"
        "                       {index} or {index:06d}, the frame's place from 1\n"
        "  --mask-threshold N   the least difference (0-255) a pixel's channel must show to be\n"
        "                       foreground (default 20); busier pixels need more\n"
        "  --shadows            shadows (darker, the same colour) as 127 in the masks\n"
        "  -h, --help           this text\n"
        "  --version            the program's version\n"
        "\n"
        "Under mpirun (or srun) N processes build one background from all inputs together,\n"
        "the same as one process would; with --each they share out the inputs whole.\n"
        "\n"
        "Exit status: 0 done, 1 an input or the output failed, 2 a usage error, 3 every input named\n"
        "is an empty name (a job-array task past the last file).\n").arg(ImageLimits::MaxPixels());
}

// Reads the arguments in one pass. An argument not starting with '-' is an input, a flag is
// matched by its whole text, and an option with a value is matched by its name before any '='. The
// first bad option or value stops the parse with aError set and aOptions partly filled. --every
// waits as text until every argument is seen. The rules between options are checked after the
// loop, in a fixed order that decides which message a bad command line gets.
bool ParseBgsOptions(const QStringList& aArgs, TBgsOptions& aOptions, QString& aError)
{
    // Once "--" is seen, every later argument is an input, even one starting with '-'.
    bool onlyInputs = false;
    QString everyText;
    for (qsizetype i = 0; i < aArgs.size(); ++i) {
        const QString arg = aArgs[i];
        // A lone '-' is an input name, not an option.
        if (onlyInputs || !arg.startsWith(u'-') || arg == QLatin1String("-")) {
            // Inputs keep the order given.
            aOptions.Inputs << arg;
            continue;
        }
        // Flags compare the whole argument, so --quiet=1 or --follow=x falls through to unknown
        // option.
        const QString name = OptionName(arg);
        QString value;
        if (arg == QLatin1String("--")) {
            onlyInputs = true;
        } else if (arg == QLatin1String("-h") || arg == QLatin1String("--help")) {
            // Only recorded; parsing goes on, and the input checks after the loop are waived for
            // it.
            aOptions.Help = true;
        } else if (arg == QLatin1String("--version")) {
            aOptions.Version = true;
        } else if (arg == QLatin1String("-q") || arg == QLatin1String("--quiet")) {
            aOptions.Quiet = true;
        } else if (arg == QLatin1String("-k") || arg == QLatin1String("--keep-going")) {
            aOptions.KeepGoing = true;
        } else if (arg == QLatin1String("--strip")) {
            aOptions.Save.Strip = true;
        } else if (name == QLatin1String("--quality")) {
            bool ok = false;
            // A missing value leaves q at -1 and ok false, so the message quotes an empty value.
            const int q = TakeValue(aArgs, i, arg, value) ? value.toInt(&ok) : -1;
            if (!ok || q < 0 || q > 100) {
                aError = QStringLiteral("option --quality needs a whole number from 0 to 100, not '%1'").arg(value);
                return false;
            }
            aOptions.Save.Quality = q;
        } else if (name == QLatin1String("-o") || name == QLatin1String("--output")) {
            // An empty name, as in --output=, is refused like a missing one.
            if (!TakeValue(aArgs, i, arg, value) || value.isEmpty()) {
                aError = QStringLiteral("option %1 needs a file name").arg(name);
                return false;
            }
            // A later -o replaces an earlier one.
            aOptions.Output = value;
        } else if (name == QLatin1String("--method")) {
            if (!TakeValue(aArgs, i, arg, value)) {
                aError = QStringLiteral("option --method needs median or average");
                return false;
            }
            // Names are matched exactly, so Median is unknown.
            if (value == QLatin1String("median"))
                aOptions.Method = TBGSMethod::bmMedian;
            else if (value == QLatin1String("average"))
                aOptions.Method = TBGSMethod::bmAverage;
            else if (value == QLatin1String("clean"))
                aOptions.Method = TBGSMethod::bmMedian, aOptions.Clean = true;
            else {
                aError = QStringLiteral("unknown method '%1' (use median, average or clean)").arg(value);
                return false;
            }
        } else if (name == QLatin1String("--every")) {
            // Frames, or with --follow (before or after it) a duration: read once all options are known.
            if (!TakeValue(aArgs, i, arg, value)) {
                aError = QStringLiteral("option --every needs a value");
                return false;
            }
            // A later --every replaces an earlier one.
            everyText = value;
        } else if (arg == QLatin1String("--follow")) {
            aOptions.Follow = true;
        } else if (name == QLatin1String("--window") || name == QLatin1String("--sample")
                   || name == QLatin1String("--timeout")) {
            // A missing value gives -1; any result not above 0 is refused.
            const double seconds = TakeValue(aArgs, i, arg, value) ? ParseDuration(value) : -1;
            if (seconds <= 0) {
                aError = QStringLiteral("option %1 needs a duration such as 10m, 2s or 30, not '%2'").arg(name, value);
                return false;
            }
            (name == QLatin1String("--window")   ? aOptions.FollowWindow
             : name == QLatin1String("--sample") ? aOptions.FollowSample
                                                 : aOptions.Timeout) = seconds;
        } else if (name == QLatin1String("--rtsp-transport")) {
            // The result is not checked: a missing value leaves value empty, which the tcp/udp
            // test refuses.
            TakeValue(aArgs, i, arg, value);
            if (value != QLatin1String("tcp") && value != QLatin1String("udp")) {
                aError = QStringLiteral("option --rtsp-transport needs tcp or udp, not '%1'").arg(value);
                return false;
            }
            // Any value other than udp that passed the test is tcp.
            aOptions.RtspOverUdp = value == QLatin1String("udp");
        } else if (name == QLatin1String("--spill")) {
            if (!TakeValue(aArgs, i, arg, value) || value.isEmpty()) {
                aError = QStringLiteral("option --spill needs a folder");
                return false;
            }
            // Only the folder's name is stored; nothing here checks that it exists.
            aOptions.SpillDir = value;
        } else if (name == QLatin1String("--max-pixels")) {
            bool ok = false;
            // A missing value gives 0, which fails the at-least-1 test.
            const qlonglong n = TakeValue(aArgs, i, arg, value) ? value.toLongLong(&ok) : 0;
            if (!ok || n < 1) {
                aError = QStringLiteral("option --max-pixels needs a whole number of at least 1, not '%1'").arg(value);
                return false;
            }
            // Stored as given; there is no upper bound here.
            aOptions.MaxPixels = n;
        } else if (name == QLatin1String("--engine")) {
            // As with --rtsp-transport, a missing value is empty and lands in the unknown-engine
            // message.
            TakeValue(aArgs, i, arg, value);
            if (value == QLatin1String("auto"))
                aOptions.Engine = TBgsEngine::Auto;
            else if (value == QLatin1String("memory"))
                aOptions.Engine = TBgsEngine::Memory;
            else if (value == QLatin1String("bounded"))
                aOptions.Engine = TBgsEngine::Bounded;
            else {
                aError = QStringLiteral("option --engine needs auto, memory or bounded, not '%1'").arg(value);
                return false;
            }
        } else if (name == QLatin1String("--memory")) {
            // ParseMemorySize gives -1 for bad text, and a missing value gives -1 too.
            const int64_t bytes = TakeValue(aArgs, i, arg, value) ? ParseMemorySize(value) : -1;
            if (bytes <= 0) {
                aError = QStringLiteral("option --memory needs a size such as 1G or 512M, not '%1'").arg(value);
                return false;
            }
            aOptions.Memory = bytes;
        } else if (name == QLatin1String("--step") || name == QLatin1String("--frames")) {
            bool ok = false;
            // A missing value gives 0 and fails. Step and Frames are both accepted here; how they
            // combine is left to Video.Check after the loop.
            const qlonglong n = TakeValue(aArgs, i, arg, value) ? value.toLongLong(&ok) : 0;
            if (!ok || n < 1) {
                aError = QStringLiteral("option %1 needs a whole number of at least 1, not '%2'").arg(name, value);
                return false;
            }
            (name == QLatin1String("--step") ? aOptions.Video.Step : aOptions.Video.Frames) = n;
        } else if (name == QLatin1String("--start") || name == QLatin1String("--duration")) {
            bool ok = false;
            const double t = TakeValue(aArgs, i, arg, value) ? value.toDouble(&ok) : 0;
            // !(t >= 0) also refuses NaN; --start may be 0, but --duration must be above 0.
            if (!ok || !(t >= 0) || (name == QLatin1String("--duration") && t <= 0)) {
                aError = QStringLiteral("option %1 needs seconds, not '%2'").arg(name, value);
                return false;
            }
            (name == QLatin1String("--start") ? aOptions.Video.Start : aOptions.Video.Duration) = t;
        } else if (arg == QLatin1String("--decode-only")) {
            aOptions.DecodeOnly = true;
        } else if (arg == QLatin1String("--each")) {
            aOptions.Each = true;
        } else if (name == QLatin1String("--masks")) {
            if (!TakeValue(aArgs, i, arg, value) || value.isEmpty()) {
                aError = QStringLiteral("option --masks needs a file name pattern such as masks/{index:06d}.png");
                return false;
            }
            aOptions.Masks = value;
        } else if (name == QLatin1String("--mask-threshold")) {
            bool ok = false;
            const int n = TakeValue(aArgs, i, arg, value) ? value.toInt(&ok) : -1;
            if (!ok || n < 0 || n > 255) {
                aError = QStringLiteral("option --mask-threshold needs a whole number from 0 to 255, not '%1'").arg(value);
                return false;
            }
            aOptions.MaskThreshold = n;
        } else if (arg == QLatin1String("--shadows")) {
            aOptions.Shadows = true;
        } else if (name == QLatin1String("--align")) {
            // The model is optional: a following argument is taken only when it names one.
            if (arg != name) {
                value = arg.mid(name.size() + 1);
            } else if (i + 1 < aArgs.size() && AlignModelFromName(aArgs[i + 1])) {
                value = aArgs[++i];
            }
            // An unknown name gives an empty optional, caught by the test below.
            aOptions.Align = value.isEmpty() ? std::optional(TAlignModel::Homography) : AlignModelFromName(value);
            if (!aOptions.Align) {
                aError = QStringLiteral("unknown alignment model '%1' (use %2)").arg(value, AlignModelNames());
                return false;
            }
        } else {
            aError = QStringLiteral("unknown option '%1'").arg(arg);
            return false;
        }
    }
    // Read here so --every and --follow may come in either order: with --follow a duration such as
    // 30s, otherwise a whole frame count.
    if (!everyText.isEmpty() && aOptions.Follow) {
        // With --follow only FollowEvery is set, and Every keeps its value.
        aOptions.FollowEvery = ParseDuration(everyText);
        if (aOptions.FollowEvery <= 0) {
            aError = QStringLiteral("option --every needs a duration such as 30s or 5m with --follow, not '%1'").arg(everyText);
            return false;
        }
    } else if (!everyText.isEmpty()) {
        bool ok = false;
        // e.g. --every 30s without --follow fails toInt, and --every 1 fails the k < 2 test.
        const int k = everyText.toInt(&ok);
        if (!ok || k < 2) {
            aError = QStringLiteral("option --every needs a whole number of at least 2, not '%1'").arg(everyText);
            return false;
        }
        aOptions.Every = k;
    }
    // Help and Version waive the input count, so --follow --help with no stream passes this rule.
    if (aOptions.Follow && aOptions.Inputs.size() != 1 && !aOptions.Help && !aOptions.Version) {
        aError = QStringLiteral("--follow needs exactly one input: a stream address or a video file");
        return false;
    }
    // Video.Check gives the reason the video options do not fit together, empty when they do.
    if (const QString why = aOptions.Video.Check(); !why.isEmpty()) {
        aError = why;
        return false;
    }
    // A negative MaskThreshold means none was given.
    if (aOptions.Masks.isEmpty() && (aOptions.Shadows || aOptions.MaskThreshold >= 0)) {
        aError = QStringLiteral("--shadows and --mask-threshold need --masks");
        return false;
    }
    // The masks are made against one background from all frames, which --every and --each do not
    // give.
    if (!aOptions.Masks.isEmpty() && (aOptions.Every > 0 || aOptions.Each)) {
        aError = QStringLiteral("--masks needs one background from all frames: not with --every or --each");
        return false;
    }
    // Refused whatever the order on the command line, since every option is known by now.
    if (aOptions.Follow && (!aOptions.Masks.isEmpty() || aOptions.Clean)) {
        aError = QStringLiteral("--masks and --method clean are not available with --follow");
        return false;
    }
    if (aOptions.Clean && aOptions.Every > 0) {
        aError = QStringLiteral("--method clean needs every frame at once: not with --every");
        return false;
    }
    // Checked last, so an earlier rule's message wins when several apply, e.g. --shadows alone
    // reports the missing --masks.
    if (aOptions.Inputs.isEmpty() && !aOptions.Help && !aOptions.Version) {
        aError = QStringLiteral("no input: name image files or folders");
        return false;
    }
    return true;
}
