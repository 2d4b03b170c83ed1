/*
 * Describes the two backup notices for JSON: they have no fields, so each description gives just
 * the type's name and the SeTC convention that tells one notice from the other.
 */
#include "app/svcclient/ZWH.Data.Backup.Internals.h"

namespace ZWH::Data::Backup::Internals {

void DescribeJsonType(ZelXDK::Text::Json::Serialization::TJsonDescriber<TIZwhBackupServicePreBackupParams>& d) {
    d.Name("TIZwhBackupServicePreBackupParams", "ZWH.Data.Backup.Internals")
        .Attribute(ZelXDK::SeTC::SetcConventionAttribute(PreBackupConvention, false));
}

void DescribeJsonType(ZelXDK::Text::Json::Serialization::TJsonDescriber<TIZwhBackupServicePostRestoreParams>& d) {
    d.Name("TIZwhBackupServicePostRestoreParams", "ZWH.Data.Backup.Internals")
        .Attribute(ZelXDK::SeTC::SetcConventionAttribute(PostRestoreConvention, false));
}

}  // namespace ZWH::Data::Backup::Internals
