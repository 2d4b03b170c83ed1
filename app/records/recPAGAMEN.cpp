/*
 * Loads and saves a payment term, hands it over as a calculation rule, and maintains the lists its
 * card offers: VAT modes, e-invoice methods, expenses and the web text. Reads go through Lettura
 * and writes through a single unit of work per call. A term takes its key and its number inside
 * the transaction that writes it, so Carica shows a number that Salva may replace.
 */
#include "app/records/recPAGAMEN.h"

#include "app/core/U_FunzioniDatabase.h"
#include "app/records/recPNCONT.h"
#include "platform/core/Text.h"

namespace zelvora {

void rPAGAMEN::Carica(const TAmbienteRecord& amb, int ID) {
    *this = rPAGAMEN{};
    // The record is cleared first, so a new term starts from the defaults plus one instalment. The
    // number is read without being taken: two cards opened together can show the same one, and
    // Salva draws the real one.
    if (ID < 1) {
        FRATE = 1;
        Lettura(amb.Connessione(), [&](zel::db::Transaction& tr) { FN = LeggiNumeratore(tr, "PAGAMEN"); });
        return;
    }
    // CaricaRecord clears the record again, so a key with no row leaves the bare defaults, without
    // the single instalment given to a new term.
    CaricaRecord(*this, amb, "PAGAMEN", "ID_PAG", ID);
}

// Copies the values held in memory, including edits not yet saved. The month-end days are limited
// in Salva, so a rule taken before saving carries them as typed.
TRegolaPagamento rPAGAMEN::Regola() const {
    TRegolaPagamento r;
    r.RATE = FRATE;
    r.PAGIVA = FPAGIVA;
    r.INIZ_GG = FINIZ_GG;
    r.INIZ_MM = FINIZ_MM;
    r.INIZ_FM = FINIZ_FM;
    r.INIZ_FM_GG = FINIZ_FM_GG;
    r.INT_GG = FINT_GG;
    r.INT_MM = FINT_MM;
    r.INT_FM = FINT_FM;
    r.INT_FM_GG = FINT_FM_GG;
    r.SC_AGO_GG = FSC_AGO_GG;
    r.SC_AGO_MM = FSC_AGO_MM;
    r.SC_NAT_GG = FSC_NAT_GG;
    r.SC_NAT_MM = FSC_NAT_MM;
    return r;
}

int rPAGAMEN::Salva(const TAmbienteRecord& amb, bool inserimento, const TNuovaChiave& nuovaChiave) {
    if (zel::Trim(FPAGAME).empty()) return 0;
    // A month-end day has meaning while its box is ticked. With FINIZ_FM at 0 a typed day 10 is
    // stored as 0; with the box set it passes through LimitaGiornoFineMese.
    FINIZ_FM_GG = FINIZ_FM ? LimitaGiornoFineMese(FINIZ_FM_GG) : 0;
    FINT_FM_GG = FINT_FM ? LimitaGiornoFineMese(FINT_FM_GG) : 0;
    // The copy is taken after the days are adjusted and before the key and number are drawn. A
    // failed save therefore gives back the old key and number, but keeps the adjusted days.
    const rPAGAMEN prima = *this;
    return SalvaRecord(
        amb, "Pagamento",
        [&](zel::db::Transaction& tr) {
            // The key depends on FID_PAG and the number on inserimento, so saving an existing term
            // again keeps both. A caller's nuovaChiave replaces the usual key source and runs in
            // this same transaction.
            if (FID_PAG < 1) FID_PAG = nuovaChiave ? nuovaChiave(tr) : MyDB::Pk(tr, "ID_PAGAMEN");
            if (inserimento) FN = MyDB::newN(tr, "PAGAMEN");
            zel::db::Params p;
            Parametri(p);
            ScriviRiga(tr, "PAGAMEN", "ID_PAG", NomiCampi(), p, "Pagamento");
            return FID_PAG;
        },
        [&] { *this = prima; });
}

std::vector<TVoceApp> ModiIvaPagamento(TSQLConnection& Dati) {
    std::vector<TVoceApp> v;
    Lettura(Dati, [&](zel::db::Transaction& tr) {
        // The comparison also drops rows where PAGIVA is null, so the text is read without a null
        // test.
        zel::db::Statement st(tr, "select ID, PAGIVA from APP where PAGIVA<>'' order by ID");
        while (st.Next()) v.push_back({st.GetInt(0), zel::Trim(st.GetString(1))});
    });
    return v;
}

std::vector<std::pair<std::string, std::string>> ModalitaPagamentoFE(TSQLConnection& Dati) {
    std::vector<std::pair<std::string, std::string>> v;
    Lettura(Dati, [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr, "select COD_MP, DESCRIZIONE from FEPA_MODALITA_PAGAMENTO order by COD_MP");
        while (st.Next()) {
            const std::string cod = zel::Trim(st.GetString(0));
            // The code appears twice: alone as the value to store, and in front of the description
            // as the text to show, as in "MP05" and "MP05 - Bonifico".
            v.emplace_back(cod, cod + " - " + zel::Trim(st.IsNull(1) ? "" : st.GetString(1)));
        }
    });
    return v;
}

std::vector<TSpesa> ElencoSpese(TSQLConnection& Dati) {
    std::vector<TSpesa> v;
    Lettura(Dati, [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr,
                              "select ID_SPESE, SPESE, IMP_SPESE, PERC_SPES_PAG, SPE_SCO, ID_IVA, CCO from SPESE "
                              "where ID_SPESE > 0 order by ID_SPESE");
        while (st.Next()) {
            TSpesa s;
            s.ID_SPESE = st.GetInt(0);
            s.SPESE = st.IsNull(1) ? "" : zel::Trim(st.GetString(1));
            s.IMP_SPESE = st.IsNull(2) ? zel::Currency() : st.GetCurrency(2);
            s.PERC_SPES_PAG = st.IsNull(3) ? zel::Currency() : st.GetCurrency(3);
            // A null sign counts as 1, the same value SalvaSpese writes for whatever is not -1.
            s.SPE_SCO = st.IsNull(4) ? 1 : st.GetInt(4);
            s.ID_IVA = st.IsNull(5) ? 0 : st.GetInt(5);
            s.CCO = st.IsNull(6) ? "" : zel::Trim(st.GetString(6));
            v.push_back(s);
        }
    });
    return v;
}

void SalvaSpese(TSQLConnection& Dati, const std::vector<TSpesa>& spese) {
    UnitaDiLavoro(Dati, [&](zel::db::Transaction& tr) {
        // One statement serves all the rows, with its parameters set anew on each pass. A row
        // whose ID_SPESE is not in the table updates nothing.
        zel::db::Statement st(tr,
                              "update SPESE set SPESE = :S, IMP_SPESE = :I, PERC_SPES_PAG = :P, SPE_SCO = :SC, "
                              "ID_IVA = :IVA, CCO = :CCO where ID_SPESE = :ID");
        for (const TSpesa& s : spese) {
            // SPE_SCO is stored as -1 or 1 and nothing else: a 0 or a 5 becomes 1.
            st.Set("S", Taglia(s.SPESE, 40)).Set("I", s.IMP_SPESE).Set("P", s.PERC_SPES_PAG)
                .Set("SC", s.SPE_SCO == -1 ? -1 : 1).Set("IVA", s.ID_IVA).Set("CCO", Taglia(s.CCO, 10)).Set("ID", s.ID_SPESE);
            st.Execute();
        }
    });
}

bool CancellaSpesa(TSQLConnection& Dati, int id) {
    if (id >= 1 && id <= 6) return false;
    UnitaDiLavoro(Dati, [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr, "delete from SPESE where ID_SPESE = :ID");
        st.Set("ID", id);
        st.Execute();
    });
    // True means the delete was run, not that a row with that key existed.
    return true;
}

std::string TestoPagamentoWeb(TSQLConnection& Dati) {
    std::string t;
    Lettura(Dati, [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr, "select first 1 TAG from PAGWEB where ID_PAGWEB = 0");
        // A missing row and a null TAG both leave the text empty.
        if (st.Next() && !st.IsNull(0)) t = st.GetString(0);
    });
    return t;
}

void SalvaTestoPagamentoWeb(TSQLConnection& Dati, const std::string& testo) {
    UnitaDiLavoro(Dati, [&](zel::db::Transaction& tr) {
        // Matching on the key keeps a single row 0: the first save creates it and later ones
        // overwrite it.
        zel::db::Statement st(tr, "update or insert into PAGWEB (ID_PAGWEB, TAG) values (0, :T) matching (ID_PAGWEB)");
        st.Set("T", Taglia(testo, 1000));
        st.Execute();
    });
}

}  // namespace zelvora
