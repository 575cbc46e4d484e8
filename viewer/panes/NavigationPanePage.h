// One page of the navigation pane (thumbnails, bookmarks, attachments): its caption, its button
// glyph, whether it has anything to show, and the entries of its options menu.
#pragma once

#include "viewer/panes/NavigationPaneOptions.h"
#include "viewer/panes/PaneHost.h"

#include <QIcon>
#include <QString>
#include <QWidget>

class QMenu;

namespace viewer {

class NavigationPanePage : public QWidget {
    Q_OBJECT
public:
    NavigationPanePage(NavigationPageKind kind, const QString& caption, const QString& glyphName,
                       PaneHost* host, QWidget* parent = nullptr);

    NavigationPageKind kind() const { return m_kind; }
    QString caption() const { return m_caption; }
    // The user's glyph when one is set, else the page's own.
    QIcon glyph() const { return m_glyph.isNull() ? m_defaultGlyph : m_glyph; }
    void setGlyph(const QIcon& glyph);
    PaneHost* host() const { return m_host; }

    // Whether the page has something to show for the loaded document (used when its visibility
    // is left to the default). Pages that always show return true.
    virtual bool hasContent() { return true; }
    // Entries of the options menu of the pane's menu button; none hides the button.
    virtual void fillOptionsMenu(QMenu&) {}
    virtual bool hasOptionsMenu() const { return false; }
    // The viewer loaded a document / dropped it.
    virtual void documentLoaded() {}
    virtual void documentCleared() {}

signals:
    void glyphChanged();

private:
    NavigationPageKind m_kind;
    QString m_caption;
    QIcon m_defaultGlyph;
    QIcon m_glyph;
    PaneHost* m_host;
};

} // namespace viewer
