/*
 * Maps action /S names to kinds, reads action dictionaries and runs them against a viewer's
 * controller. fromDictionary keeps the raw /Next entry, and next() turns it into actions only on
 * first use, under the navigation store's lock. prepare() walks the whole /Next graph ahead of
 * time, looking up destinations and their pages so that a later execution only reads what is
 * already built. Both walks keep a set of visited actions and a count cap, so cycles and very long
 * chains end. detach() cuts an action loose from the store and from its chain.
 */
#include "pdf/model/PdfAction.h"

#include "pdf/base/PdfException.h"
#include "pdf/model/PdfNavigationStore.h"

#include <unordered_set>

namespace pdf {

namespace {

// One row per kind, the only mapping between kinds and /S names; typeName and kindFromName both
// scan it linearly.
struct KindEntry {
    PdfActionKind kind;
    const char* name;
};
constexpr KindEntry kKinds[] = {
    {PdfActionKind::GoTo, "GoTo"},
    {PdfActionKind::URI, "URI"},
    {PdfActionKind::Named, "Named"},
    {PdfActionKind::RemoteGoTo, "GoToR"},
    {PdfActionKind::EmbeddedGoTo, "GoToE"},
    {PdfActionKind::GoTo3dView, "GoTo3DView"},
    {PdfActionKind::Hide, "Hide"},
    {PdfActionKind::ImportData, "ImportData"},
    {PdfActionKind::JavaScript, "JavaScript"},
    {PdfActionKind::Launch, "Launch"},
    {PdfActionKind::Rendition, "Rendition"},
    {PdfActionKind::ResetForm, "ResetForm"},
    {PdfActionKind::SetOCGState, "SetOCGState"},
    {PdfActionKind::Sound, "Sound"},
    {PdfActionKind::SubmitForm, "SubmitForm"},
    {PdfActionKind::Thread, "Thread"},
    {PdfActionKind::Transition, "Trans"},
};

// Guards against /Next chains that are not cycles but absurdly long (each action runs once).
constexpr size_t kMaxActionsPerExecution = 100000;

} // namespace

const char* PdfAction::typeName(PdfActionKind kind) {
    for (const auto& entry : kKinds)
        if (entry.kind == kind) return entry.name;
    // A kind with no row gets an empty name.
    return "";
}

// Compares exactly, so case matters; kind is left untouched when false is returned.
bool PdfAction::kindFromName(std::string_view name, PdfActionKind& kind) {
    for (const auto& entry : kKinds) {
        if (name == entry.name) {
            kind = entry.kind;
            return true;
        }
    }
    return false;
}

Ref<PdfAction> PdfAction::fromDictionary(const Ref<PdfDictionary>& dictionary, PdfNavigationStore* store) {
    if (!dictionary) return {};
    std::string type = dictionary->getName("Type");
    // A missing /Type is accepted; only a /Type present with another value throws.
    if (dictionary->contains("Type") && type != "Action" && type != "A") raisePdfException();
    PdfActionKind kind;
    // An /S that matches no row gives a null action, not an error.
    if (!kindFromName(dictionary->getName("S"), kind)) return {};

    Ref<PdfAction> action(new PdfAction(kind, store));
    action->m_objectNumber = dictionary->number();
    // Only the raw entry is kept here; next() turns it into actions later.
    action->m_nextValue = dictionary->getRaw("Next");
    switch (kind) {
    case PdfActionKind::GoTo:
        // Without a store a GoTo keeps no destination, so destination() returns null and execute
        // does nothing for it.
        if (store) action->m_destinationInfo = store->destinationInfo(*dictionary, "D");
        break;
    case PdfActionKind::RemoteGoTo:
        // A destination in another file names its page by number; nothing there is resolved here.
        if (Ref<PdfArray> array = dictionary->getArray("D"))
            action->m_destinationInfo =
                makeRef<PdfDestinationInfo>(PdfDestination::fromArray(*array, nullptr));
        else if (Ref<PdfBase> d = dictionary->get("D"); d && (d->asName() || d->asString()))
            action->m_destinationInfo =
                makeRef<PdfDestinationInfo>(d->asName() ? d->asName()->name() : d->asString()->bytes());
        // /F is read whether or not a /D was found.
        action->m_fileName = dictionary->getString("F");
        break;
    case PdfActionKind::URI:
        action->m_uri = dictionary->getString("URI");
        break;
    case PdfActionKind::Named:
        action->m_actionName = dictionary->getName("N");
        break;
    // Other kinds keep only their kind, object number and /Next.
    default:
        break;
    }
    return action;
}

Ref<PdfDestination> PdfAction::destination() {
    // A GoToR destination is never resolved here, even though it is stored.
    if (m_kind != PdfActionKind::GoTo || !m_destinationInfo) return {};
    return m_destinationInfo->destination(m_store, true);
}

const std::vector<Ref<PdfAction>>& PdfAction::next() {
    // Once built, the list is returned without locking; without a store it is never built and
    // stays empty.
    if (m_nextBuilt || !m_store) return m_next;
    std::lock_guard<std::recursive_mutex> lock(m_store->lock());
    // Checked again under the lock, since another caller may have built the list while this one
    // waited.
    if (m_nextBuilt) return m_next;
    m_nextBuilt = true;
    // The flag is set before any action is read, so a nested call on the same thread (the mutex is
    // recursive) returns the partial list instead of building it again.
    Ref<PdfBase> value = std::move(m_nextValue);
    // A reference goes to actionByNumber and a direct dictionary to createAction; any other
    // element is ignored, and a PdfException or PdfAbortException skips that element only.
    auto one = [&](const Ref<PdfBase>& element) {
        if (!element) return;
        Ref<PdfAction> action;
        try {
            if (element->asReference())
                action = m_store->actionByNumber(element->number());
            else if (element->asDictionary())
                action = m_store->createAction(Ref<PdfDictionary>(element->asDictionary()));
        } catch (const PdfException&) {
        } catch (const PdfAbortException&) {
        }
        if (action) m_next.push_back(action);
    };
    if (value && value->asReference()) {
        // A reference may name an array of actions as well as one action.
        Ref<PdfBase> resolved = m_store->object(value->number());
        // A reference that resolves to anything but an array is handed to one() as the reference
        // itself.
        if (resolved && resolved->asArray()) value = resolved;
    }
    // Elements of the array are taken in order; nested arrays are neither references nor
    // dictionaries and are dropped.
    if (value && value->asArray()) {
        for (const Ref<PdfBase>& element : value->asArray()->elements())
            one(element);
    } else {
        one(value);
    }
    return m_next;
}

void PdfAction::execute(IPdfInteractivityController& controller) {
    switch (m_kind) {
    case PdfActionKind::GoTo:
        if (Ref<PdfDestination> dest = destination()) controller.showDocumentPosition(dest->target());
        break;
    case PdfActionKind::URI:
        // The address is passed exactly as read, even when it is empty.
        controller.openUri(m_uri);
        break;
    case PdfActionKind::Named:
        // Exact, case-sensitive names (ISO 32000-1 §12.6.4.11).
        if (m_actionName == "NextPage")
            controller.goToNextPage();
        else if (m_actionName == "PrevPage")
            controller.goToPrevPage();
        else if (m_actionName == "FirstPage")
            controller.goToFirstPage();
        else if (m_actionName == "LastPage")
            controller.goToLastPage();
        // Any other name does nothing.
        break;
    default:
        break;
    }
}

// Pops from the back, but order does not matter here: each action is visited once, only to read
// its destination's target and its /Next list.
void PdfAction::prepare() {
    std::vector<PdfAction*> pending{this};
    std::unordered_set<PdfAction*> seen{this};
    while (!pending.empty() && seen.size() < kMaxActionsPerExecution) {
        PdfAction* action = pending.back();
        pending.pop_back();
        // target() is called only so that the page is looked up now; its result is discarded.
        if (Ref<PdfDestination> dest = action->destination()) dest->target();
        for (const Ref<PdfAction>& next : action->next())
            if (seen.insert(next.get()).second) pending.push_back(next.get());
    }
}

// With m_nextBuilt set and the store gone, next() returns the empty list from now on.
void PdfAction::detach() {
    m_next.clear();
    m_nextValue = nullptr;
    m_nextBuilt = true;
    m_store = nullptr;
}

PdfTarget PdfInteractiveOperation::target() {
    Ref<PdfDestination> dest;
    // An explicit destination takes precedence over the action's own.
    if (destination)
        dest = destination->destination(store, true);
    else if (action)
        dest = action->destination();
    return dest ? dest->target() : PdfTarget::invalid();
}

void PdfInteractiveOperation::execute(IPdfInteractivityController& controller) {
    if (!isValid()) return;
    controller.showDocumentPosition(target());
    if (!action) return;
    // Depth first, each action once: an explicit stack, so long chains cannot exhaust ours.
    std::unordered_set<PdfAction*> executed;
    std::vector<Ref<PdfAction>> pending{action};
    while (!pending.empty() && executed.size() < kMaxActionsPerExecution) {
        Ref<PdfAction> current = std::move(pending.back());
        pending.pop_back();
        // Null entries and actions already run are skipped, which is what ends /Next cycles.
        if (!current || !executed.insert(current.get()).second) continue;
        current->execute(controller);
        const std::vector<Ref<PdfAction>>& next = current->next();
        // Pushed in reverse so the first /Next entry runs first: for [B, C], C goes in, then B; B
        // pops next, and B's own chain runs before C.
        for (auto it = next.rbegin(); it != next.rend(); ++it)
            pending.push_back(*it);
    }
}

void PdfInteractiveOperation::prepare() {
    // Called only to resolve the destination ahead of time.
    target();
    if (action) action->prepare();
}

} // namespace pdf
