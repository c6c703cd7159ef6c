#pragma once

#include <QString>

namespace lkstest {

// The temporary folder that this test process uses as LARKSPIRE_SYSTEM_ROOT.
QString SystemRoot();

// build/bin: where the programs and helper programs live.
QString BinDir();

// tests/data in the source tree.
QString DataDir();

}  // namespace lkstest
