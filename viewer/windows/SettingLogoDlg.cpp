/*
 * Edits the text-logo option: the check box decides whether a logo text is used, and the edit,
 * limited by a CP949 validator, holds that text. The constructor reads the starting state from the
 * options map under the "title" key. accept writes the result back under the same key and runs the
 * apply callback before the dialog closes.
 */
#include "viewer/windows/SettingLogoDlg.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>

#include "common/controls/Cp949Validator.h"
#include "common/controls/KitResources.h"
#include "common/controls/SkinEdit.h"
#include "common/controls/ThemeDraw.h"
#include "common/text/Cp949.h"
#include "viewer/core/ViewerTexts.h"

using namespace lks::kit;

namespace {
const QString kTitleKey = QStringLiteral("title");
}

CSettingLogoDlg::CSettingLogoDlg(lks::viewer::TextMap& options, std::function<void()> apply,
                                 QWidget* parent)
    : QDialog(parent), m_options(options), m_apply(std::move(apply))
{
    setWindowTitle(QString::fromUtf8(lks::viewer::kMainTitle));
    setFixedSize(340, 250);
    const QFont font = MakeKitFont(QStringLiteral("맑은 고딕"), 15, false);

    m_pCheck = new QCheckBox(QStringLiteral("텍스트 로고 사용"), this);
    SetCtrlId(m_pCheck, IDC_CHECK_USE);
    m_pCheck->setFont(font);
    m_pCheck->setGeometry(20, 5, 160, 20);

    m_pEdit = new CSkinEdit(this);
    m_pEdit->m_crBack = 0xFFFFFF;
    m_pEdit->m_crText = 0x3C3C3C;
    m_pEdit->m_crBorderLT = 0x5A5A5A;
    m_pEdit->m_crBorderRB = 0x5A5A5A;
    m_pEdit->m_nBorderWidth = 1;
    m_pEdit->Create(WS_CHILD_VISIBLE_TABSTOP, WinRect{100, 35, 275, 60}, this, IDC_EDIT_TEXT);
    m_pEdit->SetFont(true, 16);
    m_pEdit->SetText(QString());
    // Option.xml keeps the logo in CP949.
    m_pEdit->InnerEdit()->setValidator(new CCp949Validator(m_pEdit->InnerEdit()));

    auto* ok = new QPushButton(QStringLiteral("확인"), this);
    ok->setObjectName(QStringLiteral("IDOK"));
    ok->setDefault(true);
    ok->setGeometry(150, 212, 80, 26);
    auto* cancel = new QPushButton(QStringLiteral("취소"), this);
    cancel->setObjectName(QStringLiteral("IDCANCEL"));
    cancel->setGeometry(240, 212, 80, 26);
    connect(ok, &QPushButton::clicked, this, &CSettingLogoDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_pCheck, &QCheckBox::toggled, this, &CSettingLogoDlg::OnCheckUse);

    // An absent or empty title starts the box unchecked and the edit disabled; because toggled is
    // already connected, checking the box here also runs OnCheckUse and focuses the edit.
    auto it = m_options.find(kTitleKey);
    const QString title = it == m_options.end() ? QString() : it->second;
    m_pCheck->setChecked(!title.isEmpty());
    m_pEdit->setEnabled(!title.isEmpty());
    m_pEdit->SetText(title);
}

void CSettingLogoDlg::OnCheckUse(bool bChecked)
{
    m_pEdit->setEnabled(bChecked);
    if (bChecked) {
        m_pEdit->InnerEdit()->setFocus(Qt::OtherFocusReason);
        // The whole text is selected so typing replaces it; unchecking keeps the text but disables
        // the edit.
        m_pEdit->InnerEdit()->selectAll();
    }
}

void CSettingLogoDlg::accept()
{
    // Option.xml holds the logo in CP949: what is kept (and shown) is what the file gives back.
    const QString typed = m_pCheck->isChecked() ? m_pEdit->GetText().trimmed() : QString();
    m_options[kTitleKey] = lks::text::FromCp949(lks::text::ToCp949(typed)).trimmed();
    // The callback runs while the dialog is still open, after the options map already holds the
    // new title.
    if (m_apply)
        m_apply();
    QDialog::accept();
}

void CSettingLogoDlg::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(Qt::black);
    p.setFont(MakeKitFont(QStringLiteral("맑은 고딕"), 14, false));
    p.drawText(QRect(25, 40, 65, 25), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               QStringLiteral("텍스트 로고: "));
    p.drawText(QRect(25, 90, 295, 110), Qt::AlignLeft | Qt::AlignTop,
               QStringLiteral("[텍스트 로고 사용]을 선택하면 자신만의 특별한 문구를 \n\n"
                              "로고를 대신해서 사용할 수 있습니다.\n\n"
                              "입력된 텍스트는 상단 툴바에 표시됩니다."));
}
