#include "viewer/core/OrvexBooksReaderDlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include "common/controls/AboutBoxEx.h"
#include "common/controls/KitHooks.h"
#include "common/controls/KitResources.h"
#include "common/controls/SkinEdit.h"
#include "common/controls/SystemMenu.h"
#include "common/net/HttpForm.h"
#include "platform/MessageBox.h"
#include "platform/PowerEvents.h"
#include "platform/WindowDirectory.h"
#include "viewer/core/DailyLog.h"
#include "viewer/core/OrvexBooksReaderApp.h"
#include "viewer/core/Shelves.h"
#include "viewer/core/SignInThread.h"
#include "viewer/core/ViewerIds.h"
#include "viewer/core/ViewerMessageBox.h"
#include "viewer/core/ViewerTexts.h"
#include "viewer/windows/LayoutLeftDlg.h"
#include "viewer/windows/LayoutRightDlg.h"
#include "viewer/windows/SplashDlg.h"
#include "viewer/windows/SplitterDlg.h"
#include "viewer/windows/ThumbnailView.h"

using namespace lks::viewer;

namespace {
const QString kInitStep = QStringLiteral("COrvexBooksReaderDlg::OnInitDialog::");
}

COrvexBooksReaderDlg::COrvexBooksReaderDlg(QWidget* parent) : QDialog(parent)
{
    // Other programs find the manager by its title from the moment the window exists.
    setWindowTitle(QString::fromUtf8(kMainTitle));
    setWindowIcon(QIcon(
        QPixmap::fromImage(lks::kit::LoadSkinImage(QStringLiteral(":/res/viewer/icon/128.png")))));
    m_pShelves = new CShelves(this);
    connect(m_pShelves, &CShelves::changed, this, [this] { OnShelvesChanged(); });
    m_pShelves->SetBeforeWrite(
        [this] { WriteLog(QStringLiteral("COrvexBooksReaderDlg::SetMyFolderXML")); });
    m_pEndpoint = new lks::platform::CWindowEndpoint(this);
    m_pEndpoint->Register(QString::fromUtf8(kMainTitle));
    connect(m_pEndpoint, &lks::platform::CWindowEndpoint::closeRequested, this,
            [this] { CloseFromOutside(); });
    connect(m_pEndpoint, &lks::platform::CWindowEndpoint::activateRequested, this, [this] {
        if (isVisible()) {
            raise();
            activateWindow();
        }
    });

    auto* fill = new QVBoxLayout(this);
    fill->setContentsMargins(1, 67, 1, 24);
    m_pSplitterFrame = new QWidget(this);
    m_pSplitterFrame->setObjectName(QStringLiteral("frame%1").arg(IDC_LAYOUT_SPLITTER_FRAME));
    auto* frameFill = new QVBoxLayout(m_pSplitterFrame);
    frameFill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(m_pSplitterFrame);
}

COrvexBooksReaderDlg::~COrvexBooksReaderDlg()
{
    // The splitter and its panes are singletons of the application object, destroyed by it
    // after this window: take them out of this window's children first.
    if (COrvexBooksReaderApp* app = GetTheApp()) {
        if (app->m_pSplitterDlg && app->m_pSplitterDlg->parentWidget() == m_pSplitterFrame) {
            app->m_pSplitterDlg->hide();
            app->m_pSplitterDlg->setParent(nullptr);
        }
        if (app->m_pMainDlg == this)
            app->m_pMainDlg = nullptr;
    }
    DestroyLibraryParts();
    if (m_pKitHooks) {
        if (&lks::kit::KitHooks() == m_pKitHooks)
            lks::kit::SetKitHooks(nullptr);
        delete m_pKitHooks;
    }
}

void COrvexBooksReaderDlg::WriteLog(const QString& strStep) const
{
    WriteLogFile(m_strLogDir, strStep, m_bWriteLog);
}

int COrvexBooksReaderDlg::DoModal()
{
    m_bEnded = false;
    m_nResult = lks::platform::IDCANCEL;
    if (!OnInitDialog()) {
        if (!m_bEnded)
            EndDialog(lks::platform::IDCANCEL);
        return m_nResult;
    }
    if (!m_bEnded) {
        QEventLoop loop;
        m_pModalLoop = &loop;
        loop.exec();
        m_pModalLoop = nullptr;
    }
    return m_nResult;
}

void COrvexBooksReaderDlg::EndDialog(int nResult)
{
    m_nResult = nResult;
    m_bEnded = true;
    hide();
    if (m_pModalLoop)
        m_pModalLoop->quit();
}

bool COrvexBooksReaderDlg::OnInitDialog()
{
    COrvexBooksReaderApp* app = GetTheApp();

    // The window menu gets the about item.
    if (!m_pSysMenu) {
        m_pSysMenu = new lks::kit::CSystemMenu(this);
        m_pSysMenu->AppendItem(IDM_ABOUTBOX, QString::fromUtf8(CAboutBoxEx::kMenuText));
        connect(m_pSysMenu, &lks::kit::CSystemMenu::command, this,
                &COrvexBooksReaderDlg::OnSysCommand);
        connect(&lks::platform::CPowerEvents::Instance(), &lks::platform::CPowerEvents::powerEvent,
                this, &COrvexBooksReaderDlg::OnPowerBroadcast);
        if (!lks::platform::CPowerEvents::Instance().IsListening())
            lks::platform::CPowerEvents::Instance().Listen();
    }

    ReadInstallDir();
    // From here on the log can be written. Without a usable data folder nothing the program
    // fetches could be kept: it says so before anything reaches the store.
    QString unusable;
    if (!CreateDataFolder(&unusable)) {
        ViewerMessageBox(QString::fromUtf8(kTextDataFolderUnusable).arg(unusable),
                         QString::fromUtf8(kMainTitle), lks::platform::MB_OK, this);
        EndDialog(lks::platform::IDCANCEL);
        return false;
    }

    WriteLog(kInitStep + QStringLiteral("InitGDIObject"));

    WriteLog(kInitStep + QStringLiteral("CreateThemeControl"));
    CreateThemeControl();
    WriteLog(kInitStep + QStringLiteral("CreateMenuControl"));
    CreateMenuControl();
    WriteLog(kInitStep + QStringLiteral("ModifyControl"));
    ModifyControl();

    WriteLog(kInitStep + QStringLiteral("InitMacAddress"));
    InitMacAddress();

    WriteLog(kInitStep + QStringLiteral("InitRefreshItem"));
    if (app)
        app->m_mapNewContents.clear();

    if (m_strPuid.isEmpty()) {
        ViewerMessageBox(QString::fromUtf8(kTextNoNetwork), QString::fromUtf8(kMainTitle),
                         lks::platform::MB_OK, this);
        EndDialog(lks::platform::IDCANCEL);
        return false;
    }

    WriteLog(kInitStep + QStringLiteral("InitErrorCode"));
    InitErrorCode();

    DeleteFolder(m_strTempDir, false);

    // No system frame: the window draws its own, but keeps its taskbar menu and minimise.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint);

    // Disabled while hidden, as the sign-in is about to make it anyway: the panes and the tiles
    // then join a disabled window (nothing to tell each of them) instead of being told one by
    // one once the sign-in starts.
    setEnabled(false);
    if (app && app->m_pSplitterDlg) {
        app->m_pSplitterDlg->setParent(m_pSplitterFrame, Qt::Widget);
        m_pSplitterFrame->layout()->addWidget(app->m_pSplitterDlg);
    }

    // Centred, but not shown until the library (or the sign-in dialog) is ready.
    setWindowTitle(QString::fromUtf8(kMainTitle));
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect r = geometry();
        r.moveCenter(screen->availableGeometry().center());
        setGeometry(r);
    }
    hide();

    WriteLog(kInitStep + QStringLiteral("ShowSplashWindow"));
    if (app && app->m_pSplashDlg)
        app->m_pSplashDlg->ShowSplashWindow(true);

    WriteLog(kInitStep + QStringLiteral("AfxBeginThread OnLogIn"));
    StartLogInThread(this);
    // The tile windows are made while the sign-in waits for the store, so that the library
    // refresh finds them made (it makes only those still missing).
    QTimer::singleShot(0, this, [this] {
        if (CThumbnailView* view = ThumbnailView())
            view->CreateTiles();
    });

    if (app) {
        if (app->m_pSplitterDlg)
            app->m_pSplitterDlg->show();
        if (app->m_pLayoutLeftDlg)
            app->m_pLayoutLeftDlg->show();
        if (app->m_pLayoutRightDlg)
            app->m_pLayoutRightDlg->show();
    }
    return true;
}

void COrvexBooksReaderDlg::CreateThemeControl()
{
    CreateFrameControls();
    CreateLibraryParts();
    CreateNoticeLine();
}

void COrvexBooksReaderDlg::ShowMainWindowFirstTime()
{
    if (!m_bFirstShow.exchange(false))
        return;
    if (COrvexBooksReaderApp* app = GetTheApp()) {
        if (app->m_pSplashDlg)
            app->m_pSplashDlg->ShowSplashWindow(false);
    }
    show();
    showMaximized();
}

void COrvexBooksReaderDlg::OnClose()
{
    DeleteFolder(m_strTempDir, false);
    EndDialog(lks::platform::IDCANCEL);
}

void COrvexBooksReaderDlg::closeEvent(QCloseEvent* event)
{
    // The window manager's close (Alt+F4, the taskbar) asks like the exit command.
    if (event->spontaneous() && !m_bExitConfirmed && !m_bEnded) {
        event->ignore();
        QTimer::singleShot(0, this, [this] { OnMenuExit(); });
        return;
    }
    if (!m_bEnded)
        OnClose();
    event->accept();
}

void COrvexBooksReaderDlg::OnSysCommand(int id)
{
    if (id >= IDM_ABOUTBOX && id <= IDM_ABOUTBOX + 15)
        OnMenuAbout();
    else if (id == lks::kit::SC_CLOSE)
        OnMenuExit();  // the same question as Alt+F4 and the close button
    else if (m_pSysMenu)
        m_pSysMenu->RunCommand(id);
}

void COrvexBooksReaderDlg::OnPowerBroadcast(int)
{
    WriteLog(QStringLiteral("OnPowerBroadcast"));
    COrvexBooksReaderApp* app = GetTheApp();
    if (!app || !app->m_pLayoutLeftDlg || m_bEnded)
        return;
    // Hidden and shown again: it paints anew after the sleep.
    app->m_pLayoutLeftDlg->hide();
    app->m_pLayoutLeftDlg->show();
}

void COrvexBooksReaderDlg::reject()
{
    // Esc never closes the window; only the close path does.
}

void COrvexBooksReaderDlg::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (key == Qt::Key_F4 && (event->modifiers() & Qt::AltModifier)) {
        event->accept();
        OnMenuExit();
        return;
    }
    if (m_pSysMenu && lks::kit::CSystemMenu::IsOpenKey(event)) {
        event->accept();
        m_pSysMenu->TrackAtCaption();
        return;
    }
    // The search box's Enter, Tab and Esc ran their commands already: nothing else sees them.
    if (m_pSearchEdit && m_pSearchEdit->isAncestorOf(QApplication::focusWidget()) &&
        (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape)) {
        event->accept();
        return;
    }
    // The bookshelf takes its keys first, wherever the focus is.
    if (m_bShelfView && !m_bFirstShow) {
        if (CThumbnailView* view = ThumbnailView(); view && view->HandleKey(key)) {
            event->accept();
            return;
        }
    }
    if (key == Qt::Key_Escape) {
        event->accept();
        return;
    }
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && m_strSelectedKey.isEmpty()) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
