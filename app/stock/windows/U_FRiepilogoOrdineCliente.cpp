/*
 * Lists the customer order lines of one item, with summed quantities in the grid's footer.
 * CaricaRiepilogo reads the heading and the lines, then copies the lines into the in-memory set
 * righe_, which the grid shows. The fields of that set come from Campi and are filled by position,
 * so the field list and the row loading have to change together. The constructor only prepares the
 * grid, and a further call for another item replaces the rows held.
 */
#include "app/stock/windows/U_FRiepilogoOrdineCliente.h"

#include "app/core/windows/U_ApriFinestre.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/stock/U_RiepilogoOrdini.h"
#include "platform/core/Text.h"
#include "platform/db/Transaction.h"

ZEL_FORM(U_FRiepilogoOrdineCliente)

namespace zelvora {

using namespace zel::ui;
using zel::db::Value;

namespace {
const bool registrata = (RegisterWindowClass(&TFRiepilogoOrdineCliente::Classe), true);

// The order is binding: both LoadRow calls below supply 17 values in exactly this sequence. Dates
// are held as text already formatted for display.
zel::db::FieldDefs Campi() {
    return {{"NOMEDOC", zel::db::FieldType::String, 20},   {"CLIENTE", zel::db::FieldType::String, 80},
            {"ID_DOC", zel::db::FieldType::Integer},        {"NUMDOC", zel::db::FieldType::Integer},
            {"ALFADOC", zel::db::FieldType::String, 8},     {"DATDOC", zel::db::FieldType::String, 10},
            {"NUMORD", zel::db::FieldType::Integer},        {"ALFAORD", zel::db::FieldType::String, 8},
            {"DATORD", zel::db::FieldType::String, 10},     {"ORDINATO", zel::db::FieldType::Numeric, 0, 4},
            {"CONSEGNATO", zel::db::FieldType::Numeric, 0, 4}, {"SALDO", zel::db::FieldType::Numeric, 0, 4},
            {"CS", zel::db::FieldType::String, 2},          {"ID_DOCDET", zel::db::FieldType::Integer},
            {"PREZZO", zel::db::FieldType::Numeric, 0, 4},  {"STOP_ORDINE", zel::db::FieldType::String, 2},
            {"ID_AAA", zel::db::FieldType::Integer}};
}

// A missing amount becomes a null value and not a zero, so the two remain distinguishable in the
// grid.
Value V(const std::optional<zel::Currency>& c) { return c ? Value(*c) : Value(); }
Value I(const std::optional<int>& i) { return i ? Value(*i) : Value(); }
// A date value of 0 stands for no date and gives an empty text.
std::string D(zel::TDateTime d) { return d.Val == 0 ? std::string() : zel::DateToStr(d); }
}  // namespace

const TWindowClass& TFRiepilogoOrdineCliente::Classe() {
    using T = TFRiepilogoOrdineCliente;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFRiepilogoOrdineCliente", zel::forms::U_FRiepilogoOrdineCliente, "TShapedForm");
        Componenti(c);
        return c;
    }();
    return c;
}

TFRiepilogoOrdineCliente::TFRiepilogoOrdineCliente(TComponent* AOwner, const TAmbienteMagazzino& amb)
    : TFRiepilogoOrdine(AOwner, amb, Campi()) {
    (void)registrata;
    // The data source and the grid exist only after this, so the column setup has to follow it.
    LoadForm(*this, Classe());
    DsRighe->SetDataSet(&righe_);
    struct C {
        const char *campo, *titolo;
        int larghezza;
        bool visibile;
    };
    for (const C& c : {C{"NOMEDOC", "Nome Doc", 90, true}, C{"CLIENTE", "Cliente", 180, true},
                       C{"ID_DOC", "", 0, false}, C{"NUMDOC", "N° doc", 55, true},
                       C{"ALFADOC", "Alfa doc", 50, false}, C{"DATDOC", "Data doc", 75, true},
                       C{"NUMORD", "N° ord", 55, false}, C{"ALFAORD", "Alfa Ord", 50, false},
                       C{"DATORD", "Data Ord", 75, false}, C{"ORDINATO", "Ordinato", 70, true},
                       C{"CONSEGNATO", "Consegnato", 70, true}, C{"SALDO", "Saldo", 70, true},
                       C{"CS", "", 0, false}, C{"ID_DOCDET", "", 0, false}, C{"PREZZO", "", 0, false},
                       C{"STOP_ORDINE", "Esaudito", 55, true}, C{"ID_AAA", "", 0, false}}) {
        TColumn& col = Griglia->AddColumn(c.campo, c.titolo, c.larghezza);
        col.Visible = c.visibile;
        // Hidden columns without a caption are not offered to the user.
        col.VisibleForCustomization = c.visibile || *c.titolo;
        // Rows keep the order in which they were loaded, which sorting by a column would break by
        // moving the balance row among the lines.
        col.Sorting = false;
        const std::string_view f = c.campo;
        if (f == "ORDINATO" || f == "CONSEGNATO" || f == "SALDO") col.Summary = skSum;
    }
    Griglia->SetColumnSorting(false);
    Griglia->SetFooterVisible(true);
    // The balance row stands out as the totals do.
    Griglia->OnGetContentStyle = [](const zel::db::Dataset& r, const TColumn*, TCellStyle& s) {
        // Recognised by its text, since the grid's set does not keep the result of Saldo().
        // Trimming makes padding around the name harmless.
        if (zel::Trim(r.FieldByName("NOMEDOC").AsString()) == "SALDO") s.Bold = true;
    };
}

void TFRiepilogoOrdineCliente::CaricaRiepilogo(int ID_AAA) {
    FID_AAA = ID_AAA;
    TTestaRiepilogo t;
    std::vector<TRigaRiepilogoCliente> v;
    // Heading and lines are read in the same transaction; the window is touched only after both
    // have arrived, so a failed read leaves the previous item's rows in place.
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
        t = TestaRiepilogo(tr, ID_AAA);
        v = RiepilogoOrdineCliente(tr, ID_AAA);
    });
    MostraTesta(t);
    // Rows are held as they are shown: the balance row its name and balance only, the
    // other rows no balance. The balance row carries the totals of the lines, so the
    // footer sums over what is held count each quantity once.
    righe_.EmptyDataSet();
    for (const TRigaRiepilogoCliente& r : v) {
        // The balance goes in the twelfth position, SALDO, with nulls around it. For lines
        // ordering 10 and 5 the footer shows 15 under ORDINATO, because this row adds nothing
        // there, while the SALDO sum comes from this row alone.
        if (r.Saldo()) {
            righe_.LoadRow({r.NOMEDOC, Value(), Value(), Value(), Value(), Value(), Value(), Value(), Value(), Value(),
                            Value(), V(r.SALDO), Value(), Value(), Value(), Value(), Value()});
            continue;
        }
        // STOP_ORDINE has three states: unset shows an empty cell, true "Sì" and false "No". SALDO
        // stays null here, which keeps it out of the footer sum.
        righe_.LoadRow({r.NOMEDOC, r.CLIENTE, I(r.ID_DOC), I(r.NUMDOC), r.ALFADOC, D(r.DATDOC), I(r.NUMORD), r.ALFAORD,
                        D(r.DATORD), V(r.ORDINATO), V(r.CONSEGNATO), Value(), r.CS, I(r.ID_DOCDET), V(r.PREZZO),
                        !r.STOP_ORDINE ? std::string() : std::string(*r.STOP_ORDINE ? "Sì" : "No"), I(r.ID_AAA)});
    }
    // Puts the cursor back on the first row, so the list opens at its top.
    righe_.First();
}

void TFRiepilogoOrdineCliente::EsportaClick() { EsportaGriglia(Griglia, "Ordini clienti"); }

// The text must equal the name given in Classe, because the window is found by it.
void ApriRiepilogoOrdineCliente(int ID_AAA) { ApriRiepilogo("TFRiepilogoOrdineCliente", ID_AAA); }

}  // namespace zelvora
