/*
 * Lets routes read a parameter or build a request in short calls, on top of the library's request
 * class.
 */
#include "service/api/ZelSvc.API.Requests.h"

namespace ZelSvc::API {

// The lookup's result is passed on unchanged; req must not be null.
bool Param(const Zel::SHTC::IZelSHTCRequestPtr& req, const std::string& name, std::string& value) {
    return req->GetParams()->TryGetValue(name, value);
}

std::shared_ptr<Zel::SHTC::Impl::TIZelSHTCRequest> NewRequest(const std::string& method, const std::string& resource) {
    auto r = Zel::SHTC::Impl::TIZelSHTCRequest::Create();
    r->SetMethod(method);
    r->SetResource(resource);
    return r;
}

void SetParam(const std::shared_ptr<Zel::SHTC::Impl::TIZelSHTCRequest>& r, const std::string& k, const std::string& v) {
    r->GetParamsW()->AddOrSetValue(k, v);
}

}  // namespace ZelSvc::API
