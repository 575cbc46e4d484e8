/*
 * Checks how numbered action objects are read and run: actionByNumber builds a PdfAction from a
 * dictionary or refuses it, its accessors expose each kind's entries, and PdfInteractiveOperation
 * pairs an action with an optional destination and runs both against a RecordingController whose
 * calls list records each effect. openNavigation builds a document from object number and body
 * pairs, plus an optional extra catalog entry, and PdfNavigationStore::of gives the store that
 * every lookup goes through. An operation can be prepared first, so that it still runs after its
 * store and document are gone.
 */
#include "NavigationFixture.h"

#include "pdf/base/PdfException.h"

#include <gtest/gtest.h>

using namespace pdf;
using navtest::openNavigation;
using navtest::RecordingController;

// /Type may be Action, A or absent, and /S picks the kind; an unknown or missing /S gives an empty
// Ref rather than an error.
TEST(Action, ReadsEveryKindAndRefusesAWrongType) {
    struct Case {
        const char* name;
        std::string dictionary;
        bool made;
        PdfActionKind kind;
    };
    const Case cases[] = {
        {"GoTo", "<< /Type /Action /S /GoTo /D [3 0 R /Fit] >>", true, PdfActionKind::GoTo},
        {"TypeA", "<< /Type /A /S /URI /URI (http://x) >>", true, PdfActionKind::URI},
        {"NoType", "<< /S /Named /N /NextPage >>", true, PdfActionKind::Named},
        {"GoToR", "<< /S /GoToR /F (other.pdf) /D [0 /Fit] >>", true, PdfActionKind::RemoteGoTo},
        {"JavaScript", "<< /S /JavaScript /JS (app.alert(1)) >>", true, PdfActionKind::JavaScript},
        {"Launch", "<< /S /Launch /F (calc.exe) >>", true, PdfActionKind::Launch},
        {"SubmitForm", "<< /S /SubmitForm /F (http://x) >>", true, PdfActionKind::SubmitForm},
        {"Trans", "<< /S /Trans >>", true, PdfActionKind::Transition},
        {"GoTo3DView", "<< /S /GoTo3DView >>", true, PdfActionKind::GoTo3dView},
        {"UnknownS", "<< /S /Teleport >>", false, PdfActionKind::GoTo},
        {"NoS", "<< /Type /Action >>", false, PdfActionKind::GoTo},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = openNavigation({{10, c.dictionary}});
        Ref<PdfAction> action = PdfNavigationStore::of(*doc).actionByNumber(10);
        // A mismatch ends the whole test, since ASSERT returns from the test body and not just
        // from this loop pass; kind is compared only for actions that were made.
        ASSERT_EQ(bool(action), c.made);
        if (action) {
            EXPECT_EQ(action->kind(), c.kind);
        }
    }
    // Unlike a bad /S, a /Type other than Action or A is not skipped: the lookup throws a
    // PdfException carrying kInvalidPdfMessage.
    auto doc = openNavigation({{10, "<< /Type /Annot /S /URI /URI (http://x) >>"}});
    try {
        PdfNavigationStore::of(*doc).actionByNumber(10);
        // Reached only if the lookup returned instead of throwing.
        ADD_FAILURE() << "no error";
    } catch (const PdfException& e) {
        EXPECT_STREQ(e.what(), kInvalidPdfMessage);
    }
}

TEST(Action, EntriesOfUriNamedAndRemoteGoTo) {
    auto doc = openNavigation({{10, "<< /S /URI /URI (https://example.org/a b) >>"},
                               {11, "<< /S /Named /N /LastPage >>"},
                               {12, "<< /S /GoToR /F (other.pdf) /D [4 /FitH 10] >>"},
                               {13, "<< /S /GoTo /D [2 /Fit] >>"}});
    auto& store = PdfNavigationStore::of(*doc);
    EXPECT_EQ(store.actionByNumber(10)->uri(), "https://example.org/a b");
    EXPECT_EQ(store.actionByNumber(11)->actionName(), "LastPage");
    Ref<PdfAction> remote = store.actionByNumber(12);
    EXPECT_EQ(remote->fileName(), "other.pdf");
    EXPECT_FALSE(remote->destination()); // only go-to actions jump inside the document
    // For GoToR the /D array is kept as a held destination whose first element, the number 4, is
    // read as a page index rather than an object reference.
    ASSERT_TRUE(remote->destinationInfo() && remote->destinationInfo()->heldDestination());
    EXPECT_EQ(remote->destinationInfo()->heldDestination()->pageIndex(), 4);
    // A go-to action whose destination gives the page as the number 2 shows the third page.
    EXPECT_EQ(store.actionByNumber(13)->destination()->target().pageIndex, 2);
}

// Only the exact names NextPage, PrevPage, FirstPage and LastPage call the controller; other
// capitalisations and other names such as GoBack and Print record nothing.
TEST(Action, NamedActionsActOnExactNamesOnly) {
    struct Case {
        const char* name;
        std::vector<std::string> calls;
    } cases[] = {{"NextPage", {"next"}}, {"PrevPage", {"prev"}}, {"FirstPage", {"first"}},
                 {"LastPage", {"last"}}, {"nextpage", {}},       {"NEXTPAGE", {}},
                 {"GoBack", {}},         {"Print", {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The name is spliced in after /N, so the first case builds << /S /Named /N /NextPage >>.
        auto doc = openNavigation({{10, std::string("<< /S /Named /N /") + c.name + " >>"}});
        RecordingController controller;
        PdfNavigationStore::of(*doc).actionByNumber(10)->execute(controller);
        EXPECT_EQ(controller.calls, c.calls);
    }
}

TEST(Action, ExecutionShowsTheTargetThenRunsTheChainDepthFirstOnce) {
    // 10 -> [11 12], 11 -> 13, 13 -> 10 (a cycle back to the start), 12 -> 11 (already run).
    auto doc = openNavigation({{10, "<< /S /URI /URI (http://a) /Next [11 0 R 12 0 R] >>"},
                               {11, "<< /S /Named /N /NextPage /Next 13 0 R >>"},
                               {12, "<< /S /GoTo /D [4 0 R /Fit] /Next 11 0 R >>"},
                               {13, "<< /S /JavaScript /JS (x) /Next 10 0 R >>"},
                               {14, "<< /S /URI /URI (http://b) /Next 15 0 R >>"},
                               {15, "<< /S /URI /URI (http://c) /Next 14 0 R >>"},
                               {16, "[4 0 R /Fit]"}});
    auto& store = PdfNavigationStore::of(*doc);
    {
        RecordingController controller;
        PdfInteractiveOperation op{store.actionByNumber(10), nullptr, &store};
        // Trace: with no destination the target shows as invalid, 10 records its URI, then /Next
        // runs depth-first: 11 records next, 13 records nothing, 13's link back to 10 is skipped,
        // 12 shows its destination, and 12's link to 11 is skipped as already run.
        op.execute(controller);
        EXPECT_EQ(controller.calls,
                  (std::vector<std::string>{"show invalid", "uri http://a", "next", "show 1"}));
    }
    {
        // A -> B -> A: A, then B, once each; the destination is shown before the actions.
        RecordingController controller;
        // Object 16 is a bare destination array; wrapping it gives the operation a target that is
        // shown before 14 and 15 run, and 15's /Next back to 14 is not followed again.
        auto dest = makeRef<PdfDestinationInfo>(store.destinationByNumber(16));
        PdfInteractiveOperation op{store.actionByNumber(14), dest, &store};
        op.execute(controller);
        EXPECT_EQ(controller.calls, (std::vector<std::string>{"show 1", "uri http://b", "uri http://c"}));
    }
    {
        // A go-to action shows its destination first as the target and again when it runs.
        RecordingController controller;
        // Only the first two calls are checked: the target comes from the go-to's own destination,
        // so it is shown twice before the chain continues.
        PdfInteractiveOperation op{store.actionByNumber(12), nullptr, &store};
        op.execute(controller);
        EXPECT_EQ(controller.calls.front(), "show 1");
        EXPECT_EQ(controller.calls.at(1), "show 1");
    }
    RecordingController nothing;
    // A default operation has no action, destination or store and records nothing, not even an
    // invalid show.
    PdfInteractiveOperation{}.execute(nothing);
    EXPECT_TRUE(nothing.calls.empty());
}

TEST(Action, PreparedOperationsRunAfterTheDocumentIsGone) {
    auto doc = openNavigation({{10, "<< /S /GoTo /D [5 0 R /XYZ 1 2 3] /Next 11 0 R >>"},
                               {11, "<< /S /Named /N /FirstPage /Next 10 0 R >>"}});
    auto& store = PdfNavigationStore::of(*doc);
    PdfInteractiveOperation op{store.actionByNumber(10), nullptr, &store};
    // prepare resolves what it can while the store exists; the store pointer is then cleared
    // before the document is destroyed, so execute works only from what was resolved.
    op.prepare();
    op.store = nullptr;
    doc.reset();
    RecordingController controller;
    op.execute(controller);
    // The /Next cycle was cut when the document went; what was resolved stays.
    EXPECT_EQ(controller.calls, (std::vector<std::string>{"show 2", "show 2"}));
}

TEST(Action, OpenActionIsADestinationArrayOrAnAction) {
    struct Case {
        const char* name;
        std::string entry;
        std::vector<std::string> calls; // what running it would do (the program never does on opening)
    } cases[] = {
        {"Array", "/OpenAction [4 0 R /Fit]", {"show 1"}},
        {"ArrayByReference", "/OpenAction 10 0 R", {"show 2"}},
        {"ActionByReference", "/OpenAction 11 0 R", {"show invalid", "last"}},
        {"DirectAction", "/OpenAction << /S /URI /URI (http://a) >>", {"show invalid", "uri http://a"}},
        {"JavaScriptDoesNothing", "/OpenAction << /S /JavaScript /JS (x) >>", {"show invalid"}},
        {"WrongTypeIsAbsent", "/OpenAction << /Type /Page /S /Named /N /LastPage >>", {}},
        {"BadArrayIsAbsent", "/OpenAction [4 0 R /FitH 1 2]", {}},
        {"None", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Object 10 is a destination array and 11 a LastPage action, so references in c.entry
        // reach either form; the None case passes an empty entry, which gives no /OpenAction.
        auto doc = openNavigation({{10, "[5 0 R /Fit]"}, {11, "<< /S /Named /N /LastPage >>"}}, c.entry);
        // An array becomes the operation's destination, while an action leaves no destination and
        // so first shows invalid; a wrong /Type or a malformed array gives an empty operation that
        // records nothing.
        PdfInteractiveOperation op = PdfNavigationStore::of(*doc).openOperation();
        RecordingController controller;
        op.execute(controller);
        EXPECT_EQ(controller.calls, c.calls);
    }
}
