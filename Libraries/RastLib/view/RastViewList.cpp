// View lists of the view controller and their ".vhi" file: one view per line,
// 23 fields each followed by a comma.
#include "RastViewControl.h"

#include "CaptionWords.h"
#include "DialogFront.h"
#include "Exceptions.h"
#include "MscUtility.h"
#include "RastViewFileDialogs.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStringList>
#include <QTextStream>
#include <cmath>

namespace {

// One description|pattern pair; the dialogs are asked for entry 1, this pattern.
const QString kViewFileFilter = QStringLiteral("View File(*.VHI)|*.vhi");
// Twenty integers, then scale, degree and the mirror flag; a line with fewer pieces is rejected.
constexpr int32_t kViewFileFields = 23;
// Split pieces past the fiftieth are dropped; the trailing comma yields an empty 24th piece, and
// everything after the 23rd is ignored.
constexpr int32_t kMaxLineFields = 50;
// Progress is reported once per this many lines read, not per line.
constexpr int32_t kProgressLines = 5000;

// Shows the wait cursor for as long as it lives, when the user interface offers one.
class TWaitCursor {
public:
    // The cursor is begun only when both hooks exist, so a begun cursor can always be ended;
    // FShown records whether it was.
    TWaitCursor()
    {
        if (ViewFileDialogs().BeginWaitCursor && ViewFileDialogs().EndWaitCursor) {
            ViewFileDialogs().BeginWaitCursor();
            FShown = true;
        }
    }
    // This also runs while an EInOutError leaves the enclosing scope, so a failed save or load
    // still ends the cursor.
    ~TWaitCursor()
    {
        if (FShown)
            ViewFileDialogs().EndWaitCursor();
    }
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;

private:
    bool FShown = false;
};

// Composes action word, "View" and ObjectWords[0]; the load path passes 0 and the save path 1.
QString DialogTitle(int aActionWord)
{
    return QString::asprintf("%s %s %s", qPrintable(ActionWords[aActionWord]), "View", qPrintable(ObjectWords[0]));
}

// Replaces the last suffix with ".vhi" or appends it: "x.tar.gz" gives "x.tar.vhi", "x" gives
// "x.vhi", and "x." (empty suffix, trailing dot) drops the dot, giving "x.vhi".
QString WithViewExtension(const QString& aFn)
{
    const QFileInfo info(aFn);
    const QString base = info.suffix().isEmpty() && !aFn.endsWith(QLatin1Char('.'))
        ? aFn
        : aFn.left(aFn.size() - info.suffix().size() - 1);
    return base + QStringLiteral(".vhi");
}

} // namespace

// The list gets its own heap copy, so later changes to aView do not reach it; a null list is
// ignored.
void TRastViewControler::Add_TRastView(TRastViewList* aViewList, const TRastView& aView) const
{
    if (aViewList)
        aViewList->push_back(std::make_unique<TRastView>(aView));
}

// A null list or an index outside 0..size-1 does nothing; views after the erased one move down by
// one index.
void TRastViewControler::Del_TRastView(TRastViewList* aViewList, int32_t aDelID) const
{
    if (!aViewList || aDelID < 0 || aDelID >= static_cast<int32_t>(aViewList->size()))
        return;
    aViewList->erase(aViewList->begin() + aDelID);
}

void TRastViewControler::Clear_TRastViewList(TRastViewList* aViewList) const
{
    if (aViewList)
        aViewList->clear();
}

// The field order here must match the pointer table in FileLineToView, or a saved file reloads
// into the wrong members.
QString TRastViewControler::ViewToFileLine(const TRastView& v)
{
    // Always a point as decimal separator: a comma would split the field in two.
    const int32_t ints[20] = {v.VMinX,    v.VMinY,    v.VMaxX,    v.VMaxY,    v.ZMinX,    v.ZMinY,    v.ZMaxX,
                              v.ZMaxY,    v.ZW,       v.ZH,       v.ZCX,      v.ZCY,      v.ZCnvMinX, v.ZCnvMinY,
                              v.ZCnvMaxX, v.ZCnvMaxY, v.ZCnvW,    v.ZCnvH,    v.ZCnvCX,   v.ZCnvCY};
    QString line;
    for (int32_t value : ints)
        line += QString::asprintf("%d,", value);
    // Scale and degree keep five decimals, so a reloaded view can differ from the saved one beyond
    // that: 0.123456 is written as 0.12346.
    line += QString::asprintf("%.*f,", 5, double(v.ScaleCanvasDivReal));
    line += QString::asprintf("%.*f,", 5, double(v.ViewDegree));
    line += QString::asprintf("%d,", v.ViewMirrorX);
    return line;
}

// Parses into a zeroed local and copies it to aView only after all 23 fields pass, so on any
// failure aView is unchanged.
bool TRastViewControler::FileLineToView(const QString& aLine, TRastView& aView)
{
    const QStringList fields = aLine.split(QLatin1Char(',')).mid(0, kMaxLineFields);
    if (fields.size() < kViewFileFields)
        return false;
    TRastView v{};
    int32_t* const ints[20] = {&v.VMinX,    &v.VMinY,    &v.VMaxX,    &v.VMaxY,    &v.ZMinX,
                               &v.ZMinY,    &v.ZMaxX,    &v.ZMaxY,    &v.ZW,       &v.ZH,
                               &v.ZCX,      &v.ZCY,      &v.ZCnvMinX, &v.ZCnvMinY, &v.ZCnvMaxX,
                               &v.ZCnvMaxY, &v.ZCnvW,    &v.ZCnvH,    &v.ZCnvCX,   &v.ZCnvCY};
    const QLocale c = QLocale::c();
    bool ok = false;
    // Each of the first 20 fields must be a base-10 integer after trimming; "1.5" or an empty
    // piece fails the whole line.
    for (int i = 0; i < 20; ++i) {
        *ints[i] = fields[i].trimmed().toInt(&ok, 10);
        if (!ok)
            return false;
    }
    // The C locale reads a point as the decimal separator whatever the user's locale; infinities
    // and NaN are refused.
    const double scale = c.toDouble(fields[20].trimmed(), &ok);
    if (!ok || !std::isfinite(scale))
        return false;
    const double degree = c.toDouble(fields[21].trimmed(), &ok);
    if (!ok || !std::isfinite(degree))
        return false;
    v.ViewMirrorX = fields[22].trimmed().toInt(&ok, 10);
    if (!ok)
        return false;
    v.ScaleCanvasDivReal = static_cast<float>(scale);
    v.ViewDegree = static_cast<float>(degree);
    aView = v;
    return true;
}

// A null or empty list returns false before the file is touched; otherwise the file is truncated
// and rewritten, and failures throw rather than return false.
bool TRastViewControler::SaveViewHistry0(const TRastViewList* aViewList, const QString& aFn) const
{
    if (!aViewList || aViewList->empty())
        return false;
    const uint32_t startTick = GetTickCountMSec();
    {
        // This scope ends the cursor before the timing and completion lines are logged.
        TWaitCursor cursor;
        Log(QString::asprintf("*** %s [ %s %s ] -> %s", qPrintable(ActionWords[1]), "View",
                              qPrintable(ObjectWords[3]), qPrintable(aFn)));
        QFile file(aFn);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
            throw EInOutError(QStringLiteral("Cannot create \"%1\": %2").arg(aFn, file.errorString()));
        // All lines are built first and written in one call; Latin-1 suffices because the lines
        // hold only digits, signs, points and commas.
        QByteArray text;
        for (const auto& view : *aViewList)
            text += ViewToFileLine(*view).toLatin1() + '\n';
        if (file.write(text) != text.size() || !file.flush())
            throw EInOutError(QStringLiteral("Cannot write \"%1\": %2").arg(aFn, file.errorString()));
        file.close();
    }
    uint32_t hours = 0, minutes = 0, seconds = 0, msec = 0;
    SplitMSec(GetTickCountMSec() - startTick, hours, minutes, seconds, msec);
    // The precisions zero-pad minutes, seconds and milliseconds to 2, 2 and 3 digits: 1, 5 and 7
    // print as 01:05"007.
    Log(QString::asprintf("    T: %.*d:%.*d\"%.*d", 2, int(minutes), 2, int(seconds), 3, int(msec)));
    Log(QString::asprintf("*** %s %s %s", qPrintable(ActionWords[1]), qPrintable(aFn),
                          qPrintable(ObjectWords[104])));
    Log(QStringLiteral(" "));
    Progress(QString(), 0);
    return true;
}

// The list is cleared before anything else, so a missing file or an exception leaves it empty;
// true only when at least one view was read.
bool TRastViewControler::LoadViewHistry0(TRastViewList* aViewList, const QString& aFn) const
{
    if (!aViewList)
        return false;
    Clear_TRastViewList(aViewList);
    if (!QFileInfo(aFn).isFile())
        return false;
    {
        TWaitCursor cursor;
        QFile file(aFn);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            // Progress is reset here because the throw skips the reset at the end.
            Progress(QString(), 0);
            throw EInOutError(QStringLiteral("Cannot open \"%1\": %2").arg(aFn, file.errorString()));
        }
        // At least 1 so an empty file cannot divide by zero.
        const double fileSize = std::max<qint64>(file.size(), 1);
        const QString caption = QString::asprintf("%s %s...", qPrintable(ActionWords[0]), "VHI");
        int64_t lineCount = 0;
        while (!file.atEnd()) {
            // Trimming drops the line break and any surrounding blanks, so blank lines become
            // empty and are skipped.
            const QString line = QString::fromUtf8(file.readLine()).trimmed();
            // The percentage is position over size, plus one: at byte 500 of 1000 it reports 51.
            if (++lineCount % kProgressLines == 0)
                Progress(caption, static_cast<uint8_t>(std::clamp(M2dRound(file.pos() / fileSize * 100) + 1, 0, 255)));
            if (line.isEmpty())
                continue;
            TRastView view;
            // A line that does not parse is shown to the user and skipped; reading goes on.
            if (FileLineToView(line, view))
                Add_TRastView(aViewList, view);
            else
                ShowMessageDialog(line);
        }
    }
    Progress(QString(), 0);
    return !aViewList->empty();
}

bool TRastViewControler::SaveViewHistry1(const TRastViewList* aViewList, QString& aFn) const
{
    // Cleared first so the caller sees an empty name whenever no file was chosen.
    aFn.clear();
    const auto& dialog = ViewFileDialogs().SaveFile;
    if (!dialog)
        return false;
    QString chosen;
    if (!dialog(DialogTitle(1), kViewFileFilter, 1, chosen) || chosen.isEmpty())
        return false;
    // The extension is forced to ".vhi" before saving, and aFn reports the name actually written.
    aFn = WithViewExtension(chosen);
    return SaveViewHistry0(aViewList, aFn);
}

bool TRastViewControler::LoadViewHistry1(TRastViewList* aViewList, QString& aFn) const
{
    aFn.clear();
    const auto& dialog = ViewFileDialogs().OpenFile;
    if (!dialog)
        return false;
    QString chosen;
    if (!dialog(DialogTitle(0), kViewFileFilter, 1, chosen) || chosen.isEmpty())
        return false;
    // Unlike saving, the chosen name is used exactly as given.
    aFn = chosen;
    return LoadViewHistry0(aViewList, aFn);
}
