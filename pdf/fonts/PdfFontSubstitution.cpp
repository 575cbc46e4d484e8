/*
 * Turns a PDF font name and its descriptor hints into a request for an installed font: family,
 * generic class, language, bold and italic. Style words are split off the name, and the rest is
 * normalised and looked up in a table of PostScript, Windows and CJK aliases. When the table has
 * no entry, the generic class comes from the descriptor flags and family class. A CIDSystemInfo
 * ordering sets the language. Two helpers serve the loader's fallbacks: one names the families
 * with standard metrics for a generic class, and one gives the width scale that fits a substitute
 * glyph to the document's width.
 */
#include "pdf/fonts/PdfFontSubstitution.h"

#include "pdf/base/PdfUtils.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace pdf {

namespace {

// Style words, longest alternatives first where one contains another.
const char* const kStyleWords[] = {"semibold", "semilight", "demibold", "demi",    "light",
                                   "black",    "bold",      "italic",   "oblique", "md",
                                   "sb",       "bd",        "it",       "scn",     "mt"};

std::string lower(std::string_view s) {
    std::string r(s);
    for (auto& c : r)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

// Removes every occurrence of the style words (case-insensitive) and collects them in list order.
void splitStyle(std::string_view name, std::string& family, std::string& style) {
    // Searches run on a lower-cased copy while erasing from both copies at the same offsets, so
    // the case checks on work stay aligned with lowerName.
    std::string lowerName = lower(name);
    std::string work(name);
    style.clear();
    // Style words only count after the family part: a name like "Italianno" keeps its letters.
    size_t sep = lowerName.find_first_of(",-");
    // With a separator, every match at or after it is removed. Example: "Arial,BoldItalic" loses
    // "bold" then "italic", giving family "Arial" and style "bolditalic".
    size_t from = sep == std::string::npos ? 0 : sep;
    // Without a separator, only a capitalised word at the end counts ("ArialBold", "TimesNewRomanPSMT").
    for (const char* word : kStyleWords) {
        std::string w = word;
        for (;;) {
            // After an erase the search restarts from the same point, so repeated words are all
            // removed. A skipped match moves the search one past it.
            size_t at = lowerName.find(w, from);
            if (at == std::string::npos) break;
            if (sep == std::string::npos) {
                // must start with an upper-case letter (or be "MT"), and not be the whole name
                if (at == 0 || !std::isupper(static_cast<unsigned char>(work[at]))) {
                    from = at + 1;
                    continue;
                }
            }
            style += w;
            lowerName.erase(at, w.size());
            work.erase(at, w.size());
        }
        from = sep == std::string::npos ? 0 : sep;
    }
    // Trailing separators left by the erasures are trimmed and any other commas dropped. Example:
    // "ArialBold" becomes "Arial", and "TimesNewRomanPSMT" loses "MT" to become "TimesNewRomanPS".
    while (!work.empty() && (work.back() == ' ' || work.back() == ',' || work.back() == '-'))
        work.pop_back();
    work.erase(std::remove(work.begin(), work.end(), ','), work.end());
    family = work;
}

// Example: "Times New Roman" and "Times_New-Roman" both give "timesnewroman".
std::string normalise(std::string_view s) {
    std::string r;
    for (char c : s) {
        if (c == ' ' || c == '-' || c == ',' || c == '_') continue;
        r.push_back(char(std::tolower(static_cast<unsigned char>(c))));
    }
    return r;
}

// A table row, matched on the normalised key, giving the family, generic class and language to
// request; an empty string leaves that field unset.
struct Alias {
    const char* key;
    const char* family;
    const char* generic;
    const char* language;
};

// Normalised keys of PostScript, Windows and CJK names and what to ask fontconfig for.
const Alias kAliases[] = {
    {"courier", "Courier", "monospace", ""},
    {"couriernew", "Courier New", "monospace", ""},
    {"couriernewps", "Courier New", "monospace", ""},
    {"courierps", "Courier", "monospace", ""},
    {"times", "Times", "serif", ""},
    {"timesroman", "Times", "serif", ""},
    {"timesnewroman", "Times New Roman", "serif", ""},
    {"timesnewromanps", "Times New Roman", "serif", ""},
    {"helvetica", "Helvetica", "sans-serif", ""},
    {"helveticacompressed", "Helvetica", "sans-serif", ""},
    {"arial", "Arial", "sans-serif", ""},
    {"arialmt", "Arial", "sans-serif", ""},
    {"symbol", "Symbol", "", ""},
    {"zapfdingbats", "ZapfDingbats", "", ""},
    {"dingbats", "ZapfDingbats", "", ""},
    // Chinese (simplified)
    {"simsun", "SimSun", "serif", "zh-cn"},
    {"nsimsun", "NSimSun", "serif", "zh-cn"},
    {"宋体", "SimSun", "serif", "zh-cn"},
    {"新宋体", "NSimSun", "serif", "zh-cn"},
    {"simhei", "SimHei", "sans-serif", "zh-cn"},
    {"黑体", "SimHei", "sans-serif", "zh-cn"},
    {"microsoftyahei", "Microsoft YaHei", "sans-serif", "zh-cn"},
    {"微软雅黑", "Microsoft YaHei", "sans-serif", "zh-cn"},
    {"kaiti", "KaiTi", "serif", "zh-cn"},
    {"kaitigb2312", "KaiTi", "serif", "zh-cn"},
    {"楷体", "KaiTi", "serif", "zh-cn"},
    {"楷体gb2312", "KaiTi", "serif", "zh-cn"},
    {"fangsong", "FangSong", "serif", "zh-cn"},
    {"fangsonggb2312", "FangSong", "serif", "zh-cn"},
    {"仿宋", "FangSong", "serif", "zh-cn"},
    {"仿宋gb2312", "FangSong", "serif", "zh-cn"},
    {"stsong", "STSong", "serif", "zh-cn"},
    {"stsonglight", "STSong", "serif", "zh-cn"},
    {"stsongstdlight", "STSong", "serif", "zh-cn"},
    {"adobesongstd", "Adobe Song Std", "serif", "zh-cn"},
    {"adobesongstdlight", "Adobe Song Std", "serif", "zh-cn"},
    {"stheiti", "STHeiti", "sans-serif", "zh-cn"},
    {"adobeheitistd", "Adobe Heiti Std", "sans-serif", "zh-cn"},
    {"stkaiti", "STKaiti", "serif", "zh-cn"},
    {"stfangsong", "STFangsong", "serif", "zh-cn"},
    {"华文宋体", "STSong", "serif", "zh-cn"},
    {"华文黑体", "STHeiti", "sans-serif", "zh-cn"},
    {"华文楷体", "STKaiti", "serif", "zh-cn"},
    {"华文仿宋", "STFangsong", "serif", "zh-cn"},
    {"方正小标宋简体", "FZXiaoBiaoSong-B05S", "serif", "zh-cn"},
    {"fzxiaobiaosongb05s", "FZXiaoBiaoSong-B05S", "serif", "zh-cn"},
    // Chinese (traditional)
    {"mingliu", "MingLiU", "serif", "zh-tw"},
    {"pmingliu", "PMingLiU", "serif", "zh-tw"},
    {"细明体", "MingLiU", "serif", "zh-tw"},
    {"新细明体", "PMingLiU", "serif", "zh-tw"},
    {"msung", "MSung", "serif", "zh-tw"},
    {"msunglight", "MSung", "serif", "zh-tw"},
    {"mhei", "MHei", "sans-serif", "zh-tw"},
    // Japanese
    {"msmincho", "MS Mincho", "serif", "ja"},
    {"mspmincho", "MS PMincho", "serif", "ja"},
    {"msgothic", "MS Gothic", "sans-serif", "ja"},
    {"mspgothic", "MS PGothic", "sans-serif", "ja"},
    {"ｍｓ明朝", "MS Mincho", "serif", "ja"},
    {"ｍｓゴシック", "MS Gothic", "sans-serif", "ja"},
    {"heiseiminw3", "HeiseiMin", "serif", "ja"},
    {"heiseikakugow5", "HeiseiKakuGo", "sans-serif", "ja"},
    {"kozminpr6n", "Kozuka Mincho", "serif", "ja"},
    {"kozminpr6nregular", "Kozuka Mincho", "serif", "ja"},
    {"kozminprolight", "Kozuka Mincho", "serif", "ja"},
    {"kozgopr6n", "Kozuka Gothic", "sans-serif", "ja"},
    // Korean
    {"batang", "Batang", "serif", "ko"},
    {"gulim", "Gulim", "sans-serif", "ko"},
    {"dotum", "Dotum", "sans-serif", "ko"},
    {"hysmyeongjomedium", "HYSMyeongJo", "serif", "ko"},
    {"hygothicmedium", "HYGothic", "sans-serif", "ko"},
};

const Alias* findAlias(std::string_view key) {
    for (const auto& a : kAliases) {
        if (key == a.key) return &a;
    }
    return nullptr;
}

bool containsAny(const std::string& s, std::initializer_list<const char*> words) {
    for (const char* w : words) {
        if (s.find(w) != std::string::npos) return true;
    }
    return false;
}

} // namespace

PdfStandardMetricFamilies standardMetricFamilies(std::string_view generic) {
    if (generic == "serif") return {"Liberation Serif", "Nimbus Roman"};
    if (generic == "sans-serif") return {"Liberation Sans", "Nimbus Sans"};
    if (generic == "monospace") return {"Liberation Mono", "Nimbus Mono PS"};
    return {};
}

float substituteScaleFor(double documentWidth, double faceAdvance) {
    // Returns 1 for a width or advance that is zero, negative or NaN, or a width that is infinite.
    // A ratio within 1% of 1 also gives 1. Other ratios are clamped to 0.25..4 and rounded to
    // steps of 1/128.
    if (!(documentWidth > 0) || !(faceAdvance > 0) || !std::isfinite(documentWidth)) return 1;
    double s = documentWidth / faceAdvance;
    if (std::fabs(s - 1) < 0.01) return 1;
    return float(std::round(std::clamp(s, 0.25, 4.0) * 128) / 128);
}

// Example: "Arial-BoldMT" loses "bold" and "mt" after the hyphen, giving the key "arial".
std::string substitutionFamilyKey(std::string_view name) {
    std::string family, style;
    splitStyle(name, family, style);
    return normalise(family);
}

PdfSubstitutionRequest substitutionRequest(std::string_view rawName, uint32_t flags, int weight,
                                           double italicAngle, std::string_view ordering, int familyClass) {
    std::string name(rawName);
    // Names that are not valid UTF-8 are converted from ANSI bytes, so CJK aliases such as "宋体"
    // can match.
    if (!PdfUtils::isValidUtf8(name)) name = PdfUtils::ansiToUtf8(name); // names written in GBK bytes
    PdfSubstitutionRequest r;
    std::string family;
    splitStyle(name, family, r.style);
    std::string key = normalise(family);
    const Alias* alias = findAlias(key);
    if (!alias) {
        // "STSong-Light-UniGB-UCS2-H" style names, "SimSun,Bold": try the part before a separator.
        size_t cut = name.find_first_of(",-");
        if (cut != std::string::npos) alias = findAlias(normalise(name.substr(0, cut)));
    }
    // A trailing "ps" is also stripped, so "arialps" finds the "arial" entry.
    if (!alias && key.size() > 2 && key.compare(key.size() - 2, 2, "ps") == 0)
        alias = findAlias(key.substr(0, key.size() - 2));
    if (alias) {
        r.family = alias->family;
        r.generic = alias->generic;
        r.language = alias->language;
    } else {
        r.family = family;
        // Flag bit 1 (FixedPitch) gives monospace. Family class 8 gives sans-serif. Family classes
        // 1 to 7 give serif, as does the Serif flag (bit 2) when no family class is known.
        // Everything else falls back to sans-serif.
        if (flags & 1u)
            r.generic = "monospace";
        else if (familyClass == 8)
            r.generic = "sans-serif";
        else if ((familyClass >= 1 && familyClass <= 7) || (familyClass < 0 && (flags & 2u)))
            r.generic = "serif";
        else
            r.generic = "sans-serif";
    }
    // A CIDSystemInfo ordering overrides any language from the alias table.
    if (ordering == "GB1")
        r.language = "zh-cn";
    else if (ordering == "CNS1")
        r.language = "zh-tw";
    else if (ordering == "Japan1")
        r.language = "ja";
    else if (ordering == "Korea1" || ordering == "KR")
        r.language = "ko";
    if (!alias && !r.language.empty()) {
        // CJK families by their usual name parts: Song, Ming, Mincho, Kai, Fang, Batang,
        // Myeongjo are serif designs; Hei, Gothic, Gulim, Dotum are sans.
        std::string l = lower(name);
        // Serif name parts are checked first, so a name containing both kinds of part counts as
        // serif.
        if (containsAny(
                l, {"song", "ming", "mincho", "kai", "fang", "batang", "myeongjo", "宋", "明", "楷", "仿"}))
            r.generic = "serif";
        else if (containsAny(l, {"hei", "gothic", "gulim", "dotum", "黑"}))
            r.generic = "sans-serif";
    }
    // No monospace class is asked for with a CJK language; sans-serif is used instead.
    if (!r.language.empty() && r.generic == "monospace") r.generic = "sans-serif";
    // ForceBold (flag 0x40000) counts only when the name also carried a style word; a weight of
    // 600 or more counts on its own.
    r.bold = containsAny(r.style, {"demibold", "demi", "black", "bold", "bd"}) ||
             ((flags & 0x40000u) && !r.style.empty()) || weight >= 600;
    // Any nonzero ItalicAngle marks the font italic, whatever its sign.
    r.italic = containsAny(r.style, {"italic", "oblique", "it"}) || italicAngle != 0;
    return r;
}

} // namespace pdf
