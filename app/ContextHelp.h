// The manual opened from another program: straight into the viewer window at a help target, or
// where the user left it last time; and hand-overs from later starts that ask for the manual this
// window shows.
#pragma once

#include "app/HelpNavigation.h"
#include "app/HelpTarget.h"
#include "app/ReadingState.h"

#include <QObject>

#include <memory>

namespace app {

class ViewerWindow;

class ContextHelp : public QObject {
    Q_OBJECT
public:
    // store: where reading is remembered; null remembers nothing (the program started without
    // arguments keeps no state between runs).
    ContextHelp(ViewerWindow* window, std::unique_ptr<ReadingStateStore> store, QObject* parent = nullptr);
    ~ContextHelp() override;

    // Where --search hands its text: by default the viewer's find panel, which shows the first
    // match. Null shows the first match without the panel.
    void setFindText(FindTextFunction findText) { m_findText = std::move(findText); }

    // Loads the manual and shows the viewer window at the target, or without one where the
    // reading was left. An error opening the file is shown in the error box; false then.
    bool open(const QString& file, const HelpTarget& target);

    // Another start asks for `file` at the target: when this window shows that manual, it goes to
    // the target (without one it stays where it is), comes to the front, and true is returned.
    bool handOver(const QString& file, const HelpTarget& target);

    // Writes the state of the shown manual (done when the window closes and the program ends).
    void saveReading();
    ReadingStateStore* store() const { return m_store.get(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void documentLoaded();
    void documentUnloaded();
    void track();
    void showTarget(const HelpTarget& target);
    void restoreReading();
    void bringToFront();

    ViewerWindow* m_window;
    std::unique_ptr<ReadingStateStore> m_store;
    FindTextFunction m_findText;
    QString m_key;        // the shown manual's key while remembering, else empty
    ReadingState m_state; // the shown manual's state as last seen
    bool m_opening = false;
    QString m_openingFile;
    HelpTarget m_handedOver; // a target that came in while the manual was still opening
    int m_applying = 0;
};

// Whether two paths name the same existing file.
bool sameFile(const QString& a, const QString& b);

} // namespace app
