#pragma once
// The supplier order options ("Opzioni ordini fornitori"): the document names a
// supplier order may take (type 8) with their template, numbering and next number,
// and the price lists a new order line may be priced from.
#include <string>
#include <utility>
#include <vector>

namespace zel::db {
class Transaction;
}

namespace zelvora {

struct TNomeDocOrdine {
    int ID_NOMEDOC = 0;  // 0: not yet written
    std::string NOMEDOC, REPORT;
    int ID_NUM = 0;
    int ProsNum = 0;  // the numbering's next number
    bool PRE = false;  // the company's default for new orders
};

// The names of type 8, each with its numbering's next number; PRE marks DOC_FOR.
std::vector<TNomeDocOrdine> NomiDocOrdine(zel::db::Transaction& tr, int DOC_FOR);
// Writes the row (a new one takes its key); the numbering is not touched.
void SalvaNomeDocOrdine(zel::db::Transaction& tr, TNomeDocOrdine& n);
void CancellaNomeDocOrdine(zel::db::Transaction& tr, int ID_NOMEDOC);
// The next number of a numbering, shared by every name that uses it.
void ImpostaProssimoNumero(zel::db::Transaction& tr, int ID_NUM, int NUM);
struct TNumerazioneOrdine {
    int ID_NUM = 0;
    std::string NOME;
    int NUM = 0;
};
std::vector<TNumerazioneOrdine> NumerazioniOrdine(zel::db::Transaction& tr);
// "P.zzo acquisto" (0), then the default price lists by key.
std::vector<std::pair<int, std::string>> ListiniFornitore(zel::db::Transaction& tr);
// The templates of the first folder of reportDir named "08-*", by name.
std::vector<std::string> ReportOrdineFornitore(const std::string& reportDir);
// That folder, with its trailing separator; empty when reportDir has none.
std::string CartellaReportOrdini(const std::string& reportDir);
// The template an order on document name ID_NOMEDOC prints with (the folder above
// plus the name's REPORT); empty when the name chose none.
std::string FileReportOrdine(zel::db::Transaction& tr, const std::string& reportDir, int ID_NOMEDOC);
// The template every order of supplier-order name ID_NOMEDOC prints with, chosen.
void ScegliReportOrdine(zel::db::Transaction& tr, int ID_NOMEDOC, const std::string& REPORT);
// The name of an order's mailed PDF from its subject: a plain file name, without
// path separators or "..", never empty.
std::string NomeFilePdfOrdine(std::string oggetto);

}  // namespace zelvora
