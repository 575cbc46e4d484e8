#pragma once

// The find panel of the page view: caption, search edit, options, previous, next and close.

#include <QFrame>

class QAction;
class QLabel;
class QLineEdit;
class QToolButton;

namespace viewer {

class FindPanel : public QFrame {
    Q_OBJECT
public:
    explicit FindPanel(QWidget* parent = nullptr);

    QLineEdit* edit() const { return m_edit; }
    QToolButton* optionsButton() const { return m_options; }
    QToolButton* previousButton() const { return m_previous; }
    QToolButton* nextButton() const { return m_next; }
    QToolButton* closeButton() const { return m_close; }
    QToolButton* findAllButton() const { return m_findAll; }
    QAction* caseSensitiveAction() const { return m_caseSensitive; }
    QAction* wholeWordsAction() const { return m_wholeWords; }

    QString text() const;
    void setText(const QString& text);
    bool caseSensitive() const;
    bool wholeWords() const;
    // Where the shown match stands among all matches: "第 n / N 个"; hidden while not known
    // (n or total 0).
    void setMatchPosition(int n, int total);
    QLabel* matchPositionLabel() const { return m_position; }

signals:
    void findRequested(bool backward);
    void findAllRequested();
    void closeRequested();
    void pageKey(int key); // Page Up / Page Down typed in the edit
    void zoomKey(bool in); // Ctrl with the keypad's plus or minus typed in the edit
    void optionsChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* m_edit = nullptr;
    QLabel* m_position = nullptr;
    QToolButton* m_options = nullptr;
    QToolButton* m_previous = nullptr;
    QToolButton* m_next = nullptr;
    QToolButton* m_close = nullptr;
    QToolButton* m_findAll = nullptr;
    QAction* m_caseSensitive = nullptr;
    QAction* m_wholeWords = nullptr;
};

} // namespace viewer
