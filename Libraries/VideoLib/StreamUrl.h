#pragma once
// Stream addresses: which inputs are streams, and how they are shown without their secrets.
#include <QString>

// rtsp://, rtsps://, http(s)://, udp://, rtmp://, tcp:// (any letter case).
bool IsStreamUrl(const QString& aText);

// aUrl as it may be printed, logged or stored: a password in it (user:password@, or a query value
// named like one) becomes "***" ("rtsp://user:***@host/path"). Anything that is no URL is returned as is.
QString RedactUrl(const QString& aUrl);
