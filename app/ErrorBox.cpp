/*
 * Shows fatal command errors in a modal box, and wraps commands so that std::exception failures
 * end there instead of propagating.
 */
#include "app/ErrorBox.h"

#include <QMessageBox>

#include <exception>

namespace app {

void showErrorBox(QWidget* parent, const QString& message) {
    QMessageBox box(QMessageBox::Critical, QString::fromUtf8(kApplicationTitle), message, QMessageBox::Ok,
                    parent);
    box.setObjectName(QStringLiteral("errorBox"));
    box.setTextFormat(Qt::PlainText); // messages may carry text from a document
    // exec() blocks until the user dismisses the box.
    box.exec();
}

bool runGuarded(QWidget* parent, const std::function<void()>& command) {
    QString message;
    try {
        command();
        return true;
    } catch (const std::bad_alloc&) {
        // Out-of-memory is rethrown unchanged and is not shown.
        throw;
    } catch (const std::exception& error) {
        // Only std::exception types are caught; any other thrown type leaves runGuarded.
        message = QString::fromUtf8(error.what());
    }
    // The box is shown after the catch block ends, once the exception object is gone; the text was
    // copied into message first.
    showErrorBox(parent, message);
    return false;
}

} // namespace app
