/*
 * Builds one-line text forms of what links and bookmarks do. describeOperation gathers the text of
 * a destination and of an action with its /Next chain, then joins them with "; then ".
 * Destinations resolve through the navigation store to a target that describeTarget words.
 * Coordinates pass through formatCoordinate, or print "-" when unset.
 */
#include "cli/CliNavigation.h"

#include "cli/CliCommand.h"
#include "pdf/base/PdfException.h"
#include "pdf/base/PdfUtils.h"

#include <cmath>
#include <stdexcept>
#include <unordered_set>

namespace cli {

namespace {

std::string value(float v) {
    return pdf::isCoordinateSet(v) ? formatCoordinate(v) : "-";
}

// A destination the store cannot resolve is shown as unknown, by its name.
std::string describeDestination(pdf::PdfDestinationInfo& info, pdf::PdfNavigationStore* store) {
    pdf::Ref<pdf::PdfDestination> dest = info.destination(store, true);
    if (dest) return describeTarget(dest->target());
    return "unknown destination \"" + info.name() + "\"";
}

std::string describeAction(pdf::PdfAction& action, pdf::PdfNavigationStore* store) {
    switch (action.kind()) {
    case pdf::PdfActionKind::GoTo:
        return action.destinationInfo() ? describeDestination(*action.destinationInfo(), store)
                                        : "GoTo nowhere";
    case pdf::PdfActionKind::URI:
        return "URI " + action.uri();
    case pdf::PdfActionKind::Named:
        return "Named " + action.actionName();
    case pdf::PdfActionKind::RemoteGoTo: {
        std::string text = "GoToR \"" + action.fileName() + "\"";
        if (auto& info = action.destinationInfo()) {
            // A held destination prints its raw 0-based page index, unlike the 1-based page of
            // describeTarget. Otherwise the destination's name is printed.
            if (info->heldDestination())
                text += " page index " + std::to_string(info->heldDestination()->pageIndex());
            else
                text += " \"" + info->name() + "\"";
        }
        return text + " (ignored)";
    }
    default:
        return std::string(action.typeName()) + " (ignored)";
    }
}

} // namespace

std::string formatCoordinate(double v) {
    // Rounds to three decimals before formatting: 72.12345 becomes round(72123.45) / 1000 =
    // 72.123.
    return pdf::PdfUtils::formatReal(std::round(v * 1000) / 1000);
}

std::string describeTarget(const pdf::PdfTarget& t) {
    // A negative page index prints "page ?"; index 2 prints "page 3".
    std::string text = t.pageIndex >= 0 ? "page " + std::to_string(t.pageIndex + 1) : std::string("page ?");
    text += " ";
    text += pdf::PdfDestination::kindName(t.mode);
    switch (t.mode) {
    case pdf::PdfTargetMode::XYZ:
        text += " left=" + value(t.x) + " top=" + value(t.y) + " zoom=" + value(t.zoom);
        break;
    case pdf::PdfTargetMode::FitHorizontally:
    case pdf::PdfTargetMode::FitBBoxHorizontally:
        text += " top=" + value(t.y);
        break;
    case pdf::PdfTargetMode::FitVertically:
    case pdf::PdfTargetMode::FitBBoxVertically:
        text += " left=" + value(t.x);
        break;
    case pdf::PdfTargetMode::FitRectangle:
        text += " left=" + value(t.x) + " top=" + value(t.y) + " width=" + formatCoordinate(t.width) +
                " height=" + formatCoordinate(t.height);
        break;
    // Modes without coordinates add nothing after the kind name.
    default:
        break;
    }
    return text;
}

std::string describeOperation(pdf::PdfInteractiveOperation& operation) {
    std::vector<std::string> parts;
    try {
        if (operation.destination)
            parts.push_back(describeDestination(*operation.destination, operation.store));
        // The action and its /Next chain, depth first, each once.
        std::vector<pdf::Ref<pdf::PdfAction>> pending;
        if (operation.action) pending.push_back(operation.action);
        std::unordered_set<pdf::PdfAction*> seen;
        // The pointer set skips an action reached twice, so a /Next loop ends. The size check
        // stops after 64 distinct actions.
        while (!pending.empty() && seen.size() < 64) {
            pdf::Ref<pdf::PdfAction> action = pending.back();
            pending.pop_back();
            if (!seen.insert(action.get()).second) continue;
            parts.push_back(describeAction(*action, operation.store));
            const auto& next = action->next();
            // Next actions are pushed in reverse so the first one is popped first. An action with
            // /Next [A, B], where A has /Next [C], gives the action, A, C, B.
            for (auto it = next.rbegin(); it != next.rend(); ++it)
                pending.push_back(*it);
        }
    } catch (const pdf::PdfException& e) {
        // Text gathered before the failure stays, followed by an "unreadable" entry.
        parts.push_back(std::string("unreadable: ") + e.what());
    } catch (const pdf::PdfAbortException&) {
        parts.push_back("unreadable");
    }
    if (parts.empty()) return "none";
    std::string text = parts[0];
    for (size_t i = 1; i < parts.size(); ++i)
        text += "; then " + parts[i];
    return text;
}

} // namespace cli
