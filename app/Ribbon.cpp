/*
 * Builds tab pages whose horizontal row holds RibbonGroups separated by sunken lines, with a
 * stretch kept last so the groups pack to the left. Each group has two faces: an expanded widget
 * of buttons over a caption, and a hidden tool button whose menu receives every action, menu and
 * separator added to the group. On every resize, fitGroups measures each page's groups against the
 * ribbon's width and switches groups to the collapsed face, starting from the right, until the row
 * fits.
 */
#include "app/Ribbon.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace app {

RibbonGroup::RibbonGroup(const QString& caption, QWidget* parent) : QFrame(parent) {
    setFrameShape(QFrame::NoFrame);
    // The outer layout holds both faces side by side. setCollapsed keeps only one of them visible,
    // so their widths never add up.
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_expanded = new QWidget(this);
    auto* column = new QVBoxLayout(m_expanded);
    column->setContentsMargins(2, 2, 2, 0);
    column->setSpacing(0);
    m_items = new QHBoxLayout;
    m_items->setSpacing(2);
    column->addLayout(m_items, 1);
    auto* label = new QLabel(caption, m_expanded);
    label->setObjectName(QStringLiteral("groupCaption"));
    label->setAlignment(Qt::AlignHCenter);
    // A pixel-sized font shrinks by one pixel, but to no less than 8. A point-sized font takes 90
    // percent of its size, so 9 pt becomes 8.1 pt. A font with neither size set is left as it is.
    QFont small = label->font();
    if (small.pixelSize() > 0)
        small.setPixelSize(std::max(8, small.pixelSize() - 1));
    else if (small.pointSizeF() > 0)
        small.setPointSizeF(small.pointSizeF() * 0.9);
    label->setFont(small);
    column->addWidget(label);
    outer->addWidget(m_expanded);

    // The collapsed face: the caption on a button that drops down the group's commands.
    m_collapsedMenu = new QMenu(caption, this);
    m_collapsedButton = new QToolButton(this);
    m_collapsedButton->setText(caption);
    m_collapsedButton->setMenu(m_collapsedMenu);
    m_collapsedButton->setPopupMode(QToolButton::InstantPopup);
    m_collapsedButton->setAutoRaise(true);
    m_collapsedButton->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_collapsedButton->setIconSize(QSize(32, 32));
    m_collapsedButton->hide();
    outer->addWidget(m_collapsedButton, 0, Qt::AlignTop);
}

// Does nothing when the state is unchanged, so fitGroups can call it on every resize.
void RibbonGroup::setCollapsed(bool collapsed) {
    if (collapsed == m_collapsed) return;
    m_collapsed = collapsed;
    m_expanded->setVisible(!collapsed);
    m_collapsedButton->setVisible(collapsed);
}

// Size hints are valid while a face is hidden, so fitGroups can compare both faces whichever one
// is shown.
int RibbonGroup::expandedWidth() const {
    return m_expanded->sizeHint().width();
}

int RibbonGroup::collapsedWidth() const {
    return m_collapsedButton->sizeHint().width();
}

// The action goes both to a new button and to the collapsed menu. The first icon added to the
// group becomes the collapsed button's icon.
QToolButton* RibbonGroup::addAction(QAction* action, bool large) {
    auto* button = new QToolButton(m_expanded);
    button->setDefaultAction(action);
    button->setObjectName(action->objectName() + QStringLiteral("Button"));
    button->setAutoRaise(true);
    button->setToolButtonStyle(large ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonTextBesideIcon);
    m_collapsedMenu->addAction(action);
    if (m_collapsedButton->icon().isNull()) m_collapsedButton->setIcon(action->icon());
    button->setIconSize(large ? QSize(32, 32) : QSize(16, 16));
    // A large button is widened so its caption under the icon fits. For example, text 60 pixels
    // wide gives at least 76 pixels.
    if (large)
        button->setFixedWidth(std::max(button->sizeHint().width(),
                                       button->fontMetrics().horizontalAdvance(action->text()) + 16));
    m_items->addWidget(button, 0, Qt::AlignTop);
    return button;
}

// Each action joins the collapsed menu in order. The trailing stretch keeps a short column's
// buttons at the top.
void RibbonGroup::addColumn(const QList<QAction*>& actions) {
    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    for (QAction* action : actions) {
        m_collapsedMenu->addAction(action);
        if (m_collapsedButton->icon().isNull()) m_collapsedButton->setIcon(action->icon());
        auto* button = new QToolButton(m_expanded);
        button->setDefaultAction(action);
        button->setObjectName(action->objectName() + QStringLiteral("Button"));
        button->setAutoRaise(true);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setIconSize(QSize(16, 16));
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        column->addWidget(button);
    }
    column->addStretch(1);
    m_items->addLayout(column);
}

QToolButton* RibbonGroup::addMenu(QMenu* menu, const QString& name, const QString& caption, const QIcon& icon,
                                  bool large) {
    // The same menu object is shown by the new button and also as a submenu of the collapsed menu.
    m_collapsedMenu->addMenu(menu);
    if (m_collapsedButton->icon().isNull()) m_collapsedButton->setIcon(icon);
    auto* button = new QToolButton(m_expanded);
    button->setObjectName(name);
    button->setText(caption);
    button->setIcon(icon);
    button->setMenu(menu);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setAutoRaise(true);
    button->setToolButtonStyle(large ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonTextBesideIcon);
    button->setIconSize(large ? QSize(32, 32) : QSize(16, 16));
    m_items->addWidget(button, 0, Qt::AlignTop);
    return button;
}

void RibbonGroup::addWidget(QWidget* widget) {
    m_items->addWidget(widget, 0, Qt::AlignVCenter);
}

void RibbonGroup::beginGroup() {
    // The separator is mirrored in the collapsed menu, so the drop-down shows the same
    // sub-grouping as the buttons.
    m_collapsedMenu->addSeparator();
    auto* line = new QFrame(m_expanded);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    m_items->addWidget(line);
}

Ribbon::Ribbon(QWidget* parent) : QTabWidget(parent) {
    setObjectName(QStringLiteral("ribbon1"));
    setDocumentMode(true);
    setUsesScrollButtons(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// The row starts with only a stretch. addGroup inserts before it, so the stretch always stays
// last.
QWidget* Ribbon::addPage(const QString& name, const QString& caption) {
    auto* page = new QWidget(this);
    page->setObjectName(name);
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(0);
    row->addStretch(1);
    addTab(page, caption);
    return page;
}

RibbonGroup* Ribbon::addGroup(QWidget* page, const QString& name, const QString& caption) {
    auto* group = new RibbonGroup(caption, page);
    group->setObjectName(name);
    group->collapsedButton()->setObjectName(name + QStringLiteral("Collapsed"));
    auto* row = static_cast<QHBoxLayout*>(page->layout());
    // count() - 1 is the index of the stretch. When it is above 0, the row already holds a group,
    // so a separator line goes in before the new group. The first group gets no separator.
    const int stretchIndex = row->count() - 1;
    if (stretchIndex > 0) {
        auto* line = new QFrame(page);
        line->setFrameShape(QFrame::VLine);
        line->setFrameShadow(QFrame::Sunken);
        row->insertWidget(stretchIndex, line);
    }
    // The row is counted again after any separator insert, so the group lands directly before the
    // stretch.
    row->insertWidget(row->count() - 1, group);
    return group;
}

void Ribbon::resizeEvent(QResizeEvent* event) {
    // The base handler runs first, so the new width is in place before fitGroups reads it.
    QTabWidget::resizeEvent(event);
    fitGroups();
}

// Every page is fitted against the ribbon's width, including pages whose tab is not current, so
// switching tabs needs no refit. Only direct children are searched, so the buttons and inner
// separator lines of groups are not counted.
void Ribbon::fitGroups() {
    for (int tab = 0; tab < count(); ++tab) {
        QWidget* page = widget(tab);
        const QList<RibbonGroup*> groups = page->findChildren<RibbonGroup*>(Qt::FindDirectChildrenOnly);
        const QMargins margins = page->layout()->contentsMargins();
        const int available = width() - margins.left() - margins.right() - 4;
        int separators = 0;
        // RibbonGroup is itself a QFrame, so it is skipped here and only the separator lines
        // between groups add width.
        for (QFrame* line : page->findChildren<QFrame*>(Qt::FindDirectChildrenOnly))
            if (!qobject_cast<RibbonGroup*>(line)) separators += line->sizeHint().width();
        // Groups from the right collapse first; the ones on the left keep their buttons longest.
        int needed = separators;
        for (RibbonGroup* group : groups)
            needed += group->expandedWidth();
        // collapseFrom is the index of the first collapsed group. Each step swaps one group's
        // expanded width for its collapsed width. For example, with 600 available and 700 needed,
        // a last group 250 wide expanded and 80 collapsed brings the total to 530, so only that
        // group collapses. If the row is still too wide when every group has collapsed, all of
        // them stay collapsed.
        int collapseFrom = int(groups.size());
        while (needed > available && collapseFrom > 0) {
            --collapseFrom;
            needed += groups[collapseFrom]->collapsedWidth() - groups[collapseFrom]->expandedWidth();
        }
        for (int i = 0; i < int(groups.size()); ++i)
            groups[i]->setCollapsed(i >= collapseFrom);
    }
}

// Stored as a dynamic property as well, so style sheets can match on it with a property selector.
void Ribbon::setColorScheme(const QString& scheme) {
    m_colorScheme = scheme;
    setProperty("colorScheme", scheme);
}

} // namespace app
