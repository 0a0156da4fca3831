#pragma once
// The verb and noun tables from which captions, titles and toasts are composed.
#include <QString>
#include <array>

extern const std::array<QString, 72> ActionWords;
extern const std::array<QString, 158> ObjectWords;
