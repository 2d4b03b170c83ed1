/*
 * Lists, saves and deletes the asset categories. A row of the P_CATCESPITI listing is turned into
 * a TCategoriaCespite, tested for being worth saving and written to the CATCESPITI table. Neither
 * that test nor the count of assets using a category is built into saving or deleting, so callers
 * make those calls first. Everything written goes through the caller's transaction and no state is
 * kept here.
 */
#include "app/vat/U_CespitiCategorie.h"

#include "platform/core/Text.h"
#include "platform/db/OpenDataset.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

namespace zelvora {

namespace {
// Only an empty string becomes NULL; a code made of spaces is stored as it is, although
// CategoriaDaSalvare counts it as blank.
zel::db::Value Codice(const std::string& s) { return s.empty() ? zel::db::Value() : zel::db::Value(s); }
}  // namespace

zel::db::Dataset CaricaCategorieCespiti(zel::db::Transaction& tr) {
    return zel::db::OpenDataset(tr, "SELECT * FROM P_CATCESPITI");
}

// `ds` must stand on a row. Fields are found by name, so the order of the listing's columns does
// not matter.
TCategoriaCespite CategoriaDaRiga(const zel::db::Dataset& ds) {
    TCategoriaCespite c;
    c.ID_CAT = ds.FieldByName("ID_CAT").AsInteger();
    c.CCO_CATEGORIA = ds.FieldByName("CCO_CATEGORIA").AsString();
    c.CCO_CONTOCESPITE = ds.FieldByName("CCO_CONTOCESPITE").AsString();
    c.CCO_CONTOAMMORTAMENTO = ds.FieldByName("CCO_CONTOAMMORTAMENTO").AsString();
    c.CCO_CONTOFONDOAMM = ds.FieldByName("CCO_CONTOFONDOAMM").AsString();
    c.CCO_CONTOAMMANTICIPATO = ds.FieldByName("CCO_CONTOAMMANTICIPATO").AsString();
    c.CCO_CONTOFONDOAMMANT = ds.FieldByName("CCO_CONTOFONDOAMMANT").AsString();
    c.CCO_PLUS = ds.FieldByName("CCO_PLUS").AsString();
    c.CCO_MINUS = ds.FieldByName("CCO_MINUS").AsString();
    c.ALIQORDINARIA = ds.FieldByName("ALIQORDINARIA").AsCurrency();
    c.ALIQACCELERATA = ds.FieldByName("ALIQACCELERATA").AsCurrency();
    return c;
}

bool CategoriaDaSalvare(const TCategoriaCespite& c) {
    // The trimmed codes are joined and tested once: the result is empty only if all six are blank.
    // A row with just a CCO_PLUS and a rate of 20 gives "" and is not saved.
    return !(zel::Trim(c.CCO_CATEGORIA) + zel::Trim(c.CCO_CONTOCESPITE) + zel::Trim(c.CCO_CONTOAMMORTAMENTO) +
             zel::Trim(c.CCO_CONTOFONDOAMM) + zel::Trim(c.CCO_CONTOAMMANTICIPATO) + zel::Trim(c.CCO_CONTOFONDOAMMANT))
                .empty();
}

int SalvaCategoriaCespite(zel::db::Transaction& tr, const TCategoriaCespite& c) {
    int id = c.ID_CAT;
    if (id <= 0) {
        // The key is needed before the write, both for MATCHING (ID_CAT) and as the return value.
        zel::db::Statement k(tr, "SELECT ID FROM ID_CATCESPITI");
        k.Execute();
        k.Next();
        id = k.GetInt(0);
    }
    const zel::db::Params p = {{"ID_CAT", id},
                               {"CCO_CATEGORIA", Codice(c.CCO_CATEGORIA)},
                               {"CCO_CONTOCESPITE", Codice(c.CCO_CONTOCESPITE)},
                               {"CCO_CONTOAMMORTAMENTO", Codice(c.CCO_CONTOAMMORTAMENTO)},
                               {"CCO_CONTOFONDOAMM", Codice(c.CCO_CONTOFONDOAMM)},
                               {"CCO_CONTOAMMANTICIPATO", Codice(c.CCO_CONTOAMMANTICIPATO)},
                               {"CCO_CONTOFONDOAMMANT", Codice(c.CCO_CONTOFONDOAMMANT)},
                               {"CCO_PLUS", Codice(c.CCO_PLUS)},
                               {"CCO_MINUS", Codice(c.CCO_MINUS)},
                               {"ALIQORDINARIA", c.ALIQORDINARIA},
                               {"ALIQACCELERATA", c.ALIQACCELERATA}};
    tr.Execute(
        "UPDATE OR INSERT INTO CATCESPITI (ID_CAT, CCO_CATEGORIA, CCO_CONTOCESPITE, CCO_CONTOAMMORTAMENTO, "
        "CCO_CONTOFONDOAMM, CCO_CONTOAMMANTICIPATO, CCO_CONTOFONDOAMMANT, CCO_PLUS, CCO_MINUS, ALIQORDINARIA, "
        "ALIQACCELERATA) VALUES (:ID_CAT, :CCO_CATEGORIA, :CCO_CONTOCESPITE, :CCO_CONTOAMMORTAMENTO, :CCO_CONTOFONDOAMM, "
        ":CCO_CONTOAMMANTICIPATO, :CCO_CONTOFONDOAMMANT, :CCO_PLUS, :CCO_MINUS, :ALIQORDINARIA, :ALIQACCELERATA) "
        "MATCHING (ID_CAT)",
        p);
    return id;
}

int CespitiDellaCategoria(zel::db::Transaction& tr, const std::string& cco) {
    // The code is compared as passed, untrimmed.
    zel::db::Statement st(tr, "SELECT COUNT(*) FROM CESPITI WHERE CCO_CAT = :CCO_CAT");
    st.Set("CCO_CAT", cco);
    st.Execute();
    return st.Next() ? st.GetInt(0) : 0;
}

std::string MessaggioCategoriaUsata(const std::string& descrizione) {
    return "Impossibile cancellare la categoria \"" + descrizione + "\" perché usata nei Cespiti !";
}

std::string DomandaCancellaCategoria(const std::string& descrizione) {
    return "Cancellare la categoria \"" + descrizione + "\"?";
}

void CancellaCategoriaCespite(zel::db::Transaction& tr, int ID_CAT) {
    // Deletes without counting the assets. CespitiDellaCategoria takes the category code, not this
    // key, so the caller needs both.
    tr.Execute("DELETE FROM CATCESPITI WHERE ID_CAT = :ID_CAT", {{"ID_CAT", ID_CAT}});
}

}  // namespace zelvora
