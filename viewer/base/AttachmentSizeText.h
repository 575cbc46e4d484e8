// The size of an attachment as the viewer shows it ("1.5 KB"): the engine's own formatter, reached
// through the engine bridge so that the panes need no engine header.
#pragma once

#include <QString>

namespace viewer {

QString attachmentSizeText(qint64 size);

} // namespace viewer
