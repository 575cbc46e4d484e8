// The errors a document source reports to the viewer, with the message the user sees. The engine
// bridge turns the engine's own errors into these, so nothing above it needs the engine's types.
#pragma once

#include <stdexcept>
#include <string>

namespace viewer {

// The document, or a part of it, cannot be read or written.
class DocumentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The document is encrypted and no password that was given opens it.
class PasswordError : public DocumentError {
public:
    using DocumentError::DocumentError;
};

} // namespace viewer
