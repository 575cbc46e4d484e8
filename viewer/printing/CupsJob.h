// Handing a finished print job (a PDF file of sheets) to the printing system.
#pragma once

#include <QString>

namespace viewer {

struct CupsJobOptions {
    QString printer; // a destination name as QPrinterInfo lists it
    QString title;
    int copies = 1;
    bool collate = true;
    QString media;       // "A4", "Letter", … (empty: the printer's default)
    int orientation = 0; // 0 as the sheets are, 3 portrait, 4 landscape
};

// Submits the file; the job's id, or throws pdf::PdfException with the printing system's message.
int submitCupsJob(const QString& pdfFile, const CupsJobOptions& options);

} // namespace viewer
