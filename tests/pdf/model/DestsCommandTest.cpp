// calvpdf dests, run as a process on the help manual fixture: every named destination with where
// it leads, and the lookup of one name as the reader's --dest does it.
#include "support/ProcessRunner.h"

#include <gtest/gtest.h>

namespace {

using testsupport::runCli;

const std::string kManual = std::string("'") + CALV_FIXTURE_DIR + "/manual/help-manual.pdf'";

TEST(DestsCommand, ListsNameTreeThenCatalogDestinations) {
    auto all = runCli("dests " + kManual);
    EXPECT_EQ(all.exitCode, 0);
    EXPECT_EQ(all.output, "chapter-3\tpage 5 XYZ left=0 top=300 zoom=-\n"
                          "intro\tpage 2 Fit\n"
                          "功能区\tpage 4 Fit\n"
                          "legacy\tpage 6 Fit\n");
}

TEST(DestsCommand, LooksOneNameUp) {
    const struct {
        const char* arguments;
        int exitCode;
        const char* output;
    } cases[] = {
        {"--name legacy", 0, "legacy\tpage 6 Fit\n"},
        {"--name 功能区", 0, "功能区\tpage 4 Fit\n"},
        {"--name chapter-9", 1, "no destination named \"chapter-9\"\n"},
        {"--name", 2, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        auto result = runCli("dests " + kManual + " " + c.arguments);
        EXPECT_EQ(result.exitCode, c.exitCode);
        if (c.output) {
            EXPECT_EQ(result.output, c.output);
        }
    }
    EXPECT_EQ(runCli("dests").exitCode, 2);
}

} // namespace
