// Puts the characters of a word part or line into reading order. Runs of characters of one class
// form sequences; a strong class fixes the direction of a collection of sequences and a change of
// strong direction starts the next collection. Right-to-left collections are written with their
// sequences in reverse order, numbers kept as they are and every other sequence reversed with its
// brackets mirrored. This is all the bidirectional treatment the reader does; it is not the
// full Unicode bidirectional algorithm.
#pragma once

#include <string>
#include <string_view>

namespace pdf {

class BiDiStringBuilder {
public:
    void append(std::u32string_view text);
    // The text in reading order, without leading and trailing white space.
    std::u32string toString() const;
    void clear() { m_text.clear(), m_hasRtl = false; }

private:
    std::u32string m_text;
    bool m_hasRtl = false;
};

} // namespace pdf
