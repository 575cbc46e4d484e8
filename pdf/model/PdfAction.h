// Actions (ISO 32000-1 §12.6): what a link, an outline entry or the document's open action does;
// the interactive operation a viewer runs when one is activated, and the controller it runs on.
//
// The program acts on three kinds only: go to a destination in the same document, open an
// outside address, and the four page-turning named actions. Every other kind is read and kept
// but does nothing: no script runs, no program starts, no form is submitted.
#pragma once

#include "pdf/model/PdfDestination.h"

#include <string>
#include <vector>

namespace pdf {

class PdfNavigationStore;

enum class PdfActionKind {
    GoTo,
    URI,
    Named,
    RemoteGoTo,
    EmbeddedGoTo,
    GoTo3dView,
    Hide,
    ImportData,
    JavaScript,
    Launch,
    Rendition,
    ResetForm,
    SetOCGState,
    Sound,
    SubmitForm,
    Thread,
    Transition
};

// What actions execute against; the viewer implements it.
class IPdfInteractivityController {
public:
    virtual ~IPdfInteractivityController() = default;
    virtual void goToFirstPage() = 0;
    virtual void goToLastPage() = 0;
    virtual void goToNextPage() = 0;
    virtual void goToPrevPage() = 0;
    virtual void openUri(const std::string& address) = 0;
    virtual void showDocumentPosition(const PdfTarget& target) = 0;
};

class PdfAction : public PdfReferencedObject {
public:
    // The /S name of a kind ("GoTo", "URI", "Trans", ...).
    static const char* typeName(PdfActionKind kind);
    static bool kindFromName(std::string_view name, PdfActionKind& kind);

    // Reads an action dictionary. Null for no dictionary or an unknown /S; a /Type other than
    // /Action or /A throws PdfException.
    static Ref<PdfAction> fromDictionary(const Ref<PdfDictionary>& dictionary, PdfNavigationStore* store);

    PdfActionKind kind() const { return m_kind; }
    const char* typeName() const { return typeName(m_kind); }
    int32_t objectNumber() const { return m_objectNumber; }
    bool isInternalJump() const { return m_kind == PdfActionKind::GoTo; }

    const std::string& uri() const { return m_uri; }               // URI: /URI as a byte string
    const std::string& actionName() const { return m_actionName; } // Named: /N
    const std::string& fileName() const { return m_fileName; }     // GoToR: /F
    // GoTo and GoToR: the /D destination reference; null for other kinds.
    const Ref<PdfDestinationInfo>& destinationInfo() const { return m_destinationInfo; }
    // The destination of a go-to action, resolved as an internal jump; null for any other kind.
    Ref<PdfDestination> destination();

    // The actions to run after this one (/Next), read on first use.
    const std::vector<Ref<PdfAction>>& next();

    // Does what the kind does; nothing for kinds the program does not act on.
    void execute(IPdfInteractivityController& controller);

    // Reads everything execution needs (the /Next chains, destinations and their pages) so that
    // execution no longer touches the document.
    void prepare();
    // The document is going away: drops the /Next chain (which may hold cycles) and the store.
    void detach();

private:
    PdfAction(PdfActionKind kind, PdfNavigationStore* store) : m_kind(kind), m_store(store) {}

    PdfActionKind m_kind;
    PdfNavigationStore* m_store;
    int32_t m_objectNumber = kUndefined;
    std::string m_uri;
    std::string m_actionName;
    std::string m_fileName;
    Ref<PdfDestinationInfo> m_destinationInfo;
    Ref<PdfBase> m_nextValue; // the raw /Next entry until the chain is built
    std::vector<Ref<PdfAction>> m_next;
    bool m_nextBuilt = false;
};

// What an activated link or bookmark does: an action, a destination, or both.
struct PdfInteractiveOperation {
    Ref<PdfAction> action;
    Ref<PdfDestinationInfo> destination;
    PdfNavigationStore* store = nullptr; // where named destinations are looked up

    bool isValid() const { return action || destination; }

    // The position to show first: the destination, else the go-to action's; invalid without one.
    PdfTarget target();
    // Shows the target, then runs the action and its /Next chains depth first; an action already
    // run in this execution is skipped, so /Next cycles end. Nothing for an invalid operation.
    void execute(IPdfInteractivityController& controller);
    // See PdfAction::prepare; also looks the destination up.
    void prepare();
};

} // namespace pdf
