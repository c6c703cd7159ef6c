/*
 * Reads the server addresses of Interface.xml into a table, supplies the fixed result-code message
 * table, and reads the result code of a server reply. ParseInterfaceXml takes one group, chosen by
 * account type, and looks up only the codes listed in kInterfaceCodes; any other element of the
 * group is ignored. ReadResultCode parses the reply bytes with CXmlDoc and hands the document to
 * ReadReplyCode.
 */
#include "common/store/StoreProtocol.h"

#include <string>

#include "common/net/StoreReply.h"
#include "common/text/Xml.h"

namespace lks::viewer {

// Only these codes are looked up, in this order; an element of the group whose name is not listed
// never reaches the map.
const char* const kInterfaceCodes[] = {
    "PCVIEWER_0001", "PCVIEWER_0002", "PCVIEWER_0003", "PCVIEWER_0004", "PCVIEWER_0006",
    "PCVIEWER_0008", "PCVIEWER_0010", "PCVIEWER_0011", "PCVIEWER_0016", "PCVIEWER_0019",
    "PCVIEWER_0020", "PCVIEWER_0024", "PCVIEWER_0025", "PCVIEWER_0026", "PCVIEWER_0027",
    "PCVIEWER_0030", "PCVIEWER_0031", "PCVIEWER_0032", "PCVIEWER_0033", "PCVIEWER_0034",
    "PCVIEWER_0035", "PCVIEWER_0036", "PCVIEWER_0037", "PCVIEWER_0038", "PCVIEWER_0039",
    "PCVIEWER_0040", "PCVIEWER_0041", "PCVIEWER_0042", "PCVIEWER_0043",
};
// The count follows the array, so an added code needs no other change.
const int kInterfaceCodeCount = int(sizeof(kInterfaceCodes) / sizeof(kInterfaceCodes[0]));

bool ParseInterfaceXml(const QString& path, bool bGlobalUser, InterfaceTable* table)
{
    // Only the map is emptied; both version strings keep their earlier values when their elements
    // are absent.
    table->map.clear();
    lks::text::CXmlDoc doc;
    if (!doc.LoadFile(path))
        return false;
    pugi::xml_node root = doc.Root();
    if (!root || std::string(root.name()) != "TessalyPCViewerInterfaceSettings")
        return false;
    if (pugi::xml_node v = lks::text::FirstChildElement(root, "VERSION"))
        table->strVersion = doc.Text(v);
    if (pugi::xml_node v = lks::text::FirstChildElement(root, "INTERFACE_VERSION"))
        table->strInterfaceVersion = doc.Text(v);
    // The versions may already be set when a missing group makes the call return false.
    pugi::xml_node group = lks::text::FirstChildElement(root, bGlobalUser ? "USA" : "LKS");
    if (!group)
        return false;
    // Each code takes the first element of its name; a code without an element gets no key.
    for (int i = 0; i < kInterfaceCodeCount; ++i) {
        if (pugi::xml_node e = lks::text::FirstChildElement(group, kInterfaceCodes[i]))
            table->map[QString::fromLatin1(kInterfaceCodes[i])] = doc.Text(e);
    }
    return true;
}

void FillErrorCodes(TextMap* map)
{
    static const struct {
        const char* code;
        const char* text;
    } kCodes[] = {
        {"200", "성공적인 작업 완료"},
        {"500", "정의되지 않은 오류입니다."},
        {"501", "잘못된 호출 인자입니다."},
        {"511", "미등록 단말기입니다."},
        {"512", "해지된 단말기입니다."},
        {"513", "분실 단말기 - 사용 정지"},
        {"514", "분실 신고 취소 상태 단말기"},
        {"515", "등록된 단말기"},
        {"516", "인증 정보 없음\n\n(로그인 세션을 찾을 수 없는 경우)"},
        {"519", "비밀번호 오류입니다."},
        {"521", "이미 등록된 단말기입니다."},
        {"522", "이미 해지된 단말기입니다."},
        {"523", "분실 단말기입니다."},
        {"524", "분실 신고 취소 상태 단말기"},
        {"525", "PUID 존재하지 않음"},
        {"527", "등록대수 초과 오류\n\n(하나의 계정에 등록가능한 단말의 개수는 5개)"},
        {"531", "ID/PW 오류\n\n(계정이 존재하지 않거나, 비밀번호 맞지 않음)"},
        {"532", "사용할 수 없는 사용자\n\n(ebook 서비스 사용불가 사용자)"},
        {"533", "그 외 계정 확인 오류"},
        {"534", "기타 이유로 사용할 수 없는 계정인 경우"},
        {"550", "다운로드 유효기간 만료"},
        {"551", "다운로드 가능 횟수 초과 \n\n(동시 사용 단말기 수)"},
        {"552", "무선전송 횟수 초과"},
        {"553", "다운로드 대상 없음"},
        {"554", "자동 다운로드 대표 단말기 아님"},
        {"555", "자동 다운로드 가능 시간 아님"},
        {"557", "다운로드 중인 파일 정보를 찾을 수 없음"},
        {"558", "유선으로 다운로드 받을 수 없는 파일"},
        {"559", "무선으로 다운로드 받을 수 없는 파일"},
        {"561", "버전 정보 없음"},
        {"570", "해당 상품 없음"},
        {"571", "19세 미만 접근 불가"},
        {"560", "현재 주문번호는 단말기에 \n\n다운로드 받았습니다."},
        {"562", "업데이트 예정입니다."},
        {"580", "구매내역 생성중 오류가 발생하였습니다."},
        {"581", "구매할수 없는 상품입니다."},
        {"582", "죄송합니다. 본상품은 준비중이거나 \n\n판매중지된 상품입니다."},
    };
    // The map is not cleared, so other keys stay, and a code already present gets this message.
    for (const auto& c : kCodes) (*map)[QString::fromLatin1(c.code)] = QString::fromUtf8(c.text);
}

bool ReadResultCode(const QByteArray& reply, QString* code)
{
    lks::text::CXmlDoc doc;
    // A reply that fails to parse returns false without reaching ReadReplyCode.
    if (!doc.Parse(reply))
        return false;
    return lks::net::ReadReplyCode(doc, code);
}

}  // namespace lks::viewer
