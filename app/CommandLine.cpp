/*
 * Turns the raw argument list into a CommandLine. QCommandLineParser reads the options first. The
 * four target options are then checked for exclusivity, a page value is normalised, and the single
 * positional argument becomes an absolute local path. Every rule that fails returns early through
 * error() with outcome Error. Help returns outcome Help with the parser's text, and anything else
 * returns Run.
 */
#include "app/CommandLine.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QRegularExpression>

namespace app {

namespace {

CommandLine error(const QString& message) {
    CommandLine line;
    line.outcome = CommandLine::Outcome::Error;
    line.message = message;
    return line;
}

// "http://…", "file:/…", "smb:…": an address, not a path of this machine.
bool looksLikeAddress(const QString& argument) {
    // Matches a letter followed by letters, digits, "+", "." or "-" and then a colon at the very
    // start, as in "http:" or "smb:".
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    return scheme.match(argument).hasMatch();
}

} // namespace

CommandLine parseCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Opens the user manual. With a target the manual opens at that place; a manual "
                       "that is already open in a reader window is shown there."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Shows this help."));
    const QCommandLineOption page(QStringLiteral("page"),
                                  QStringLiteral("Opens page N (1 is the first page)."), QStringLiteral("N"));
    const QCommandLineOption dest(QStringLiteral("dest"), QStringLiteral("Opens the named destination NAME."),
                                  QStringLiteral("NAME"));
    const QCommandLineOption bookmark(
        QStringLiteral("bookmark"),
        QStringLiteral("Opens the bookmark titled TITLE (exact, else ignoring white space and "
                       "full-width/half-width differences)."),
        QStringLiteral("TITLE"));
    const QCommandLineOption search(
        QStringLiteral("search"), QStringLiteral("Opens the find panel with TEXT and shows the first match."),
        QStringLiteral("TEXT"));
    parser.addOptions({help, page, dest, bookmark, search});
    parser.addPositionalArgument(QStringLiteral("FILE"),
                                 QStringLiteral("The manual (a local PDF file). Without it the newest "
                                                "manual beside the program opens."),
                                 QStringLiteral("[FILE]"));

    // Fails on unknown options or an option given without its value; the parser's own wording
    // becomes the message.
    if (!parser.parse(arguments)) return error(parser.errorText());
    // Help is answered before the target and file rules run, so "-h" together with two targets
    // still prints help.
    if (parser.isSet(help)) {
        CommandLine line;
        line.outcome = CommandLine::Outcome::Help;
        line.message = parser.helpText();
        return line;
    }

    CommandLine line;
    // The options are examined in this order. Whichever two collide, the same message is returned.
    const std::pair<const QCommandLineOption*, HelpTarget::Kind> targets[] = {
        {&page, HelpTarget::Kind::Page},
        {&dest, HelpTarget::Kind::Destination},
        {&bookmark, HelpTarget::Kind::Bookmark},
        {&search, HelpTarget::Kind::Search},
    };
    for (const auto& [option, kind] : targets) {
        const QStringList values = parser.values(*option);
        if (values.isEmpty()) continue;
        // This rejects both two different targets and the same one repeated, e.g. "--page 2 --page
        // 3" gives values.size() == 2.
        if (line.target.isSet() || values.size() > 1)
            return error(QStringLiteral("Give at most one of --page, --dest, --bookmark and --search."));
        // "--dest=" gives an empty value; names().front() supplies the option's name, e.g. "dest",
        // for the message.
        if (values.front().isEmpty())
            return error(QStringLiteral("--%1 needs a value.").arg(option->names().front()));
        line.target = {kind, values.front()};
    }
    // Without a target the kind is None, so this check is skipped.
    if (line.target.kind == HelpTarget::Kind::Page) {
        bool ok = false;
        const int number = line.target.value.toInt(&ok);
        if (!ok || number < 1)
            return error(
                QStringLiteral("--page needs a page number from 1, not \"%1\".").arg(line.target.value));
        // Writes the number back in canonical form, e.g. "+5" or "007" becomes "5" or "7".
        line.target.value = QString::number(number);
    }

    const QStringList files = parser.positionalArguments();
    if (files.size() > 1) return error(QStringLiteral("Give at most one FILE."));
    if (!files.isEmpty()) {
        const QString& file = files.front();
        if (file.isEmpty()) return error(QStringLiteral("FILE is empty."));
        if (looksLikeAddress(file))
            return error(QStringLiteral("FILE must be a local path, not an address: %1").arg(file));
        // A relative path is resolved against the current directory. The file need not exist yet;
        // opening it reports that.
        line.file = QFileInfo(file).absoluteFilePath();
    }
    return line;
}

} // namespace app
