/*
 * Draws a text progress bar in place on a stream and erases it again. Show builds the whole line
 * and writes it only when it differs from the last one drawn. Clear erases the line only if
 * something was shown.
 */
#include "ProgressBar.h"

#include <algorithm>
#include <unistd.h>

bool IsTerminal(FILE* aStream) { return isatty(fileno(aStream)) == 1; }

void TProgressBar::Show(const QString& aLabel, int aPercent, const QString& aDetail)
{
    if (!FEnabled)
        return;
    constexpr int kWidth = 30;
    const int percent = std::clamp(aPercent, 0, 100);
    // Example: 45% of 30 cells gives 45*30/100 = 13 '#' and 17 '.', with the percentage padded to
    // width 3.
    const int filled = percent * kWidth / 100;
    const QString line = QStringLiteral("%1 [%2%3] %4%%5")
                             .arg(aLabel, QString(filled, u'#'), QString(kWidth - filled, u'.'))
                             .arg(percent, 3)
                             .arg(aDetail.isEmpty() ? QString() : QStringLiteral("  ") + aDetail);
    if (line == FLast)
        return;
    FLast = line;
    // A carriage return and an erase-line sequence make each line overwrite the previous one.
    std::fprintf(FStream, "\r\033[K%s", qPrintable(line));
    std::fflush(FStream);
    FShown = true;
}

void TProgressBar::Clear()
{
    if (!FShown)
        return;
    std::fprintf(FStream, "\r\033[K");
    std::fflush(FStream);
    FShown = false;
    FLast.clear();
}
