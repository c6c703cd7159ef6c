/*
 * Helpers shared by the PDF tests: one temporary directory for the run, fixture books written
 * there on first request and then reused, catalogue files looked up by name, a view shown on
 * screen at a given size, and snapshots of what that view has painted.
 */
#include "PdfTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

#include "engines/pdf/fixtures/PdfFixtures.h"

namespace pdftest {

QString TempDir()
{
    // Made on first call and kept until the program exits, so every fixture of the run lands in
    // one directory.
    static QTemporaryDir dir;
    return dir.path();
}

QString StandardFixture()
{
    const QString path = TempDir() + "/standard.pdf";
    if (!QFileInfo::exists(path)) {
        EXPECT_TRUE(lks::pdf::fixtures::WriteStandardFixture(path));
    }
    return path;
}

QString BookFixture(int nPages)
{
    const QString path = TempDir() + QString("/book%1.pdf").arg(nPages);
    // Written once per run and shared, so a test that changes a book must copy it first.
    if (!QFileInfo::exists(path)) {
        EXPECT_TRUE(lks::pdf::fixtures::WriteBookPdf(path, nPages));
    }
    return path;
}

QString CatalogueFile(const QString& name)
{
    QString dir = qEnvironmentVariable("LKS_CATALOGUE_FIXTURES");
    if (dir.isEmpty())
        dir = QStringLiteral(LKS_CATALOGUE_FIXTURES);
    const QString path = dir + "/" + name;
    // An empty path tells the caller the catalogue file is absent.
    return QFileInfo(path).isFile() ? path : QString();
}

std::unique_ptr<lks::pdf::COrvexPDFSDK> MakeView(int w, int h)
{
    auto view = std::make_unique<lks::pdf::COrvexPDFSDK>();
    view->resize(w, h);
    view->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    return view;
}

QImage Snapshot(lks::pdf::COrvexPDFSDK& view)
{
    // Events are handled on both sides of the wait so the grab holds the finished paint.
    QApplication::processEvents();
    view.WaitForRendering();
    QApplication::processEvents();
    return view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

int DarkestAround(const QImage& img, QPoint at, int radius)
{
    // Darkness is 255 minus the gray level: white scores 0, black 255. Pixels outside the image
    // are skipped, so radius 1 checks at most nine pixels.
    int darkest = 0;
    for (int y = at.y() - radius; y <= at.y() + radius; ++y)
        for (int x = at.x() - radius; x <= at.x() + radius; ++x)
            if (img.rect().contains(x, y))
                darkest = std::max(darkest, 255 - qGray(img.pixel(x, y)));
    return darkest;
}

}  // namespace pdftest
