// A small ribbon: tabs holding groups of buttons with a caption under each group.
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
    QHBoxLayout* m_items;
};

class Ribbon : public QTabWidget {
    Q_OBJECT
public:
    explicit Ribbon(QWidget* parent = nullptr);
    QWidget* addPage(const QString& name, const QString& caption);
    RibbonGroup* addGroup(QWidget* page, const QString& name, const QString& caption);
    void setColorScheme(const QString& scheme);
    QString colorScheme() const { return m_colorScheme; }

private:
    QString m_colorScheme;
};

} // namespace app
