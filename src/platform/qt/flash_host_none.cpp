// Built in place of flash_host_qt.cpp where Qt WebEngine is not installed.
#include "platform/qt/flash_host_qt.h"

namespace vantox {

std::unique_ptr<FlashHost> make_qt_flash_host(QtWindowSystem&) { return nullptr; }

}  // namespace vantox
