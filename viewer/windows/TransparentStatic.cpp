/*
 * Makes up one book tile on the view's viewport: the cover widget, read-only title and writer
 * lines, and a small reading-progress bar. Create builds these children once for a view, and
 * DestroyWindow deletes them and detaches the tile, so the object can be created again later.
 * SetBookInfo always keeps the book's fields, but it fills the lines only while the children
 * exist. Selection paints a grey rounded ground, recolours both lines and turns off the cover's
 * shadow, and every selection also reports the tile to the view.
 */
#include "viewer/windows/TransparentStatic.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>

#include "common/controls/KitIds.h"
#include "viewer/windows/LibraryLayout.h"
#include "viewer/windows/ThumbnailView.h"
#include "viewer/windows/TransparentBook.h"

using lks::kit::ColorFromRef;
using lks::kit::COLORREF;
using lks::kit::WinRect;

namespace {

constexpr COLORREF kSelectedBack = 0xDCDCDC;
constexpr COLORREF kWhite = 0xFFFFFF;

void SetLineColors(lks::kit::CSkinEdit* e, COLORREF c)
{
    // The skin edit's own colours cover its frame. The inner edit's palette covers the text area,
    // so both must change together.
    e->m_crBack = c;
    e->m_crBorderLT = c;
    e->m_crBorderRB = c;
    // Colours are applied by Create and by a repaint of the inner edit's palette.
    QPalette pal = e->InnerEdit()->palette();
    pal.setColor(QPalette::Base, ColorFromRef(c));
    pal.setColor(QPalette::Window, ColorFromRef(c));
    e->InnerEdit()->setPalette(pal);
    e->update();
}

lks::kit::CSkinEdit* MakeLine(QWidget* parent, const WinRect& r, int id, COLORREF text, bool bold,
                              int height)
{
    auto* e = new lks::kit::CSkinEdit(parent);
    e->m_nAlign = 0;
    e->m_crText = text;
    e->m_crBack = kWhite;
    e->m_crBorderLT = kWhite;
    e->m_crBorderRB = kWhite;
    e->m_bBold = bold;
    e->m_nFontHeight = height;
    // The font is set again after Create, using the same bold flag and height that were stored
    // before it.
    e->Create(lks::kit::WS_CHILD_VISIBLE_TABSTOP, r, parent, id);
    e->SetFont(bold, height);
    e->InnerEdit()->setReadOnly(true);
    e->InnerEdit()->setFocusPolicy(Qt::NoFocus);
    // The whole line for the text: a 15-px face needs all 18 px of it. (The kit already sizes
    // the font by its cell height and puts the text cell on the top row.)
    e->m_nBorderWidth = 0;
    e->InnerEdit()->setContentsMargins(0, 0, 0, 0);
    e->InnerEdit()->setGeometry(0, 0, r.Width(), r.Height());
    // The lines only show text: presses belong to the tile.
    e->setAttribute(Qt::WA_TransparentForMouseEvents);
    e->setFocusPolicy(Qt::NoFocus);
    return e;
}

}  // namespace

CTransparentStatic::CTransparentStatic(QWidget* parent) : QWidget(parent)
{
    hide();
}

CTransparentStatic::~CTransparentStatic() = default;

bool CTransparentStatic::Create(CThumbnailView* pView)
{
    // Calling it again keeps the first view and reports true. A null view with no earlier one
    // reports false.
    if (m_pView || !pView)
        return m_pView != nullptr;
    m_pView = pView;
    setParent(pView->viewport());
    setGeometry(0, 0, lks::viewer::kTileWidth, lks::viewer::kTileHeight);
    setAttribute(Qt::WA_NoSystemBackground);

    m_font = QFont(QStringLiteral("맑은 고딕"));
    m_font.setPixelSize(17);
    setFont(m_font);

    m_pBook = new CTransparentBook(this);
    m_pBook->m_bNoShadow = m_bSelected;  // the selection look sets it from here on
    m_pBook->SetImage(m_strCoverPath);
    m_pBook->setGeometry(20, 20, 145, 193);

    m_pEditTitle = MakeLine(this, {5, 207, 180, 225}, IDC_TITLE, 0x3C3C3C, true, 15);
    m_pEditWriter = MakeLine(this, {5, 226, 180, 243}, IDC_WRITER, 0x646464, false, 14);

    m_pProgress = new lks::kit::CKCBusyProgressCtrl(this);
    m_pProgress->m_bSysColor = false;
    m_pProgress->m_step.motion = 2;
    m_pProgress->m_crBack = 0xEFF0F0;
    m_pProgress->m_crFill = 0xEFF0F0;
    m_pProgress->m_crEdge = 0xEFF0F0;
    m_pProgress->m_crHiFill = 0x969696;
    m_pProgress->Create(lks::kit::WS_VISIBLE, {60, 249, 125, 254}, this, 0);
    // The bar runs over a range of 0 to 10, starting at 0.
    m_pProgress->SendMessage(lks::kit::UM_BUSY_MODE, 2);
    m_pProgress->SendMessage(lks::kit::UM_BUSY_RANGE, 0, 10);
    m_pProgress->SendMessage(lks::kit::UM_BUSY_POS, 0);
    // The tile stays hidden until the view places and shows it.
    hide();
    return true;
}

void CTransparentStatic::DestroyWindow()
{
    // Does nothing on a tile that was never created or was already taken down.
    if (!m_pView)
        return;
    hide();
    delete m_pBook;
    delete m_pEditTitle;
    delete m_pEditWriter;
    delete m_pProgress;
    // Nulled pointers make TitleText and WriterText return empty and keep SetReadingProgress from
    // reaching a deleted bar.
    m_pBook = nullptr;
    m_pEditTitle = nullptr;
    m_pEditWriter = nullptr;
    m_pProgress = nullptr;
    m_pView = nullptr;
    m_bSelected = false;
    // Detaching from the viewport leaves the object free for a later Create.
    setParent(nullptr);
    hide();
}

void CTransparentStatic::SetBookInfo(const ST_CONTENT_INFO& book, int nPosition)
{
    m_nPosition = nPosition;
    m_nEbFileNo = book.ebFileNo;
    m_nStackNo = book.stackNo;
    m_strDownloadUrl = book.downloadUrl;
    m_strTitle = book.ebFileName;
    m_strWriter = book.writer;
    // Without children only the fields are kept, and the lines are filled after a later Create
    // plus a new SetBookInfo.
    if (!m_pView)
        return;
    m_pBook->m_nPosition = nPosition;
    const QFontMetrics fmTitle(m_pEditTitle->InnerEdit()->font());
    const QFontMetrics fmWriter(m_pEditWriter->InnerEdit()->font());
    // Each text is fitted using its full measured width in that line's font. The average character
    // width comes back through m_fCharWidth.
    m_pEditTitle->SetText(
        lks::viewer::FitTileText(m_strTitle, fmTitle.horizontalAdvance(m_strTitle), &m_fCharWidth));
    m_pEditWriter->SetText(lks::viewer::FitTileText(
        m_strWriter, fmWriter.horizontalAdvance(m_strWriter), &m_fCharWidth));
    // Moves the caret to the start so a long text shows its beginning.
    m_pEditTitle->InnerEdit()->setCursorPosition(0);
    m_pEditWriter->InnerEdit()->setCursorPosition(0);
}

QString CTransparentStatic::TitleText() const
{
    return m_pEditTitle ? m_pEditTitle->GetText() : QString();
}

QString CTransparentStatic::WriterText() const
{
    return m_pEditWriter ? m_pEditWriter->GetText() : QString();
}

void CTransparentStatic::SetCurrentBook()
{
    if (m_pView)
        m_pView->OnBookSelected(this);
}

void CTransparentStatic::Select()
{
    m_bSelected = true;
    // The flag is set before the view is told, so the view already sees this tile as selected.
    SetCurrentBook();
    ApplySelectionLook();
}

void CTransparentStatic::Unselect()
{
    m_bSelected = false;
    ApplySelectionLook();
}

void CTransparentStatic::ApplySelectionLook()
{
    if (!m_pView)
        return;
    const COLORREF c = m_bSelected ? kSelectedBack : kWhite;
    // The shadow art is made for a white ground: the selected tile's grey one draws none.
    m_pBook->m_bNoShadow = m_bSelected;
    SetLineColors(m_pEditTitle, c);
    SetLineColors(m_pEditWriter, c);
    m_pBook->update();
    update();
}

void CTransparentStatic::SetReadingProgress(int value)
{
    // The value is stored even when the bar does not exist, and is sent to the bar only while it
    // does.
    m_nProgress = lks::viewer::CapReadingProgress(value);
    if (m_pProgress)
        m_pProgress->SendMessage(lks::kit::UM_BUSY_POS, quintptr(m_nProgress));
}

void CTransparentStatic::paintEvent(QPaintEvent*)
{
    if (!m_bSelected)
        return;  // the view's white shows through
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ColorFromRef(kSelectedBack), 1));
    p.setBrush(ColorFromRef(kSelectedBack));
    // The half-pixel offset keeps the 1-px antialiased edge sharp, with corners of radius 5.
    p.drawRoundedRect(QRectF(0.5, 0.5, 184, 262), 5, 5);
}

void CTransparentStatic::keyPressEvent(QKeyEvent* e)
{
    // Esc and Enter must not reach a dialog that would close on them.
    if (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}
