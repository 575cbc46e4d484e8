// Errors that end a command: shown in an error box, never passed on into Qt's event loop.
#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace app {

inline constexpr const char* kApplicationTitle = "《CalvarixV2025》- 用户手册";

void showErrorBox(QWidget* parent, const QString& message);

// Runs a command; an exception that leaves it is shown in the error box. Returns false then.
bool runGuarded(QWidget* parent, const std::function<void()>& command);

} // namespace app
