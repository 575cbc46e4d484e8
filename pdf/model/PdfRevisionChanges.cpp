/*
 * Classifies the objects that changed between two revisions and checks them against a DocMDP
 * certification level. summarizeChanges compares the written form of each numbered object before
 * and after. It sorts each changed object into a kind by its dictionary keys, then passes a
 * neutral status from every accounted object to the unknown changed objects it references. Finally
 * it reports, in object-number order, the filled field names, the annotation and signature counts,
 * whether information changed, and any other changes. certificationPermissions reads the P level
 * from the catalog's /Perms /DocMDP, and certificationRefusal turns a level and a summary into a
 * refusal message, which is empty when the change is allowed.
 */
#include "pdf/model/PdfRevisionChanges.h"

#include "pdf/base/PdfException.h"
#include "pdf/base/PdfObjectWriter.h"
#include "pdf/model/PdfCatalog.h"
#include "pdf/model/PdfDocument.h"

#include <algorithm>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace pdf {

namespace {

// Keys a filled-in field or its widget changes.
const std::set<std::string> kFillKeys = {"V", "AP", "AS", "MK", "NeedAppearances", "M"};

std::string writtenForm(const PdfBase* value) {
    if (!value) return {};
    std::string out = toPdfText(*value);
    // Raw stream data is appended so that a stream whose dictionary stayed the same but whose data
    // changed still compares as different. A null value gives an empty string.
    if (auto s = value->asStream()) out.append(s->rawData());
    return out;
}

// The keys whose values differ between two dictionaries.
std::set<std::string> differingKeys(const PdfDictionary* a, const PdfDictionary* b) {
    std::set<std::string> out;
    auto text = [](const PdfDictionary* d, const std::string& key) {
        auto v = d ? d->getRaw(key) : nullptr;
        return v ? toPdfText(*v) : std::string();
    };
    // Keys from both dictionaries are checked. A key present in only one of them reads as empty
    // text on the other side, so it counts as differing.
    for (const PdfDictionary* d : {a, b})
        if (d)
            for (auto& [key, value] : d->entries())
                if (text(a, key) != text(b, key)) out.insert(key);
    return out;
}

bool onlyKeys(const std::set<std::string>& keys, const std::set<std::string>& allowed) {
    return std::all_of(keys.begin(), keys.end(), [&](const std::string& k) { return allowed.count(k) > 0; });
}

const PdfDictionary* dictionaryOfValue(const Ref<PdfBase>& value) {
    return value ? const_cast<PdfBase&>(*value).dictionaryOf() : nullptr;
}

// The numbers a value refers to, through its direct values.
void referencesOf(const PdfBase* value, std::vector<int32_t>& out, int depth = 0) {
    // References are recorded, not followed, and the depth limit bounds recursion through deeply
    // nested direct values.
    if (!value || depth > 64) return;
    if (auto r = value->asReference()) {
        out.push_back(r->number());
    } else if (auto a = value->asArray()) {
        for (auto& e : a->elements())
            referencesOf(e.get(), out, depth + 1);
    } else if (auto d = value->asDictionary()) {
        for (auto& [k, v] : d->entries())
            referencesOf(v.get(), out, depth + 1);
    } else if (auto s = value->asStream()) {
        referencesOf(s->dictionary(), out, depth + 1);
    }
}

enum class Kind { Unchanged, Neutral, Field, Annotation, Signature, Information, Unknown, Other };

} // namespace

PdfChangeSummary summarizeChanges(const std::vector<int32_t>& numbers,
                                  const std::function<Ref<PdfBase>(int32_t)>& before,
                                  const std::function<Ref<PdfBase>(int32_t)>& after, int32_t infoNumber) {
    PdfChangeSummary summary;
    std::unordered_map<int32_t, Kind> kinds;
    std::unordered_map<int32_t, Ref<PdfBase>> newer;
    std::unordered_map<int32_t, std::string> otherText;
    for (int32_t n : numbers) {
        Ref<PdfBase> old = before(n), now = after(n);
        // An object missing in both revisions, or written identically in both, is skipped.
        if (writtenForm(old.get()) == writtenForm(now.get())) continue;
        newer[n] = now;
        const PdfDictionary* d = dictionaryOfValue(now);
        const PdfDictionary* o = dictionaryOfValue(old);
        const std::string object = "object " + std::to_string(n);
        Kind kind = Kind::Unknown;
        // A removed object is always Other, even the information dictionary.
        if (!now) {
            kind = Kind::Other;
            otherText[n] = object + " removed";
        } else if (n == infoNumber) {
            kind = Kind::Information;
        } else if (!d) {
            // An array or a single value of its own: counts with what refers to it, if anything.
            kind = Kind::Unknown;
        } else {
            const std::string type = d->getName("Type"), subtype = d->getName("Subtype");
            // Signatures are tested before fields, so a field with /FT /Sig counts as a Signature,
            // not as a Field.
            if (type == "Sig" || type == "DocTimeStamp" || d->contains("ByteRange") ||
                d->getName("FT") == "Sig") {
                kind = Kind::Signature;
            } else if (type == "Metadata") {
                kind = Kind::Information;
            } else if (type == "XRef" || type == "ObjStm") {
                kind = Kind::Neutral;
            } else if (d->contains("FT") || subtype == "Widget" ||
                       (d->contains("T") && d->contains("Kids"))) {
                // A field counts as filled only if it existed before and only fill keys changed:
                // /V and /AP changed gives Field, while a changed /Rect gives Other.
                if (o && onlyKeys(differingKeys(o, d), kFillKeys)) {
                    kind = Kind::Field;
                } else {
                    kind = Kind::Other;
                    otherText[n] = o ? "form field " + d->getTextString("T") + " changed beyond its value"
                                     : "a form field added";
                }
            } else if (type == "Annot" ||
                       (d->contains("Rect") && !subtype.empty() && type.empty() && !now->asStream())) {
                kind = Kind::Annotation;
            } else if (type == "Page") {
                // A page whose annotation list changed: the annotations count on their own.
                if (o && onlyKeys(differingKeys(o, d), {"Annots"})) {
                    kind = Kind::Neutral;
                } else {
                    kind = Kind::Other;
                    otherText[n] = "a page (" + object + ") changed";
                }
            } else if (type == "Catalog") {
                if (o && onlyKeys(differingKeys(o, d), {"AcroForm", "Perms"})) {
                    kind = Kind::Neutral;
                } else {
                    kind = Kind::Other;
                    otherText[n] = "the document catalog changed";
                }
            } else if (d->contains("Fields") && !d->contains("Type")) {
                kind = Kind::Neutral; // the interactive form's own dictionary
            }
        }
        // Dictionaries that match no rule stay Unknown, and the pass below may still account for
        // them.
        kinds[n] = kind;
    }

    // Appearance streams, fonts and arrays count with the field, annotation or signature (or the
    // form) that refers to them; whatever nothing accounts for is another change.
    std::vector<int32_t> queue;
    // The queue is seeded with every Neutral, Field, Annotation, Signature and Information object.
    for (auto& [n, kind] : kinds)
        if (kind != Kind::Unknown && kind != Kind::Other && kind != Kind::Unchanged) queue.push_back(n);
    while (!queue.empty()) {
        int32_t n = queue.back();
        queue.pop_back();
        std::vector<int32_t> refs;
        referencesOf(newer[n].get(), refs);
        for (int32_t r : refs) {
            auto it = kinds.find(r);
            // Only changed objects that are still Unknown are promoted, each one once, so the loop
            // ends. Example: field 12 refers to a changed appearance stream 15, so 15 becomes
            // Neutral and its own references are checked next.
            if (it == kinds.end() || it->second != Kind::Unknown) continue;
            it->second = Kind::Neutral;
            queue.push_back(r);
        }
    }

    std::vector<int32_t> sorted;
    for (auto& [n, kind] : kinds)
        sorted.push_back(n);
    // Sorting makes the report order independent of the hash map's order.
    std::sort(sorted.begin(), sorted.end());
    for (int32_t n : sorted) {
        switch (kinds[n]) {
        case Kind::Field: {
            const PdfDictionary* d = dictionaryOfValue(newer[n]);
            std::string name = d ? d->getTextString("T") : std::string();
            // A widget without /T takes its parent's name, and each name is listed once.
            if (name.empty() && d)
                if (auto parent = d->getDictionary("Parent")) name = parent->getTextString("T");
            if (!name.empty() && std::find(summary.fieldsFilled.begin(), summary.fieldsFilled.end(), name) ==
                                     summary.fieldsFilled.end())
                summary.fieldsFilled.push_back(name);
            break;
        }
        case Kind::Annotation:
            ++summary.annotations;
            break;
        case Kind::Signature:
            // Counted by their fields (a new field, or an empty one signed), not their dictionaries.
            if (auto d = dictionaryOfValue(newer[n]); d && d->getName("FT") == "Sig") ++summary.signatures;
            break;
        case Kind::Information:
            summary.information = true;
            break;
        case Kind::Unknown:
            summary.other.push_back("object " + std::to_string(n) + " changed");
            break;
        case Kind::Other:
            summary.other.push_back(otherText[n]);
            break;
        default:
            break;
        }
    }
    return summary;
}

int certificationPermissions(PdfDocument& document) {
    try {
        auto* catalog = document.catalog();
        auto root = catalog ? catalog->dictionary() : nullptr;
        auto perms = root ? root->getDictionary("Perms") : nullptr;
        auto signature = perms ? perms->getDictionary("DocMDP") : nullptr;
        if (!signature) return 0;
        // A /DocMDP without usable transform parameters defaults to level 2.
        int p = 2;
        if (auto references = signature->getArray("Reference"))
            for (size_t i = 0; i < references->count(); ++i) {
                auto reference = references->getDictionary(i);
                if (!reference || reference->getName("TransformMethod") != "DocMDP") continue;
                auto params = reference->getDictionary("TransformParams");
                int value = params ? params->getInteger("P", 2) : 2;
                // The last DocMDP reference decides, and a P outside 1..3 becomes 2.
                p = value >= 1 && value <= 3 ? value : 2;
            }
        return p;
    } catch (const PdfAbortException&) {
        return 0;
    }
}

std::string certificationRefusal(int permissions, const PdfChangeSummary& changes) {
    // Level 0 or no changes at all means allowed.
    if (permissions <= 0 || changes.empty()) return {};
    if (permissions == 1) return "the document is certified with no changes allowed";
    // At levels 2 and 3 filled fields, signatures and information changes never refuse; any other
    // change does.
    if (!changes.other.empty())
        return "the document is certified for " +
               std::string(permissions == 2 ? "filling in fields and signing"
                                            : "filling in fields, signing and annotating") +
               " only, and this changes more: " + changes.other.front();
    // Only level 2 refuses annotation changes; level 3 allows them.
    if (permissions == 2 && changes.annotations)
        return "the document is certified for filling in fields and signing only, and this adds or changes "
               "annotations";
    return {};
}

} // namespace pdf
