/*
 * Maps a resource name to an icon drawn from one of the built-in SVG outlines, recoloured on every
 * paint to the application palette's active button text colour. paneGlyph scans the name and SVG
 * pairs in order and wraps the matching text in an SvgIconEngine. Each paint copies the SVG, swaps
 * the placeholder grey for that colour, renders it into the requested rectangle and dims disabled
 * icons. pixmap() goes through paint() on a transparent pixmap, so both ways of drawing follow the
 * same colour and opacity rules.
 */
#include "viewer/panes/PaneGlyphs.h"

#include <QApplication>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QSvgRenderer>

namespace viewer {

namespace {

// 16 x 16 outlines. They are drawn in the skin's button text colour (the grey below stands for it),
// so they read on light and dark skins alike.
const char* const kGlyphs[][2] = {
    {"PDFVIEWER_THUMBNAILSBUTTON",
     R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16" fill="none" stroke="#505a64" stroke-width="1.2">
        <rect x="2.5" y="1.5" width="5" height="6"/><rect x="8.5" y="1.5" width="5" height="6"/>
        <rect x="2.5" y="8.5" width="5" height="6"/><rect x="8.5" y="8.5" width="5" height="6"/></svg>)"},
    {"PDFVIEWER_BOOKMARKSBUTTON",
     R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16" fill="none" stroke="#505a64" stroke-width="1.2">
        <path d="M4.5 1.5h7v13l-3.5-3-3.5 3z"/></svg>)"},
    {"PDFVIEWER_ATTACHMENTSBUTTON",
     R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16" fill="none" stroke="#505a64" stroke-width="1.2">
        <path d="M10.5 4.5v6.5a2.5 2.5 0 0 1-5 0V3.5a1.7 1.7 0 0 1 3.4 0V10.5a0.9 0.9 0 0 1-1.8 0V5"/></svg>)"},
    {"PDFVIEWER_MAXIMIZEBUTTON",
     R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16" fill="none" stroke="#505a64" stroke-width="1.2">
        <path d="M6 4l4 4-4 4"/><path d="M10 4l4 4-4 4"/></svg>)"},
    {"PDFVIEWER_RESTOREBUTTON",
     R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16" fill="none" stroke="#505a64" stroke-width="1.2">
        <path d="M10 4l-4 4 4 4"/></svg>)"},
    {"PDFVIEWER_MINIMIZEBUTTON",
     R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16" fill="none" stroke="#505a64" stroke-width="1.2">
        <path d="M6 4l-4 4 4 4"/><path d="M10 4l-4 4 4 4"/></svg>)"},
    {"PDFVIEWER_MENUBUTTON",
     R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16" fill="#505a64">
        <rect x="2" y="3" width="12" height="1.5"/><rect x="2" y="7.25" width="12" height="1.5"/>
        <rect x="2" y="11.5" width="12" height="1.5"/></svg>)"},
    {"PDFVIEWER_EXPANDBOOKMARKBUTTON",
     R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16" fill="none" stroke="#505a64" stroke-width="1.2">
        <rect x="2.5" y="2.5" width="11" height="11"/><path d="M5 8h6M8 5v6"/></svg>)"},
    {"PDFVIEWER_ATTACHMENTOPENBUTTON",
     R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16" fill="none" stroke="#505a64" stroke-width="1.2">
        <path d="M1.5 13.5v-10h4l1.5 1.5h7.5v8.5z"/></svg>)"},
    {"PDFVIEWER_ATTACHMENTSAVEBUTTON",
     R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16" fill="none" stroke="#505a64" stroke-width="1.2">
        <path d="M2.5 2.5h9l2 2v9h-11z"/><rect x="5" y="2.5" width="5" height="3.5"/><rect x="4.5" y="9" width="7" height="4.5"/></svg>)"},
};

// Draws the SVG at whatever size and device pixel ratio the button asks for, in the colours of the
// palette in use at the time.
class SvgIconEngine : public QIconEngine {
public:
    // Holds the raw SVG text, placeholder colour included; clone() builds a new engine from the
    // same text, so a cloned icon recolours on its own.
    explicit SvgIconEngine(QByteArray svg) : m_svg(std::move(svg)) {}
    // The State argument is ignored, so on and off states draw alike; only the Disabled mode
    // changes the picture.
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        // Works on a copy so the stored text keeps the placeholder grey, and the next paint can
        // recolour it again under a different palette.
        QByteArray svg = m_svg;
        const QColor ink = QApplication::palette().color(QPalette::Active, QPalette::ButtonText);
        // Every occurrence of the exact placeholder text is replaced, whether it sits in a stroke
        // or a fill attribute; QColor::name() gives the "#rrggbb" form, the same shape as the
        // placeholder.
        svg.replace("#505a64", ink.name().toLatin1());
        QSvgRenderer renderer(svg);
        // Disabled icons are drawn at 40% opacity; the opacity is then set back to 1.0 so later
        // drawing with the same painter is not dimmed.
        if (mode == QIcon::Disabled) painter->setOpacity(0.4);
        renderer.render(painter, rect);
        painter->setOpacity(1.0);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        // The pixmap has exactly the requested size; the transparent fill keeps everything outside
        // the strokes see-through.
        QPixmap result(size);
        result.fill(Qt::transparent);
        QPainter painter(&result);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return result;
    }
    QIconEngine* clone() const override { return new SvgIconEngine(m_svg); }

private:
    QByteArray m_svg;
};

} // namespace

// Case-sensitive exact match on the name; each call makes a fresh engine, and an unknown name
// gives a default-constructed, null QIcon.
QIcon paneGlyph(const QString& resourceName) {
    for (const auto& glyph : kGlyphs)
        if (resourceName == QLatin1String(glyph[0])) return QIcon(new SvgIconEngine(QByteArray(glyph[1])));
    return {};
}

} // namespace viewer
