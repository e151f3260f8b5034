#pragma once

#include <QByteArray>

#include <memory>

class QAbstractScrollArea;
class QWidget;

// A PDF document opened for the preview. The PDF engine is the module "pdf" (see
// platform/Modules.h), loaded with the first PDF a preview shows.
class PdfPages {
public:
    virtual ~PdfPages() = default;
    virtual int pageCount() const = 0;
    // A view of the pages, one below the other, fitted to its width; a child of `parent`. The
    // document must outlive it.
    virtual QAbstractScrollArea* makeView(QWidget* parent) = 0;

    // Opens the document `contents`, on any thread; it then belongs to the main thread. None
    // when it cannot be read, has no pages, or the module is missing. Held in memory: read from
    // its file, a page would be read as it is drawn, and a volume that stops answering would hold
    // the drawing and with it the window's thread.
    static std::shared_ptr<PdfPages> open(const QByteArray& contents);
};

// What the module offers, by this name.
using OpenPdfPages = PdfPages* (*)(const QByteArray& contents);
inline constexpr const char* openPdfPagesSymbol = "tarnwellOpenPdfPages";
