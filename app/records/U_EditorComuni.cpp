/*
 * Keeps drop-down sizes in an INI file, checks what the user types in the shared editors, and
 * turns style names into colours. These are free functions that hold no state of their own, so
 * they can be called in any order. The amount, quantity and date checks return an optional message
 * together with the text the editor must show next, while the tax-code check returns nothing and
 * can only speak through its callback.
 */
#include "app/records/U_EditorComuni.h"

#include "app/core/U_GlobaliAziendaRoutine.h"
#include "app/core/U_GlobaliZel.h"
#include "platform/core/Text.h"
#include "platform/ini/IniFile.h"

namespace zelvora {

using zel::ui::TColor;

TDimensioniPop LeggiDimensioniPop(const std::string& fileIni, const std::string& sezione) {
    zel::ini::TIniFile ini(fileIni);
    TDimensioniPop d;
    // The struct's own default is passed as the fallback for a missing key. Width and height are
    // then checked one by one, so W=0 with H=400 gives 300 × 400.
    d.W = ini.ReadInteger(sezione, "W", d.W);
    d.H = ini.ReadInteger(sezione, "H", d.H);
    // A size nobody can use (a hand-edited file) gives the default back.
    if (d.W <= 0) d.W = TDimensioniPop{}.W;
    if (d.H <= 0) d.H = TDimensioniPop{}.H;
    return d;
}

void ScriviDimensioniPop(const std::string& fileIni, const std::string& sezione, TDimensioniPop d) {
    zel::ini::TIniFile ini(fileIni);
    ini.WriteInteger(sezione, "W", d.W);
    ini.WriteInteger(sezione, "H", d.H);
}

std::string FileRicercheIni() {
    return CartellaProgramma() + "Ricerche.INI";
}

std::optional<zel::Currency> ImportoDigitato(const std::string& testo) { return zel::ParseTypedAmount(testo); }

TEsitoEditor ValidaCifra(const std::string& testo) {
    // Blank text is accepted and handed back as typed, so a money editor can stay empty where a
    // quantity becomes "0".
    if (zel::Trim(testo).empty() || ImportoDigitato(testo)) return {std::nullopt, testo};
    return {"La cifra " + testo + " non è valida.", ""};
}

TEsitoEditor ValidaQuantita(const std::string& testo) {
    if (zel::Trim(testo).empty()) return {std::nullopt, "0"};  // not nullable
    if (ImportoDigitato(testo)) return {std::nullopt, testo};
    return {"Il valore " + testo + " è troppo grande", "0"};
}

TEsitoEditor ValidaDataEsercizio(const std::string& testo, zel::TDateTime inizio, zel::TDateTime fine) {
    if (zel::Trim(testo).empty()) return {std::nullopt, ""};
    zel::TDateTime d;
    // Text that is no date at all gets the same message as a date outside the year.
    if (!zel::TryStrToDate(zel::Trim(testo), d)) return {"Data non compresa nell'esercizio commerciale", ""};
    // Times are dropped on both sides so that the last day counts in full: 31 December at 15:00
    // passes when `fine` is 31 December at midnight.
    if (zel::DateOf(d) < zel::DateOf(inizio) || zel::DateOf(d) > zel::DateOf(fine))
        return {"Data non compresa nell'esercizio commerciale", ""};
    return {std::nullopt, testo};
}

void ValidaCodiceFiscale(const std::string& testo, const CAvviso& avviso) {
    const std::string t = zel::Trim(testo);
    if (t.empty()) return;
    if (t.find_first_not_of("0123456789") == std::string::npos) return;  // a company's code
    ControllaCodiceFiscale(t, avviso);
}

std::optional<TStile> StileComune(const std::string& nome, const TColoriGriglia& c) {
    using namespace zel::ui;
    // Fills the first four fields only; SfondoAttivo keeps clNone.
    auto S = [](TColor sfondo, TColor testo = clNone, bool grassetto = false, std::string carattere = {}) {
        return TStile{sfondo, testo, grassetto, std::move(carattere)};
    };
    constexpr TColor grigio = 0xCFCFCF;
    constexpr TColor verdeSoldi = 0xC0DCC0;            // the old platform's money green
    constexpr TColor testoTitolo = clSystemColor | 9;  // caption text
    if (nome == "EditPari") return S(c.ClrEdit, clBlack);
    if (nome == "EditAttivo") return S(c.ClrEditFocus, clBlack);
    if (nome == "BrowsePari") return S(c.ClrBrowse, clBlack);
    if (nome == "BrowseAttivo") return S(c.ClrBrowseFocus, clBlack);
    if (nome == "Sfondo") return S(clBtnFace);
    if (nome == "Finestra") return S(grigio);
    // Text and background share one colour, so the content of such a cell cannot be read.
    if (nome == "StileGrigio") return S(grigio, grigio);
    if (nome == "Footer") return S(clNone, clNavy, true, "MS Sans Serif");
    if (nome == "StileErrore") return S(clRed, clNone, true, "MS Sans Serif");
    if (nome == "StileDisabilitato") return S(grigio, testoTitolo);
    if (nome == "StileVerde") return S(verdeSoldi);
    if (nome == "StileGiusto") return S(clGreen);
    if (nome == "StileTotali") return S(clBtnFace, clNone, true, "Tahoma");
    if (nome == "Stile") return S(c.ClrBrowse);
    // The controller styles also need a background for the focused editor, the fifth field, which
    // S does not set.
    if (nome == "StileEdit") return TStile{c.ClrEdit, clNone, false, {}, c.ClrEditFocus};
    if (nome == "StileBrowse") return TStile{c.ClrBrowse, clNone, false, {}, c.ClrBrowseFocus};
    return std::nullopt;
}

}  // namespace zelvora
