// The arguments of calvarix-manual: at most one target and at most one manual file.
//
//     calvarix-manual [--page N | --dest NAME | --bookmark TITLE | --search TEXT] [FILE]
//
// Without any argument the program starts as it always has, with the launcher.
#pragma once

#include "app/HelpTarget.h"

#include <QString>
#include <QStringList>

namespace app {

struct CommandLine {
    enum class Outcome { Run, Help, Error };

    Outcome outcome = Outcome::Run;
    QString message;   // the usage error, or the help text
    HelpTarget target; // none when no target option was given
    QString file;      // absolute path; empty: the launcher's rule picks the manual

    // Started without arguments: the launcher shows and nothing else changes.
    bool isPlainStart() const { return outcome == Outcome::Run && !target.isSet() && file.isEmpty(); }
};

// Parses the program's arguments (the first is the program itself). Strict: unknown options, a
// second target, a second file, an empty value, a page that is not a whole number from 1, and a
// FILE that is an address rather than a local path are errors.
CommandLine parseCommandLine(const QStringList& arguments);

} // namespace app
