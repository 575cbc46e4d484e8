// Where a start from another program asks the manual to open: a page, a named destination, an
// outline entry or a text to find. It only ever leads to a place in the document; it never runs
// an action of the document.
#pragma once

#include <QString>

namespace app {

struct HelpTarget {
    enum class Kind { None, Page, Destination, Bookmark, Search };

    Kind kind = Kind::None;
    QString value; // the page number as typed, the name, the title or the text

    bool isSet() const { return kind != Kind::None; }
    bool operator==(const HelpTarget&) const = default;

    // The kind as it travels between two starts of the program ("page", "dest", "bookmark",
    // "search", "" for none) and back; false for a word that names no kind.
    static QString kindName(Kind kind);
    static bool kindFromName(const QString& name, Kind& kind);
};

} // namespace app
