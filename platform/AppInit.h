#pragma once

namespace lks::platform {

// Called right after the QApplication is made, by every GUI program and the test main:
// font substitution for "맑은 고딕" and "돋움" (NanumGothic), setlocale(LC_NUMERIC, "C"), and a
// UTF-8 character set (LC_CTYPE) when the caller's locale has none.
void InitGuiProcess();

}  // namespace lks::platform
