#include "BgsOptions.h"

namespace {

// "--name=value" or "--name value" (or "-o value"); false when the value is missing.
bool TakeValue(const QStringList& aArgs, qsizetype& i, const QString& aArg, QString& aValue)
{
    const qsizetype eq = aArg.indexOf(u'=');
    if (aArg.startsWith(QLatin1String("--")) && eq > 0) {
        aValue = aArg.mid(eq + 1);
        return true;
    }
    if (i + 1 >= aArgs.size())
        return false;
    aValue = aArgs[++i];
    return true;
}

QString OptionName(const QString& aArg)
{
    const qsizetype eq = aArg.indexOf(u'=');
    return aArg.startsWith(QLatin1String("--")) && eq > 0 ? aArg.left(eq) : aArg;
}

} // namespace

QString BgsUsageText()
{
    return QStringLiteral(
        "Usage: pelundo-bgs [-o OUTPUT] [--method median|average] [--every K] [--quiet] [--keep-going]\n"
        "                  [--align [MODEL]] INPUT...\n"
        "Builds the background of a series of frames: per pixel and channel, the median\n"
        "(or the average) of the frames.\n"
        "\n"
        "  INPUT                an image file, or a folder whose image files are taken in\n"
        "                       natural order (2.png before 10.png)\n"
        "  -o, --output OUTPUT  the background file: .bmp, .jpg or .png (default background.bmp)\n"
        "  --method METHOD      median (default) or average\n"
        "  --every K            rebuild every K frames (K >= 2), keeping only the result and\n"
        "                       the newest frames: bounded memory, an approximate median\n"
        "  -q, --quiet          no progress bar and no summary\n"
        "  -k, --keep-going     skip inputs that cannot be read instead of stopping\n"
        "  --align [MODEL]      align hand-held frames to the middle one before the build and\n"
        "                       crop to what all of them cover; MODEL is translation,\n"
        "                       euclidean, similarity or homography (default)\n"
        "  -h, --help           this text\n"
        "  --version            the program's version\n"
        "\n"
        "Exit status: 0 done, 1 an input or the output failed, 2 a usage error.\n");
}

bool ParseBgsOptions(const QStringList& aArgs, TBgsOptions& aOptions, QString& aError)
{
    bool onlyInputs = false;
    for (qsizetype i = 0; i < aArgs.size(); ++i) {
        const QString arg = aArgs[i];
        if (onlyInputs || !arg.startsWith(u'-') || arg == QLatin1String("-")) {
            aOptions.Inputs << arg;
            continue;
        }
        const QString name = OptionName(arg);
        QString value;
        if (arg == QLatin1String("--")) {
            onlyInputs = true;
        } else if (arg == QLatin1String("-h") || arg == QLatin1String("--help")) {
            aOptions.Help = true;
        } else if (arg == QLatin1String("--version")) {
            aOptions.Version = true;
        } else if (arg == QLatin1String("-q") || arg == QLatin1String("--quiet")) {
            aOptions.Quiet = true;
        } else if (arg == QLatin1String("-k") || arg == QLatin1String("--keep-going")) {
            aOptions.KeepGoing = true;
        } else if (name == QLatin1String("-o") || name == QLatin1String("--output")) {
            if (!TakeValue(aArgs, i, arg, value) || value.isEmpty()) {
                aError = QStringLiteral("option %1 needs a file name").arg(name);
                return false;
            }
            aOptions.Output = value;
        } else if (name == QLatin1String("--method")) {
            if (!TakeValue(aArgs, i, arg, value)) {
                aError = QStringLiteral("option --method needs median or average");
                return false;
            }
            if (value == QLatin1String("median"))
                aOptions.Method = TBGSMethod::bmMedian;
            else if (value == QLatin1String("average"))
                aOptions.Method = TBGSMethod::bmAverage;
            else {
                aError = QStringLiteral("unknown method '%1' (use median or average)").arg(value);
                return false;
            }
        } else if (name == QLatin1String("--every")) {
            bool ok = false;
            const int k = TakeValue(aArgs, i, arg, value) ? value.toInt(&ok) : 0;
            if (!ok || k < 2) {
                aError = QStringLiteral("option --every needs a whole number of at least 2, not '%1'").arg(value);
                return false;
            }
            aOptions.Every = k;
        } else if (name == QLatin1String("--align")) {
            // The model is optional: a following argument is taken only when it names one.
            if (arg != name) {
                value = arg.mid(name.size() + 1);
            } else if (i + 1 < aArgs.size() && AlignModelFromName(aArgs[i + 1])) {
                value = aArgs[++i];
            }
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
    if (aOptions.Inputs.isEmpty() && !aOptions.Help && !aOptions.Version) {
        aError = QStringLiteral("no input: name image files or folders");
        return false;
    }
    return true;
}
