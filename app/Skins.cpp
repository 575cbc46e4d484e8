/*
 * Builds and applies the program-wide look: applySkin maps a name from skinNames to a palette,
 * switches the whole application to the Fusion style, installs the palette and records the name in
 * a file-level variable that currentSkin reads back. Four names share the lightPalette builder,
 * differing only in accent and window colour, while "Dark" uses fixed colours from darkPalette.
 * Any name outside skinNames is treated as "Basic", so the recorded name is always one of the
 * listed skins once applySkin has run.
 */
#include "app/Skins.h"

#include <QApplication>
#include <QPalette>
#include <QStyleFactory>

namespace app {

namespace {

// Written only by applySkin, after the palette is installed; it holds nothing until the first
// applySkin call.
QString g_current;

// The window colour seeds the whole palette through the QPalette constructor, and the roles below
// then override text, base, button and highlight; AlternateBase is the window colour 4% lighter.
QPalette lightPalette(const QColor& accent, const QColor& window) {
    QPalette palette(window);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::AlternateBase, window.lighter(104));
    palette.setColor(QPalette::Text, Qt::black);
    palette.setColor(QPalette::WindowText, Qt::black);
    palette.setColor(QPalette::ButtonText, Qt::black);
    palette.setColor(QPalette::Button, window);
    palette.setColor(QPalette::Highlight, accent);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::ToolTipBase, QColor(0xFF, 0xFF, 0xE1));
    palette.setColor(QPalette::ToolTipText, Qt::black);
    const QColor disabled(0x9A, 0x9A, 0x9A);
    // Only these three text roles get a disabled colour; the other disabled roles keep what the
    // QPalette constructor derived from the window colour.
    for (QPalette::ColorRole role : {QPalette::Text, QPalette::ButtonText, QPalette::WindowText})
        palette.setColor(QPalette::Disabled, role, disabled);
    return palette;
}

// Fixed light-on-dark colours, with the same three disabled text roles greyed as in the light
// palettes.
QPalette darkPalette() {
    QPalette palette(QColor(0x3A, 0x3A, 0x3A));
    palette.setColor(QPalette::Window, QColor(0x3A, 0x3A, 0x3A));
    palette.setColor(QPalette::WindowText, QColor(0xEE, 0xEE, 0xEE));
    palette.setColor(QPalette::Base, QColor(0x2A, 0x2A, 0x2A));
    palette.setColor(QPalette::AlternateBase, QColor(0x33, 0x33, 0x33));
    palette.setColor(QPalette::Text, QColor(0xEE, 0xEE, 0xEE));
    palette.setColor(QPalette::Button, QColor(0x44, 0x44, 0x44));
    palette.setColor(QPalette::ButtonText, QColor(0xEE, 0xEE, 0xEE));
    palette.setColor(QPalette::Highlight, QColor(0x2B, 0x79, 0xD7));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::ToolTipBase, QColor(0x55, 0x55, 0x55));
    palette.setColor(QPalette::ToolTipText, Qt::white);
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(0x80, 0x80, 0x80));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x80, 0x80, 0x80));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x80, 0x80, 0x80));
    return palette;
}

} // namespace

QStringList skinNames() {
    return {QStringLiteral("Basic"), QStringLiteral("Compact"), QStringLiteral("Blue"),
            QStringLiteral("Green"), QStringLiteral("Dark")};
}

void applySkin(const QString& requested) {
    const QString name = skinNames().contains(requested) ? requested : QStringLiteral("Basic");
    // If the Fusion style cannot be created, the current style stays and only the palette changes.
    if (auto* style = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(style);
    QPalette palette;
    if (name == QLatin1String("Compact"))
        palette = lightPalette(QColor(0x50, 0x6E, 0x9A), QColor(0xF0, 0xF0, 0xF0));
    else if (name == QLatin1String("Blue"))
        palette = lightPalette(QColor(0x1E, 0x5A, 0xA8), QColor(0xDF, 0xE9, 0xF5));
    else if (name == QLatin1String("Green"))
        palette = lightPalette(QColor(0x21, 0x73, 0x46), QColor(0xE4, 0xEF, 0xE6));
    else if (name == QLatin1String("Dark"))
        palette = darkPalette();
    else
        palette = lightPalette(QColor(0x2B, 0x79, 0xD7), QColor(0xF3, 0xF3, 0xF3));
    QApplication::setPalette(palette);
    g_current = name;
}

QString currentSkin() {
    return g_current;
}

} // namespace app
