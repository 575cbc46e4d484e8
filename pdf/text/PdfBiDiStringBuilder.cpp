/*
 * Collects appended text and reorders it in toString, but only when some appended piece had a
 * right-to-left marker. In that case the text is grouped into collections of same-class sequences
 * and right-to-left collections are written backwards. Both paths trim white space at both ends.
 */
#include "pdf/text/PdfBiDiStringBuilder.h"

#include "pdf/text/PdfTextUtils.h"
#include "pdf/text/unicode/PdfUnicodeText.h"

#include <algorithm>
#include <vector>

namespace pdf {

namespace {

using unicode::BiDiClass;

std::u32string trimmed(const std::u32string& s) {
    size_t b = 0, e = s.size();
    while (b < e && textutils::isWhiteSpace(s[b]))
        ++b;
    while (e > b && textutils::isWhiteSpace(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

struct Sequence {
    BiDiClass cls;
    std::u32string text;
};

struct Collection {
    BiDiClass direction = BiDiClass::Neutral; // LTR, RTL, or Neutral while no strong class was seen
    std::vector<Sequence> sequences;
};

} // namespace

void BiDiStringBuilder::append(std::u32string_view text) {
    m_text.append(text);
    // Once set, the flag stays set until clear.
    if (!m_hasRtl && textutils::hasRTLMarker(text)) m_hasRtl = true;
}

std::u32string BiDiStringBuilder::toString() const {
    // Text without a right-to-left marker skips classification entirely.
    if (!m_hasRtl) return trimmed(m_text);
    std::vector<Collection> collections(1);
    for (char32_t c : m_text) {
        BiDiClass cls = unicode::bidiClass(c);
        Collection* col = &collections.back();
        // Neutral characters join the current collection; only a strong class opposite to its
        // direction starts a new one. For example, in "abc אבג", "abc" fixes LTR, the space joins
        // that collection and the first Hebrew letter opens an RTL one.
        if (cls == BiDiClass::LTR || cls == BiDiClass::RTL) {
            if (col->direction == BiDiClass::Neutral)
                col->direction = cls;
            else if (col->direction != cls) {
                collections.push_back({cls, {}});
                col = &collections.back();
            }
        }
        // A new sequence starts at every class change, so a space between two RTL words is a
        // sequence of its own.
        if (col->sequences.empty() || col->sequences.back().cls != cls) col->sequences.push_back({cls, {}});
        col->sequences.back().text.push_back(c);
    }
    std::u32string out;
    for (const Collection& col : collections) {
        // A collection that saw no strong character stays Neutral and is written as it is.
        if (col.direction != BiDiClass::RTL) {
            for (const Sequence& s : col.sequences)
                out += s.text;
            continue;
        }
        for (auto it = col.sequences.rbegin(); it != col.sequences.rend(); ++it) {
            // Digits inside an RTL collection keep their left-to-right order while the sequences
            // around them are reversed.
            if (it->cls == BiDiClass::Numeric) {
                out += it->text;
                continue;
            }
            for (auto c = it->text.rbegin(); c != it->text.rend(); ++c)
                out.push_back(unicode::mirrored(*c));
        }
    }
    return trimmed(out);
}

} // namespace pdf
