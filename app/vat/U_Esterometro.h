#pragma once
// The invoice-data communication of cross-border invoices ("esterometro"),
// version DAT20: the period of a month or quarter of the fiscal year, the files'
// progressives and names, the sales (DTE) and purchases (DTR) files with their
// anomalies, the cancellation file (ANN) and the header rewrite every such file
// gets. Database errors reach the caller.
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"

namespace zel::db {
class Transaction;
}

namespace zelvora {

inline constexpr const char* NamespaceDatiFattura = "http://ivaservizi.agenziaentrate.gov.it/docs/xsd/fatture/v2.0";
inline constexpr const char* MsgNessunaAnomalia =
    "Dal controllo preliminare NON sono presenti segnalazioni di anomalia nei file";
inline constexpr const char* MsgPartitaIvaLunga = "La partita iva della vostra azienda è lunga più di 11 caratteri";

// The nature code of a VAT rate's kind (IVA.TIVA): 0 gives two blanks, 3 "N1",
// 8 "N2.1", ...; a kind outside the table gives "".
std::string CodiceNatura(int tiva);
// What the DAT20 schema takes of a nature code: "N1".."N7" ("N2.1" gives "N2");
// "" for a blank or unknown code.
std::string NaturaDat20(const std::string& codice);

// The bounds of a month (0-11) or of a quarter (0-3) of the fiscal year
// [inizio, fine]: across two calendar years a month takes the start year from
// the start month on, the end year before it. nullopt when neither is chosen.
std::optional<std::pair<zel::TDateTime, zel::TDateTime>> PeriodoEsterometro(int mese, int trimestre,
                                                                             zel::TDateTime inizio, zel::TDateTime fine);
// The run's first progressive: the last two digits of `anno`, the quarter 1-4 or
// the month 1-9, "A", "B", "C", then "01". March 2025 gives "25301".
std::string PrimoProgressivoEsterometro(int anno, int mese, int trimestre);
// The next file's progressive: +1 in decimal, or in five upper-case hexadecimal
// digits when it holds a letter ("25B09" gives "25B0A").
std::string ProgressivoSuccessivo(const std::string& p);
// "IT" + fiscal code without blanks, upper-cased + "_DF_" + progressive + ".xml".
std::string NomeFileEsterometro(const std::string& codiceFiscale, const std::string& progressivo);
// 1234.5 -> "1234.50"; -100 -> "-100.00".
std::string FormatoImportoXml(zel::Currency v);
// The causal's e-invoice kind when the schema lists it, else "TD01".
std::string TipoDocumentoDat20(const std::string& codTd);
// The register kind's VAT chargeability: 1-3 "I", 4 "D", 5 "S", else "".
std::string EsigibilitaDat20(int tipoRegistro);

// The company's block and the declarant of the current communication.
struct TAziendaDat20 {
    std::string CodiceFiscale, PartitaIva, RagioneSociale;  // as in the company record
    std::string CF_Dichiarante, Carica;
};

struct TRigaDat20 {
    zel::Currency Imponibile, Imposta, Aliquota;
    int Tiva = 0;
};
// One journal entry of a foreign customer (sales) or supplier (purchases).
struct TDocumentoDat20 {
    int NSOGG = 0;
    std::string Rag, Piva, Cfis, CodTd, NDocAlfa;
    zel::TDateTime DatDoc{}, DatReg{};
    int TipoRegistro = 0;
    std::vector<TRigaDat20> Righe;
};

// The entries of the period, sales (`acquisti` false) or purchases, in the files'
// order, with their VAT lines; the causals left out on the communication's page
// are not read.
std::vector<TDocumentoDat20> LeggiDocumentiDat20(zel::db::Transaction& tr, bool acquisti, zel::TDateTime Dal,
                                                 zel::TDateTime Al);

struct TFileDat20 {
    std::string Progressivo, Nome, Xml;
};
struct TEsitoEsterometro {
    std::vector<TFileDat20> File;
    std::vector<std::string> Anomalie;  // MsgNessunaAnomalia alone when there was none
};
// What the run writes, from its first progressive: the sales files (at most
// 1000 customers each), then, one progressive on, the purchases files. Every
// file has had its header rewritten. `avviso` gets MsgPartitaIvaLunga once per
// sales file when the company's number is longer than 11 characters;
// `scrittaVendita` the running number (from 1) of each sales entry once written.
TEsitoEsterometro CreaFileEsterometro(const TAziendaDat20& az, const std::vector<TDocumentoDat20>& vendite,
                                      const std::vector<TDocumentoDat20>& acquisti, const std::string& progressivo,
                                      const std::string& versione, zel::TDateTime oggi,
                                      const std::function<void(const std::string&)>& avviso = {},
                                      const std::function<void(int)>& scrittaVendita = {});

// The progressive of a cancellation file from the chosen name (without folder):
// the five characters after "_DF_", else the five from the fourth on.
std::string ProgressivoAnnullamento(const std::string& nomeFile);
// The cancellation file of the sent file `idFile`, header rewritten.
std::string FileAnnullamentoDat20(const std::string& progressivo, const std::string& idFile,
                                  const std::string& versione, zel::TDateTime oggi);

// "4.20.527" -> "4.2.0.527": the 1st, 3rd, 4th and 6th-8th characters.
std::string VersioneCommentoXml(const std::string& versione);
// The header rewrite of an invoice-data file's text: the declaration, the
// program's comment and the root prefixed "ns2:" with version and namespace in
// place of everything before the "<DatiFatturaHeader>" line, and the root's end
// tag in place of the last line. Raises std::runtime_error without that line.
std::string VariaIntestazioenXML(const std::string& xml, const std::string& versione, zel::TDateTime oggi);

}  // namespace zelvora
