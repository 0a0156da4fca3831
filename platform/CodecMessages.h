#pragma once
// Qt's codecs report some damage only as printed warnings ("Premature end of JPEG file",
// "Corrupt JPEG data: ..."). A collector gathers the messages Qt prints on its own thread
// while it lives, so a reader can act on them and a caller can show them with the file
// they belong to instead of mixed into the output. Decoding threads each have their own.
#include <QStringList>

class TCodecMessages {
public:
    TCodecMessages();
    // What is still held goes to the enclosing collector of this thread, or, without one,
    // to Qt's usual output.
    ~TCodecMessages();
    TCodecMessages(const TCodecMessages&) = delete;
    TCodecMessages& operator=(const TCodecMessages&) = delete;

    const QStringList& Messages() const { return FMessages; }
    // Takes the messages out (they have been reported some other way).
    QStringList Take();

private:
    friend struct TCodecMessageSink;
    TCodecMessages* FOuter;
    QStringList FMessages;
};
