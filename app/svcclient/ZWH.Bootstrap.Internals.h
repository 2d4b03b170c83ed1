#pragma once
// The background worker's boot service as the main program calls it: the
// messages (one table of members each: JSON names, ToString and the converter
// all come from it) and the client record.
#include <memory>
#include <string>

#include "libs/foundation/setc/ZelXDK.SeTC.h"

namespace ZWH::Bootstrap::Internals {

inline constexpr const char* UnitName = "ZWH.Bootstrap.Internals";

// The worker's identity data (reply of GetBootInfo).
struct TIZwhBootInfo {
    std::string DirectoryGuid, MachineGuid, DatabaseGuid, ZwhMetabasePath, ZwhVersion;
    std::string ToString() const;
};
// What a new worker needs before it can work. The passwords are masked by ToString.
struct TIZwhPreBootParams {
    std::string ZelPiva, FbUser, FbPswd, FbSysPswd;
    std::string ToString() const;
};
struct TIZwhBootServicePreBootParams {
    TIZwhPreBootParams PreParams;
    std::string ToString() const;
};
struct TIZwhBootServiceGetBootInfoParams {
    std::string ToString() const { return "TIZwhBootServiceGetBootInfoParams { }"; }
};

void DescribeJsonType(ZelXDK::Text::Json::Serialization::TJsonDescriber<TIZwhBootInfo>& d);
void DescribeJsonType(ZelXDK::Text::Json::Serialization::TJsonDescriber<TIZwhPreBootParams>& d);
void DescribeJsonType(ZelXDK::Text::Json::Serialization::TJsonDescriber<TIZwhBootServicePreBootParams>& d);
void DescribeJsonType(ZelXDK::Text::Json::Serialization::TJsonDescriber<TIZwhBootServiceGetBootInfoParams>& d);

inline constexpr const char* PreBootConvention = "ZWH.Bootstrap.Internals.ZwhBootService.PreBoot";
inline constexpr const char* GetBootInfoConvention = "ZWH.Bootstrap.Internals.ZwhBootService.GetBootInfo";
inline constexpr const char* BootInfoConvention = "ZWH.Bootstrap.Internals.ZwhBootInfo";

// Client of the worker's boot service; copies freely. Failures come back in the tasks.
class TRZwhBootService {
public:
    TRZwhBootService(ZelXDK::SeTC::TRSetcPipeWriter pipe) : _pipe(std::move(pipe)) {}  // NOLINT
    ZelXDK::Threading::Task<> PreBoot(const TIZwhPreBootParams& preParams,
                                      const ZelXDK::Threading::CancellationToken& ct = {}) const;
    ZelXDK::Threading::Task<TIZwhBootInfo> GetBootInfo(const ZelXDK::Threading::CancellationToken& ct = {}) const;

private:
    ZelXDK::SeTC::TRSetcPipeWriter _pipe;
};

}  // namespace ZWH::Bootstrap::Internals
