/*
 * Keeps three things in step for an item entry row: the drop-down's dataset, the text it last
 * showed and the code typed in the box. Choosing an item stores its shown text, which the later
 * lookup compares with the box to tell a choice from a typed code. Clearing resets all three under
 * the flag the change handler obeys.
 */
#include "app/stock/windows/U_SceltaArticolo.h"

#include "app/core/U_FunzioniGlobali.h"
#include "app/core/windows/U_ImportiDigitati.h"
#include "app/stock/U_Articoli.h"
#include "app/stock/windows/U_AmbienteMagazzino.h"
#include "platform/core/Text.h"
#include "platform/db/Transaction.h"

namespace zelvora {

void CollegaSceltaArticolo(const TAmbienteMagazzino& amb, zel::db::Dataset& scelte, std::string& codiceScelto,
                           bool& carica) {
    scelte.FieldByName("ID_AAA").SetOnChange([&amb, &scelte, &codiceScelto, &carica](zel::db::Field f) {
        if (carica || f.IsNull()) return;
        std::string codice;
        Lettura(amb.Record.Connessione(), [&](zel::db::Transaction& tr) { codice = CodiceMostrato(tr, f.AsInteger()); });
        codiceScelto = codice;
        carica = true;
        scelte.FieldByName("ARTICOLO").SetValue(codiceScelto);
        carica = false;
    });
}

int ArticoloInserito(const TAmbienteMagazzino& amb, const zel::db::Dataset& scelte, const std::string& codiceScelto,
                     const std::string& codice) {
    const zel::db::Field scelto = scelte.FieldByName("ID_AAA");
    // The shown text may be a description, which a code lookup might not find, so an untouched
    // choice gives its id straight from the dataset. Once the text differs, the choice is ignored
    // and the code is looked up.
    if (!scelto.IsNull() && codice == codiceScelto) return scelto.AsInteger();
    int id = 0;
    Lettura(amb.Record.Connessione(), [&](zel::db::Transaction& tr) { id = ArticoloCodiceDigitato(tr, codice); });
    return id;
}

void PulisciSceltaArticolo(zel::db::Dataset& scelte, std::string& codiceScelto, bool& carica,
                           zel::ui::TCustomEdit& Articolo) {
    // Raised so that clearing ID_AAA does not run the work of its change handler.
    carica = true;
    scelte.FieldByName("ID_AAA").Clear();
    scelte.FieldByName("ARTICOLO").Clear();
    carica = false;
    codiceScelto.clear();
    Articolo.SetText("");
}

bool LeggiValoriRiga(zel::ui::TCustomEdit& Quantita, zel::ui::TCustomEdit& Listino, zel::ui::TCustomEdit& Sconto,
                     TValoriRiga& v) {
    // An empty quantity box leaves v.Quantita as the caller set it, so the caller must give it a
    // default first.
    if (!zel::Trim(Quantita.Text()).empty() && !ImportoDaCasella(Quantita, v.Quantita)) return false;
    v.ConListino = !zel::Trim(Listino.Text()).empty();
    if (v.ConListino && !ImportoDaCasella(Listino, v.Listino)) return false;
    v.Sconto = zel::Trim(Sconto.Text());
    if (!LeggiScontoComposto(v.Sconto)) {
        NumeroNonValido(v.Sconto, &Sconto);
        return false;
    }
    return true;
}

}  // namespace zelvora
