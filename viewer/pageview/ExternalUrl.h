// Which link addresses from a document may be handed to the desktop. Every path that opens an
// address (the window after its question, the view when nobody handled the click) goes through
// openExternalAddress, so an address that fails the check is never opened.
#pragma once

#include <QString>
#include <QUrl>

namespace viewer {

class DesktopServices;

// The address as a URL when it is an absolute http, https or mailto address (http and https with
// a host); otherwise an invalid URL.
QUrl parseExternalUrl(const QString& address);

// Opens the address on the desktop when parseExternalUrl accepts it. Returns false when the
// address was refused, there is no desktop, or the desktop could not open it.
bool openExternalAddress(DesktopServices* desktop, const QString& address);

} // namespace viewer
