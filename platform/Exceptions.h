#pragma once
// The error kinds the program raises; every one carries its message text.
#include <QString>
#include <stdexcept>

class EPelundoError : public std::runtime_error {
public:
    explicit EPelundoError(const QString& aMessage) : std::runtime_error(aMessage.toStdString()) {}
    QString Message() const { return QString::fromStdString(what()); }
};

class EConvertError : public EPelundoError {
    using EPelundoError::EPelundoError;
};
class EAssertionFailed : public EPelundoError {
    using EPelundoError::EPelundoError;
};
class EInOutError : public EPelundoError {
    using EPelundoError::EPelundoError;
};
