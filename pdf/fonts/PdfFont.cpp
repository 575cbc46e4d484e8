#include "pdf/fonts/PdfFont.h"
#include "pdf/fonts/platform/PdfFontFace.h"
