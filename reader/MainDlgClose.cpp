// The last-read page with the store, and the one close path of the reader.
#include <QApplication>
#include <QCloseEvent>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include "common/net/Connectivity.h"
#include "engines/epub/EpubCtrl.h"
#include "engines/pdf/OrvexPDFSDK.h"
#include "platform/MessageBox.h"
#include "platform/WindowDirectory.h"
#include "reader/IpdFile.h"
#include "reader/MainDlg.h"
#include "reader/ReaderTexts.h"
#include "reader/ViewCtrlDlg.h"

namespace lks::reader {

namespace {

// One request at most this long; the probe has its own bound.
constexpr int kRequestBoundMs = 5000;
// The manager handles the close signal at once; a hung one is not waited for longer.
constexpr int kSignalBoundMs = 5000;

int Box(const char* text, unsigned type, QWidget* owner)
{
    return lks::platform::ShowMessageBox(QString::fromUtf8(text), QString::fromUtf8(kCaption), type,
                                         owner);
}

}  // namespace

bool CLarkspireTessalyManagerDlg::SaveLastPage()
{
    if (!lks::net::CheckInternetConnection())
        return true;
    const SLastPageQuery q{m_strPuid, m_strMemberNo, m_strStackNo, m_strEbFileNo, m_strFileVer};
    QByteArray reply;
    if (!BoundedGet(SaveLastPageUrl(InterfaceAddress(m_interface, "PCVIEWER_0036"), q, m_position),
                    kRequestBoundMs, &reply))
        return false;
    if (reply.isEmpty()) {
        Box(kTextSaveTimeout, lks::platform::MB_OK, this);
        return true;
    }
    return GetSaveLastPageParseXML(reply);
}

void CLarkspireTessalyManagerDlg::OfferLastPage()
{
    m_bLastPageQueryDue = false;
    m_nOfferPending = kOfferNone;
    m_bLastPageFound = false;
    if (m_bLastPageAsked)
        return;  // its answer comes
    m_bLastPageAsked = true;
    // The store is asked on a worker: a slow or silent store never holds the window.
    const SLastPageQuery q{m_strPuid, m_strMemberNo, m_strStackNo, m_strEbFileNo, m_strFileVer};
    const QString url = LastPageUrl(InterfaceAddress(m_interface, "PCVIEWER_0037"), q);
    m_lastPageQuery = QtConcurrent::run([url] {
        SLastPageAnswer answer;
        if (!lks::net::CheckInternetConnection())
            return answer;  // offline: nothing asked, nothing shown
        answer.bOnline = true;
        answer.nResult = BoundedGet(url, kRequestBoundMs, &answer.reply);
        return answer;
    });
    m_lastPageWatcher.setFuture(m_lastPageQuery);
}

void CLarkspireTessalyManagerDlg::OnLastPageAnswer(const SLastPageAnswer& answer)
{
    // One box at a time: what the answer has to say waits until the notice is read.
    if (const CViewCtrlDlg* view = View(); view && view->NoticeOpen()) {
        m_bLastPageAnswerHeld = true;
        return;
    }
    m_bLastPageAsked = false;
    bool ok = true;
    if (answer.bOnline) {
        if (answer.nResult == 0)
            ok = false;
        else if (answer.reply.isEmpty())
            Box(kTextLastPageTimeout, lks::platform::MB_OK, this);
        else
            ok = GetLastPageParseXML(answer.reply, &m_position, &m_bLastPageFound);
    }
    if (!ok) {
        Box(kTextLastPageFailed, lks::platform::MB_OK, this);
        return;
    }
    // The question is asked once the window is on screen (so the box has an owner to stand
    // in front of), and for an EPUB book once the pages it compares are laid out at the size
    // the reader shows them: the first page is on screen long before the whole book is paged.
    const CViewCtrlDlg* view = View();
    if (m_bLastPageFound && view)
        m_nOfferPending = view->m_bPdfActive ? kOfferPdf : kOfferEpub;
    RunPendingOffer();
}

void CLarkspireTessalyManagerDlg::OnNoticeClosed()
{
    if (!m_bLastPageAnswerHeld)
        return;
    m_bLastPageAnswerHeld = false;
    OnLastPageAnswer(m_lastPageWatcher.result());
}

void CLarkspireTessalyManagerDlg::OnFirstPagePainted()
{
    if (m_bLastPageQueryDue && m_bLibraryBook && !m_bClosing)
        OfferLastPage();
    m_bLastPageQueryDue = false;
}

void CLarkspireTessalyManagerDlg::RunPendingOffer()
{
    CViewCtrlDlg* view = View();
    if (!m_bLibraryBook) {
        m_nOfferPending = kOfferNone;  // the library book was replaced by a file of this PC
        return;
    }
    if (m_nOfferPending == kOfferNone || m_bClosing || !view || !view->m_bDocumentOpen ||
        !isVisible())
        return;
    if (m_nOfferPending == kOfferPdf) {
        m_nOfferPending = kOfferNone;
        if (view->m_bPdfActive &&
            PdfOfferNeeded(m_position, m_bLastPageFound, view->m_nIpdLastPage) &&
            Box(kTextGoToLastPage, lks::platform::MB_YESNO, this) == lks::platform::IDYES &&
            view->m_bDocumentOpen)
            view->GoToPage(m_position.nReadPageCnt - 1);
        return;
    }
    lks::epub::CEpubCtrl* epub = view->EpubCtrl();
    if (view->m_bPdfActive || !epub->IsPaginated())
        return;  // the control's ready event comes back here
    m_nOfferPending = kOfferNone;
    SEpubPositionCalls calls;
    calls.current = [epub](int* a, int* b, int* c) { return epub->GetCurrentPosition(a, b, c, 1); };
    calls.toPage = [epub](int s, int t, int p, int* out) {
        return epub->PositionToPage(s, t, p, out);
    };
    calls.currentPage = [epub] { return epub->GetCurrentPage(); };
    const SEpubOffer offer =
        DecideEpubOffer(m_position, m_bLastPageFound, view->m_nEpubLayout, calls);
    switch (offer.kind) {
        case SEpubOffer::kGoSilently:
            view->GoToPage(offer.nPage);
            break;
        case SEpubOffer::kAsk:
            if (Box(kTextGoToLastPage, lks::platform::MB_YESNO, this) == lks::platform::IDYES &&
                view->m_bDocumentOpen)
                view->GoToPage(offer.nPage);
            break;
        case SEpubOffer::kCannotCompute:
            Box(kTextCannotCompute, lks::platform::MB_OK, this);
            break;
        case SEpubOffer::kNothing:
            break;
    }
}

void CLarkspireTessalyManagerDlg::RunClosePath()
{
    CViewCtrlDlg* view = View();
    if (m_bLibraryBook && view && view->m_bDocumentOpen) {
        // The position is kept on this PC first, then sent to the store.
        bool bHave = false;
        if (view->m_bPdfActive) {
            const int page = view->GetCurrentPage();
            m_position = {0, view->GetPageCount(), page + 1};
            view->SaveLastPageToIpd(page);
            bHave = true;
        } else {
            // The page number the library shows progress from exists once the book is paged.
            view->EpubCtrl()->WaitForPagination();
            int a = 0, b = 0, c = 0;
            if (view->EpubCtrl()->GetCurrentPosition(&a, &b, &c, 0) == 0) {  // writes the file
                m_position = {a, b, c + 1};
                bHave = true;
            }
        }
        if (bHave && !SaveLastPage())
            Box(kTextSaveFailed, lks::platform::MB_OK, this);
        view->CloseDocument();
        lks::platform::SendCopyData(QString::fromUtf8(kManagerTitle), 0,
                                    CloseSignalPayload(m_strEbFileNo, m_strStackNo),
                                    kSignalBoundMs);
    } else if (view && view->m_bDocumentOpen) {
        if (view->m_bPdfActive)
            view->SaveLastPageToIpd(view->GetCurrentPage());
        view->CloseDocument();
    }
    m_bClosePathDone = true;
    emit closePathDone();
}

void CLarkspireTessalyManagerDlg::ExitWithoutClosePath()
{
    // "프로그램 종료" ends the reader without telling the store or the library; the page is
    // still kept in the per-book file, so reading goes on here where it stopped.
    if (m_bClosing)
        return;
    m_bClosing = true;
    if (CViewCtrlDlg* view = View(); view && view->m_bDocumentOpen) {
        if (view->m_bPdfActive)
            view->SaveLastPageToIpd(view->GetCurrentPage());
        view->CloseDocument();  // the EPUB control writes its file as it closes
    }
    m_bClosePathDone = true;
    if (m_timerSettings.isActive())
        WriteUserSettings();
    m_pEndpoint->Unregister();
    done(QDialog::Accepted);
}

void CLarkspireTessalyManagerDlg::closeEvent(QCloseEvent* event)
{
    // Every close message comes here: the close button, Alt+F4, a close request from the
    // library manager or the uninstall tool, and SIGTERM. The exit command does not.
    if (m_bClosing) {
        event->ignore();
        return;
    }
    m_bClosing = true;
    const QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal != this) {
        // The user cannot reach the window past an open dialog or box: this close comes from
        // outside, and the program would stay in that dialog's loop after the window went.
        lks::platform::EndEverythingOpen(this);
    }
    if (m_bInitialised && !m_bClosePathDone)
        RunClosePath();
    if (m_timerSettings.isActive())
        WriteUserSettings();
    m_pEndpoint->Unregister();
    event->accept();
    done(QDialog::Accepted);
}

}  // namespace lks::reader
