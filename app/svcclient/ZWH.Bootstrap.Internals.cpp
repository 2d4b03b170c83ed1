/*
 * Turns the boot messages exchanged with the background worker into text and JSON, and sends them
 * over the pipe that TRZwhBootService holds. PreBoot only sends its message, while GetBootInfo
 * asks and gets a TIZwhBootInfo back in its task. A message with members lists them twice, once
 * for Render and once in DescribeJsonType, so a new member has to be added in both places.
 */
#include "app/svcclient/ZWH.Bootstrap.Internals.h"

#include <utility>
#include <vector>

namespace ZWH::Bootstrap::Internals {

namespace S = ZelXDK::Text::Json::Serialization;

namespace {

// "TIName { A = x,  B = y }": two blanks after each comma.
std::string Render(const char* cls, const std::vector<std::pair<const char*, std::string>>& members) {
    // Members A = 1 and B = 2 of a class X give "X { A = 1,  B = 2 }"; an empty list gives "X {
    // }", the form TIZwhBootServiceGetBootInfoParams writes by hand.
    std::string out = std::string(cls) + " {";
    bool first = true;
    for (const auto& [name, value] : members) {
        out += first ? " " : ",  ";
        out += std::string(name) + " = " + value;
        first = false;
    }
    return out + " }";
}
// The mask has a fixed length and so does not show the password's own; an empty password stays
// empty, which tells it from one that is set.
std::string Masked(const std::string& secret) { return secret.empty() ? std::string() : "***"; }

}  // namespace

std::string TIZwhBootInfo::ToString() const {
    return Render("TIZwhBootInfo", {{"DirectoryGuid", DirectoryGuid},
                                    {"MachineGuid", MachineGuid},
                                    {"DatabaseGuid", DatabaseGuid},
                                    {"ZwhMetabasePath", ZwhMetabasePath},
                                    {"ZwhVersion", ZwhVersion}});
}

std::string TIZwhPreBootParams::ToString() const {
    return Render("TIZwhPreBootParams",
                  {{"ZelPiva", ZelPiva}, {"FbUser", FbUser}, {"FbPswd", Masked(FbPswd)}, {"FbSysPswd", Masked(FbSysPswd)}});
}

// The nested ToString has already masked the passwords when its text is put in here.
std::string TIZwhBootServicePreBootParams::ToString() const {
    return Render("TIZwhBootServicePreBootParams", {{"PreParams", PreParams.ToString()}});
}

void DescribeJsonType(S::TJsonDescriber<TIZwhBootInfo>& d) {
    d.Name("TIZwhBootInfo", UnitName)
        .Field("DirectoryGuid", &TIZwhBootInfo::DirectoryGuid)
        .Field("MachineGuid", &TIZwhBootInfo::MachineGuid)
        .Field("DatabaseGuid", &TIZwhBootInfo::DatabaseGuid)
        .Field("ZwhMetabasePath", &TIZwhBootInfo::ZwhMetabasePath)
        .Field("ZwhVersion", &TIZwhBootInfo::ZwhVersion);
}

// Masking belongs to ToString alone: these fields bind the real members, so the JSON carries the
// values as they are.
void DescribeJsonType(S::TJsonDescriber<TIZwhPreBootParams>& d) {
    d.Name("TIZwhPreBootParams", UnitName)
        .Field("ZelPiva", &TIZwhPreBootParams::ZelPiva)
        .Field("FbUser", &TIZwhPreBootParams::FbUser)
        .Field("FbPswd", &TIZwhPreBootParams::FbPswd)
        .Field("FbSysPswd", &TIZwhPreBootParams::FbSysPswd);
}

void DescribeJsonType(S::TJsonDescriber<TIZwhBootServicePreBootParams>& d) {
    d.Name("TIZwhBootServicePreBootParams", UnitName)
        .Attribute(ZelXDK::SeTC::SetcConventionAttribute(PreBootConvention, false))
        .Field("PreParams", &TIZwhBootServicePreBootParams::PreParams);
}

void DescribeJsonType(S::TJsonDescriber<TIZwhBootServiceGetBootInfoParams>& d) {
    d.Name("TIZwhBootServiceGetBootInfoParams", UnitName)
        .Attribute(ZelXDK::SeTC::SetcConventionAttribute(GetBootInfoConvention, false));
}

ZelXDK::Threading::Task<> TRZwhBootService::PreBoot(const TIZwhPreBootParams& preParams,
                                                    const ZelXDK::Threading::CancellationToken& ct) const {
    return _pipe.SendValueAsync(TIZwhBootServicePreBootParams{preParams}, ct);
}

ZelXDK::Threading::Task<TIZwhBootInfo> TRZwhBootService::GetBootInfo(
    const ZelXDK::Threading::CancellationToken& ct) const {
    // The description of TIZwhBootInfo has no convention attribute, so the reply's convention is
    // named here; the request's own comes from its attribute.
    return _pipe.RequestAsync<TIZwhBootInfo>(TIZwhBootServiceGetBootInfoParams{}, ct, BootInfoConvention);
}

}  // namespace ZWH::Bootstrap::Internals
