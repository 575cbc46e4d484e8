// The document source of the program: our PDF engine.
#pragma once

#include "viewer/base/DocumentSource.h"

namespace viewer {

std::unique_ptr<DocumentSource> createEngineDocumentSource();

} // namespace viewer
