#pragma once
// The background worker's backup notices (before a backup, after a restore).
// The program holds the contract only: nothing sends them yet.
#include <string>

#include "libs/foundation/setc/ZelXDK.SeTC.h"

namespace ZWH::Data::Backup::Internals {

inline constexpr const char* PreBackupConvention = "ZWH.Data.Backup.Internals.ZwhBackupService.PreBackup";
inline constexpr const char* PostRestoreConvention = "ZWH.Data.Backup.Internals.ZwhBackupService.PostRestore";

struct TIZwhBackupServicePreBackupParams {
    std::string ToString() const { return "TIZwhBackupServicePreBackupParams { }"; }
};
struct TIZwhBackupServicePostRestoreParams {
    std::string ToString() const { return "TIZwhBackupServicePostRestoreParams { }"; }
};

void DescribeJsonType(ZelXDK::Text::Json::Serialization::TJsonDescriber<TIZwhBackupServicePreBackupParams>& d);
void DescribeJsonType(ZelXDK::Text::Json::Serialization::TJsonDescriber<TIZwhBackupServicePostRestoreParams>& d);

}  // namespace ZWH::Data::Backup::Internals
