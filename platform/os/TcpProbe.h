#pragma once
// Whether something listens on a TCP port, without speaking to it.
#include <chrono>
#include <string>

namespace zel::os {

// True when a TCP connection to host:port is accepted within `timeout` (any of
// the host's addresses). A host that does not resolve raises OsError with
// "host: reason".
bool TcpPortAnswers(const std::string& host, const std::string& port,
                    std::chrono::milliseconds timeout = std::chrono::milliseconds(3000));

}  // namespace zel::os
