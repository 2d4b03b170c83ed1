#pragma once
// The files of one transmission of the exchange system on disk: from the invoice
// file to show, the transmitted file (plain or signed), the receipt or
// notification, and the attachments entry.
#include <stdexcept>
#include <string>

namespace zelvora {

enum class TEZelSdiXmlType : unsigned char { DocIn = 0, DocOut = 1 };

class EZelSdiException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TRZelSdiXmlPath {
    TEZelSdiXmlType _type = TEZelSdiXmlType::DocIn;
    std::string _normXml, _origFile, _origMeta, _attachDir;

    // Raises EZelSdiException when the transmitted file is missing and
    // std::out_of_range ("docType") for a direction other than the two.
    static TRZelSdiXmlPath Create(TEZelSdiXmlType docType, const std::string& normXml, const std::string& meta);
    static bool TryFile(std::string& campo, const std::string& candidato);
    bool TryMeta(const std::string& baseLotto, const std::string& tipo);
};

}  // namespace zelvora
