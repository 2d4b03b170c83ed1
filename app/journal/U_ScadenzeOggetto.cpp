#include "app/journal/U_ScadenzeOggetto.h"

#include "app/core/U_GlobaliZel.h"
#include "platform/db/Statement.h"

namespace zelvora {

namespace {

std::string Stringa(const zel::db::Statement& st, int i) { return st.IsNull(i) ? std::string() : st.GetString(i); }

std::string Primo(zel::db::Transaction& tr, const char* sql, std::initializer_list<std::pair<const char*, int>> p) {
    zel::db::Statement st(tr, sql);
    for (const auto& [n, v] : p) st.Set(n, v);
    return st.Next() ? Stringa(st, 0) : std::string();
}

}  // namespace

namespace {
CLetturaAnno AnnoDi(const TAmbienteDati& amb, zel::db::TransactionAccess accesso) {
    return [amb, accesso](TCartellaDati cartella, const std::function<void(zel::db::Transaction&)>& leggi) {
        TMyConn c(amb);
        c.SetDbName(amb.VarGlob->dbPath(cartella));
        if (!c.Test) throw std::runtime_error("Errore collegamento ad Anno: " + c.DbName() + "\n" + c.msgError);
        zel::db::Transaction tr(c.Connessione(), accesso);
        leggi(tr);
        tr.Commit();
    };
}
}  // namespace

CLetturaAnno LetturaAnnoDi(const TAmbienteDati& amb) { return AnnoDi(amb, zel::db::TransactionAccess::ReadOnly); }

CLetturaAnno ScritturaAnnoDi(const TAmbienteDati& amb) { return AnnoDi(amb, zel::db::TransactionAccess::ReadWrite); }

int ConvertiRegistro(int RIVA) {
    switch (RIVA) {
        case 4: return 1;
        case 17: return 5;
        case 18: return 6;
        case 19: return 13;
        case 20: return 14;
        default: return -1;
    }
}

TDBScadenza::TDBScadenza(zel::db::Transaction& aperto, TCartellaDati cartella, int ID, const CLetturaAnno& anno) {
    {
        zel::db::Statement st(aperto,
                              "select ID_SCADFA, ID_PN, ANNO, SCAD, PAGATO, CF, IMPOR, ID_BAN, ID_CHI, RIF, ID_PN_SCADFA, "
                              "CP, ID_AGE, NPROT, NDOC, DATDOC, ID_PAG, ID_SCADFA_OLD, IVA_PER_CASSA from SCADFA "
                              "where ID_SCADFA = :ID");
        st.Set("ID", ID);
        if (st.Next()) riga_.LeggiDa(st);
    }
    const int cf = riga_.CF(), chi = riga_.ID_CHI(), annoRiga = riga_.ANNO();
    if (cf == 0) ccon_ = Primo(aperto, "select CCON from CCC where ID_CLI = :ID", {{"ID", chi}});
    if (cf == 1) ccon_ = Primo(aperto, "select CCON from FORN where ID_FOR = :ID", {{"ID", chi}});
    if (cf == 2)
        nome_ = "Sottoconto";
    else if (annoRiga == 0 && (cf == 0 || cf == 1))
        nome_ = Primo(aperto, cf == 0 ? "select RAG from CCC where ID_CLI = :ID" : "select RAG from FORN where ID_FOR = :ID",
                      {{"ID", chi}});
    else if (cf == 0 || cf == 1)
        nome_ = Primo(aperto,
                      cf == 0 ? "select RAG from CCC_OLD where ID_CLI = :ID and ANNO = :A"
                              : "select RAG from FORN_OLD where ID_FOR = :ID and ANNO = :A",
                      {{"ID", chi}, {"A", annoRiga}});
    annoOrigine_ = cartella + annoRiga;
    const auto leggiPN = [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr, "select * from PN where ID_PN = :ID");
        st.Set("ID", riga_.ID_PN());
        if (!st.Next()) throw std::runtime_error("scrittura non trovata");
        pn_.LeggiDa(st);
    };
    try {
        if (annoRiga == 0)
            leggiPN(aperto);
        else
            anno(annoOrigine_, leggiPN);
    } catch (const std::exception&) {
        // The entry's year is gone or the row with it: callers read -1 as no entry.
        pn_ = rPN{};
        pn_.SetID_PN(-1);
    }
    const int riva = pn_.RIVA();
    esigibilitaDifferita_ = riva == 4 || (riva >= 17 && riva <= 20);
}

std::string TDBScadenza::SOGGETTO() const {
    switch (riga_.CF()) {
        case 0: return "Cliente";
        case 1: return "Fornitore";
        case 2: return "Sottoconto";
        default: return {};
    }
}

void TmyScadList::Add(std::unique_ptr<TDBScadenza> sca, zel::Currency cifra) {
    TmyScad s;
    s.id_scadfa = sca->Riga().ID_SCADFA();
    s.cifra = cifra;
    totPag_ += cifra;
    totScad_ += sca->Riga().IMPOR();
    s.Sca = std::move(sca);
    items_.push_back(std::move(s));
}

}  // namespace zelvora
