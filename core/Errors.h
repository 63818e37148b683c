#pragma once

#include <QString>

#include <stdexcept>

namespace orvanta {

// Every failure the core raises. The message is a complete sentence that names
// what failed (a file by its full path, a page by its address); the window shows
// it as it stands.
class EOrvantaError : public std::runtime_error {
public:
    explicit EOrvantaError(const QString& AMessage)
        : std::runtime_error(AMessage.toStdString()), FMessage(AMessage) {}

    // Kept as given: what() ends at the first zero character, which a page's
    // address or text may hold.
    QString Message() const { return FMessage; }

private:
    QString FMessage;
};

// The loaded page could not be read: no document, not an HTML document, no form.
class EPageError final : public EOrvantaError {
public:
    using EOrvantaError::EOrvantaError;
};

// A file could not be created, opened, locked or written.
class EFileError final : public EOrvantaError {
public:
    using EOrvantaError::EOrvantaError;
};

// A walk cannot be begun or picked up: another walk holds its output file, or the
// file was changed since the walk was cut off.
class EWalkError final : public EOrvantaError {
public:
    using EOrvantaError::EOrvantaError;
};

} // namespace orvanta
