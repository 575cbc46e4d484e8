// Skins: the look of the whole program, a Qt style with a palette of our own per skin name.
#pragma once

#include <QStringList>

namespace app {

QStringList skinNames();
// Applies a skin application-wide; unknown names fall back to "Basic".
void applySkin(const QString& name);
QString currentSkin();

} // namespace app
