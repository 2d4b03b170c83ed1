#pragma once
// The rules behind the shared editor definitions and drop-downs: the size a
// drop-down keeps between runs, the checks of the money, quantity, fiscal-year
// date and tax-code editors, and the colours of the shared styles. The editors
// themselves are the windows' part; these are plain functions they call.
#include <optional>
#include <string>

#include "app/core/U_ZelFunctionBase.h"
#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"
#include "platform/graphics/Types.h"

namespace zelvora {

// ---- drop-down sizes: section = the drop-down's name, keys W and H.
struct TDimensioniPop {
    int W = 300, H = 260;
    friend bool operator==(const TDimensioniPop&, const TDimensioniPop&) = default;
};
// Missing file, section or key: the default 300 × 260.
TDimensioniPop LeggiDimensioniPop(const std::string& fileIni, const std::string& sezione);
void ScriviDimensioniPop(const std::string& fileIni, const std::string& sezione, TDimensioniPop d);
// Ricerche.INI in the program folder: the sizes of the search drop-downs.
std::string FileRicercheIni();

// ---- editor checks. Each gives the message to show (none when accepted) and the
// value the editor keeps.
struct TEsitoEditor {
    std::optional<std::string> messaggio;
    std::string testo;  // what the editor shows afterwards
};
// A money editor (Euro2, EuroN): text that is not an amount is emptied with
// "La cifra <testo> non è valida.".
TEsitoEditor ValidaCifra(const std::string& testo);
// A quantity (Qta): a value that cannot be taken becomes 0 with "Il valore <v> è troppo grande".
TEsitoEditor ValidaQuantita(const std::string& testo);
// A date of the fiscal year (DataEsercizio): outside [inizio, fine] it becomes empty
// with "Data non compresa nell'esercizio commerciale".
TEsitoEditor ValidaDataEsercizio(const std::string& testo, zel::TDateTime inizio, zel::TDateTime fine);
// A tax code (BotCodFisc): digits only (a company's code) pass unchecked; any other
// non-empty trimmed value goes through the personal tax-code check, whose own
// warning reaches `avviso`. Never blocks the editor.
void ValidaCodiceFiscale(const std::string& testo, const CAvviso& avviso);

// An amount as the user types it ("1.234,56", "1234,56", "1234.56"); nothing for other text.
std::optional<zel::Currency> ImportoDigitato(const std::string& testo);

// ---- the shared styles, by name (EditPari, EditAttivo, BrowsePari, BrowseAttivo,
// Sfondo, Finestra, StileGrigio, Footer, StileErrore, StileDisabilitato, StileVerde,
// StileGiusto, StileTotali) and the style controllers of editors (Stile, StileEdit,
// StileBrowse), with the workstation's four grid colours.
struct TColoriGriglia {
    zel::ui::TColor ClrEdit, ClrEditFocus, ClrBrowse, ClrBrowseFocus;
};
struct TStile {
    zel::ui::TColor Sfondo = zel::ui::clNone, Testo = zel::ui::clNone;
    bool Grassetto = false;
    std::string Carattere;  // empty: the control's own
    zel::ui::TColor SfondoAttivo = zel::ui::clNone;  // a focused editor's (style controllers)
};
// nullopt for a name the repository does not have.
std::optional<TStile> StileComune(const std::string& nome, const TColoriGriglia& c);

}  // namespace zelvora
