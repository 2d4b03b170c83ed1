/*
 * Puts the items of two year folders side by side, the current one and the one numbered one
 * higher, and copies an item found on one side only to the other. CaricaClick fills lista_ with
 * the comparison and Copia works through that list, so without a load there is nothing to copy.
 * Both end in Mostra, which rebuilds vista_, the dataset behind the grid, from lista_.
 */
#include "app/stock/windows/U_FStrumentiArticoli.h"

#include "app/core/U_FunzioniDatabase.h"
#include "app/stock/U_Magazzino.h"
#include "platform/db/Transaction.h"

ZEL_FORM(U_FArticoliAnnoPrecedente)

namespace zelvora {

using namespace zel::ui;

namespace {
const bool registrate = (RegisterWindowClass(&TFArticoliAnnoPrecedente::Classe), true);
}  // namespace

// ---- Comparison with the year before -------------------------------------------------------

const TWindowClass& TFArticoliAnnoPrecedente::Classe() {
    using T = TFArticoliAnnoPrecedente;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFArticoliAnnoPrecedente", zel::forms::U_FArticoliAnnoPrecedente, "TShapedForm");
        c.On("CaricaClick", &T::CaricaClick).On("VersoPrecedenteClick", &T::VersoPrecedenteClick)
            .On("VersoCorrenteClick", &T::VersoCorrenteClick);
        c.Component("BtnCarica", &T::BtnCarica).Component("BtnVersoPrecedente", &T::BtnVersoPrecedente)
            .Component("BtnVersoCorrente", &T::BtnVersoCorrente).Component("NoSync", &T::NoSync)
            .Component("Progresso", &T::Progresso).Component("DsLista", &T::DsLista).Component("Griglia", &T::Griglia)
            .Component("StatusBar1", &T::StatusBar1);
        return c;
    }();
    return c;
}

// Fields ending in 1 hold the item from the folder numbered one higher, those ending in 0 the item
// from the current folder; the D_ flags mark where the two differ.
TFArticoliAnnoPrecedente::TFArticoliAnnoPrecedente(TComponent* AOwner, const TAmbienteMagazzino& amb)
    : TShapedForm(AOwner),
      amb_(amb),
      vista_(zel::db::FieldDefs{{"ID", zel::db::FieldType::Integer},
                                {"ID_AAA1", zel::db::FieldType::Integer},
                                {"CODA1", zel::db::FieldType::String, 20},
                                {"CODN1", zel::db::FieldType::String, 20},
                                {"DES1", zel::db::FieldType::String, 80},
                                {"ID_AAA0", zel::db::FieldType::Integer},
                                {"CODA0", zel::db::FieldType::String, 20},
                                {"CODN0", zel::db::FieldType::String, 20},
                                {"DES0", zel::db::FieldType::String, 80},
                                {"D_ID_AAA", zel::db::FieldType::Boolean},
                                {"D_CODA", zel::db::FieldType::Boolean},
                                {"D_CODN", zel::db::FieldType::Boolean},
                                {"D_DES", zel::db::FieldType::Boolean}}) {
    (void)registrate;
    // Sets the control pointers, null until then, so it has to come before the first use of
    // Griglia, NoSync and the others.
    LoadForm(*this, Classe());
    Griglia->Columns(0).Summary = skCount;  // the rows listed
    Griglia->ColumnsChanged();
    NoSync->SetChecked(amb_.NoSync);
    Progresso->SetRange(0, 100);
    DsLista->SetDataSet(&vista_);
}

// vista_ is destroyed before the base part of the form, so the data source lets go of it first.
TFArticoliAnnoPrecedente::~TFArticoliAnnoPrecedente() {
    if (DsLista) DsLista->SetDataSet(nullptr);
}

void TFArticoliAnnoPrecedente::CaricaClick() {
    if (!amb_.Cartella || !amb_.Percorso) return;
    const int anno0 = amb_.Cartella();
    zel::db::Connection c0, c1;
    // Both folders have to open; otherwise the previous comparison stays in lista_ and on screen.
    if (!ConnettiAnno(c0, amb_.Principale, amb_.Percorso(anno0), true) ||
        !ConnettiAnno(c1, amb_.Principale, amb_.Percorso(anno0 + 1), true))
        return;
    lista_ = ConfrontaArticoli(c0, c1, [this](int p) { Progresso->SetPosition(p); });
    Mostra();
}

void TFArticoliAnnoPrecedente::Mostra() {
    vista_.EmptyDataSet();
    // The values go in by position, in the order of the FieldDefs in the constructor.
    for (const TDifferenzaArticolo& d : lista_)
        vista_.LoadRow({d.ID, d.ID_AAA1, d.CODA1, d.CODN1, d.DES1, d.ID_AAA0, d.CODA0, d.CODN0, d.DES0, d.D_ID_AAA,
                        d.D_CODA, d.D_CODN, d.D_DES});
    vista_.First();
}

void TFArticoliAnnoPrecedente::Copia(bool versoPrecedente) {
    if (!amb_.Cartella || !amb_.Percorso) return;
    const int anno0 = amb_.Cartella();
    // With Cartella() at 3, true copies from folder 3 to folder 4 and false from 4 to 3.
    const int da = versoPrecedente ? anno0 : anno0 + 1, a = versoPrecedente ? anno0 + 1 : anno0;
    TCopiatore copiatore(da, a, amb_.Principale, amb_.Percorso, amb_.NoSync);
    int tentativi = 0, riusciti = 0;
    for (TDifferenzaArticolo& d : lista_) {
        const int sorgente = versoPrecedente ? d.ID_AAA0 : d.ID_AAA1;
        const int destinazione = versoPrecedente ? d.ID_AAA1 : d.ID_AAA0;
        // An ID of 0 means the item is absent on that side: with ID_AAA0 = 12 and ID_AAA1 = 0 the
        // row is copied when versoPrecedente is true and skipped when it is false.
        if (!d.D_ID_AAA || destinazione != 0 || sorgente == 0) continue;
        ++tentativi;
        bool ok = false;
        // Caught per item, so one failed copy is reported and the loop goes on with the next.
        try {
            ok = copiatore.CopiaArticolo(sorgente);
        } catch (const std::exception& e) {
            if (amb_.Record.Avviso) amb_.Record.Avviso(e.what());
        }
        if (!ok) continue;
        ++riusciti;
        // The row now counts as matched under the same ID, so a second click does not copy it
        // again.
        if (versoPrecedente) d.ID_AAA1 = d.ID_AAA0, d.CODA1 = d.CODA0, d.CODN1 = d.CODN0, d.DES1 = d.DES0;
        else d.ID_AAA0 = d.ID_AAA1, d.CODA0 = d.CODA1, d.CODN0 = d.CODN1, d.DES0 = d.DES1;
        d.D_CODA = d.D_CODN = d.D_DES = d.D_D = d.D_ID_PADRE = d.D_ID_AAA = false;
    }
    Mostra();
    const std::string esito = "Elaborato con successo N:" + std::to_string(riusciti) + "/" + std::to_string(tentativi);
    StatusBar1->SetSimpleText(esito);
    if (amb_.Record.Messaggio) amb_.Record.Messaggio(esito);
}

void TFArticoliAnnoPrecedente::VersoPrecedenteClick() { Copia(true); }
void TFArticoliAnnoPrecedente::VersoCorrenteClick() { Copia(false); }

}  // namespace zelvora
