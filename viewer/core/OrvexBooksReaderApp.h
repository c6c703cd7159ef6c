#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <mutex>

#include "platform/NamedMutex.h"
#include "viewer/core/ContentInfo.h"

class CDragDropPictureDlg;
class CLayoutLeftDlg;
class CLayoutRightDlg;
class CLayoutTopDlg;
class CMsgBox;
class COrvexBooksReaderDlg;
class CReportDlg;
class CSplashDlg;
class CSpinDlg;
class CSplitterDlg;
class CTransparentStatic;

// The library manager's application object: owns the singleton windows, the book lists, the
// tile pool and the three locks. One per process; reached through GetTheApp().
class COrvexBooksReaderApp {
public:
    COrvexBooksReaderApp();
    virtual ~COrvexBooksReaderApp();
    COrvexBooksReaderApp(const COrvexBooksReaderApp&) = delete;
    COrvexBooksReaderApp& operator=(const COrvexBooksReaderApp&) = delete;

    // Start-up: single instance, tile pool, singletons, then the main window until it ends.
    // Returns false always (no message loop follows); EndedAtOnce() tells a second instance.
    bool InitInstance();
    // Stops and joins the workers, destroys the singletons and the tiles. Returns the exit code.
    int ExitInstance();
    // InitInstance and ExitInstance: the process's exit code.
    int Run();

    bool EndedAtOnce() const { return m_bEndedAtOnce; }

    CLayoutTopDlg* m_pLayoutTopDlg = nullptr;
    CLayoutLeftDlg* m_pLayoutLeftDlg = nullptr;
    CLayoutRightDlg* m_pLayoutRightDlg = nullptr;
    COrvexBooksReaderDlg* m_pMainDlg = nullptr;
    CReportDlg* m_pReportDlg = nullptr;
    CSplitterDlg* m_pSplitterDlg = nullptr;
    CDragDropPictureDlg* m_pDragDropPictureDlg = nullptr;
    CSpinDlg* m_pSpinDlg = nullptr;
    CSplashDlg* m_pSplashDlg = nullptr;
    // The skinned message box, made once at start-up like the other windows; the program's
    // messages go through the standard boxes.
    CMsgBox* m_pMsgBox = nullptr;
    std::uintptr_t m_gdiplusToken = 0;  // kept for the layout of the object; nothing to start
    int m_nLibraryKind = 0;
    bool m_bGlobalUser = false;
    LibraryMap m_mapLibrary;
    LibraryMap m_mapNewContents;
    QStringList m_arrRemovedContents;
    std::recursive_mutex m_csDownload;
    std::recursive_mutex m_csLibrary;
    CTransparentStatic* m_pTransparentStatic = nullptr;  // kTilePoolSize tiles
    // The pool index of the selected book's tile; -1 for none.
    int m_nSelectedTile = -1;

protected:
    // The tile pool; nullptr when it cannot be had.
    virtual CTransparentStatic* AllocateTilePool();
    // Builds the main window, runs it until it ends and destroys it.
    virtual void RunMainWindow();
    // Asks every worker to stop and joins them, bounded.
    void StopWorkers();

private:
    lks::platform::CNamedMutex m_instanceMutex;
    bool m_bEndedAtOnce = false;
    int m_nExitCode = 0;
};

// The application object of this process (the one constructed last), or nullptr.
COrvexBooksReaderApp* GetTheApp();
