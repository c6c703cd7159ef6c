#pragma once

#include <QImage>
#include <QPointer>
#include <QString>
#include <memory>

#include "engines/pdf/PdfGeometry.h"

namespace lks::pdf {

class CPdfAnnotationStore;

// One annotation of the overlay: "Note", "Highlight", "Underline" or "Image" (a bookmark
// picture). Callers hold it through a shared pointer, so a removed annotation stays a valid,
// detached object; changes to an attached one are reported as "annotations changed".
class CPdfAnnotation {
public:
    CPdfAnnotation(QString strType, const PdfRect& rect);

    QString GetType() const { return m_strType; }               // 17
    QString GetContents() const { return m_strContents; }       // 18
    int SetContents(const QString& strContents);                // 19
    int SetPopupOpen(bool bOpen);                               // 21
    int GetRect(float* l, float* t, float* r, float* b) const;  // 23
    int SetImage(const QString& strImageFile);                  // 37

    int GetColor() const { return m_nColor; }  // property 3
    void SetColor(int nColorRef);
    short GetOpacity() const { return m_nOpacity; }  // property 7, percent
    void SetOpacity(short nOpacity);
    QString GetAuthor() const { return m_strAuthor; }  // property 8
    void SetAuthor(const QString& strAuthor);
    QString GetSubject() const { return m_strSubject; }  // property 9
    void SetSubject(const QString& strSubject);
    bool GetLocked() const { return m_bLocked; }  // property 13
    void SetLocked(bool bLocked);

    // Engine side.
    PdfRect Rect() const { return m_rect; }
    bool PopupOpen() const { return m_bPopupOpen; }
    const QImage& Picture() const { return m_imgPicture; }
    int PageIndex() const { return m_nPage; }
    bool IsAttached() const { return m_pStore != nullptr; }

private:
    friend class CPdfAnnotationStore;
    void Changed();

    QString m_strType;
    PdfRect m_rect;
    QString m_strContents;
    QString m_strAuthor;
    QString m_strSubject;
    int m_nColor;
    short m_nOpacity = 100;
    bool m_bLocked = false;
    bool m_bPopupOpen = false;
    QImage m_imgPicture;
    QPointer<CPdfAnnotationStore> m_pStore;
    int m_nPage = -1;
};

using PdfAnnotationPtr = std::shared_ptr<CPdfAnnotation>;

}  // namespace lks::pdf
