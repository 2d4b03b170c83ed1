#include "app/documents/U_ImportaTerminale.h"

#include <map>
#include <tuple>

#include "app/core/U_ObjComuni.h"
#include "app/core/U_ZelFunctionChiavi.h"
#include "app/documents/U_Documento.h"
#include "app/records/U_Tipi_Per_Rec.h"
#include "app/stock/U_CaricoMerci.h"
#include "platform/core/Text.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

namespace zelvora {

using zel::Currency;

std::optional<Currency> QuantitaTerminale(std::string_view testo) {
    std::string t = zel::Trim(std::string(testo));
    if (t.empty()) return Currency();
    for (char& c : t)
        if (c == ',') c = '.';
    return Currency::TryParse(t);
}

namespace {

std::string Testo(const zel::db::Statement& st, int i) { return st.IsNull(i) ? std::string() : zel::Trim(st.GetString(i)); }

// The item whose CODN (or, with `ancheCoda`, CODA) is `codice`, deleted ones included.
bool TrovaArticolo(zel::db::Transaction& tr, const std::string& codice, bool ancheCoda, TRigaTerminale& r) {
    zel::db::Statement st(tr, ancheCoda ? "Select First 1 ID_AAA, CODN, CODA, DES From AAA Where CODA = :C Or CODN = :C Order By ID_AAA"
                                        : "Select First 1 ID_AAA, CODN, CODA, DES From AAA Where CODN = :C Order By ID_AAA");
    st.Set("C", codice);
    if (!st.Next()) return false;
    r.ID_AAA = st.GetInt(0);
    r.CODN = Testo(st, 1);
    r.CODA = Testo(st, 2);
    r.DES = Testo(st, 3);
    return true;
}

// A DENSO line or a FORMULA row: the code looked up in CODN. False when the
// quantity is no number (the reading stops there).
bool RigaCodice(zel::db::Transaction& tr, const std::string& codiceLetto, const std::string& quantita, std::size_t n,
                TLetturaTerminale& esito) {
    const std::string codice = zel::Trim(codiceLetto);
    const auto q = QuantitaTerminale(quantita);
    if (!q) {
        esito.Errore = "Riga " + std::to_string(n) + ": quantità non valida: '" + zel::Trim(quantita) + "'";
        return false;
    }
    if (codice.empty()) return true;
    TRigaTerminale r;
    if (!TrovaArticolo(tr, codice, false, r)) {
        r.ID_AAA = kCodiceNonTrovato;
        r.CODN = codice;
        r.DES = kArticoloNonPresente;
    }
    r.Q = *q;
    esito.Righe.push_back(std::move(r));
    return true;
}

}  // namespace

TLetturaTerminale LeggiDenso(zel::db::Transaction& tr, std::string_view testo) {
    TLetturaTerminale esito;
    std::size_t n = 0, inizio = 0;
    while (inizio < testo.size()) {
        std::size_t fine = testo.find('\n', inizio);
        if (fine == std::string_view::npos) fine = testo.size();
        std::string riga(testo.substr(inizio, fine - inizio));
        inizio = fine + 1;
        ++n;
        if (!riga.empty() && riga.back() == '\r') riga.pop_back();
        if (zel::Trim(riga).empty()) continue;
        const std::string codice = riga.substr(0, 13);
        const std::string quantita = riga.size() > 13 ? riga.substr(13, 6) : std::string();
        if (!RigaCodice(tr, codice, quantita, n, esito)) break;
    }
    return esito;
}

TLetturaTerminale LeggiFormula(zel::db::Transaction& tr, const TFoglio& righe) {
    TLetturaTerminale esito;
    for (std::size_t i = 0; i < righe.size(); ++i) {
        const auto& c = righe[i];
        const std::string codice = c.size() > 2 ? c[2] : std::string();
        const std::string quantita = c.size() > 3 ? c[3] : std::string();
        if (!RigaCodice(tr, codice, quantita, i + 1, esito)) break;
    }
    return esito;
}

TLetturaTerminale LeggiCipherlab(zel::db::Transaction& tr, const TFoglio& righe,
                                 const std::function<int(zel::db::Transaction&)>& nuovoLotto) {
    TLetturaTerminale esito;
    // Batches made by this file: a code on several rows is one batch.
    std::map<std::tuple<int, bool, std::string>, int> nuovi;
    const auto lotto = [&](int ID_AAA, bool seriale, const std::string& valore) {
        const auto chiave = std::make_tuple(ID_AAA, seriale, valore);
        if (auto it = nuovi.find(chiave); it != nuovi.end()) return it->second;
        {
            zel::db::Statement st(tr, seriale ? "Select First 1 ID_LOTTO From LOTTI_USATI Where ID_AAA = :A And NSERIE = :V"
                                              : "Select First 1 ID_LOTTO From LOTTI_USATI Where ID_AAA = :A And LOTTO = :V");
            st.Set("A", ID_AAA);
            st.Set("V", valore);
            if (st.Next()) return st.GetInt(0);
        }
        const int id = nuovoLotto ? nuovoLotto(tr) : newID_LOTTO(TGeneratori{}, tr);
        zel::db::Statement ins(tr, seriale ? "Insert Into LOTTO (ID_LOTTO, ID_AAA, NSERIE) Values (:L, :A, :V)"
                                           : "Insert Into LOTTO (ID_LOTTO, ID_AAA, LOTTO) Values (:L, :A, :V)");
        ins.Set("L", id);
        ins.Set("A", ID_AAA);
        ins.Set("V", valore);
        ins.Execute();
        nuovi[chiave] = id;
        return id;
    };
    for (std::size_t i = 0; i < righe.size(); ++i) {
        const auto& c = righe[i];
        const auto campo = [&](std::size_t k) { return c.size() > k ? zel::Trim(c[k]) : std::string(); };
        const std::string codice = campo(0), testoQ = campo(1);
        std::optional<Currency> q = testoQ.empty() ? Currency() : zel::ParseTypedAmount(testoQ);
        if (!q) {
            esito.Errore = "Riga " + std::to_string(i + 1) + ": quantità non valida: '" + testoQ + "'";
            break;
        }
        TRigaTerminale r;
        r.LOTTO = campo(2);
        r.NSERIE = campo(3);
        if (codice.empty() || !TrovaArticolo(tr, codice, true, r)) {
            r.ID_AAA = 0;
            r.DES = kArticoloNonPresente;
        } else {
            if (!r.LOTTO.empty()) r.ID_LOTTO = lotto(r.ID_AAA, false, r.LOTTO);
            if (!r.NSERIE.empty()) r.ID_LOTTO = lotto(r.ID_AAA, true, r.NSERIE);
        }
        r.Q = q->IsZero() ? Currency::FromInt(1) : *q;
        esito.Righe.push_back(std::move(r));
    }
    return esito;
}

TLetturaTerminale LeggiFileTerminale(TSQLConnection& dati, TTerminale tipo, const std::filesystem::path& file) {
    TLetturaTerminale esito;
    if (tipo == TTerminale::Custom) {
        esito.Errore = "L'importazione dei file del terminale CUSTOM non è disponibile: il file " +
                       file.filename().string() + " resta nella sua cartella";
        return esito;
    }
    try {
        const std::string testo = LeggiFileTesto(file);
        TTransazioneDati t(dati);
        switch (tipo) {
            case TTerminale::Denso: esito = LeggiDenso(t.Tr(), testo); break;
            case TTerminale::Formula: esito = LeggiFormula(t.Tr(), LeggiTestoDelimitato(testo, '|')); break;
            case TTerminale::Cipherlab: esito = LeggiCipherlab(t.Tr(), LeggiTestoDelimitato(testo, ',')); break;
            case TTerminale::Custom: break;
        }
        t.Commit();
    } catch (const std::exception& e) {
        esito.Errore = e.what();
    }
    return esito;
}

std::vector<std::pair<std::string, std::string>> TipiMovimentoTerminale(zel::db::Transaction& tr) {
    std::vector<std::pair<std::string, std::string>> tipi;
    zel::db::Statement st(tr, "Select CS, DESCRIZIONE From CS Where Trim(CS) In ('C', 'S', 'RM', 'CM', 'SM') Order By DESCRIZIONE");
    while (st.Next()) tipi.emplace_back(Testo(st, 0), Testo(st, 1));
    return tipi;
}

std::vector<TNomeDocTerminale> NomiDocTerminale(zel::db::Transaction& tr) {
    std::vector<TNomeDocTerminale> nomi;
    zel::db::Statement st(tr,
                          "Select N.ID_NOMEDOC, N.NOMEDOC, U.NUM From NOMEDOC N "
                          "Join TIPODOC T On T.ID_TIPODOC = N.ID_TIPODOC "
                          "Join NUMERAZIONE U On U.ID_NUM = N.ID_NUM "
                          "Where N.ID_TIPODOC Not In (8, 10, 11, 12) And U.NUM > 0 Order By N.NOMEDOC");
    while (st.Next()) nomi.push_back({st.GetInt(0), Testo(st, 1), st.IsNull(2) ? 0 : st.GetInt(2)});
    return nomi;
}

void TrasferisciInCarico(TCaricoMerci& carico, const std::vector<TRigaTerminale>& righe, int ID_FOR,
                         const std::string& CS, zel::TDateTime oggi) {
    carico.Nuovo(oggi);
    carico.Testata().ID_FOR = ID_FOR;
    if (!CS.empty()) carico.CambiaTipo(CS);
    for (const TRigaTerminale& r : righe) {
        if (r.ID_AAA <= 0) continue;
        carico.NuovaRiga(r.Q);
        const std::size_t i = carico.Righe().size() - 1;
        carico.ScegliArticolo(i, r.ID_AAA);
        carico.Righe()[i].QUAN = r.Q;
        carico.Righe()[i].PREZZO = r.PREZZO;
        if (r.ID_LOTTO > 0) carico.ScegliLotto(i, r.ID_LOTTO);
    }
}

std::string ControllaVenditaTerminale(int ID_CLI, int ID_NOMEDOC) {
    return ID_CLI >= 1 && ID_NOMEDOC > 0 ? std::string() : "Scegliere il cliente e il tipo di documento";
}

void TrasferisciInVendita(TDocumento& doc, const std::vector<TRigaTerminale>& righe, int ID_CLI, int ID_NOMEDOC,
                          zel::TDateTime oggi) {
    doc.Nuovo(ID_NOMEDOC, oggi);
    doc.ImpostaCliente(ID_CLI);
    for (const TRigaTerminale& r : righe) {
        if (r.ID_AAA >= 1) {
            const std::size_t prima = doc.Righe().size();
            doc.AggiungiArticolo(r.ID_AAA, r.Q);
            if (r.ID_LOTTO > 0 && doc.Righe().size() > prima) doc.ScegliLotto(prima, r.ID_LOTTO);
        } else if (r.Q.IsZero()) {
            doc.AggiungiRigaLibera(r.CODA, Currency(), std::nullopt, 0);
        }
    }
}

}  // namespace zelvora
