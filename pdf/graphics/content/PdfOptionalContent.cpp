/*
 * Reads the document's default optional-content configuration and answers whether marked content
 * is visible. The constructor records a view and a print state per group. groupState looks one up,
 * and isVisible and evaluateExpression combine group states for membership dictionaries by
 * visibility expression or policy. PdfOptionalContentStore builds the configuration from the
 * trailer's Root on the first get, guarded by call_once, so concurrent first calls build it only
 * once.
 */
#include "pdf/graphics/content/PdfOptionalContent.h"

#include "pdf/model/PdfDocument.h"

namespace pdf {

namespace {

// Indirect objects key by object number. Direct ones key by address with bit 62 set, so such a key
// matches only that same object instance.
int64_t keyOf(const PdfBase* object) {
    return object->number() != kUndefined ? int64_t(object->number())
                                          : int64_t(reinterpret_cast<intptr_t>(object)) | (int64_t(1) << 62);
}

} // namespace

PdfOptionalContent::PdfOptionalContent(const Ref<PdfDictionary>& catalog) {
    Ref<PdfDictionary> properties = catalog ? catalog->getDictionary("OCProperties") : nullptr;
    if (!properties) return;
    Ref<PdfDictionary> config = properties->getDictionary("D");
    // With no /D every group starts on. Only an explicit BaseState OFF starts them hidden.
    bool baseOn = !config || config->getName("BaseState", "ON") != "OFF";
    auto add = [&](const Ref<PdfBase>& object, bool on) {
        PdfDictionary* dict = object ? object->asDictionary() : nullptr;
        if (!dict) return;
        // A group listed again is overwritten, so /ON and /OFF override the base state and /OFF,
        // applied last, wins over /ON.
        Group& g = m_groups[keyOf(object.get())];
        g.view = on;
        g.print = on;
        // What the group asks for when printed, where it says so.
        if (Ref<PdfDictionary> usage = dict->getDictionary("Usage"))
            if (Ref<PdfDictionary> print = usage->getDictionary("Print")) {
                std::string state = print->getName("PrintState");
                // Any other PrintState leaves the print state equal to the view state.
                if (state == "ON" || state == "OFF") g.print = state == "ON";
            }
    };
    if (Ref<PdfArray> all = properties->getArray("OCGs"))
        for (size_t i = 0; i < all->count(); ++i)
            add(all->get(i), baseOn);
    if (!config) return;
    if (Ref<PdfArray> on = config->getArray("ON"))
        for (size_t i = 0; i < on->count(); ++i)
            add(on->get(i), true);
    if (Ref<PdfArray> off = config->getArray("OFF"))
        for (size_t i = 0; i < off->count(); ++i)
            add(off->get(i), false);
}

const PdfOptionalContent& PdfOptionalContent::of(PdfDocument& document) {
    return document.store<PdfOptionalContentStore>().get(document);
}

const PdfOptionalContent& PdfOptionalContentStore::get(PdfDocument& document) {
    std::call_once(m_once, [&] {
        Ref<PdfDictionary> trailer = document.trailer();
        m_config = PdfOptionalContent(trailer ? trailer->getDictionary("Root") : nullptr);
    });
    return m_config;
}

// Returns -1 for a null or unknown group, so callers can tell "not a group" from "off".
int PdfOptionalContent::groupState(const PdfBase* group, bool printing) const {
    if (!group) return -1;
    auto it = m_groups.find(keyOf(group));
    if (it == m_groups.end()) return -1;
    return printing ? it->second.print : it->second.view;
}

// A dictionary is visible unless it is a known group that is off. Arrays take Not, And or Or, and
// short or unknown forms are visible. For example, [/And g1 [/Not g2]] with g1 on and g2 off is
// visible.
bool PdfOptionalContent::evaluateExpression(const Ref<PdfBase>& expression, bool printing, int depth) const {
    if (!expression || depth > kMaxDepth) return true;
    if (expression->asDictionary()) return groupState(expression.get(), printing) != 0;
    const PdfArray* a = expression->asArray();
    if (!a || a->count() < 2) return true;
    std::string op = a->getName(0);
    if (op == "Not") return !evaluateExpression(a->get(1), printing, depth + 1);
    if (op != "And" && op != "Or") return true;
    bool isAnd = op == "And";
    // Evaluation short-circuits. And with no false operand returns true, and Or with no true
    // operand returns false.
    for (size_t i = 1; i < a->count(); ++i) {
        bool v = evaluateExpression(a->get(i), printing, depth + 1);
        if (isAnd && !v) return false;
        if (!isAnd && v) return true;
    }
    return isAnd;
}

bool PdfOptionalContent::isVisible(const Ref<PdfBase>& marker, bool printing) const {
    // A document without groups shows everything.
    if (m_groups.empty() || !marker) return true;
    const PdfDictionary* dict = marker->asDictionary();
    if (!dict) return true;
    // Any dictionary not typed OCMD is treated as a group.
    if (dict->getName("Type") != "OCMD") {
        int state = groupState(marker.get(), printing);
        return state != 0;
    }
    // A membership dictionary: the visibility expression wins over the list and its policy.
    if (Ref<PdfBase> ve = dict->get("VE"); ve && ve->asArray()) return evaluateExpression(ve, printing, 0);
    Ref<PdfBase> groups = dict->get("OCGs");
    if (!groups) return true;
    int on = 0, off = 0;
    auto count = [&](const Ref<PdfBase>& g) {
        int state = g && g->asDictionary() ? groupState(g.get(), printing) : -1;
        if (state < 0) return; // unknown groups and nulls are left out
        (state ? on : off)++;
    };
    if (const PdfArray* a = groups->asArray())
        for (size_t i = 0; i < a->count(); ++i)
            count(a->get(i));
    else
        count(groups);
    // If none of the listed groups is known, the content is shown.
    if (on + off == 0) return true;
    // With one known group on and one off: AnyOn and AnyOff are visible, while AllOn and AllOff
    // are not.
    std::string policy = dict->getName("P", "AnyOn");
    if (policy == "AllOn") return off == 0;
    if (policy == "AnyOff") return off > 0;
    if (policy == "AllOff") return on == 0;
    // AnyOn, the default, also covers any unrecognised policy name.
    return on > 0;
}

} // namespace pdf
