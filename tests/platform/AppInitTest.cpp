#include <gtest/gtest.h>
#include <langinfo.h>

#include <QFont>
#include <QFontInfo>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>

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

TEST(AppInit, CharacterSetIsUtf8WhateverTheCallersLocale)
{
    // LANG unset or LC_ALL=C leaves the C library in ASCII: X11 would then hand Korean window
    // titles to the window manager as question marks.
    const std::string before = std::setlocale(LC_CTYPE, nullptr);
    for (const char* callers : {"C", "POSIX", "C.UTF-8"}) {
        SCOPED_TRACE(callers);
        ASSERT_NE(std::setlocale(LC_CTYPE, callers), nullptr);
        lks::platform::InitGuiProcess();
        const std::string set = nl_langinfo(CODESET);
        EXPECT_TRUE(set == "UTF-8" || set == "utf8") << set;
    }
    std::setlocale(LC_CTYPE, before.c_str());
}
