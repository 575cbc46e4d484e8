#include "app/Ribbon.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace app {

RibbonGroup::RibbonGroup(const QString& caption, QWidget* parent) : QFrame(parent) {
    setFrameShape(QFrame::NoFrame);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(2, 2, 2, 0);
    column->setSpacing(0);
    m_items = new QHBoxLayout;
    m_items->setSpacing(2);
    column->addLayout(m_items, 1);
    auto* label = new QLabel(caption, this);
    label->setObjectName(QStringLiteral("groupCaption"));
    label->setAlignment(Qt::AlignHCenter);
    QFont small = label->font();
    if (small.pixelSize() > 0)
        small.setPixelSize(std::max(8, small.pixelSize() - 1));
    else if (small.pointSizeF() > 0)
        small.setPointSizeF(small.pointSizeF() * 0.9);
    label->setFont(small);
    column->addWidget(label);
}

QToolButton* RibbonGroup::addAction(QAction* action, bool large) {
    auto* button = new QToolButton(this);
    button->setDefaultAction(action);
    button->setObjectName(action->objectName() + QStringLiteral("Button"));
    button->setAutoRaise(true);
    button->setToolButtonStyle(large ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonTextBesideIcon);
    button->setIconSize(large ? QSize(32, 32) : QSize(16, 16));
    if (large)
        button->setFixedWidth(std::max(button->sizeHint().width(),
                                       button->fontMetrics().horizontalAdvance(action->text()) + 16));
    m_items->addWidget(button, 0, Qt::AlignTop);
    return button;
}

void RibbonGroup::addColumn(const QList<QAction*>& actions) {
    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    for (QAction* action : actions) {
        auto* button = new QToolButton(this);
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
    auto* button = new QToolButton(this);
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
    auto* line = new QFrame(this);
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
    auto* row = static_cast<QHBoxLayout*>(page->layout());
    const int stretchIndex = row->count() - 1;
    if (stretchIndex > 0) {
        auto* line = new QFrame(page);
        line->setFrameShape(QFrame::VLine);
        line->setFrameShadow(QFrame::Sunken);
        row->insertWidget(stretchIndex, line);
    }
    row->insertWidget(row->count() - 1, group);
    return group;
}

void Ribbon::setColorScheme(const QString& scheme) {
    m_colorScheme = scheme;
    setProperty("colorScheme", scheme);
}

} // namespace app
