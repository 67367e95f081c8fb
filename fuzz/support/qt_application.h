// The application object that Qt's SQL drivers and codecs expect.
#pragma once

namespace fuzz {

// Creates the process's QCoreApplication at the first call.
void ensureQtApplication();

}  // namespace fuzz
