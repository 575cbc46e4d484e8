/*
 * Finds an installed font for a request through fontconfig, with all calls serialised by one mutex
 * and results cached per request. query builds a pattern from family, generic, weight, slant and
 * language, applies the configuration and default substitutions, and reads file, index, names,
 * style and language coverage from the best match. matchInstalledFont retries without the family
 * when the first match lacks the language, and installedFontFamilies lists the distinct family
 * names in sorted order.
 */
#include "pdf/fonts/platform/PdfFontMatcher.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <tuple>

namespace pdf {

namespace {

std::mutex& fcMutex() {
    static std::mutex m;
    return m;
}

bool ensureInit() {
    // FcInit runs once; a failure is remembered and makes every caller return an empty result.
    static bool ok = FcInit() == FcTrue;
    return ok;
}

std::string getString(FcPattern* p, const char* object) {
    FcChar8* s = nullptr;
    // Only the first value of the object is read; a missing one gives an empty string.
    if (FcPatternGetString(p, object, 0, &s) == FcResultMatch && s) return reinterpret_cast<const char*>(s);
    return {};
}

} // namespace

namespace {

// One fontconfig query; languageCovered tells whether the face covers the requested language.
PdfFontMatch query(const PdfFontRequest& request, bool withFamily, bool& languageCovered) {
    PdfFontMatch result;
    languageCovered = true;
    FcPattern* pattern = FcPatternCreate();
    // The specific family is added before the generic one, so fontconfig prefers it.
    if (withFamily && !request.family.empty())
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(request.family.c_str()));
    if (!request.generic.empty())
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(request.generic.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, request.bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, request.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    if (!request.language.empty()) {
        FcLangSet* langs = FcLangSetCreate();
        FcLangSetAdd(langs, reinterpret_cast<const FcChar8*>(request.language.c_str()));
        FcPatternAddLangSet(pattern, FC_LANG, langs);
        FcLangSetDestroy(langs);
    }
    // The configuration and default substitutions must be applied before FcFontMatch.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult res = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &res);
    if (match) {
        result.path = getString(match, FC_FILE);
        int index = 0;
        if (FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch) result.index = index;
        result.family = getString(match, FC_FAMILY);
        result.style = getString(match, FC_STYLE);
        int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
        FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
        FcPatternGetInteger(match, FC_SLANT, 0, &slant);
        // Weights from demibold up count as bold, and any slant other than roman, oblique
        // included, counts as italic.
        result.isBold = weight >= FC_WEIGHT_DEMIBOLD;
        result.isItalic = slant != FC_SLANT_ROMAN;
        // A match counts as found only when it names a file.
        result.found = !result.path.empty();
        if (!request.language.empty()) {
            FcLangSet* have = nullptr;
            // Only FcLangDifferentLang counts as uncovered, so a face whose language differs only
            // in territory is accepted.
            languageCovered =
                FcPatternGetLangSet(match, FC_LANG, 0, &have) == FcResultMatch && have &&
                FcLangSetHasLang(have, reinterpret_cast<const FcChar8*>(request.language.c_str())) !=
                    FcLangDifferentLang;
        }
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return result;
}

} // namespace

PdfFontMatch matchInstalledFont(const PdfFontRequest& request) {
    // Not-found results are cached too, and entries are never evicted.
    static std::map<std::tuple<std::string, bool, bool, std::string, std::string>, PdfFontMatch> cache;
    std::lock_guard<std::mutex> lock(fcMutex());
    auto key =
        std::make_tuple(request.family, request.bold, request.italic, request.generic, request.language);
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    PdfFontMatch result;
    if (ensureInit()) {
        bool covered = true;
        result = query(request, true, covered);
        // A family alias that leads to a face without the script (a Windows CJK name that
        // fontconfig maps to a Latin font): ask by language and generic family alone.
        if (!covered) {
            bool again = true;
            PdfFontMatch byLanguage = query(request, false, again);
            // The language-only result replaces the first one only when it was found and does
            // cover the language.
            if (byLanguage.found && again) result = byLanguage;
        }
    }
    cache[key] = result;
    return result;
}

// Not cached; empty when fontconfig cannot be initialised.
std::vector<std::string> installedFontFamilies() {
    std::vector<std::string> families;
    std::lock_guard<std::mutex> lock(fcMutex());
    if (!ensureInit()) return families;
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* set = FcFontList(nullptr, pattern, os);
    if (set) {
        for (int i = 0; i < set->nfont; ++i) {
            std::string f = getString(set->fonts[i], FC_FAMILY);
            if (!f.empty()) families.push_back(f);
        }
        FcFontSetDestroy(set);
    }
    FcObjectSetDestroy(os);
    FcPatternDestroy(pattern);
    // fontconfig lists one entry per face, so names repeat until sorted and made unique.
    std::sort(families.begin(), families.end());
    families.erase(std::unique(families.begin(), families.end()), families.end());
    return families;
}

} // namespace pdf
