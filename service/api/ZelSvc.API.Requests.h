#pragma once
// What the modules' routes do with requests: read a parameter, read a whole
// number, build a request to send on.
#include <charconv>
#include <memory>
#include <string>
#include <system_error>

#include "libs/svcframework/shtc/Zel.SHTC.Impl.h"

namespace ZelSvc::API {

// The whole of `text` as a number of type T (no sign for unsigned types, no blanks).
template <class T>
bool ParseNum(const std::string& text, T& out) {
    if (text.empty()) return false;
    auto r = std::from_chars(text.data(), text.data() + text.size(), out);
    return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

// The request's parameter `name`; false when it has none.
bool Param(const Zel::SHTC::IZelSHTCRequestPtr& req, const std::string& name, std::string& value);

std::shared_ptr<Zel::SHTC::Impl::TIZelSHTCRequest> NewRequest(const std::string& method, const std::string& resource);
void SetParam(const std::shared_ptr<Zel::SHTC::Impl::TIZelSHTCRequest>& r, const std::string& k, const std::string& v);

}  // namespace ZelSvc::API
