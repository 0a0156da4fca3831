#pragma once
// A one-line progress bar on standard error, redrawn in place; silent when disabled.
#include <QString>
#include <cstdio>

class TProgressBar {
public:
    TProgressBar(FILE* aStream, bool aEnabled) : FStream(aStream), FEnabled(aEnabled) {}
    ~TProgressBar() { Clear(); }

    // Redraws only when the text or the percentage changed.
    void Show(const QString& aLabel, int aPercent, const QString& aDetail = QString());
    // Removes the bar so that other messages start on a clean line.
    void Clear();

private:
    FILE* FStream;
    bool FEnabled;
    bool FShown = false;
    QString FLast;
};

// True when the stream is a terminal.
bool IsTerminal(FILE* aStream);
