// What corpus tests do when they cannot run: on a newcomer's machine without the corpus (or
// without a reference tool) they skip with a message; when CALV_REQUIRE_CORPUS is set, as CI
// sets it, the same condition fails the test, so a missing corpus cannot pass as green.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace testsupport {

inline bool corpusRequired() {
    const char* value = std::getenv("CALV_REQUIRE_CORPUS");
    return value && *value && std::strcmp(value, "0") != 0;
}

} // namespace testsupport

// Use as `CALV_CORPUS_UNAVAILABLE() << "why";` inside a test body: it returns from the test,
// skipped or failed.
#define CALV_CORPUS_UNAVAILABLE()                                                                            \
    return ::testing::internal::AssertHelper(                                                                \
               testsupport::corpusRequired() ? ::testing::TestPartResult::kFatalFailure                      \
                                             : ::testing::TestPartResult::kSkip,                             \
               __FILE__, __LINE__,                                                                           \
               testsupport::corpusRequired() ? "CALV_REQUIRE_CORPUS is set and this test cannot run"         \
                                             : "Skipped") = ::testing::Message()
