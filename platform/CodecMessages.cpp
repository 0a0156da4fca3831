// Routes each thread's Qt messages to its innermost collector, the rest to the handler before.
#include "CodecMessages.h"

#include <QtGlobal>
#include <atomic>
#include <mutex>
#include <utility>

namespace {

// The innermost live collector on this thread: each constructor pushes itself and each destructor
// pops back to FOuter, so collectors on one thread must end in reverse order of creation.
thread_local TCodecMessages* tCollector = nullptr;
std::atomic<QtMessageHandler> gPrevious{nullptr};
std::once_flag gInstalled;

} // namespace

struct TCodecMessageSink {
    static void Handle(QtMsgType aType, const QMessageLogContext& aContext, const QString& aText)
    {
        if (tCollector)
            tCollector->FMessages << aText;
        else if (const QtMessageHandler previous = gPrevious.load(std::memory_order_acquire))
            previous(aType, aContext, aText);
    }
};

TCodecMessages::TCodecMessages() : FOuter(tCollector)
{
    // The process-wide handler is installed once, by the first collector, and stays; the handler
    // it replaced still serves threads with no collector.
    std::call_once(gInstalled, [] {
        gPrevious.store(qInstallMessageHandler(&TCodecMessageSink::Handle), std::memory_order_release);
    });
    tCollector = this;
}

TCodecMessages::~TCodecMessages()
{
    tCollector = FOuter;
    if (FOuter) {
        FOuter->FMessages << FMessages;
        return;
    }
    for (const QString& text : std::as_const(FMessages))
        qWarning("%s", qPrintable(text));
}

QStringList TCodecMessages::Take() { return std::exchange(FMessages, {}); }
