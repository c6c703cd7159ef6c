// engine-first-page KIND BOOK IPD WIDTH HEIGHT LAYOUT FONTFILE LOG: the floor of the reader's
// open, in a fresh process as the reader has it (no font loaded, no page read yet): a bare Qt
// window holding the engine's own view (KIND epub or pdf), the book opened at once, and the
// moment its first paint that drew page 1 has been made appended to LOG (monotonic clock, ns);
// then it ends. The EPUB view is WIDTHxHEIGHT in LAYOUT with FONTFILE; the PDF view is laid out
// one page fit to the width, as the reader opens a book, with the page about WIDTHxHEIGHT.
#include <QApplication>
#include <QFile>
#include <ctime>
#include <functional>

#include "bench/PaintStamp.h"
#include "engines/epub/EpubCtrl.h"
#include "engines/pdf/OrvexPDFSDK.h"

namespace {

// Logs the first paint of the watched widget that drew the page, after it is made.
class CFirstPaint : public QObject {
public:
    CFirstPaint(QString log, std::function<bool()> drawn)
        : m_strLog(std::move(log)), m_fnDrawn(std::move(drawn))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (m_bDone || event->type() != QEvent::Paint || !m_bReady)
            return false;
        watched->removeEventFilter(this);
        QCoreApplication::sendEvent(watched, event);
        watched->installEventFilter(this);
        if (!m_fnDrawn())
            return true;
        m_bDone = true;
        lksbench::AppendStamp(m_strLog);
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        return true;
    }

public:
    bool m_bReady = false;  // the book is open

private:
    QString m_strLog;
    std::function<bool()> m_fnDrawn;
    bool m_bDone = false;
};

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 9)
        return 2;
    const QString kind = QString::fromLatin1(argv[1]), book = QString::fromLocal8Bit(argv[2]);
    const int width = atoi(argv[4]), height = atoi(argv[5]);
    const QString log = QString::fromLocal8Bit(argv[8]);
    if (kind == QLatin1String("epub")) {
        lks::epub::CEpubCtrl ctrl;
        CFirstPaint first(log, [&ctrl] { return ctrl.VisiblePagesReady(); });
        ctrl.installEventFilter(&first);
        ctrl.resize(width, height);
        ctrl.SetFontFile(QString::fromLocal8Bit(argv[7]));
        ctrl.show();
        if (ctrl.Open(book, QString::fromLocal8Bit(argv[3]), 0, atoi(argv[6])) != 0)
            return 1;
        first.m_bReady = true;
        ctrl.update();
        const int rc = app.exec();
        ctrl.Close();
        return rc;
    }
    lks::pdf::COrvexPDFSDK ctrl;
    CFirstPaint first(log, [&ctrl] { return ctrl.PagesDrawnInLastPaint(); });
    ctrl.viewport()->installEventFilter(&first);
    ctrl.SetPageSizeBudget(0);
    ctrl.resize(width + 40, height + 40);
    ctrl.show();
    if (!ctrl.OpenFile(book, QString()))
        return 1;
    ctrl.SetLayoutMode(1, 1);
    ctrl.SetZoom(2);
    first.m_bReady = true;
    ctrl.viewport()->update();
    const int rc = app.exec();
    ctrl.CloseFile();
    return rc;
}
