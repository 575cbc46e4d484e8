/*
 * Turns a target kind into the word that travels between two starts of the program, and back
 * again. Both directions read one shared table, so a word written by kindName is always read back
 * as the same kind.
 */
#include "app/HelpTarget.h"

namespace app {

namespace {

struct KindName {
    HelpTarget::Kind kind;
    const char* name;
};

constexpr KindName kKindNames[] = {
    {HelpTarget::Kind::None, ""},
    {HelpTarget::Kind::Page, "page"},
    {HelpTarget::Kind::Destination, "dest"},
    {HelpTarget::Kind::Bookmark, "bookmark"},
    {HelpTarget::Kind::Search, "search"},
};

} // namespace

QString HelpTarget::kindName(Kind kind) {
    for (const KindName& entry : kKindNames)
        if (entry.kind == kind) return QString::fromLatin1(entry.name);
    return {};
}

// The match is exact and case-sensitive, so "Page" is refused. An empty word yields None and true.
// On false, kind is left untouched.
bool HelpTarget::kindFromName(const QString& name, Kind& kind) {
    for (const KindName& entry : kKindNames) {
        if (name == QLatin1String(entry.name)) {
            kind = entry.kind;
            return true;
        }
    }
    return false;
}

} // namespace app
