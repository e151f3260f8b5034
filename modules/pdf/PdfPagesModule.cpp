// The module "pdf": PDF documents through Qt PDF, for the preview (panels/PdfPages.h).
#include <QBuffer>
#include <QCoreApplication>
#include <QPdfDocument>
#include <QPdfView>
#include <QPointer>

#include <type_traits>

#include "panels/PdfPages.h"

namespace {

class QtPdfPages final : public PdfPages {
public:
    explicit QtPdfPages(QPdfDocument* document) : document(document) {}
    // The document may still be drawn by a view the main thread has yet to delete.
    ~QtPdfPages() override {
        if (document) document->deleteLater();
    }

    int pageCount() const override { return document ? document->pageCount() : 0; }

    QAbstractScrollArea* makeView(QWidget* parent) override {
        auto* view = new QPdfView(parent);
        view->setPageMode(QPdfView::PageMode::MultiPage);
        view->setZoomMode(QPdfView::ZoomMode::FitToWidth);
        view->setPageSpacing(8);
        view->setDocument(document);
        return view;
    }

private:
    QPointer<QPdfDocument> document;
};

}  // namespace

extern "C" Q_DECL_EXPORT PdfPages* tarnwellOpenPdfPages(const QByteArray& contents) {
    auto* document = new QPdfDocument(nullptr);
    // The bytes go with the document, which reads them for as long as it draws pages.
    auto* source = new QBuffer(document);
    source->setData(contents);
    source->open(QIODevice::ReadOnly);
    document->load(source);
    if (document->status() != QPdfDocument::Status::Ready || document->pageCount() <= 0) {
        delete document;
        return nullptr;
    }
    document->moveToThread(QCoreApplication::instance()->thread());
    return new QtPdfPages(document);
}

static_assert(std::is_same_v<decltype(&tarnwellOpenPdfPages), OpenPdfPages>);
