/*
 * Fills three small value objects, each by a single query in its constructor. Lettura hands the
 * lambda a transaction, and the columns are copied into plain fields by position. A row that is
 * not found is no error: the fields simply keep their defaults. A null text becomes an empty
 * string, a null amount a default Currency and a null whole number 0, so callers cannot tell null
 * from blank.
 */
#include "app/documents/U_RecordLaterali.h"

#include "platform/db/Statement.h"

namespace zelvora {

namespace {
std::string Testo(zel::db::Statement& s, int i) { return s.IsNull(i) ? std::string() : s.GetString(i); }
zel::Currency Valuta(zel::db::Statement& s, int i) { return s.IsNull(i) ? zel::Currency() : s.GetCurrency(i); }
}  // namespace

TDbDestinazione::TDbDestinazione(const TAmbienteRecord& amb, int ID_DES) : FID_DES(ID_DES) {
    try {
        Lettura(amb.Connessione(), [&](zel::db::Transaction& tr) {
            zel::db::Statement q(tr,
                                 "Select INDI, PROV, CAP, RAG, NAZIONE, LOCALITA, COD_CLIENTE, COD_COOP, COD_SOCIO, CUP, CIG, "
                                 "CODICE_UNIVOCO_UFFICIO, NUMDOC, DATADOC, TIPO_ORDINE, EDI_UNB, EDI_GLN_SOCIETA, "
                                 "EDI_COD_NEG_GLOBALE From DESTINAS Where ID_DES = :ID_DES");
            q.Set("ID_DES", ID_DES);
            // FID_DES was set from the argument before the read, so it holds the requested key
            // even when no such row exists.
            if (!q.Next()) return;
            // The indexes follow the order of the Select list (0 is INDI, 4 is NAZIONE), not the
            // order of these lines; a column added in the middle of the query shifts all those
            // after it.
            FNAZIONE = Testo(q, 4);
            FINDI = Testo(q, 0);
            FCAP = Testo(q, 2);
            FRAG = Testo(q, 3);
            FLOCALITA = Testo(q, 5);
            FPROV = Testo(q, 1);
            FCOD_CLIENTE = Testo(q, 6);
            FCOD_COOP = Testo(q, 7);
            FCOD_SOCIO = Testo(q, 8);
            FCUP = Testo(q, 9);
            FCIG = Testo(q, 10);
            FCODICE_UNIVOCO_UFFICIO = Testo(q, 11);
            FNUMDOC = Testo(q, 12);
            if (!q.IsNull(13)) FDATADOC = q.GetDateTime(13);
            FTIPO_ORDINE = q.IsNull(14) ? 0 : static_cast<int>(q.GetInt64(14));
            FEDI_UNB = Testo(q, 15);
            FEDI_GLN_SOCIETA = Testo(q, 16);
            FEDI_COD_NEG_GLOBALE = Testo(q, 17);
        });
    } catch (const std::exception&) {
        Avvisa(amb.Avviso, "Impossibile leggere i valori della Destinazione");
    }
}

TDbRIVALSA_CASSA::TDbRIVALSA_CASSA(const TAmbienteRecord& amb, int ID) {
    Lettura(amb.Connessione(), [&](zel::db::Transaction& tr) {
        zel::db::Statement q(tr, "Select ID_RIVALSA_CASSA, DES, PER, ID_IVA, CCO From RIVALSA_CASSA Where ID_RIVALSA_CASSA = :ID");
        q.Set("ID", ID);
        // Here the key field comes from the row and not from the argument, so it stays 0 when
        // nothing is found.
        if (!q.Next()) return;
        FID_RIVALSA_CASSA = q.IsNull(0) ? 0 : static_cast<int>(q.GetInt64(0));
        FDES = Testo(q, 1);
        FPER = Valuta(q, 2);
        FID_IVA = Valuta(q, 3);
        FCCO = Testo(q, 4);
    });
}

TdbSpeseFattura::TdbSpeseFattura(const TAmbienteRecord& amb) {
    Lettura(amb.Connessione(), [&](zel::db::Transaction& tr) {
        zel::db::Statement q(tr, "Select ID_SPESE_FATTURA, SPESE, ID_IVA, IMP_SPESE, CCO, PER From SPESE_FATTURA "
                                 "Order By ID_SPESE_FATTURA");
        Slot ultima;
        bool letta = false;
        // One pass per slot, at most three rows read. Rows A and B give A, B, B; a single row A
        // gives A, A, A. With an empty table letta stays false and the slots keep their defaults.
        for (Slot& s : Spesa) {
            // Past the last row the slots repeat it.
            if (q.Next()) {
                ultima.ID_SPESE_FATTURA = q.IsNull(0) ? 0 : static_cast<int>(q.GetInt64(0));
                ultima.SPESE = Testo(q, 1);
                ultima.ID_IVA = q.IsNull(2) ? 0 : static_cast<int>(q.GetInt64(2));
                ultima.IMP_SPESE = Valuta(q, 3);
                ultima.CCO = Testo(q, 4);
                ultima.PER = Valuta(q, 5);
                letta = true;
            }
            if (letta) s = ultima;
        }
    });
}

}  // namespace zelvora
