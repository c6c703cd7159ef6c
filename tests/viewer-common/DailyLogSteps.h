/*
 * Checks that a daily log holds only known step texts. The step list gives each text whole, with
 * "%s" and "%d" as placeholders. DailyLogEntries cuts a raw log into texts at each time stamp.
 * IsDailyLogStep turns every step text into a whole-text pattern on its first call, then tests a
 * text against each pattern. FirstTextNotAStep and FirstEntryNotAStep put these together and
 * return the first text that matches no pattern, or an empty string when all of them match. The
 * stamp pattern and the compiled step patterns are function-local statics, built once and shared
 * by all later calls.
 */
#pragma once

// The daily log's step texts: every text the library manager writes to its log, and a check
// that a log holds nothing else. Header-only, included by path.

#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <vector>

namespace viewertest {

// "%s" stands for any text, "%d" for a number.
inline const QStringList& DailyLogStepTexts()
{
    // One text a line, whole, so that each can be found as the log shows it.
    // clang-format off
    static const QStringList texts = {
        QStringLiteral("COrvexBooksReaderDlg::OnInitDialog::InitGDIObject"),
        QStringLiteral("COrvexBooksReaderDlg::OnInitDialog::CreateThemeControl"),
        QStringLiteral("COrvexBooksReaderDlg::OnInitDialog::CreateMenuControl"),
        QStringLiteral("COrvexBooksReaderDlg::OnInitDialog::ModifyControl"),
        QStringLiteral("COrvexBooksReaderDlg::OnInitDialog::InitMacAddress"),
        QStringLiteral("COrvexBooksReaderDlg::OnInitDialog::InitRefreshItem"),
        QStringLiteral("COrvexBooksReaderDlg::OnInitDialog::InitErrorCode"),
        QStringLiteral("COrvexBooksReaderDlg::OnInitDialog::ShowSplashWindow"),
        QStringLiteral("COrvexBooksReaderDlg::OnInitDialog::AfxBeginThread OnLogIn"),
        QStringLiteral("OnPowerBroadcast"),
        QStringLiteral("OnLButtonUp"),
        QStringLiteral("COrvexBooksReaderDlg::OnBnClickedButtonSwitchReport"),
        QStringLiteral("COrvexBooksReaderDlg::OnBnClickedButtonSwitchReport::THEAPP->m_pLayoutRightDlg->m_pThumbnailView->RecalButtonPos()"),
        QStringLiteral("COrvexBooksReaderDlg::OnBnClickedButtonSwitchView"),
        QStringLiteral("COrvexBooksReaderDlg::HideWnd"),
        QStringLiteral("COrvexBooksReaderDlg::OnSearchFocus"),
        QStringLiteral("COrvexBooksReaderDlg::OnSearchChange"),
        QStringLiteral("COrvexBooksReaderDlg::OnSearchChange::OnRefreshLibrary TRUE"),
        QStringLiteral("COrvexBooksReaderDlg::OnSearchChange::OnRefreshLibrary FALSE"),
        QStringLiteral("COrvexBooksReaderDlg::OnMenuMybookRefresh::THEAPP->m_pLayoutLeftDlg->OnBnClickedButtonRefresh()"),
        QStringLiteral("COrvexBooksReaderDlg::GetDeviceInfoParseXML"),
        QStringLiteral("COrvexBooksReaderDlg::InitMacAddress"),
        QStringLiteral("COrvexBooksReaderDlg::ReadPuid"),
        QStringLiteral("COrvexBooksReaderDlg::GetPhysicalAddress"),
        QStringLiteral("COrvexBooksReaderDlg::WritePuid"),
        QStringLiteral("THREAD::OnLogIn"),
        QStringLiteral("THREAD::OnLogIn::InitLocalXmlList"),
        QStringLiteral("THREAD::OnLogIn::InitInterfaceXmlList"),
        QStringLiteral("THREAD::OnLogIn::IsUpdateSoftware"),
        QStringLiteral("THREAD::OnLogIn::단말기 인증 확인"),
        QStringLiteral("THREAD::OnLogIn::단말기 인증 실패"),
        QStringLiteral("THREAD::OnLogIn::단말기 인증 실패 goto loginpos"),
        QStringLiteral("THREAD::OnLogIn::THEAPP->m_pLayoutLeftDlg->Start()"),
        QStringLiteral("THREAD::OnLogIn::GetUserOptionParseXML"),
        QStringLiteral("THREAD::OnLogIn::LoadMyContents"),
        QStringLiteral("THREAD::OnLogIn::LoadThumbnails"),
        QStringLiteral("THREAD::OnLogIn::LoadThumbnails ERROR"),
        QStringLiteral("THREAD::OnLogIn::SendMessage UM_MESSAGE_REFRESH"),
        QStringLiteral("THREAD::OnLogIn::GetMyFolderXML"),
        QStringLiteral("THREAD::OnLogIn::UpdateUserFolder"),
        QStringLiteral("THREAD::OnLogIn::UpdateNewFolder"),
        QStringLiteral("THREAD::OnLogIn::THEAPP->m_pLayoutRightDlg->m_pThumbnailView->RecalButtonPos(FALSE)"),
        QStringLiteral("THREAD::OnLogIn::OnLbnSelchangeListLibrary"),
        QStringLiteral("COrvexBooksReaderDlg::OnRefresh"),
        QStringLiteral("COrvexBooksReaderDlg::OnRefresh::00000000000000"),
        QStringLiteral("COrvexBooksReaderDlg::OnRefresh::GetDownloadInfoXML"),
        QStringLiteral("COrvexBooksReaderDlg::OnRefresh::UpdateDownloadedContents"),
        QStringLiteral("THREAD::OnLogOut"),
        QStringLiteral("THREAD::OnLogOut::GetUnRegisterParseXML"),
        QStringLiteral("THREAD::OnLogOut::OnMenuMybookLogin"),
        QStringLiteral("THREAD::OnLogOut::SetLocalInfoXML"),
        QStringLiteral("THREAD::OnLogOut::PostMessage UM_MESSAGE_REGISTER"),
        QStringLiteral("COrvexBooksReaderDlg::OnRegister::OnUpdateLibrary"),
        QStringLiteral("COrvexBooksReaderDlg::AfxBeginThread OnLogIn"),
        QStringLiteral("COrvexBooksReaderDlg::LoadMyContents:: strPage:%s"),
        QStringLiteral("COrvexBooksReaderDlg::LoadMyContents::GetContents"),
        QStringLiteral("COrvexBooksReaderDlg::LoadMyContents::GetContentsParseXML"),
        QStringLiteral("COrvexBooksReaderDlg::GetCurSelLibrary"),
        QStringLiteral("COrvexBooksReaderDlg::GetCurSelLibrary %d"),
        QStringLiteral("COrvexBooksReaderDlg::OnUpdateLibrary"),
        QStringLiteral("COrvexBooksReaderDlg::OnUpdateLibrary::1111"),
        QStringLiteral("COrvexBooksReaderDlg::OnUpdateLibrary::2222"),
        QStringLiteral("COrvexBooksReaderDlg::OnUpdateLibrary::3333"),
        QStringLiteral("COrvexBooksReaderDlg::OnUpdateLibrary::4444"),
        QStringLiteral("COrvexBooksReaderDlg::OnUpdateLibrary::5555"),
        QStringLiteral("COrvexBooksReaderDlg::OnUpdateLibrary::THEAPP->m_pLayoutRightDlg->m_pThumbnailView->RecalButtonPos"),
        QStringLiteral("COrvexBooksReaderDlg::OnUpdateLibrary::THEAPP->m_pLayoutRightDlg->m_pThumbnailView->RecalScrollBars"),
        QStringLiteral("COrvexBooksReaderDlg::OnRefreshLibrary"),
        QStringLiteral("COrvexBooksReaderDlg::OnRefreshLibrary::1111"),
        QStringLiteral("COrvexBooksReaderDlg::OnRefreshLibrary::2222"),
        QStringLiteral("COrvexBooksReaderDlg::OnRefreshLibrary::3333"),
        QStringLiteral("COrvexBooksReaderDlg::OnRefreshLibrary::THEAPP->m_pLayoutRightDlg->m_pThumbnailView->RecalButtonPos"),
        QStringLiteral("COrvexBooksReaderDlg::OnRefreshLibrary::SendMessage WM_SIZE"),
        QStringLiteral("COrvexBooksReaderDlg::RefreshMyContents"),
        QStringLiteral("COrvexBooksReaderDlg::RefreshMyContents::GetContentsParseXML"),
        QStringLiteral("COrvexBooksReaderDlg::RefreshMyContents::GetContentsParseXML 2"),
        QStringLiteral("THREAD::OnRefreshContents"),
        QStringLiteral("THREAD::OnRefreshContents::IsUpdateSoftware"),
        QStringLiteral("THREAD::OnRefreshContents::GetDeviceInfoParseXML"),
        QStringLiteral("THREAD::OnRefreshContents::단말기 인증 실패"),
        QStringLiteral("THREAD::OnRefreshContents::단말기 인증 실패::SetLocalInfoXML"),
        QStringLiteral("THREAD::OnRefreshContents::단말기 인증 실패::ShowSplashWindow FALSE"),
        QStringLiteral("THREAD::OnRefreshContents::ShowSpinWindow"),
        QStringLiteral("THREAD::OnRefreshContents::InitInterfaceXmlList"),
        QStringLiteral("THREAD::OnRefreshContents::SetLocalInfoXML"),
        QStringLiteral("THREAD::OnRefreshContents::RefreshMyContents"),
        QStringLiteral("THREAD::OnRefreshContents::DOWNLOAD THUMBNAIL JPG"),
        QStringLiteral("THREAD::OnRefreshContents::DOWNLOAD THUMBNAIL JPG: %s"),
        QStringLiteral("THREAD::OnRefreshContents::SetTimer NOTICE EVENT"),
        QStringLiteral("THREAD::OnRefreshContents::SendMessage UM_MESSAGE_REFRESH_CONTENTS"),
        QStringLiteral("THREAD::OnRefreshContents::GetMyFolderXML"),
        QStringLiteral("THREAD::OnRefreshContents::UpdateUserFolder"),
        QStringLiteral("THREAD::OnRefreshContents::UpdateNewFolder"),
        QStringLiteral("THREAD::OnRefreshContents::THEAPP->m_pLayoutRightDlg->m_pThumbnailView->RecalButtonPos"),
        QStringLiteral("THREAD::OnRefreshContents::SendMessage WM_SIZE"),
        QStringLiteral("THREAD::OnRefreshContents::GetCurSelLibrary"),
        QStringLiteral("THREAD::OnRefreshContents::OnLbnSelchangeListLibrary"),
        QStringLiteral("COrvexBooksReaderDlg::AfxBeginThread OnRefreshContents"),
        QStringLiteral("COrvexBooksReaderDlg::OnRefreshItem::ClearDlg"),
        QStringLiteral("COrvexBooksReaderDlg::OnRefreshItem::REMOVED"),
        QStringLiteral("COrvexBooksReaderDlg::OnRefreshItem::00000000000000"),
        QStringLiteral("COrvexBooksReaderDlg::OnRefreshItem::UpdateDownloadedContents"),
        QStringLiteral("COrvexBooksReaderDlg::LoadThumbnails"),
        QStringLiteral("COrvexBooksReaderDlg::DownloadFile: %s"),
        QStringLiteral("COrvexBooksReaderDlg::MultiDownloadUrl GetMultiDownloadUrl( %s, %s, %d )"),
        QStringLiteral("COrvexBooksReaderDlg::MultiDownloadUrl::GetDownloadCompletedXML"),
        QStringLiteral("COrvexBooksReaderDlg::MultiDownloadUrl::GetDownloadCompletedXML ERROR"),
        QStringLiteral("THREAD::OnSingleDownloadFile"),
        QStringLiteral("THREAD::OnSingleDownloadFile::MultiDownloadUrl"),
        QStringLiteral("THREAD::OnSingleDownloadFile::ipd 파일 다운로드"),
        QStringLiteral("THREAD::OnSingleDownloadFile::SetDownloadInfoXML"),
        QStringLiteral("THREAD::OnSingleDownloadFile::THEAPP->m_pLayoutRightDlg->m_pThumbnailView->RecalButtonPos()"),
        QStringLiteral("THREAD::OnSingleDownloadFile::AfxBeginThread OnRunTessaly"),
        QStringLiteral("THREAD::OnSingleDownloadFile::SetDownloading(FALSE)"),
        QStringLiteral("THREAD::OnSingleDownloadFile::OnRefreshLibrary"),
        QStringLiteral("THREAD::OnMultiDownloadFile"),
        QStringLiteral("THREAD::OnMultiDownloadFile::SetDownloading"),
        QStringLiteral("THREAD::OnMultiDownloadFile::AfxBeginThread OnSingleDownloadFile"),
        QStringLiteral("THREAD::OnSingleOnly"),
        QStringLiteral("THREAD::OnSingleOnly::OnSingleDownloadFile"),
        QStringLiteral("COrvexBooksReaderDlg::OnMenuMybookDownloadAll"),
        QStringLiteral("COrvexBooksReaderDlg::RunTessaly"),
        QStringLiteral("COrvexBooksReaderDlg::RunTessaly::AfxBeginThread OnSingleOnly"),
        QStringLiteral("COrvexBooksReaderDlg::RunTessaly::AfxBeginThread OnRunTessaly"),
        QStringLiteral("THREAD::OnRunTessaly"),
        QStringLiteral("THREAD::OnRunTessaly::SetDownloadInfoXML"),
        QStringLiteral("THREAD::OnRunTessaly::CreateProcess"),
        QStringLiteral("COrvexBooksReaderDlg::OnMenuEbookRemove::THEAPP->m_pLayoutRightDlg->m_pThumbnailView->RecalButtonPos"),
        QStringLiteral("COrvexBooksReaderDlg::OnMenuEbookRemove::UpdateDownloadedContents"),
        QStringLiteral("COrvexBooksReaderDlg::SetMyFolderXML"),
        QStringLiteral("COrvexBooksReaderDlg::GetMyFolderXML"),
        QStringLiteral("COrvexBooksReaderDlg::UpdateNewFolder"),
        QStringLiteral("THREAD::OnSyncToPC"),
        QStringLiteral("THREAD::OnSyncToServer"),
        QStringLiteral("GetNoticeXML:\n%s\n"),
        QStringLiteral("THREAD::OnNotice"),
        QStringLiteral("THREAD::OnNotice error"),
        QStringLiteral("THREAD::OnNotice::LoadEventThumbnails"),
        QStringLiteral("THREAD::OnNotice::RefreshTessaly "),
        QStringLiteral("THREAD::OnNotice::RefreshNotice "),
        QStringLiteral("COrvexBooksReaderDlg::LoadEventThumbnails"),
        QStringLiteral("COrvexBooksReaderDlg::LoadEventThumbnails::DownloadFile"),
        QStringLiteral("COrvexBooksReaderDlg::RefreshTessaly"),
        QStringLiteral("COrvexBooksReaderDlg::RefreshTessaly::THEAPP->m_pLayoutLeftDlg->m_listEvent.LoadThumbnail()"),
        // A purchase-list record whose book number is no number, left out of the list.
        QStringLiteral("COrvexBooksReaderDlg::GetContentsParseXML::Refused %s"),
    };
    // clang-format on
    return texts;
}

// The texts of a log's lines, in order (a text may span lines, as the notice reply does).
inline QStringList DailyLogEntries(const QString& log)
{
    // A stamp is an opening bracket, a time written as hh:mm:ss with three digits of milliseconds,
    // a space, the fixed tag, a closing bracket and one space. The stamp is the only separator, so
    // text that runs over several lines stays in one entry. The pattern is static, so it is
    // compiled once rather than on every call.
    static const QRegularExpression stamp(
        QStringLiteral("\\[\\d\\d:\\d\\d:\\d\\d\\.\\d{3} 내서재\\] "));
    // Splitting drops the stamps themselves. SkipEmptyParts drops the empty piece in front of the
    // first stamp, and any piece between two stamps with nothing between them. For example,
    // "[09:15:02.431 tag] A\r\n[09:15:02.500 tag] B\r\n" gives "A\r\n" and "B\r\n". Text in front
    // of the first stamp, if there is any, becomes an entry of its own and is checked like the
    // others.
    QStringList entries = log.split(stamp, Qt::SkipEmptyParts);
    // Each entry is changed in place through the reference, so the returned list holds the cleaned
    // texts.
    for (QString& e : entries) {
        // The final CRLF ends the log line and is not part of the step text. Only one pair is
        // chopped, so a text that ends with a blank line of its own keeps that line.
        if (e.endsWith(QStringLiteral("\r\n")))
            e.chop(2);
        // After the chop, any CRLF left is inside a multi-line text, and it becomes "\n" to match
        // the step list. For example, "GetNoticeXML:\r\n<x>\r\n\r\n" is chopped to
        // "GetNoticeXML:\r\n<x>\r\n", then becomes "GetNoticeXML:\n<x>\n", which matches the
        // notice step. A lone "\n" is left as it is.
        e.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    }
    // The entries come back in log order, which lets the callers report the earliest text that
    // fails.
    return entries;
}

// Whether a text is one of the step texts.
inline bool IsDailyLogStep(const QString& text)
{
    // The lambda runs once, on the first call, under C++ static initialisation. It builds one
    // pattern for each step text, in the list's order.
    static const std::vector<QRegularExpression> steps = [] {
        std::vector<QRegularExpression> out;
        // This matches a placeholder, either "%s" or "%d". Any other percent sequence in a step
        // text is kept as a literal.
        static const QRegularExpression holder(QStringLiteral("%[sd]"));
        for (const QString& step : DailyLogStepTexts()) {
            // Each pattern is built from literal pieces and placeholder pieces that alternate.
            // "at" marks where the literal text after the last placeholder starts.
            QString pattern;
            qsizetype at = 0;
            for (auto it = holder.globalMatch(step); it.hasNext();) {
                const QRegularExpressionMatch m = it.next();
                // The literal text before this placeholder is escaped, so "::", "->", "(", ")",
                // "." and spaces in a step text match only themselves.
                pattern += QRegularExpression::escape(step.mid(at, m.capturedStart() - at));
                // "%s" becomes ".*", which matches any text, including none. "%d" becomes an
                // optional minus sign and one or more digits. For example, "GetCurSelLibrary %d"
                // matches "GetCurSelLibrary 3" and "GetCurSelLibrary -1", but not
                // "GetCurSelLibrary" or "GetCurSelLibrary x".
                pattern += m.captured() == QLatin1String("%s") ? QStringLiteral(".*")
                                                               : QStringLiteral("-?\\d+");
                // Moving past the placeholder means the next literal piece starts right after its
                // "%s" or "%d".
                at = m.capturedEnd();
            }
            // This appends the text after the last placeholder. When a step has no placeholder,
            // this is the whole step, escaped.
            pattern += QRegularExpression::escape(step.mid(at));
            // The anchored pattern must match the entire text. So "THREAD::OnLogIn" does not
            // accept "THREAD::OnLogIn::Extra", and trailing spaces, as in "RefreshTessaly ", must
            // be there. DotMatchesEverythingOption lets ".*" run across the "\n" inside the notice
            // text.
            out.emplace_back(QRegularExpression::anchoredPattern(pattern),
                             QRegularExpression::DotMatchesEverythingOption);
        }
        // The vector is moved into the static, so the patterns are built only once.
        return out;
    }();
    // The search is linear: each text is tried against the patterns in list order until one
    // matches. The cost of a check grows with the number of steps multiplied by the number of
    // entries.
    for (const QRegularExpression& step : steps)
        if (step.match(text).hasMatch())
            return true;
    // Only a text that matches no pattern gets here, and the caller counts it as a foreign line.
    return false;
}

// The first of the texts that is no step text ("" when every one is).
inline QString FirstTextNotAStep(const QStringList& texts)
{
    // Texts are checked in the order given, and the first miss ends the loop. An empty list
    // returns an empty string, the same as a list in which every text matches.
    for (const QString& text : texts)
        if (!IsDailyLogStep(text))
            return text;
    // A default QString is empty, which is the "every text is a step" result that callers compare
    // against.
    return {};
}

// The first entry of a log that is no step text ("" when every one is).
inline QString FirstEntryNotAStep(const QString& log)
{
    // This splits the raw log and checks each entry, so a stray line shows up as its own text,
    // without the stamp or line ending.
    return FirstTextNotAStep(DailyLogEntries(log));
}

}  // namespace viewertest
