// mupdf-first-page BOOK WIDTH LOG: the plain floor of the reader's PDF open, in a fresh process:
// a bare Qt window that opens BOOK with MuPDF alone (one document, no page cache, no threads),
// draws page 1 WIDTH pixels wide and, at the first paint that showed it, appends the monotonic
// clock (ns) to LOG; then it ends.
#include <mupdf/fitz.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include "bench/PaintStamp.h"

namespace {

// Page 1 of file as an RGB image width pixels wide; null when MuPDF cannot draw it.
QImage DrawPage1(const char* file, int width)
{
    fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    if (!ctx)
        return {};
    QImage image;
    fz_document* doc = nullptr;
    fz_page* page = nullptr;
    fz_pixmap* pix = nullptr;
    fz_var(doc);
    fz_var(page);
    fz_var(pix);
    fz_try(ctx)
    {
        fz_register_document_handlers(ctx);
        doc = fz_open_document(ctx, file);
        page = fz_load_page(ctx, doc, 0);
        const fz_rect bounds = fz_bound_page(ctx, page);
        const float scale = float(width) / (bounds.x1 - bounds.x0);
        pix = fz_new_pixmap_from_page(ctx, page, fz_scale(scale, scale), fz_device_rgb(ctx), 0);
        image = QImage(fz_pixmap_samples(ctx, pix), fz_pixmap_width(ctx, pix),
                       fz_pixmap_height(ctx, pix), int(fz_pixmap_stride(ctx, pix)),
                       QImage::Format_RGB888)
                    .copy();
    }
    fz_always(ctx)
    {
        fz_drop_pixmap(ctx, pix);
        fz_drop_page(ctx, page);
        fz_drop_document(ctx, doc);
    }
    fz_catch(ctx)
    {
        image = QImage();
    }
    fz_drop_context(ctx);
    return image;
}

class CPageWindow : public lksbench::CStampWindow {
public:
    CPageWindow(QImage page, QString log) : CStampWindow(std::move(log)), m_page(std::move(page)) {}

protected:
    void PaintPage() override { QPainter(this).drawImage(20, 20, m_page); }

private:
    QImage m_page;
};

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 4)
        return 2;
    const QImage page = DrawPage1(argv[1], atoi(argv[2]));
    if (page.isNull())
        return 1;
    CPageWindow w(page, QString::fromLocal8Bit(argv[3]));
    w.resize(page.width() + 40, page.height() + 40);
    w.show();
    return app.exec();
}
