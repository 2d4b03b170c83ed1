/*
 * Lists the supplier orders of one item, the quantities received and the balance. CaricaRiepilogo
 * reads the heading and the rows in one transaction, then refills the in-memory set righe_ that
 * the grid shows. The set's fields come from Campi and are filled by position, so the two must be
 * changed together.
 */
#include "app/stock/windows/U_FRiepilogoOrdineFornitore.h"

#include "app/core/windows/U_ApriFinestre.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/stock/U_RiepilogoOrdini.h"
#include "platform/core/Text.h"
#include "platform/db/Transaction.h"

ZEL_FORM(U_FRiepilogoOrdineFornitore)

namespace zelvora {

using namespace zel::ui;
using zel::db::Value;

namespace {
const bool registrata = (RegisterWindowClass(&TFRiepilogoOrdineFornitore::Classe), true);

// The loading in CaricaRiepilogo gives ten values in this same order; a field added or moved here
// must be added or moved there too.
zel::db::FieldDefs Campi() {
    return {{"TIPO", zel::db::FieldType::String, 10},
            {"DATA", zel::db::FieldType::String, 10},
            {"NUM", zel::db::FieldType::Integer},
            {"NDOCALFA", zel::db::FieldType::String, 30},
            {"FORNITORE", zel::db::FieldType::String, 80},
            {"PREZZO", zel::db::FieldType::Numeric, 0, 4},
            {"ORDINATO", zel::db::FieldType::Numeric, 0, 4},
            {"RICEVUTO", zel::db::FieldType::Numeric, 0, 4},
            {"SALDO", zel::db::FieldType::Numeric, 0, 4},
            {"STOP_ORDINE", zel::db::FieldType::String, 2}};
}

// An absent price or quantity stays null, so it is not mistaken for a real zero.
Value V(const std::optional<zel::Currency>& c) { return c ? Value(*c) : Value(); }
}  // namespace

const TWindowClass& TFRiepilogoOrdineFornitore::Classe() {
    using T = TFRiepilogoOrdineFornitore;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFRiepilogoOrdineFornitore", zel::forms::U_FRiepilogoOrdineFornitore, "TShapedForm");
        Componenti(c);
        return c;
    }();
    return c;
}

TFRiepilogoOrdineFornitore::TFRiepilogoOrdineFornitore(TComponent* AOwner, const TAmbienteMagazzino& amb)
    : TFRiepilogoOrdine(AOwner, amb, Campi()) {
    (void)registrata;
    // Creates the data source and the grid, which the lines below use.
    LoadForm(*this, Classe());
    DsRighe->SetDataSet(&righe_);
    Griglia->AddColumn("TIPO", "TIPO", 50);
    Griglia->AddColumn("DATA", "Data Doc.", 75);
    Griglia->AddColumn("NUM", "Num Doc", 60);
    Griglia->AddColumn("NDOCALFA", "Alfa Doc", 60);
    Griglia->AddColumn("FORNITORE", "Fornitore", 180);
    Griglia->AddColumn("PREZZO", "Prezzo", 70);
    Griglia->AddColumn("ORDINATO", "Ordinato", 70);
    Griglia->AddColumn("RICEVUTO", "Ricevuto", 70);
    Griglia->AddColumn("SALDO", "Saldo", 70);
    Griglia->AddColumn("STOP_ORDINE", "Esaudito", 55);
    // The balance row stands out as the totals do.
    Griglia->OnGetContentStyle = [](const zel::db::Dataset& r, const TColumn*, TCellStyle& s) {
        // The balance row is known only by the text in TIPO, so a different wording there would
        // lose the bold style.
        if (zel::Trim(r.FieldByName("TIPO").AsString()) == "SALDO") s.Bold = true;
    };
}

void TFRiepilogoOrdineFornitore::CaricaRiepilogo(int ID_AAA) {
    FID_AAA = ID_AAA;
    TTestaRiepilogo t;
    std::vector<TRigaRiepilogoFornitore> v;
    // Nothing on screen changes until both reads have succeeded; an exception leaves the earlier
    // contents standing.
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
        t = TestaRiepilogo(tr, ID_AAA);
        v = RiepilogoOrdineFornitore(tr, ID_AAA);
    });
    MostraTesta(t);
    righe_.EmptyDataSet();
    // Rows are held just as they were read, balance row included. That counts nothing twice,
    // because no column here has a footer sum. A date of 0 gives an empty text, and STOP_ORDINE is
    // empty, "Sì" or "No" for unset, true or false.
    for (const TRigaRiepilogoFornitore& r : v)
        righe_.LoadRow({r.TIPO, r.DATA.Val == 0 ? std::string() : zel::DateToStr(r.DATA),
                        r.NUM ? Value(*r.NUM) : Value(), r.NDOCALFA, r.FORNITORE, V(r.PREZZO), V(r.ORDINATO),
                        V(r.RICEVUTO), V(r.SALDO),
                        !r.STOP_ORDINE ? std::string() : std::string(*r.STOP_ORDINE ? "Sì" : "No")});
    righe_.First();
}

void TFRiepilogoOrdineFornitore::EsportaClick() { EsportaGriglia(Griglia, "Ordini fornitori"); }

// Has to match the class name registered through Classe.
void ApriRiepilogoOrdineFornitore(int ID_AAA) { ApriRiepilogo("TFRiepilogoOrdineFornitore", ID_AAA); }

}  // namespace zelvora
