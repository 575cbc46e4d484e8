/*
 * Builds a CUPS option list from CupsJobOptions, submits the PDF file to the named destination
 * with cupsPrintFile, frees the list and returns the job id. A job id of zero or less becomes a
 * DocumentError that carries CUPS's last error text.
 */
#include "viewer/printing/CupsJob.h"

#include "viewer/base/DocumentError.h"

#include <QFile>

#include <cups/cups.h>

namespace viewer {

int submitCupsJob(const QString& pdfFile, const CupsJobOptions& options) {
    cups_option_t* list = nullptr;
    int count = 0;
    // A copy count below 1 is raised to 1.
    count =
        cupsAddOption("copies", QByteArray::number(std::max(1, options.copies)).constData(), count, &list);
    count = cupsAddOption("multiple-document-handling",
                          options.collate ? "separate-documents-collated-copies"
                                          : "separate-documents-uncollated-copies",
                          count, &list);
    count = cupsAddOption("document-format", "application/pdf", count, &list);
    if (!options.media.isEmpty())
        count = cupsAddOption("media", options.media.toUtf8().constData(), count, &list);
    // Only 3 or 4 are sent; 0 or any other value leaves orientation to the printer.
    if (options.orientation == 3 || options.orientation == 4)
        count = cupsAddOption("orientation-requested", options.orientation == 3 ? "3" : "4", count, &list);
    const int job =
        cupsPrintFile(options.printer.toUtf8().constData(), QFile::encodeName(pdfFile).constData(),
                      options.title.toUtf8().constData(), count, list);
    // The list is freed before the error check, so the failing path frees it too.
    cupsFreeOptions(count, list);
    if (job <= 0) {
        const char* why = cupsLastErrorString();
        throw DocumentError(std::string("The printing system refused the job: ") +
                            (why ? why : "unknown error"));
    }
    return job;
}

} // namespace viewer
