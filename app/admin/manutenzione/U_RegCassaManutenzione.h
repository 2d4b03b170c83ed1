#pragma once
// The rules of the maintenance window's "Reg. Cassa" page: the register models and
// what each one shows, the test receipts, and the file exchange with the NCR 2190
// (the item file it loads, the sales reports it leaves as a stock unload).
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"
#include "platform/db/Connection.h"

namespace zelvora {

// The lists of the page, in their order. A model's register type is its index - 1
// (index 0: no register, -1).
const std::vector<std::string>& ModelliRegCassa();
const std::vector<std::string>& PorteRegCassa();
const std::vector<std::string>& VelocitaRegCassa();

// What the second and fourth boxes do for a model.
enum class TAzioneTest2 { Display, ScontrinoDiProva, PrelievoMicrelec, ImportaScarichiNcr };
enum class TAzioneTest4 { ChiusuraScontrino, InvioMicrelec, EsportaArticoliNcr };

// How the page looks for a model (EcrListBoxClick). The boxes in their order:
// "Apertura porta", second, "Stampa scontrino", fourth, "Chiusura porta".
struct TPaginaModello {
    std::string CaptionGruppo = "Test collegamento";
    bool GruppoVisibile = true;
    bool Porta = false, Velocita = false;
    std::array<bool, 5> Visibili{}, Abilitati{};
    std::string CaptionTest2 = "Stampa scontrino di prova", CaptionTest4 = "Chiusura scontrino";
    TAzioneTest2 Test2 = TAzioneTest2::ScontrinoDiProva;
    TAzioneTest4 Test4 = TAzioneTest4::ChiusuraScontrino;
    std::string Bottone;  // empty: the model button hidden
};
TPaginaModello PaginaModello(int indice);

// The design captions of the five boxes.
const std::array<std::string, 5>& CaptionTest();

// The test commands queued for the register (neutral language).
inline const std::string ComandoProvaDisplay = "DISP,:PROVA DISPLAY;";
inline const std::string ComandoChiusuraScontrino = "CASH;";
std::string ComandoScontrinoProva(int tipo);
// The test receipts written as command files: WinEcrCom's "Scontrino.txt" (type 3)
// and the Olivetti command file (type 6).
const std::vector<std::string>& ScontrinoProvaDitron();
const std::vector<std::string>& ScontrinoProvaOlivetti();

// A text file for the register's programs: CRLF lines in Windows-1252. Raises
// std::runtime_error when it cannot be written.
void ScriviFileRegistratore(const std::string& file, const std::vector<std::string>& righe);

// ---- NCR 2190

// The item code as the register keys it: without its last character (the check
// digit) when longer than 7 characters, left-padded with "0" to 12.
std::string CodiceNcr(const std::string& codn);
// The code the register reports (without check digit) back to the item's code:
// with its EAN-13 check digit, or the EAN-8 code when it starts with five zeros.
// nullopt for a code that is not all digits.
std::optional<std::string> CodiceDaNcr(const std::string& codice);

struct TArticoloNcr {
    std::string CODN, DES;
    zel::Currency PrezzoIvato;
    int ID_IVA = 0;
};
// One line of fileplu.dat.
std::string RigaFilePlu(const TArticoloNcr& a);
// The items of the till's price lists with their VAT-inclusive price (rounded with
// the company's amount decimals), ordered by code.
std::vector<TArticoloNcr> ArticoliNcr(zel::db::Connection& dati);
// Writes `cartella` + "fileplu.dat" whole; returns its lines.
std::vector<std::string> EsportaArticoliNcr(zel::db::Connection& dati, const std::string& cartella);

// A line of a sales report: the fourth, fifth and sixth fields, trimmed.
struct TRigaScaricoNcr {
    std::string Codice, Quantita, Prezzo;
};
TRigaScaricoNcr LeggiRigaScaricoNcr(const std::string& riga);

struct TEsitoScarichiNcr {
    std::vector<std::string> Righe;     // every line read, for the memo
    std::vector<std::string> File;      // the report files, now ".old"
    int Movimento = 0;                  // the CARICO written; 0: none
    int RigheScritte = 0;
};
// Imports every `cartella` + "rappoecr*.g" as one stock unload dated `oggi`, in one
// transaction: a CARICO of the register (ID_CLI -2, CS "S") and a CARICO_DET per known
// item, its quantity taken out of stock. `idDocCassa` names the till's document type,
// whose warehouse the rows take. `lettura` is told each file before it is read,
// `sconosciuto` each code that is no item (the line is skipped). Only after the
// commit are the files moved to ".old"; a failure raises and leaves them in place.
TEsitoScarichiNcr ImportaScarichiNcr(zel::db::Connection& dati, const std::string& cartella, int idDocCassa,
                                     zel::TDateTime oggi, const std::function<void(const std::string&)>& lettura,
                                     const std::function<void(const std::string&)>& sconosciuto);

}  // namespace zelvora
