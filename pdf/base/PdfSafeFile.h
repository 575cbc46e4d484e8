// Replaces a file only once its new contents are completely on disk: the bytes go to a temporary
// file in the target's folder (with the target's permissions when it exists), are flushed and
// synced, and the temporary file is then renamed over the target. Any failure removes the
// temporary file and leaves the target as it was.
#pragma once

#include "pdf/base/PdfOutputStream.h"

#include <functional>
#include <string>

namespace pdf {

// Runs produce() with a stream into the temporary file and, when it returns, puts the file in
// place. Errors (PdfException for the file system, anything produce() throws) propagate after
// the clean-up.
void writeFileSafely(const std::string& target, const std::function<void(PdfOutputStream&)>& produce);

} // namespace pdf
