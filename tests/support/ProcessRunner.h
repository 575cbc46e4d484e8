// Running calvpdf and reference tools as processes from tests.
#pragma once

#include <array>
#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace testsupport {

struct ProcessResult {
    int exitCode = -1;  // -1 when the process did not exit normally
    std::string output; // standard output (and standard error where the command line sends it there)
};

// Runs a shell command line and captures its standard output.
inline ProcessResult runProcess(const std::string& commandLine) {
    ProcessResult result;
    FILE* pipe = popen(commandLine.c_str(), "r");
    if (!pipe) return result;
    std::array<char, 65536> buffer;
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        result.output.append(buffer.data(), n);
    int status = pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

#ifdef CALV_CLI_PATH
// Runs calvpdf with the given arguments; standard error is captured with standard output.
inline ProcessResult runCli(const std::string& arguments) {
    return runProcess(std::string(CALV_CLI_PATH) + " " + arguments + " 2>&1");
}
#endif

// The lines of a text, without their line ends (a last line without one is dropped).
inline std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        out.push_back(text.substr(start, nl - start));
    return out;
}

} // namespace testsupport
