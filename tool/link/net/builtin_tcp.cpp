// Linked into programs that use the TCP module directly (the companion, tests): the link uses
// it without looking for the module file.

#include "tcp_module.h"
#include "tcp_port.h"

namespace {
const bool kRegistered = [] {
    qmx::TcpPort::useModule(qmxTcpModuleApi());
    return true;
}();
} // namespace
