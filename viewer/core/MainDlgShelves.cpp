// Shelves of the main window: myfolder.xml through CShelves, the shelf lists among the book
// lists, the add-to-shelf command, the left pane's choice of list and the shelf drop target.
#include <QPointer>
#include <QSignalBlocker>
#include <algorithm>
#include <mutex>

#include "common/controls/HoverButton.h"
#include "common/controls/SkinEdit.h"
#include "platform/GuiBridge.h"
#include "platform/MessageBox.h"
#include "viewer/core/MainDlgBookshelfHost.h"
#include "viewer/core/OrvexBooksReaderApp.h"
#include "viewer/core/OrvexBooksReaderDlg.h"
#include "viewer/core/Refresh.h"
#include "viewer/core/Shelves.h"
#include "viewer/core/ViewerIds.h"
#include "viewer/core/ViewerMessageBox.h"
#include "viewer/core/ViewerTexts.h"
#include "viewer/windows/LayoutLeftDlg.h"
#include "viewer/windows/ThumbnailView.h"

using namespace lks::viewer;

namespace {

QString Caption()
{
    return QString::fromUtf8(kMainTitle);
}

// The keys of list 0 in key order, taken under the library lock.
QStringList KeysOfList0()
{
    QStringList keys;
    COrvexBooksReaderApp* app = GetTheApp();
    if (!app)
        return keys;
    std::lock_guard<std::recursive_mutex> lock(app->m_csLibrary);
    auto it = app->m_mapLibrary.find(0);
    if (it == app->m_mapLibrary.end())
        return keys;
    keys.reserve(qsizetype(it->second.size()));
    for (const auto& item : it->second) keys << item.first;
    return keys;
}

}  // namespace

// ---- the shelves drop target of the bookshelf ---------------------------------------------

namespace lks::viewer {

QRect CMainDlgBookshelfHost::ShelfListScreenRect() const
{
    CShelfListView* list = m_pDlg->ShelfListView();
    return list ? list->ScreenRect() : QRect();
}

int CMainDlgBookshelfHost::ShelfCount() const
{
    return m_pDlg->Shelves() ? m_pDlg->Shelves()->Count() : 0;
}

int CMainDlgBookshelfHost::ShelfTopIndex() const
{
    CShelfListView* list = m_pDlg->ShelfListView();
    return list ? list->TopIndex() : 0;
}

void CMainDlgBookshelfHost::MarkDropRow(int row)
{
    if (CShelfListView* list = m_pDlg->ShelfListView())
        list->MarkDropRow(row);
}

}  // namespace lks::viewer

// ---- myfolder.xml -------------------------------------------------------------------------

void COrvexBooksReaderDlg::GetMyFolderXML()
{
    WriteLog(QStringLiteral("COrvexBooksReaderDlg::GetMyFolderXML"));
    if (!m_pShelves)
        return;
    m_pShelves->SetPath(
        m_strMyebookDir.isEmpty() ? QString() : m_strMyebookDir + QStringLiteral("/myfolder.xml"));
    // The keys of list 0 (in key order) are all the shelves need of it: no record is copied.
    COrvexBooksReaderApp* app = GetTheApp();
    const QStringList keys = KeysOfList0();
    m_pShelves->Load(
        [&keys](const QString& key) { return std::binary_search(keys.begin(), keys.end(), key); });
    if (app) {
        std::lock_guard<std::recursive_mutex> lock(app->m_csLibrary);
        m_pShelves->FillLists(app->m_mapLibrary);
    }
}

void COrvexBooksReaderDlg::UpdateUserFolder()
{
    // The left pane's shelf list, one row per shelf as read.
    lks::platform::GuiSend([] {
        if (CLayoutLeftDlg* left = CLayoutLeftDlg::Instance())
            left->RefillShelves();
    });
}

void COrvexBooksReaderDlg::UpdateNewFolder()
{
    WriteLog(QStringLiteral("COrvexBooksReaderDlg::UpdateNewFolder"));
    // The add-to-shelf menu, one item per shelf row.
    lks::platform::GuiSend(
        [this] { FillAddToShelfMenu(m_pShelves ? m_pShelves->Names() : QStringList()); });
}

void COrvexBooksReaderDlg::OnShelvesChanged()
{
    COrvexBooksReaderApp* app = GetTheApp();
    if (!app || !m_pShelves)
        return;
    const int shown = kFirstShelfList + m_nShelfListRow;
    const auto keysOf = [app](int list) {
        QStringList keys;
        if (auto it = app->m_mapLibrary.find(list); it != app->m_mapLibrary.end())
            for (const auto& item : it->second) keys << item.first;
        return keys;
    };
    bool bShownChanged = false;
    {
        std::lock_guard<std::recursive_mutex> lock(app->m_csLibrary);
        const QStringList before = keysOf(shown);
        m_pShelves->FillLists(app->m_mapLibrary);
        bShownChanged = keysOf(shown) != before;
    }
    if (app->m_nLibraryKind != 2)
        return;
    // A shown shelf that is gone: the whole library instead.
    if (m_nShelfListRow >= m_pShelves->Count()) {
        SelectLibraryList(m_pShelves->Count() > 0 ? 2 : 0, 0);
        return;
    }
    // Re-reading the same shelves (a sign-in's or refresh's) leaves the shown shelf as it is.
    if (bShownChanged)
        OnRefreshLibrary(false);
}

// ---- the shelf commands -------------------------------------------------------------------

void COrvexBooksReaderDlg::ShelvesWritten(bool bMenu)
{
    // What was written is what the shelves hold: the file's read-back is only logged.
    WriteLog(QStringLiteral("COrvexBooksReaderDlg::GetMyFolderXML"));
    if (bMenu)
        UpdateNewFolder();
}

bool COrvexBooksReaderDlg::CreateShelf(const QString& name, int* pRow)
{
    const CShelves::EResult r = m_pShelves->Create(name, pRow);
    if (r != CShelves::Done)
        ViewerMessageBox(CShelves::Message(r), Caption(), lks::platform::MB_OK, this);
    else
        ShelvesWritten(true);
    return r == CShelves::Done;
}

bool COrvexBooksReaderDlg::RenameShelf(int row, const QString& name)
{
    const CShelves::EResult r = m_pShelves->Rename(row, name);
    if (r != CShelves::Done && r != CShelves::NoSuchShelf)
        ViewerMessageBox(CShelves::Message(r), Caption(), lks::platform::MB_OK, this);
    else if (r == CShelves::Done)
        ShelvesWritten(true);
    return r == CShelves::Done;
}

bool COrvexBooksReaderDlg::DeleteShelf(int row, bool bAsk)
{
    if (row < 0 || row >= m_pShelves->Count())
        return false;
    if (bAsk && ViewerMessageBox(QStringLiteral("삭제 하시겠습니까?"), Caption(),
                                 lks::platform::MB_OKCANCEL, this) != lks::platform::IDOK)
        return false;
    const CShelves::EResult r = m_pShelves->Delete(row);
    if (r != CShelves::Done) {
        ViewerMessageBox(CShelves::Message(r), Caption(), lks::platform::MB_OK, this);
        return false;
    }
    ShelvesWritten(true);
    // The shelf list shows the first shelf, or the whole library when none is left.
    if (COrvexBooksReaderApp* app = GetTheApp(); app && app->m_nLibraryKind == 2)
        SelectLibraryList(m_pShelves->Count() > 0 ? 2 : 0, 0);
    return true;
}

void COrvexBooksReaderDlg::OnMenuAddToFolder(int id)
{
    AddSelectedToShelf(id - ID_ADD_TO_FOLDER_FIRST);
}

void COrvexBooksReaderDlg::AddSelectedToShelf(int row)
{
    if (m_strSelectedKey.isEmpty()) {
        ViewerMessageBox(QStringLiteral("책을 선택 후 추가 해 주세요."), Caption(),
                         lks::platform::MB_OK, this);
        return;
    }
    const CShelves::EResult r = m_pShelves->AddBook(row, m_strSelectedKey);
    if (r != CShelves::Done && r != CShelves::NoSuchShelf)
        ViewerMessageBox(CShelves::Message(r), Caption(), lks::platform::MB_OK, this);
    else if (r == CShelves::Done)
        ShelvesWritten(false);
}

void COrvexBooksReaderDlg::RemoveSelectedFromShelf(const QString& key)
{
    const int list = GetCurSelLibrary();
    if (list >= kFirstShelfList)
        m_pShelves->RemoveBook(list - kFirstShelfList, key);
}

// ---- the left pane's choice of list -------------------------------------------------------

int COrvexBooksReaderDlg::GetCurSelLibrary() const
{
    WriteLog(QStringLiteral("COrvexBooksReaderDlg::GetCurSelLibrary"));
    COrvexBooksReaderApp* app = GetTheApp();
    const int list = m_bUseRestoreLibrary ? m_nRestoreLibrary
                                          : CurSelLibrary(app ? app->m_nLibraryKind : 0,
                                                          m_nDownloadListRow, m_nShelfListRow);
    WriteLog(QStringLiteral("COrvexBooksReaderDlg::GetCurSelLibrary %1").arg(list));
    return list;
}

void COrvexBooksReaderDlg::SelectLibraryList(int kind, int row)
{
    if (!SetLibrarySelection(kind, row))
        return;
    ShowMainWindowFirstTime();
    OnRefreshLibrary(true);
}

bool COrvexBooksReaderDlg::SetLibrarySelection(int kind, int row)
{
    COrvexBooksReaderApp* app = GetTheApp();
    if (!app)
        return false;
    app->m_nLibraryKind = kind;
    m_nDownloadListRow = kind == 1 ? row : -1;
    m_nShelfListRow = kind == 2 ? row : -1;
    m_strSelectedKey.clear();
    m_strSelectedUrl.clear();
    m_nCurPage = 0;
    if (CThumbnailView* view = ThumbnailView()) {
        view->ResetPages();
        view->SetSearch(false, QString());
    }
    m_bSearching = false;
    m_strSearch.clear();
    if (SearchBox()) {
        // Cleared without the change handler's own rebuild: one rebuild follows.
        const QSignalBlocker blocker(SearchBox()->InnerEdit());
        SearchBox()->SetText(QString());
    }
    if (lks::kit::CHoverButton* search = FrameButton(1026))  // search shown, clear hidden
        search->setVisible(true);
    if (lks::kit::CHoverButton* clear = FrameButton(1032))
        clear->setVisible(false);
    return true;
}
