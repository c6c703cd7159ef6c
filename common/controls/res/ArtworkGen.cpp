// Paints every picture of the list it is linked with into <outdir> and writes artwork.qrc.
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTextStream>
#include <cstdio>

#include "common/controls/res/ArtPaint.h"
#include "common/controls/res/RawPicture.h"

int main(int argc, char** argv)
{
    // Font and text drawing need a QGuiApplication to exist before any picture is painted.
    QGuiApplication app(argc, argv);
    // A missing output folder exits with 2; painting or writing problems end with 1.
    if (argc < 2) {
        std::fprintf(stderr, "usage: lks_artwork_gen <outdir> [<install folder>]\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    // The /res prefix makes each listed path load as :/res/<path>.
    QString qrc = QStringLiteral("<RCC>\n  <qresource prefix=\"/res\">\n");
    int failures = 0;
    for (const auto& r : lks::art::AllResources()) {
        const QImage img = r.paint();
        // A picture of the wrong size is neither saved nor listed. The loop goes on, so one run
        // reports every bad picture.
        if (img.width() != r.width || img.height() != r.height) {
            std::fprintf(stderr, "%s: painted %dx%d, expected %dx%d\n", qPrintable(r.path),
                         img.width(), img.height(), r.width, r.height);
            ++failures;
            continue;
        }
        const QString file = out + QLatin1Char('/') + r.path;
        // Paths may name subfolders, such as kit/about/icon.png, so the parent folder is created
        // first.
        QDir().mkpath(QFileInfo(file).absolutePath());
        if (!img.save(file, "PNG")) {
            std::fprintf(stderr, "%s: cannot write\n", qPrintable(file));
            ++failures;
            continue;
        }
        // A PNG is listed only after it has been written.
        qrc += QStringLiteral("    <file>%1</file>\n").arg(r.path);
        // Its pixels beside it, exactly as the PNG reads back.
        const QByteArray raw = lks::art::EncodeRawPicture(QImage(file));
        QFile rawFile(file + QStringLiteral(".raw"));
        // When the encoder returns nothing, no .raw file is written or listed.
        if (!raw.isEmpty()) {
            if (!rawFile.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
                rawFile.write(raw) != raw.size()) {
                std::fprintf(stderr, "%s.raw: cannot write\n", qPrintable(file));
                ++failures;
                continue;
            }
            rawFile.close();
            qrc += QStringLiteral("    <file>%1.raw</file>\n").arg(r.path);
        }
    }
    qrc += QStringLiteral("  </qresource>\n</RCC>\n");
    QFile f(out + QStringLiteral("/artwork.qrc"));
    // Failing to write the qrc file ends the run at once, before any install-folder pictures.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 1;
    f.write(qrc.toUtf8());
    f.close();
    // Pictures the programs read from their install folder rather than from resources.
    if (argc >= 3) {
        for (const auto& pic : lks::art::InstallFolderPictures()) {
            const QString file = QString::fromLocal8Bit(argv[2]) + QLatin1Char('/') + pic.path;
            QDir().mkpath(QFileInfo(file).absolutePath());
            // The format comes from the extension, so "bookmark.bmp" is saved as "BMP". These
            // pictures get no size check.
            if (!pic.paint().save(file,
                                  QFileInfo(file).suffix().toUpper().toLatin1().constData())) {
                std::fprintf(stderr, "%s: cannot write\n", qPrintable(file));
                ++failures;
            }
        }
    }
    // Any counted failure turns the exit code to 1, even though the other files were written.
    return failures == 0 ? 0 : 1;
}
