#include <gtest/gtest.h>

#include <QFont>
#include <QFontInfo>
#include <clocale>
#include <cstdio>
#include <cstring>

#include "platform/AppInit.h"

TEST(AppInit, KoreanFontNamesAndNumberFormat)
{
    // The test main has called InitGuiProcess already; calling again is harmless.
    lks::platform::InitGuiProcess();
    // Qt keeps substitution names lower-cased.
    EXPECT_EQ(QFont::substitute(QStringLiteral("맑은 고딕")).toLower(), "nanumgothic");
    EXPECT_EQ(QFont::substitute(QStringLiteral("돋움")).toLower(), "nanumgothic");
    // And the font really resolves (fonts-nanum).
    EXPECT_EQ(QFontInfo(QFont(QStringLiteral("맑은 고딕"))).family(), "NanumGothic");
    EXPECT_EQ(QFontInfo(QFont(QStringLiteral("돋움"))).family(), "NanumGothic");

    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", 1.5);
    EXPECT_STREQ(buf, "1.5");
}
