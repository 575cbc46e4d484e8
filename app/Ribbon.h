// A small ribbon: tabs holding groups of buttons with a caption under each group. When a tab is
// too narrow for its groups, groups from the right collapse into one drop-down button each.
#pragma once

#include <QFrame>
#include <QTabWidget>

class QAction;
class QHBoxLayout;
class QMenu;
class QToolButton;

namespace app {

class RibbonGroup : public QFrame {
    Q_OBJECT
public:
    RibbonGroup(const QString& caption, QWidget* parent = nullptr);
    // Shows the group as one button whose menu holds the group's commands, or as its buttons.
    void setCollapsed(bool collapsed);
    bool isCollapsed() const { return m_collapsed; }
    int expandedWidth() const;
    int collapsedWidth() const;
    QToolButton* collapsedButton() const { return m_collapsedButton; }
    QToolButton* addAction(QAction* action, bool large = true);
    // Small buttons stacked in one column.
    void addColumn(const QList<QAction*>& actions);
    // A button that drops down a menu.
    QToolButton* addMenu(QMenu* menu, const QString& name, const QString& caption, const QIcon& icon,
                         bool large = true);
    void addWidget(QWidget* widget);
    // Starts a new group of items inside this one (a separator line).
    void beginGroup();

private:
    QWidget* m_expanded = nullptr;
    QHBoxLayout* m_items;
    QToolButton* m_collapsedButton = nullptr;
    QMenu* m_collapsedMenu = nullptr;
    bool m_collapsed = false;
};

class Ribbon : public QTabWidget {
    Q_OBJECT
public:
    explicit Ribbon(QWidget* parent = nullptr);
    QWidget* addPage(const QString& name, const QString& caption);
    RibbonGroup* addGroup(QWidget* page, const QString& name, const QString& caption);
    void setColorScheme(const QString& scheme);
    QString colorScheme() const { return m_colorScheme; }
    // Collapses groups from the right until each tab's groups fit its width.
    void fitGroups();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QString m_colorScheme;
};

} // namespace app
