/*
 * Keeps the VAT options row in memory and in the database together. The constructor makes sure
 * that the row exists and loads it; each setter then compares, updates its field and writes that
 * one column through SalvaCampo in a transaction of its own.
 */
#include "app/records/U_ObjOpzIva.h"

namespace zelvora {

TOpzIva::TOpzIva(const TAmbienteRecord& amb) : amb_(amb) {
    // A unit of work rather than a plain read, because the first use may insert the row. The
    // Select below runs in the same transaction and so sees the row just inserted.
    UnitaDiLavoro(amb_.Connessione(), [&](zel::db::Transaction& tr) {
        zel::db::Statement c(tr, "Select Count(*) From REGISTRI_IVA_OPZIONI");
        if (c.Next() && c.GetInt64(0) == 0)
            tr.Execute("Insert Into REGISTRI_IVA_OPZIONI (REGIME_IVA, STAMPA_REGISTRI, STAMPA_LIQUIDAZIONE, "
                       "REPORT_REGISTRI, REPORT_LIQUIDAZIONE) Values ('M', 'M', 0, 'REGISTRO IVA.fr3', 'LIQUIDAZIONE.fr3')");
        zel::db::Statement s(tr,
                             "Select REGIME_IVA, STAMPA_REGISTRI, STAMPA_LIQUIDAZIONE, REPORT_REGISTRI, REPORT_LIQUIDAZIONE, "
                             "PERC_INTERESSI_TRI, MAX_IVA_DEBITO, DICEMBRE_DIVISO, GIORNO_DICEMBRE From REGISTRI_IVA_OPZIONI");
        if (s.Next()) {
            // The positions 0 to 8 follow the order of the Select list; a column added in the
            // middle shifts the ones after it.
            rec::Leggi(s, 0, FREGIME_IVA, 0);
            rec::Leggi(s, 1, FSTAMPA_REGISTRI, 0);
            rec::Leggi(s, 2, FSTAMPA_LIQUIDAZIONE, 0);
            rec::Leggi(s, 3, FREPORT_REGISTRI, 0);
            rec::Leggi(s, 4, FREPORT_LIQUIDAZIONE, 0);
            rec::Leggi(s, 5, FPERC_INTERESSI_TRI, 0);
            rec::Leggi(s, 6, FMAX_IVA_DEBITO, 0);
            rec::Leggi(s, 7, FDICEMBRE_DIVISO, 0);
            rec::Leggi(s, 8, FGIORNO_DICEMBRE, 0);
        }
    });
}

void TOpzIva::SalvaCampo(const std::string& colonna, const zel::db::Value& P) {
    UnitaDiLavoro(amb_.Connessione(), [&](zel::db::Transaction& tr) {
        // No Where is needed, as the table holds one row. The column name is joined into the SQL
        // text and must be a program constant; only the value is bound.
        tr.Execute("Update REGISTRI_IVA_OPZIONI Set " + colonna + " = :P", {{"P", P}});
    });
}

void TOpzIva::SetREGIME_IVA(const std::string& v) {
    // An unchanged value opens no transaction.
    if (v == FREGIME_IVA) return;
    FREGIME_IVA = v;
    SalvaCampo("REGIME_IVA", v);
}
void TOpzIva::SetSTAMPA_REGISTRI(const std::string& v) {
    if (v == FSTAMPA_REGISTRI) return;
    FSTAMPA_REGISTRI = v;
    SalvaCampo("STAMPA_REGISTRI", v);
}
void TOpzIva::SetSTAMPA_LIQUIDAZIONE(int v) {
    if (v == FSTAMPA_LIQUIDAZIONE) return;
    FSTAMPA_LIQUIDAZIONE = v;
    SalvaCampo("STAMPA_LIQUIDAZIONE", v);
}
void TOpzIva::SetPERC_INTERESSI_TRI(zel::Currency v) {
    if (v == FPERC_INTERESSI_TRI) return;
    FPERC_INTERESSI_TRI = v;
    SalvaCampo("PERC_INTERESSI_TRI", v);
}
void TOpzIva::SetDICEMBRE_DIVISO(std::int16_t v) {
    if (v == FDICEMBRE_DIVISO) return;
    FDICEMBRE_DIVISO = v;
    SalvaCampo("DICEMBRE_DIVISO", static_cast<int>(v));
}

}  // namespace zelvora
