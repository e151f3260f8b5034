#include "panels/PdfPages.h"

#include "platform/Modules.h"

std::shared_ptr<PdfPages> PdfPages::open(const QString& path) {
    const auto openPages = Modules::function<OpenPdfPages>("pdf", openPdfPagesSymbol);
    if (!openPages) return nullptr;
    PdfPages* pages = openPages(path);
    if (!pages) return nullptr;
    return std::shared_ptr<PdfPages>(pages);
}
