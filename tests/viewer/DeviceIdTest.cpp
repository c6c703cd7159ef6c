// Device id: from the registry when stored, else from the first qualifying adapter.
#include <gtest/gtest.h>

#include "tests/viewer-common/ViewerTestCommon.h"
#include "viewer/core/DeviceId.h"
#include "viewer/core/OrvexBooksReaderDlg.h"

using namespace viewertest;
using lks::platform::AdapterInfo;
using namespace lks::platform;

namespace {

// Builds one adapter record whose name follows its index, so index 3 is named if3.
AdapterInfo Adapter(int index, int type, const QByteArray& mac, QStringList ip)
{
    AdapterInfo a;
    a.index = index;
    a.name = QStringLiteral("if%1").arg(index);
    a.type = type;
    a.physAddress = mac;
    a.ipv4 = ip;
    return a;
}

const QByteArray kMacA = QByteArray::fromHex("0011aabbccdd");
const QByteArray kMacB = QByteArray::fromHex("a0b1c2d3e4f5");

// Swaps in a fixed adapter list for the guard's life. The list is captured by value, so the
// provider still holds it after the caller's vector is gone; the destructor sets the provider back
// to null.
struct ProviderGuard {
    explicit ProviderGuard(std::vector<AdapterInfo> list)
    {
        SetAdapterProvider([list] { return list; });
    }
    ~ProviderGuard() { SetAdapterProvider(nullptr); }
};

}  // namespace

TEST(DeviceId, ChoiceFromAdapterLists)
{
    struct Case {
        const char* name;
        std::vector<AdapterInfo> adapters;
        const char* id;
    } cases[] = {
        {"loopback first",
         {Adapter(1, kAdapterLoopback, kMacB, {"127.0.0.1"}),
          Adapter(2, kAdapterEthernet, kMacA, {"10.0.0.2"})},
         "0011AABBCCDD"},
        {"ppp first",
         {Adapter(1, kAdapterPpp, kMacB, {"10.1.1.1"}),
          Adapter(2, kAdapterEthernet, kMacA, {"10.0.0.2"})},
         "0011AABBCCDD"},
        {"wireless",
         {Adapter(3, kAdapterWireless, kMacB, {"192.168.0.9", "10.0.0.1"})},
         "A0B1C2D3E4F5"},
        {"no ipv4 passed over",
         {Adapter(1, kAdapterEthernet, kMacB, {}),
          Adapter(2, kAdapterEthernet, kMacA, {"10.0.0.2"})},
         "0011AABBCCDD"},
        {"0.0.0.0 passed over", {Adapter(1, kAdapterEthernet, kMacB, {"0.0.0.0"})}, ""},
        {"only skipped types",
         {Adapter(1, kAdapterLoopback, kMacA, {"127.0.0.1"}),
          Adapter(2, kAdapterOther, kMacA, {"10.8.0.1"}),
          Adapter(3, kAdapterSlip, kMacA, {"1.2.3.4"}),
          Adapter(4, kAdapterFddi, kMacA, {"1.2.3.4"}),
          Adapter(5, kAdapterTokenRing, kMacA, {"1.2.3.4"}),
          Adapter(6, kAdapterPpp, kMacA, {"1.2.3.4"})},
         ""},
        {"no address passed over",
         {Adapter(1, kAdapterEthernet, QByteArray(), {"10.9.9.9"}),
          Adapter(2, kAdapterEthernet, kMacA, {"10.0.0.2"})},
         "0011AABBCCDD"},
        {"none", {}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lks::viewer::ChooseDeviceId(c.adapters), QString::fromLatin1(c.id)) << c.name;
}

TEST(DeviceId, FirstStartMakesAndStoresTheId)
{
    // The loopback adapter comes first and has no address, so the id has to come from the Ethernet
    // one.
    ProviderGuard adapters({Adapter(1, kAdapterLoopback, {}, {"127.0.0.1"}),
                            Adapter(2, kAdapterEthernet, kMacA, {"10.0.0.2"})});
    // The recorder answers the first-start message box with OK at once, so InitMacAddress does not
    // wait on it.
    BoxRecorder boxes;
    COrvexBooksReaderDlg dlg;
    dlg.InitMacAddress();
    EXPECT_EQ(dlg.m_strPuid, "0011AABBCCDD");
    EXPECT_EQ(RegValue("Puid"), "0011AABBCCDD");
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text,
              "국내 최다 eBook 신간/베스트셀러! TessalyPC뷰어 설치를 감사드립니다.");

    // The next start reads it back, even when the adapters changed, and shows nothing.
    ProviderGuard other({Adapter(1, kAdapterEthernet, kMacB, {"10.0.0.3"})});
    // The stored Puid must win over the changed adapter list, and no second first-start box may
    // appear.
    COrvexBooksReaderDlg next;
    next.InitMacAddress();
    EXPECT_EQ(next.m_strPuid, "0011AABBCCDD");
    EXPECT_EQ(boxes.Boxes().size(), 1u);
}

TEST(DeviceId, StoredIdIsTrimmed)
{
    // Spaces around the stored id are expected to be stripped. A stored id also means no
    // first-start box, even though the only adapter present has a different address.
    SetRegValue("Puid", "  0011AABBCCDD ");
    ProviderGuard adapters({Adapter(1, kAdapterEthernet, kMacB, {"10.0.0.3"})});
    BoxRecorder boxes;
    COrvexBooksReaderDlg dlg;
    dlg.InitMacAddress();
    EXPECT_EQ(dlg.m_strPuid, "0011AABBCCDD");
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST(DeviceId, NoQualifyingAdapterStoresNothing)
{
    // With only a loopback adapter the first-start box still appears, but no id is made and the
    // registry gets no Puid.
    ProviderGuard adapters({Adapter(1, kAdapterLoopback, kMacA, {"127.0.0.1"})});
    BoxRecorder boxes;
    COrvexBooksReaderDlg dlg;
    dlg.InitMacAddress();
    EXPECT_TRUE(dlg.m_strPuid.isEmpty());
    EXPECT_EQ(RegValue("Puid"), "<none>");
    EXPECT_EQ(boxes.Boxes().size(), 1u);  // the first-start text only
}
