#pragma once
// The one request the HTML-to-PDF converter child serves ("ToPdf"), the same
// record on both sides of its pipe.
#include <string>

#include "libs/foundation/text/ZelXDK.Text.Json.Serialization.h"

namespace Zel::WkHtmlToX {

struct TRZelWkHtmlToPdfArgs {
    std::string HtmlPath;
    std::string PdfTargetPath;
};

void DescribeJsonType(ZelXDK::Text::Json::Serialization::TJsonDescriber<TRZelWkHtmlToPdfArgs>& d);

}  // namespace Zel::WkHtmlToX
