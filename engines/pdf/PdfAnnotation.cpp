/*
 * Implements an annotation's setters and accessors. Most setters compare with the stored value
 * and, only on a real change, call Changed, which passes the change to the owning store's
 * NotifyChanged when a store is set. The starting colour comes from DefaultColor by type. The
 * int-returning methods give 0, and SetImage gives -1 when it refuses a picture.
 */
#include "engines/pdf/PdfAnnotation.h"

#include <QFileInfo>
#include <QImageReader>

#include "engines/pdf/PdfAnnotationStore.h"

namespace lks::pdf {

namespace {
// Chooses the starting colour from the type name; any type other than Image or Underline gets the
// last value.
int DefaultColor(const QString& type)
{
    if (type == QLatin1String("Image"))
        return 0xFFFFFF;
    if (type == QLatin1String("Underline"))
        return 0x0000FF;  // red
    return 0x00FFFF;      // yellow
}
}  // namespace

CPdfAnnotation::CPdfAnnotation(QString strType, const PdfRect& rect)
    : m_strType(std::move(strType)), m_rect(rect), m_nColor(DefaultColor(m_strType))
{
}

// With no store set, changes are kept but nobody is notified.
void CPdfAnnotation::Changed()
{
    if (m_pStore)
        m_pStore->NotifyChanged();
}

int CPdfAnnotation::SetContents(const QString& strContents)
{
    if (m_strContents != strContents) {
        m_strContents = strContents;
        Changed();
    }
    return 0;
}

// The popup state is stored without calling Changed, so the store hears nothing of it.
int CPdfAnnotation::SetPopupOpen(bool bOpen)
{
    m_bPopupOpen = bOpen;
    return 0;
}

// Each null out-pointer is skipped, so callers can ask for only the sides they need; values narrow
// to float.
int CPdfAnnotation::GetRect(float* l, float* t, float* r, float* b) const
{
    if (l)
        *l = static_cast<float>(m_rect.l);
    if (t)
        *t = static_cast<float>(m_rect.t);
    if (r)
        *r = static_cast<float>(m_rect.r);
    if (b)
        *b = static_cast<float>(m_rect.b);
    return 0;
}

int CPdfAnnotation::SetImage(const QString& strImageFile)
{
    // Pictures come from our own install folder, but a broken or huge file must not hurt:
    // read through QImageReader with a size cap, and keep the old picture on failure.
    QImageReader reader(strImageFile);
    // size() reads the header only, so a picture that is too big is refused before decoding; for
    // example, 5000×10 returns -1 and keeps the old image.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > 4096 || size.height() > 4096)
        return -1;
    QImage img = reader.read();
    if (img.isNull())
        return -1;
    m_imgPicture = std::move(img);
    Changed();
    return 0;
}

void CPdfAnnotation::SetColor(int nColorRef)
{
    // Only the low 24 bits are kept, so 0x12345678 stores 0x345678. The comparison runs after
    // masking, so a value that differs only in its high bits notifies nothing.
    nColorRef &= 0xFFFFFF;
    if (m_nColor != nColorRef) {
        m_nColor = nColorRef;
        Changed();
    }
}

void CPdfAnnotation::SetOpacity(short nOpacity)
{
    if (m_nOpacity != nOpacity) {
        m_nOpacity = nOpacity;
        Changed();
    }
}

void CPdfAnnotation::SetAuthor(const QString& strAuthor)
{
    if (m_strAuthor != strAuthor) {
        m_strAuthor = strAuthor;
        Changed();
    }
}

void CPdfAnnotation::SetSubject(const QString& strSubject)
{
    if (m_strSubject != strSubject) {
        m_strSubject = strSubject;
        Changed();
    }
}

void CPdfAnnotation::SetLocked(bool bLocked)
{
    if (m_bLocked != bLocked) {
        m_bLocked = bLocked;
        Changed();
    }
}

}  // namespace lks::pdf
