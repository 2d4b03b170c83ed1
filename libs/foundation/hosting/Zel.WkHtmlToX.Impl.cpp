/*
 * Gives the converter's request record its JSON names and ties it to the "ToPdf" convention, so
 * both path fields can be written and read by name.
 */
#include "libs/foundation/hosting/Zel.WkHtmlToX.Impl.h"

#include "libs/foundation/setc/ZelXDK.SeTC.h"

namespace Zel::WkHtmlToX {

void DescribeJsonType(ZelXDK::Text::Json::Serialization::TJsonDescriber<TRZelWkHtmlToPdfArgs>& d) {
    d.Name("TRZelWkHtmlToPdfArgs", "Zel.WkHtmlToX.Impl")
        .Attribute(ZelXDK::SeTC::SetcConventionAttribute("ToPdf", false))
        .Field("HtmlPath", &TRZelWkHtmlToPdfArgs::HtmlPath)
        .Field("PdfTargetPath", &TRZelWkHtmlToPdfArgs::PdfTargetPath);
}

}  // namespace Zel::WkHtmlToX
