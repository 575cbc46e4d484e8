// The subcommand table of calvpdf. Each subcommand lives in its own file and registers itself:
//
//   static const bool registered = registerCliCommand({"info", "FILE [--password PW]",
//       "print what the document is", &runInfo});
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace cli {

// Thrown for bad usage: calvpdf prints the message and the command's usage and exits with 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct CliCommand {
    std::string name;
    std::string usage;                                            // arguments, e.g. "FILE OBJNUM"
    std::string summary;                                          // one line for --help
    std::function<int(const std::vector<std::string>& args)> run; // returns the exit code
    std::string details;                                          // further lines for "calvpdf CMD --help"
};

bool registerCliCommand(CliCommand command);
const std::vector<CliCommand>& cliCommands();

// Small argument helpers shared by the subcommands.
struct ParsedArgs {
    std::vector<std::string> positional;
    std::vector<std::pair<std::string, std::string>> options; // "--name" -> value ("" for flags)
    bool has(const std::string& name) const;
    std::string value(const std::string& name, const std::string& def = {}) const;
};
// Options listed in withValue take the next argument as their value ("-r 96" or "--password=x").
ParsedArgs parseArgs(const std::vector<std::string>& args, const std::vector<std::string>& withValue);

} // namespace cli
