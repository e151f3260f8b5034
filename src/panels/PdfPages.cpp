/*
 * Opens PDFs through a function looked up in a loadable module, returning null when any step
 * fails.
 */
#include "panels/PdfPages.h"

#include "platform/Modules.h"

std::shared_ptr<PdfPages> PdfPages::open(const QByteArray& contents) {
    const auto openPages = Modules::function<OpenPdfPages>("pdf", openPdfPagesSymbol);
    if (!openPages) return nullptr;
    PdfPages* pages = openPages(contents);
    if (!pages) return nullptr;
    return std::shared_ptr<PdfPages>(pages);
}
