#include "reader/ViewCtrlDlg.h"

#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <ctime>

#include "common/controls/HoverButton.h"
#include "common/controls/KitResources.h"
#include "engines/epub/EpubCtrl.h"
#include "engines/pdf/OrvexPDFSDK.h"
#include "platform/AtomicFile.h"
#include "platform/MessageBox.h"
#include "platform/ShellOpen.h"
#include "reader/CommandLine.h"
#include "reader/IpdFile.h"
#include "reader/MainDlg.h"
#include "reader/ReaderFiles.h"
#include "reader/ReaderIds.h"
#include "reader/ReaderTexts.h"

namespace lks::reader {

CViewCtrlDlg* CViewCtrlDlg::s_pInstance = nullptr;

namespace {

constexpr int kPageSizeBudgetMs = 0;

}  // namespace

CViewCtrlDlg* CViewCtrlDlg::GetInstance(QWidget* parent)
{
    if (!s_pInstance) {
        s_pInstance = new CViewCtrlDlg(parent);
        // No tool bars, navigation pane, status bar or context menu of the PDF control's own.
        s_pInstance->m_pPdf->ShowToolbar(false);
        s_pInstance->m_pPdf->ShowNavigationPane(false);
        s_pInstance->m_pPdf->ShowStatusBar(false);
        s_pInstance->m_pPdf->EnableContextMenu(false);
        // A book's first page shows with its own size read: the others come from the control's
        // worker once it is painted, unless they were read while the program started.
        s_pInstance->m_pPdf->SetPageSizeBudget(kPageSizeBudgetMs);
    }
    return s_pInstance;
}

void CViewCtrlDlg::ReleaseInstance()
{
    delete s_pInstance;
}

CViewCtrlDlg::CViewCtrlDlg(QWidget* parent) : QWidget(parent)
{
    // The program makes the view before its main window: the panel buttons below take the
    // reader's own pictures only with the reader's resources chosen.
    lks::kit::SetResourceProgram(QStringLiteral("reader"));
    lks::kit::SetCtrlId(this, IDD_VIEW);
    m_pEpub = new lks::epub::CEpubCtrl(this);
    m_pPdf = new lks::pdf::COrvexPDFSDK(this);
    lks::kit::SetCtrlId(m_pEpub, IDC_EPUB_CTRL);
    lks::kit::SetCtrlId(m_pPdf, IDC_PDF_CTRL);
    m_pEpub->hide();
    m_pPdf->hide();

    auto makeButton = [this](int id, int bitmap, const char* tip) {
        auto* b = new lks::kit::CHoverButton(this, true);
        b->LoadFrameBitmap(bitmap);
        b->SetTipText(QString::fromUtf8(tip));
        lks::kit::SetCtrlId(b, id);
        b->hide();
        return b;
    };
    m_pHideButton = makeButton(IDC_HIDE_PANEL, 153, "왼쪽 패널 숨기기");
    m_pShowButton = makeButton(IDC_SHOW_PANEL, 152, "왼쪽 패널 보이기");
    connect(m_pHideButton, &QAbstractButton::clicked, this, [this] { OnHidePanel(); });
    connect(m_pShowButton, &QAbstractButton::clicked, this, [this] { OnShowPanel(); });

    // EPUB control events.
    using lks::epub::CEpubCtrl;
    connect(m_pEpub, &CEpubCtrl::DocumentReady, this, [this] {
        if (!m_bDocumentOpen || m_bPdfActive || !m_pMainDlg)
            return;
        m_pMainDlg->m_bLoadingContents = true;
        m_pMainDlg->LoadContentsList();
        m_pMainDlg->m_bLoadingContents = false;
        // After the control's page event, so the status line shows the page under the question.
        QMetaObject::invokeMethod(
            m_pMainDlg, [dlg = m_pMainDlg] { dlg->RunPendingOffer(); }, Qt::QueuedConnection);
    });
    connect(m_pEpub, &CEpubCtrl::PageShown, this, [this](int page) { OnEpubPageShown(page); });
    connect(m_pEpub, &CEpubCtrl::ShareRequested, this,
            [this](const QString& text) { SendTextToSns(text); });
    connect(m_pEpub, &CEpubCtrl::ActivateMainWindow, this, [this] {
        if (m_pMainDlg)
            m_pMainDlg->activateWindow();
    });
    connect(m_pEpub, &CEpubCtrl::BackgroundChanged, this, [this](int, int colour) {
        if (m_pMainDlg)
            m_pMainDlg->m_crEpubBackground = unsigned(colour);
        update();
    });
    connect(m_pEpub, &CEpubCtrl::DamagedContentFound, this, [this] {
        lks::platform::ShowMessageBox(
            QString::fromUtf8(m_bLibraryDocument ? kTextBookPartDamagedLibrary
                                                 : kTextBookPartDamaged),
            QString::fromUtf8(kCaption), lks::platform::MB_OK | lks::platform::MB_ICONWARNING,
            m_pMainDlg ? static_cast<QWidget*>(m_pMainDlg) : this);
    });
    connect(m_pEpub, &CEpubCtrl::ReadingDataMovedAside, this,
            [this](const QString& movedTo) { TellIpdMovedAside(movedTo); });
    connect(m_pEpub, &CEpubCtrl::ExternalLinkActivated, this,
            [](const QString& url) { lks::platform::ShellOpenUrl(url); });
    connect(m_pEpub, &CEpubCtrl::MemoListChanged, this, [this] {
        if (m_bDocumentOpen && !m_bPdfActive && m_pMainDlg)
            m_pMainDlg->LoadMemoList();
    });
    connect(m_pEpub, &CEpubCtrl::BookmarkListChanged, this, [this] {
        if (m_bDocumentOpen && !m_bPdfActive && m_pMainDlg)
            m_pMainDlg->LoadBookmarkList();
    });
    connect(m_pEpub, &CEpubCtrl::SearchHitsFound, this, [this] { OnEpubSearchHits(); });
    connect(m_pEpub, &CEpubCtrl::SearchFinished, this,
            [this](const QString& text) { OnEpubSearchDone(text); });
    connect(m_pEpub, &CEpubCtrl::DictionaryRequested, this,
            [this](const QString& text) { LookUpDictionary(text); });
    connect(m_pEpub, &CEpubCtrl::WebSearchRequested, this,
            [this](const QString& text) { WebSearch(text); });
    connect(m_pEpub, &CEpubCtrl::SearchEngineRequested, this,
            [this](const QString& text) { WebSearch2(text); });

    // PDF control events.
    using lks::pdf::COrvexPDFSDK;
    connect(m_pPdf, &COrvexPDFSDK::PageChanged, this, [this] { OnPdfPageChanged(); });
    connect(m_pPdf, &COrvexPDFSDK::SearchHitsFound, this,
            [this](int nFirst, int nCount) { OnPdfSearchHits(nFirst, nCount); });
    connect(m_pPdf, &COrvexPDFSDK::AnnotationsChanged, this, [this] {
        if (!m_bSuppressIpdWrite)
            RefreshAnnotationLists();
    });
    connect(m_pPdf, &COrvexPDFSDK::ContextMenuQuery, this, [](bool* handled, short* menu) {
        *handled = false;
        *menu = 0;
    });
    m_timerIpd.setSingleShot(true);
    m_timerIpd.setInterval(400);
    connect(&m_timerIpd, &QTimer::timeout, this, [this] {
        if (m_bDocumentOpen && m_bPdfActive && !m_bSuppressIpdWrite)
            SaveLastPageToIpd(m_pPdf->GetCurrentPage());
    });
    m_pPdf->viewport()->installEventFilter(this);
    m_pEpub->installEventFilter(this);
}

CViewCtrlDlg::~CViewCtrlDlg()
{
    m_mapOutline.clear();
    m_mapMemoAnnot.clear();
    m_mapBookmarkAnnot.clear();
    m_mapFindResult.clear();
    if (m_bDocumentOpen && m_bPdfActive) {
        FlushIpdSave();
        m_pPdf->CloseFile();
    }
    if (s_pInstance == this)
        s_pInstance = nullptr;
}

// --- opening ---------------------------------------------------------------------------------

void CViewCtrlDlg::OpenDocument(int nContentType, const QString& bookPath, bool bLibraryBook)
{
    FlushIpdSave();
    m_bLibraryDocument = bLibraryBook;
    m_bDocumentOpen = false;
    m_bPagePainted = false;
    m_bIpdSavePending = false;
    m_bOutlinePending = false;
    m_bFirstPaintPending = qEnvironmentVariableIsSet("LARKSPIRE_FIRST_PAINT_LOG");
    m_bRestorePending = false;
    m_strIpdPath = IpdPathOf(bookPath);
    const QString installDir = m_pMainDlg ? m_pMainDlg->m_folders.strInstallDir : QString();
    if (nContentType == 0) {
        m_bPdfActive = false;
        m_pPdf->hide();
        m_pEpub->show();
        if (m_pMainDlg)
            m_pEpub->SetViewValues(int(m_pMainDlg->m_crEpubBackground), m_pMainDlg->m_nEpubViewArg2,
                                   m_pMainDlg->m_nEpubViewArg3);
        if (m_pEpub->Open(bookPath, m_strIpdPath, 0, m_nEpubLayout) == 0)
            m_bDocumentOpen = true;
        update();
        m_pEpub->setFocus();
    } else {
        m_bPdfActive = true;
        m_pEpub->hide();
        m_pPdf->show();
        if (!m_bPdfModulesLoaded) {
            m_pPdf->LoadCJKFontData(PdfCjkFontFile(installDir));
            m_pPdf->LoadLanguageFile(installDir + QStringLiteral("/module/lang_ko_kr.xml"));
            m_bPdfModulesLoaded = true;
        }
        m_pPdf->ShowToolbar(false);
        m_bSuppressIpdWrite = true;
        if (m_pPdf->OpenFile(bookPath, QString()))
            m_bDocumentOpen = true;
        m_pPdf->ShowNavigationPane(false);
        m_pPdf->ShowStatusBar(false);
        m_pPdf->EnableContextMenu(false);
        m_pPdf->ShowMenuBar(false);
        m_pPdf->SetLayoutMode(m_nPdfLayout != 1 ? 1 : 0, short(m_nPdfLayout == 0 ? 1 : 2));
        m_pPdf->SetZoom(2);
        m_pPdf->setFocus();
    }
    if (!m_bDocumentOpen)
        TellOpenFailed();
}

void CViewCtrlDlg::TellOpenFailed()
{
    // The window stays as it is; the box comes once it is shown (this may run before).
    // A password is the file's own doing: downloading it again would not help.
    const bool locked =
        m_bPdfActive && m_pPdf->LastOpenResult() == lks::pdf::CPdfDocument::OpenResult::Encrypted;
    // Told by the book that failed: a file of this PC chosen while a library book was open is
    // not one the library could download again.
    QTimer::singleShot(0, this, [this, locked, library = m_bLibraryDocument] {
        const char* text = locked    ? kTextCannotOpenLocked
                           : library ? kTextCannotOpenLibraryBook
                                     : kTextCannotOpenBook;
        lks::platform::ShowMessageBox(QString::fromUtf8(text), QString::fromUtf8(kCaption),
                                      lks::platform::MB_OK | lks::platform::MB_ICONWARNING,
                                      m_pMainDlg ? static_cast<QWidget*>(m_pMainDlg) : this);
    });
}

void CViewCtrlDlg::CloseDocument()
{
    FlushIpdSave();
    if (m_bDocumentOpen && m_bPdfActive && m_timerIpd.isActive())
        SaveLastPageToIpd(m_pPdf->GetCurrentPage());
    if (m_bDocumentOpen) {
        if (m_bPdfActive)
            m_pPdf->CloseFile();
        else
            m_pEpub->Close();
    }
    // The closed book's hits go with it (a PDF hit holds on to its document).
    m_mapFindResult.clear();
    m_nFindCount = 0;
    if (CSearchResultModel* rows = SearchRows())
        rows->SetReader(CSearchResultModel::kNone, nullptr);
    m_bDocumentOpen = false;
}

void CViewCtrlDlg::OpenLocalFile(const QString& path)
{
    m_bRestorePending = false;
    CloseDocument();
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == QLatin1String("pdf"))
        OpenDocument(1, path, false);
    else if (ext == QLatin1String("epub"))
        OpenDocument(0, path, false);
    else {
        m_pPdf->hide();
        m_pEpub->hide();
    }
}

// --- navigation ------------------------------------------------------------------------------

void CViewCtrlDlg::BringToFront()
{
    raise();
}

void CViewCtrlDlg::NextPage()
{
    if (!m_bDocumentOpen)
        return;
    BringToFront();
    if (m_bPdfActive) {
        m_pPdf->NextPage();
        m_pPdf->setFocus();
    } else {
        m_bRestorePending = false;
        m_pEpub->NextPage();
        m_pEpub->setFocus();
    }
}

void CViewCtrlDlg::PrevPage()
{
    if (!m_bDocumentOpen)
        return;
    BringToFront();
    if (m_bPdfActive) {
        m_pPdf->PreviousPage();
        m_pPdf->setFocus();
    } else {
        m_bRestorePending = false;
        m_pEpub->PrevPage();
        m_pEpub->setFocus();
    }
}

void CViewCtrlDlg::FirstPage()
{
    if (!m_bDocumentOpen)
        return;
    BringToFront();
    GoToPage(0);
}

void CViewCtrlDlg::LastPage()
{
    if (!m_bDocumentOpen)
        return;
    BringToFront();
    GoToPage(GetPageCount() - 1);
}

void CViewCtrlDlg::GoToPage(int nPage)
{
    if (!m_bDocumentOpen)
        return;
    if (m_bPdfActive) {
        m_pPdf->GoToPage(nPage);
        m_pPdf->setFocus();
    } else {
        m_bRestorePending = false;
        m_pEpub->GoToPage(nPage);
        m_pEpub->setFocus();
    }
}

int CViewCtrlDlg::GetPageCount() const
{
    if (!m_bDocumentOpen)
        return 0;
    return m_bPdfActive ? m_pPdf->GetPageCount() : m_pEpub->GetPageCount();
}

int CViewCtrlDlg::GetCurrentPage() const
{
    if (!m_bDocumentOpen)
        return 0;
    return m_bPdfActive ? m_pPdf->GetCurrentPage() : m_pEpub->GetCurrentPage();
}

// --- page events -----------------------------------------------------------------------------

QString CViewCtrlDlg::EpubStatusText(int nLayout, int p, int n)
{
    // Without pages there is nothing read yet.
    const int percent = n > 0 ? int(double(p + 1) / double(n) * 100.0) : 0;
    const QString range = PageRange(p + 1, p + (nLayout == 1 ? 2 : nLayout == 2 ? 4 : 1), n);
    return QStringLiteral("%1 / %2 (%3%)").arg(range, QString::number(n), QString::number(percent));
}

QString CViewCtrlDlg::PdfStatusText(int nLayout, int c, int n)
{
    if (nLayout == 1)
        return QStringLiteral("%1 / %2 (양면 보기)")
            .arg(PageRange(c + 1, c + 2, n), QString::number(n));
    if (nLayout == 2)
        return QStringLiteral("%1 / %2 페이지 (양면 보기-연속)")
            .arg(PageRange(c + 1, c + 2, n), QString::number(n));
    return QStringLiteral("%1 / %2 페이지 (한페이지로 보기-연속)")
        .arg(QString::number(c + 1), QString::number(n));
}

QString CViewCtrlDlg::PageRange(int nFirst, int nLast, int n)
{
    // The pages shown together: the last spread of a book may hold fewer pages than the
    // layout, and a page after the book's last one is not named.
    nLast = std::min(nLast, n);
    if (nLast <= nFirst)
        return QString::number(nFirst);
    return QStringLiteral("%1~%2").arg(QString::number(nFirst), QString::number(nLast));
}

void CViewCtrlDlg::OnEpubPageShown(int page)
{
    if (m_bPdfActive)
        return;
    if (m_bRestoreArmed && m_bRestorePending) {
        m_bRestoreArmed = false;
        m_bRestorePending = false;
        if (m_bDocumentOpen) {
            m_pEpub->GoToPage(m_nRestorePage);
            return;
        }
    }
    if (m_bPageEventSeen)
        m_bRestorePending = false;
    else
        m_bPageEventSeen = true;
    m_bRestoreArmed = false;
    SetStatusText(EpubStatusText(m_nEpubLayout, page, m_pEpub->GetPageCount()));
    emit pageShown(page);
}

void CViewCtrlDlg::OnPdfPageChanged()
{
    if (!m_bDocumentOpen || !m_bPdfActive)
        return;
    const int n = m_pPdf->GetPageCount();
    const int c = m_pPdf->GetCurrentPage();
    SetStatusText(PdfStatusText(m_nPdfLayout, c, n));
    // The page goes into the per-book file once the pages stop turning: a held-down key does
    // not write (and flush) the file for every page it passes. Closing writes it at once.
    if (!m_bSuppressIpdWrite)
        m_timerIpd.start();
    emit pageShown(c);
}

void CViewCtrlDlg::SetStatusText(const QString& text)
{
    if (m_pMainDlg)
        m_pMainDlg->SetStatusText(text);
}

// --- per-book file and the annotation hooks --------------------------------------------------

// --- side panel buttons ----------------------------------------------------------------------

void CViewCtrlDlg::OnHidePanel()
{
    if (m_pMainDlg) {
        m_pMainDlg->HideSidePanel(true);
        m_pMainDlg->activateWindow();
    }
    m_bPageEventSeen = false;
    if (m_bRestorePending)
        m_bRestoreArmed = true;
}

void CViewCtrlDlg::OnShowPanel()
{
    if (m_bDocumentOpen && m_bPdfActive)
        RefreshAnnotationLists();
    if (m_pMainDlg) {
        m_pMainDlg->HideSidePanel(false);
        m_pMainDlg->activateWindow();
    }
}

// --- drawing and events ----------------------------------------------------------------------

void CViewCtrlDlg::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int w = width(), h = height();
    for (QWidget* b : {static_cast<QWidget*>(m_pHideButton), static_cast<QWidget*>(m_pShowButton)})
        b->setGeometry(0, int(h * 0.43), 17, 51);
    m_pEpub->setGeometry(18, 0, std::max(0, w - 18), h);
    m_pPdf->setGeometry(18, 0, std::max(0, w - 18), h);
    update(0, 0, 18, h);
}

void CViewCtrlDlg::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const int h = height();
    p.fillRect(rect(), Qt::white);
    if (m_bDocumentOpen && !m_bPdfActive) {
        const bool two = m_nEpubLayout == 1;
        if (m_nEpubLayout == 0 || two) {
            const QImage top = lks::kit::LoadBitmapResource(two ? 172 : 169);
            const QImage mid = lks::kit::LoadBitmapResource(two ? 195 : 170);
            const QImage bottom = lks::kit::LoadBitmapResource(two ? 173 : 171);
            p.drawImage(1, 0, top);
            const int tiles = std::max(0, (h - 76) / 26);
            int y = 38;
            for (int i = 0; i < tiles; ++i, y += 26) p.drawImage(1, y, mid);
            const int rest = std::max(0, (h - 76) % 26);
            if (rest > 0)
                p.drawImage(QPoint(1, y), mid, QRect(0, 0, mid.width(), rest));
            p.drawImage(1, h - 38, bottom);
        } else {
            p.fillRect(1, 0, 18, h, QColor(192, 192, 192));
        }
        const unsigned bg = m_pMainDlg ? m_pMainDlg->m_crEpubBackground : 0xFFFFFF;
        if ((bg & 0xFFFFFF) != 0xFFFFFF) {
            QColor c(int(bg & 0xFF), int((bg >> 8) & 0xFF), int((bg >> 16) & 0xFF), 0x32);
            p.fillRect(1, 0, 17, h, c);
        }
    }
    p.fillRect(0, 0, 1, h, QColor(211, 209, 204));
}

bool CViewCtrlDlg::eventFilter(QObject* watched, QEvent* event)
{
    // Once the page is on screen, what the open left for later runs: the outline goes into a
    // side panel already built, the per-book file held back is written and the store is
    // asked for the last-read page.
    if (event->type() == QEvent::Paint && !m_bPagePainted && m_bDocumentOpen &&
        (watched == m_pPdf->viewport() || watched == m_pEpub)) {
        m_bPagePainted = true;
        QTimer::singleShot(0, this, [this] {
            FlushDeferredOutline();
            FlushIpdSave();
            if (m_pMainDlg)
                m_pMainDlg->OnFirstPagePainted();
        });
    }
    // With LARKSPIRE_FIRST_PAINT_LOG set, the moment the first page of a book has been painted
    // is appended there (monotonic clock, ns), for timing the open from outside the process,
    // followed by 1 when the page itself was drawn in that paint (0: still blank) and the
    // page's size in pixels. The paint goes on its usual way (through the scroll area's own filter
    // for the PDF view), so the time includes the page's drawing.
    // An EPUB page is laid out off the window thread after the open: the paint timed is the
    // first one that finds it ready.
    if (m_bFirstPaintPending && event->type() == QEvent::Paint && m_bDocumentOpen &&
        ((watched == m_pEpub && m_pEpub->VisiblePagesReady()) || watched == m_pPdf->viewport())) {
        m_bFirstPaintPending = false;
        QCoreApplication::sendEvent(watched, event);
        const QByteArray log = qgetenv("LARKSPIRE_FIRST_PAINT_LOG");
        if (!log.isEmpty()) {
            timespec ts{};
            clock_gettime(CLOCK_MONOTONIC, &ts);
            const bool drawn =
                watched == m_pEpub ? m_pEpub->VisiblePagesReady() : m_pPdf->PagesDrawnInLastPaint();
            const QSize area = watched == m_pEpub
                                   ? m_pEpub->size()
                                   : m_pPdf->PageRectInView(m_pPdf->GetCurrentPage()).size();
            lks::text::AppendToFile(
                QString::fromLocal8Bit(log),
                QByteArray::number(qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec) + ' ' +
                    (drawn ? '1' : '0') + ' ' + QByteArray::number(area.width()) + 'x' +
                    QByteArray::number(area.height()) + '\n');
        }
        return true;
    }
    // A click into an open PDF book makes the reader the active window.
    if (event->type() == QEvent::MouseButtonPress && m_bDocumentOpen && m_bPdfActive &&
        m_pMainDlg && watched == m_pPdf->viewport())
        m_pMainDlg->activateWindow();
    return QWidget::eventFilter(watched, event);
}

}  // namespace lks::reader
