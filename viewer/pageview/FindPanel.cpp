/*
 * Builds a one-line find bar and turns its buttons, menu toggles and keys into signals; the panel
 * itself performs no search. The edit is the focus proxy and carries an event filter. That filter
 * maps Return, F3, Escape, Page Up and Page Down, and Ctrl with keypad plus or minus, to signals,
 * so the bar works from the keyboard while the edit has focus. setMatchPosition only updates the
 * counter label.
 */
#include "viewer/pageview/FindPanel.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

namespace viewer {

FindPanel::FindPanel(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("findPanel"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 3, 3, 3);
    layout->setSpacing(3);
    auto* caption = new QLabel(QStringLiteral("查找:"), this);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("findEdit"));
    m_edit->setMinimumWidth(120);
    m_edit->setMaximumWidth(300);
    caption->setBuddy(m_edit);
    m_edit->installEventFilter(this);

    auto* menu = new QMenu(this);
    m_caseSensitive = menu->addAction(QStringLiteral("区分大小写"));
    m_caseSensitive->setCheckable(true);
    m_wholeWords = menu->addAction(QStringLiteral("只有整句话"));
    m_wholeWords->setCheckable(true);
    // Both toggles only emit optionsChanged; the state is read back through caseSensitive() and
    // wholeWords().
    connect(m_caseSensitive, &QAction::toggled, this, &FindPanel::optionsChanged);
    connect(m_wholeWords, &QAction::toggled, this, &FindPanel::optionsChanged);

    auto makeButton = [this](const QString& text, const QString& tip) {
        auto* button = new QToolButton(this);
        button->setText(text);
        button->setToolTip(tip);
        button->setAutoRaise(true);
        return button;
    };
    m_options = makeButton(QStringLiteral("选项"), QStringLiteral("选项"));
    m_options->setMenu(menu);
    // InstantPopup opens the menu on any click; the button has no action of its own.
    m_options->setPopupMode(QToolButton::InstantPopup);
    m_previous = makeButton(QStringLiteral("▲"), QStringLiteral("查找上一个"));
    m_next = makeButton(QStringLiteral("▼"), QStringLiteral("查找下一个"));
    m_close = makeButton(QStringLiteral("✕"), QStringLiteral("关闭"));
    // The argument is "backward": previous searches up and next searches down.
    connect(m_previous, &QToolButton::clicked, this, [this] { emit findRequested(true); });
    connect(m_next, &QToolButton::clicked, this, [this] { emit findRequested(false); });
    connect(m_close, &QToolButton::clicked, this, &FindPanel::closeRequested);
    m_findAll = makeButton(QStringLiteral("查找全部"), QStringLiteral("在搜索结果中列出所有匹配项"));
    m_findAll->setObjectName(QStringLiteral("findAllButton"));
    connect(m_findAll, &QToolButton::clicked, this, &FindPanel::findAllRequested);

    m_position = new QLabel(this);
    m_position->setObjectName(QStringLiteral("findMatchPosition"));
    m_position->hide();

    layout->addWidget(caption);
    layout->addWidget(m_edit, 1);
    layout->addWidget(m_position);
    layout->addWidget(m_options);
    layout->addWidget(m_previous);
    layout->addWidget(m_next);
    layout->addWidget(m_findAll);
    // The zero stretch before it pushes the close button to the right end.
    layout->addStretch(0);
    layout->addWidget(m_close);
    // Focusing the panel focuses the edit.
    setFocusProxy(m_edit);
}

QString FindPanel::text() const {
    return m_edit->text();
}
void FindPanel::setText(const QString& text) {
    m_edit->setText(text);
}
bool FindPanel::caseSensitive() const {
    return m_caseSensitive->isChecked();
}
bool FindPanel::wholeWords() const {
    return m_wholeWords->isChecked();
}

void FindPanel::setMatchPosition(int n, int total) {
    // Both numbers must be positive; otherwise the label is cleared and hidden, for example while
    // no search has run.
    const bool known = n > 0 && total > 0;
    m_position->setText(known ? QStringLiteral("第 %1 / %2 个").arg(n).arg(total) : QString());
    m_position->setVisible(known);
}

bool FindPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_edit && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            emit findRequested(false);
            // Returning true keeps these keys from reaching the edit.
            return true;
        case Qt::Key_F3:
            // Shift+F3 searches backward and plain F3 searches forward.
            emit findRequested(key->modifiers() & Qt::ShiftModifier);
            return true;
        case Qt::Key_Escape:
            emit closeRequested();
            return true;
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            emit pageKey(key->key());
            return true;
        case Qt::Key_Plus:
        case Qt::Key_Minus:
            // Only the keypad flag plus Ctrl alone qualifies. Ctrl+Shift or a main-keyboard plus
            // falls through and reaches the edit as ordinary input.
            if ((key->modifiers() & Qt::KeypadModifier) &&
                (key->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier) {
                emit zoomKey(key->key() == Qt::Key_Plus);
                return true;
            }
            break;
        default:
            break;
        }
    }
    // Every other key and object goes to the base filter.
    return QFrame::eventFilter(watched, event);
}

} // namespace viewer
