/*
 * Reads a supplier's sheet into rows and stores them as parent and child items with texts and
 * prices. RighePardeline checks the whole sheet before anything is written; ImportaPardeline then
 * finds or creates each row's two items inside the caller's transaction and leaves commit and
 * rollback to the caller. Pictures are only listed in its result, because a file copy cannot be
 * rolled back: CopiaImmaginiPardeline takes that list once the items are committed.
 */
#include "app/stock/U_ImportaPardeline.h"

#include <map>

#include "app/core/U_FunzioniDatabase.h"
#include "app/core/U_FunzioniGlobali.h"
#include "app/records/U_Tipi_Per_Rec.h"
#include "app/stock/U_Articoli.h"
#include "platform/core/Text.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

namespace zelvora {

namespace {

constexpr int kListiniNuovi[] = {1, 2, 3, 4, 5, 7};

// Gives the lowest key among the items with this code whose D is 0 or null. The import takes a
// result of 0 as the order to create the item.
int Articolo(zel::db::Transaction& tr, const std::string& CODA) {
    // "+ 0": sort the few rows the index finds, never walk the key's index from its start.
    zel::db::Statement st(tr, "Select First 1 ID_AAA From AAA Where CODA = :C And Coalesce(D, 0) = 0 Order By ID_AAA + 0");
    st.Set("C", CODA);
    return st.Next() ? st.GetInt(0) : 0;
}

// Falls back to Pk on the import's own transaction when gen has no connection or newID_AAA gives
// no positive key.
int NuovaChiave(zel::db::Transaction& tr, const TGeneratori& gen) {
    const int id = gen.Connessione ? newID_AAA(gen, tr) : 0;
    return id > 0 ? id : Pk(tr, "ID_AAA");
}

// Updates first and inserts only when no row was touched, so the price lands whether or not the
// item is already on that list, and a repeated import adds no second row.
void Listino(zel::db::Transaction& tr, int ID_AAA, int ID_LISTINO, zel::Currency prezzo) {
    if (tr.Execute("Update LISTINI_AAA Set LISTINO = :P Where ID_AAA = :A And ID_LISTINO = :L",
                   {{"P", prezzo}, {"A", ID_AAA}, {"L", ID_LISTINO}}) == 0)
        tr.Execute("Insert Into LISTINI_AAA (ID_LAAA, ID_LISTINO, ID_AAA, LISTINO) Values (:K, :L, :A, :P)",
                   {{"K", Pk(tr, "ID_LISTINI_AAA")}, {"L", ID_LISTINO}, {"A", ID_AAA}, {"P", prezzo}});
}

// Inserts without looking for existing rows, so it suits only items just given a new key and must
// run before Dettagli: after it, lists 3, 4 and 5 would get a second row.
void ListiniVuoti(zel::db::Transaction& tr, int ID_AAA) {
    for (int l : kListiniNuovi)
        tr.Execute("Insert Into LISTINI_AAA (ID_LAAA, ID_LISTINO, ID_AAA, LISTINO, PROVV, CP, SCONTO, QTA) "
                   "Values (:K, :L, :A, 0, 0, 0, 0, 0)",
                   {{"K", Pk(tr, "ID_LISTINI_AAA")}, {"L", l}, {"A", ID_AAA}});
}

// Descriptions, sale prices and the purchase price's list of an item.
void Dettagli(zel::db::Transaction& tr, int ID_AAA, const TRigaPardeline& r, zel::Currency acq) {
    // Each language's record is read, changed and written back, so a field not set here keeps the
    // value that was read.
    TDescrizioneLingua it = LeggiDescrizione(tr, ID_AAA, 0);
    it.DES = DescrizioneComposta(r);
    it.ESTESA = r.DES_EST;
    ScriviDescrizione(tr, ID_AAA, 0, it);
    TDescrizioneLingua en = LeggiDescrizione(tr, ID_AAA, 1);
    en.DES = Taglia(r.DES_en, 80);
    en.ESTESA = r.DES_EST_en;
    ScriviDescrizione(tr, ID_AAA, 1, en);
    const auto [l3, l4] = PrezziListinoPardeline(r);
    Listino(tr, ID_AAA, 3, l3);
    Listino(tr, ID_AAA, 4, l4);
    Listino(tr, ID_AAA, 5, acq);
}

// Finds a colour's or size's key by its text and adds the row when it is new, so later rows with
// the same text share one key. The insert must take :K and :V.
int Attributo(zel::db::Transaction& tr, const char* select, const char* insert, const char* procedura,
              const std::string& valore) {
    {
        zel::db::Statement st(tr, select);
        st.Set("V", valore);
        if (st.Next()) return st.GetInt(0);
    }
    const int id = Pk(tr, procedura);
    tr.Execute(insert, {{"K", id}, {"V", valore}});
    return id;
}

}  // namespace

std::vector<TRigaPardeline> RighePardeline(const TFoglio& foglio, const std::string& nome) {
    if (foglio.empty()) throw EPardeline("Il file " + nome + " è vuoto");
    std::map<std::string, std::size_t> col;
    // Headers are matched trimmed and in upper case, which is why the lookups below are spelled
    // that way. emplace keeps the first of two equal headers and ignores the second.
    for (std::size_t c = 0; c < foglio[0].size(); ++c) col.emplace(zel::UpperCase(zel::Trim(foglio[0][c])), c);
    for (const char* k : {"COD_PADRE", "CODALFA"})
        if (!col.count(k))
            throw EPardeline("Il file " + nome + " non ha la colonna \"" + std::string(k) + "\" nella prima riga");
    std::vector<TRigaPardeline> r;
    for (std::size_t i = 1; i < foglio.size(); ++i) {
        const std::vector<std::string>& riga = foglio[i];
        // A column the sheet lacks, or a row shorter than the header, reads as empty text instead
        // of running past the end.
        const auto testo = [&](const char* k) {
            const auto it = col.find(k);
            return it != col.end() && it->second < riga.size() ? riga[it->second] : std::string();
        };
        TRigaPardeline p;
        p.Cella = NomeCella(0, i + 1);
        p.COD_PADRE = Taglia(zel::Trim(testo("COD_PADRE")), 20);
        p.CODALFA = Taglia(zel::Trim(testo("CODALFA")), 20);
        p.DES = Taglia(testo("DES"), 80);
        p.PrintSize = Taglia(testo("PRINTSIZE"), 50);
        p.ICT = Taglia(testo("ICT"), 20);
        p.PrintCode = Taglia(testo("PRINTCODE"), 20);
        p.DES_EST = testo("DES_EST");
        p.DES_en = Taglia(testo("DES_EN"), 80);
        p.DES_EST_en = testo("DES_EST_EN");
        p.Colore = Taglia(testo("COLORE"), 30);
        // The arrays decay to pointers inside the pairs, so prezzi[k] writes into p itself. An
        // empty cell leaves its price at zero, which the price functions pass over.
        for (int k = 0; k < 8; ++k)
            for (auto [lettera, prezzi] : {std::pair{'L', p.L}, std::pair{'A', p.A}}) {
                const std::string nomeCol = std::string(1, lettera) + std::to_string(k + 1);
                const std::string t = zel::Trim(testo(nomeCol.c_str()));
                if (t.empty()) continue;
                const auto v = zel::ParseTypedAmount(t);
                if (!v)
                    throw EPardeline("File " + nome + ", cella " + NomeCella(col.at(nomeCol), i + 1) +
                                     ": prezzo non valido \"" + t + "\"");
                prezzi[k] = *v;
            }
        r.push_back(std::move(p));
    }
    return r;
}

std::string DescrizioneComposta(const TRigaPardeline& r) {
    return Taglia(r.DES + " [" + r.PrintCode + "] MS" + r.PrintSize + " ICT" + r.ICT, 80);
}

zel::Currency PrezzoAcquistoPardeline(const TRigaPardeline& r, const std::string& sconto) {
    // Walks from the eighth price down to the first and stops at a non-zero one: 5, 4, 3 and then
    // zeros give 3.
    zel::Currency a;
    for (int k = 7; k >= 0 && a.IsZero(); --k) a = r.A[k];
    // A blank discount means factor 1. A composed discount of 10 gives 1 - 10/100 = 0.9, so a
    // price of 3 becomes 2.7.
    const zel::Currency fattore =
        zel::Trim(sconto).empty() ? zel::Currency::FromInt(1)
                                  : Arrotonda(1.0L - static_cast<long double>(ScontoComposto(sconto)) / 100.0L, 4);
    return Arrotonda(a * fattore, 4);
}

std::pair<zel::Currency, zel::Currency> PrezziListinoPardeline(const TRigaPardeline& r) {
    // One search from each end: 10, 9, 8 and then zeros give 10 for list 3 and 8 for list 4. A
    // single price goes to both lists.
    zel::Currency l3, l4;
    for (int k = 0; k < 8 && l3.IsZero(); ++k) l3 = r.L[k];
    for (int k = 7; k >= 0 && l4.IsZero(); --k) l4 = r.L[k];
    return {l3, l4};
}

std::string ControllaImpostazioniPardeline(zel::db::Transaction& tr, const TImpostazioniPardeline& imp) {
    const std::tuple<const char*, const char*, int> chiavi[] = {
        {"Select 1 From IVA Where ID_IVA = :K", "L'aliquota iva ", imp.ID_IVA},
        {"Select 1 From UM Where ID_UM = :K", "L'unità di misura ", imp.ID_UM},
        {"Select 1 From CAT Where ID_CAT = :K", "La categoria ", imp.ID_CAT},
        {"Select 1 From FORN Where ID_FOR = :K", "Il fornitore ", imp.FOR_PRE},
        {"Select 1 From MAGAZZINO Where ID_M = :K", "Il magazzino ", imp.ID_M},
        {"Select 1 From TAGLIE Where ID_TAGLIA = :K", "La taglia ", imp.ID_TAGLIA}};
    for (const auto& [sql, cosa, k] : chiavi) {
        zel::db::Statement st(tr, sql);
        st.Set("K", k);
        if (!st.Next()) return std::string(cosa) + std::to_string(k) + " non esiste";
    }
    // With an error code is_directory does not throw, so a folder that cannot be examined is
    // reported like a missing one.
    std::error_code ec;
    if (!std::filesystem::is_directory(imp.CartellaImmagini, ec))
        return "La cartella delle immagini \"" + imp.CartellaImmagini + "\" non esiste";
    return "";
}

TEsitoPardeline ImportaPardeline(zel::db::Transaction& tr, const TGeneratori& gen,
                                 const std::vector<TRigaPardeline>& righe, const TImpostazioniPardeline& imp,
                                 const std::string& sconto, const std::string& cartellaImmagini,
                                 const std::function<void(int)>& avanzamento) {
    TEsitoPardeline esito;
    int ID_VAL = 0;
    {
        zel::db::Statement st(tr, "Select ID_VAL From AAA_DEFAULT Where ID_AAA_DEFAULT = 1");
        if (st.Next() && !st.IsNull(0)) ID_VAL = st.GetInt(0);
    }
    // Parents already written in this run: the first row of a model decides the parent's texts and
    // prices, and its later variants leave them alone.
    std::map<int, bool> padriScritti;
    const zel::db::Params fissi{{"IVA", imp.ID_IVA}, {"UM", imp.ID_UM}, {"CAT", imp.ID_CAT},
                                {"FOR", imp.FOR_PRE}, {"M", imp.ID_M},  {"VAL", ID_VAL}};
    int n = 0;
    for (const TRigaPardeline& r : righe) {
        ++n;
        // A row without a variant code writes nothing, not even its parent, yet still counts in
        // the progress.
        if (r.CODALFA.empty()) {
            if (avanzamento) avanzamento(n);
            continue;
        }
        try {
            // The picture's name comes from the code: nothing may lead out of the folder.
            if (r.CODALFA.find('/') != std::string::npos || r.CODALFA.find('\\') != std::string::npos ||
                r.CODALFA.find("..") != std::string::npos)
                throw EPardeline("codice non valido per il nome dell'immagine");
            const zel::Currency acq = PrezzoAcquistoPardeline(r, sconto);
            const std::string des = DescrizioneComposta(r);
            int padre = Articolo(tr, r.COD_PADRE);
            if (padre == 0) {
                padre = NuovaChiave(tr, gen);
                ListiniVuoti(tr, padre);
                zel::db::Params p = fissi;
                p.insert(p.end(), {{"ID", padre}, {"N", ProssimoNumeratore(tr, "AAA")}, {"CODA", r.COD_PADRE},
                                   {"DES", des}, {"UDES", zel::UpperCase(des)}, {"ACQ", acq}});
                // A parent with children is marked as one (ID_PADRE 0), as the item editor does.
                tr.Execute("Insert Into AAA (ID_AAA, N, ID_PADRE, CODA, DES, UDES, ACQ, ID_IVA, ID_UM, ID_CAT, FOR_PRE, "
                           "RICARICO, ID_M, ID_VAL, ID_TAGLIA, D) Values (:ID, :N, 0, :CODA, :DES, :UDES, :ACQ, :IVA, "
                           ":UM, :CAT, :FOR, 0, :M, :VAL, 0, 0)",
                           p);
                ++esito.Padri;
            }
            // A parent just created passes here too, since its insert sets no translated texts or
            // list prices: those come from Dettagli.
            if (!padriScritti[padre]) {
                tr.Execute("Update AAA Set DES = :DES, UDES = :UDES, ACQ = :ACQ, ID_PADRE = 0 Where ID_AAA = :ID",
                           {{"DES", des}, {"UDES", zel::UpperCase(des)}, {"ACQ", acq}, {"ID", padre}});
                Dettagli(tr, padre, r, acq);
                padriScritti[padre] = true;
            }
            int figlio = Articolo(tr, r.CODALFA);
            // An existing child gets new texts and prices; its parent, colour and size are not
            // touched.
            if (figlio != 0) {
                tr.Execute("Update AAA Set DES = :DES, UDES = :UDES, ACQ = :ACQ Where ID_AAA = :ID",
                           {{"DES", des}, {"UDES", zel::UpperCase(des)}, {"ACQ", acq}, {"ID", figlio}});
                ++esito.Aggiornati;
            } else {
                // Two characters after the first hyphen are the colour and the rest is the size:
                // "AB-BL2XL" gives "BL" and "2XL". std::min keeps substr from throwing on a
                // shorter code.
                const std::size_t trattino = r.CODALFA.find('-');
                const std::size_t inizio = trattino == std::string::npos ? 0 : trattino + 1;
                const std::string colore = zel::Trim(r.CODALFA.substr(std::min(inizio, r.CODALFA.size()), 2));
                const std::string taglia = zel::Trim(r.CODALFA.substr(std::min(inizio + 2, r.CODALFA.size())));
                int ID_COLORI = 0, ID_TAGLIA = imp.ID_TAGLIA;
                if (!zel::Trim(r.Colore).empty())
                    ID_COLORI = Attributo(tr, "Select First 1 ID_COLORI From COLORI Where CODICE = :V Order By ID_COLORI",
                                          "Insert Into COLORI (ID_COLORI, CODICE) Values (:K, :V)", "ID_COLORI", colore);
                if (!taglia.empty())
                    ID_TAGLIA = Attributo(tr, "Select First 1 ID_TAGLIA From TAGLIE Where TAGLIA = :V Order By ID_TAGLIA",
                                          "Insert Into TAGLIE (ID_TAGLIA, TAGLIA) Values (:K, :V)", "ID_TAGLIE", taglia);
                figlio = NuovaChiave(tr, gen);
                ListiniVuoti(tr, figlio);
                zel::db::Params p = fissi;
                p.insert(p.end(), {{"ID", figlio}, {"PADRE", padre}, {"CODA", r.CODALFA}, {"DES", des},
                                   {"UDES", zel::UpperCase(des)}, {"ACQ", acq}, {"COLORE", ID_COLORI},
                                   {"TAGLIA", ID_TAGLIA}});
                tr.Execute("Insert Into AAA (ID_AAA, ID_PADRE, CODA, DES, UDES, ACQ, ID_IVA, ID_UM, ID_CAT, FOR_PRE, "
                           "RICARICO, ID_M, ID_VAL, ID_COLORI, ID_TAGLIA, D) Values (:ID, :PADRE, :CODA, :DES, :UDES, "
                           ":ACQ, :IVA, :UM, :CAT, :FOR, 0, :M, :VAL, :COLORE, :TAGLIA, 0)",
                           p);
                ++esito.Figli;
            }
            Dettagli(tr, figlio, r, acq);
            // Picture files carry underscores for hyphens: "AB-BL2XL" is looked for as
            // AB_BL2XL.jpg.
            std::string foto = r.CODALFA;
            for (char& c : foto)
                if (c == '-') c = '_';
            const std::filesystem::path da = std::filesystem::path(imp.CartellaImmagini) / (foto + ".jpg");
            std::error_code ec;
            // An empty folder setting would search the working directory, hence the first test. A
            // missing picture is no error; the item just adds nothing to the list.
            if (!imp.CartellaImmagini.empty() && std::filesystem::is_regular_file(da, ec))
                esito.Immagini.push_back({da, std::filesystem::path(cartellaImmagini) /
                                                  NomeImmagineArticolo(1, figlio, ".jpg")});
        } catch (const std::exception& e) {
            // Adds the row's cell and code to whatever failed. Rows written before it are still
            // pending in the transaction, so the caller must roll back to drop them.
            throw EPardeline("Importatore Pardeline, riga " + r.Cella + " (" + r.CODALFA + "): " + e.what());
        }
        if (avanzamento) avanzamento(n);
    }
    return esito;
}

// Each failure becomes a message and the loop goes on, so one bad picture does not stop the
// others. An existing target is overwritten.
std::vector<std::string> CopiaImmaginiPardeline(const std::vector<TImmaginePardeline>& immagini) {
    std::vector<std::string> errori;
    for (const TImmaginePardeline& i : immagini) {
        std::error_code ec;
        std::filesystem::copy_file(i.Da, i.A, std::filesystem::copy_options::overwrite_existing, ec);
        if (ec) errori.push_back("Errore nel copiare l'immagine: " + i.Da.string());
    }
    return errori;
}

}  // namespace zelvora
