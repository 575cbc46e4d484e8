// calvpdf: the engine from the command line. Exit codes: 0 success, 1 document error, 2 bad usage.
#include "cli/CliCommand.h"

#include "pdf/base/PdfException.h"

#include <algorithm>
#include <cstdio>
#include <iostream>

namespace cli {

// The registry is a function-local static, so it is built on the first call. A registration made
// from another file's static initialiser therefore finds it ready, whatever order the files
// initialise in.
static std::vector<CliCommand>& table() {
    static std::vector<CliCommand> commands;
    return commands;
}

// The result is always true. Commands are appended in call order, and duplicates are kept.
bool registerCliCommand(CliCommand command) {
    table().push_back(std::move(command));
    return true;
}

const std::vector<CliCommand>& cliCommands() {
    return table();
}

// True when the option was given at least once, whether or not it carried a value.
bool ParsedArgs::has(const std::string& name) const {
    return std::any_of(options.begin(), options.end(), [&](auto& o) { return o.first == name; });
}

// Searches from the back, so the last of a repeated option wins. For example, "-o a -o b" gives
// "b". When the option is absent, def is returned.
std::string ParsedArgs::value(const std::string& name, const std::string& def) const {
    for (auto it = options.rbegin(); it != options.rend(); ++it)
        if (it->first == name) return it->second;
    return def;
}

// For example, "--out=x.pdf" gives ("--out", "x.pdf"). "-o x" gives ("-o", "x") only when "-o" is
// in withValue. A "--flag" not in withValue gives ("--flag", ""). "-" and "-5" stay positional.
ParsedArgs parseArgs(const std::vector<std::string>& args, const std::vector<std::string>& withValue) {
    ParsedArgs parsed;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a.size() > 1 && a[0] == '-' && !(a.size() > 1 && std::isdigit((unsigned char)a[1]))) {
            std::string name = a, value;
            auto eq = a.find('=');
            // Only the "--" form splits at '='; "-o=x" is kept whole as the option name.
            if (eq != std::string::npos && a.rfind("--", 0) == 0) {
                name = a.substr(0, eq);
                value = a.substr(eq + 1);
                parsed.options.emplace_back(name, value);
                continue;
            }
            if (std::find(withValue.begin(), withValue.end(), name) != withValue.end()) {
                if (i + 1 >= args.size()) throw UsageError("option " + name + " needs a value");
                value = args[++i];
            }
            parsed.options.emplace_back(name, value);
        } else {
            parsed.positional.push_back(a);
        }
    }
    return parsed;
}

static void printHelp() {
    std::cout << "calvpdf: the Calvarix manual reader's PDF engine from the command line\n\n"
                 "usage: calvpdf COMMAND [ARGS...]\n"
                 "       calvpdf COMMAND --help\n\ncommands:\n";
    // Copied, so that sorting for display leaves registration order untouched.
    auto commands = cliCommands();
    std::sort(commands.begin(), commands.end(), [](auto& a, auto& b) { return a.name < b.name; });
    for (auto& c : commands) {
        std::string head = "  " + c.name + " " + c.usage;
        std::cout << head;
        // Pads the name and usage to column 44. A longer head gets no padding, only the two spaces
        // before the summary.
        for (size_t n = head.size(); n < 44; ++n)
            std::cout << ' ';
        std::cout << "  " << c.summary << "\n";
    }
    std::cout << "\nexit codes: 0 success, 1 document error, 2 bad usage\n";
}

} // namespace cli

int main(int argc, char** argv) {
    using namespace cli;
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        printHelp();
        // With no command at all, help is printed but the run still counts as bad usage.
        return 2;
    }
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        printHelp();
        return 0;
    }
    const CliCommand* command = nullptr;
    // When two commands share a name, the one registered last is used.
    for (auto& c : cliCommands())
        if (c.name == args[0]) command = &c;
    if (!command) {
        std::cerr << "calvpdf: unknown command '" << args[0] << "' (see calvpdf --help)\n";
        return 2;
    }
    std::vector<std::string> rest(args.begin() + 1, args.end());
    // "--help" anywhere after the command, even where an option expects a value, shows that
    // command's help instead of running it.
    if (std::find(rest.begin(), rest.end(), "--help") != rest.end()) {
        std::cout << "usage: calvpdf " << command->name << " " << command->usage << "\n"
                  << command->summary << "\n";
        if (!command->details.empty()) std::cout << "\n" << command->details << "\n";
        return 0;
    }
    // Usage errors give 2 and repeat the command's usage line. Document errors give 1. An aborted
    // parse prints the fixed invalid-PDF message rather than its own text.
    try {
        return command->run(rest);
    } catch (const UsageError& e) {
        std::cerr << "calvpdf " << command->name << ": " << e.what() << "\nusage: calvpdf " << command->name
                  << " " << command->usage << "\n";
        return 2;
    } catch (const pdf::PdfException& e) {
        std::cerr << e.what() << "\n";
        return 1;
    } catch (const pdf::PdfAbortException&) {
        std::cerr << pdf::kInvalidPdfMessage << "\n";
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "calvpdf " << command->name << ": " << e.what() << "\n";
        return 1;
    }
}
