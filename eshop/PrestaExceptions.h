#pragma once
// The failures the sync program raises on its own; any of them ends the run
// unless a phase catches it for one item.
#include <string>

#include "platform/core/SysUtils.h"

namespace Zel2Prestashop {

class EPrestaException : public zel::SysUtils::Exception {
public:
    using zel::SysUtils::Exception::Exception;
};

// An HTTP error answer of the shop. The URL carries an empty ws_key.
class EPrestaHTTPException : public EPrestaException {
public:
    // personal: the answer concerns customers' data, kept out of the message (which reaches logs).
    EPrestaHTTPException(int code, const std::string& statusText, const std::string& content,
                         const std::string& message, const std::string& url, bool personal = false);
    const std::string& OriginalURL() const { return _url; }
    const std::string& ShortMessage() const { return _msg; }
    int HttpErrorCode() const { return _httpCode; }
    const std::string& HttpErrorData() const { return _httpContent; }
    std::string ClassName() const override { return "EPrestaHTTPException"; }

private:
    std::string _url;
    std::string _msg;
    int _httpCode;
    std::string _httpContent;
};

}  // namespace Zel2Prestashop
