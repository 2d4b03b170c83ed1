/*
 * Builds the RiBa file in memory and keeps the bank state of the bills in the database.
 * EffettiRiba lists the bills, CreaFileRiba groups them into receipts, checks them and lays out
 * the records, and TestoFileRiba joins these into bytes. CreaFileRiba writes to no table: marking
 * the bills is a separate call, SegnaPresentati, which takes ids such as those in Presentati. The
 * sort order of EffettiRiba matters, since grouping looks at neighbouring bills only.
 */
#include "app/documents/U_RicevuteBancarie.h"

#include <algorithm>
#include <cctype>

#include "platform/core/Encoding.h"
#include "platform/core/Format.h"
#include "platform/core/Text.h"

namespace zelvora {

namespace {

// Text of the company database as the file holds it.
std::string W(const std::string& utf8) { return zel::Utf8ToCp1252(utf8); }

// Left-aligned in w characters, cut or filled with blanks (CP1252 text).
std::string Sx(std::string s, std::size_t w) {
    // Widths count CP1252 bytes, so text must be converted before it gets here; cutting UTF-8
    // could split a letter such as "à" and shift the columns.
    s.resize(w, ' ');
    return s;
}
// Its first w characters.
std::string Inizio(const std::string& s, std::size_t w) { return s.substr(0, w); }

// Right-aligned in w characters, blanks on the left; a longer value keeps its end.
std::string Dx(std::string_view utf8, std::size_t w) {
    std::string s = zel::Utf8ToCp1252(zel::Trim(std::string(utf8)));
    if (s.size() > w) s = s.substr(s.size() - w);
    return std::string(w - s.size(), ' ') + s;
}

// Digits are never cut, since a shortened amount or count would still look valid: a value too wide
// throws and no file results. The sign is dropped, so negative totals have to be refused
// beforehand. Zeri(42, 7) gives "0000042".
std::string Zeri(std::int64_t n, std::size_t w) {
    std::string s = std::to_string(n < 0 ? -n : n);
    if (s.size() > w) throw ERiba("Il valore " + s + " non entra nel tracciato delle ricevute bancarie");
    return std::string(w - s.size(), '0') + s;
}

std::string Spazi(std::size_t n) { return std::string(n, ' '); }

bool SoloCifre(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

// A bank code: 5 digits with leading zeros; empty when missing or not a code.
std::string Codice5(const std::string& c) {
    const std::string t = zel::Trim(c);
    if (!SoloCifre(t) || t.size() > 5) return {};
    return std::string(5 - t.size(), '0') + t;
}

std::string Ddmmyy(zel::TDateTime d) { return zel::FormatDateTime("ddmmyy", d); }

std::int64_t Centesimi(zel::Currency c) {
    // Raw() is divided by 100 with halves rounded away from zero: 12349 gives 123, 12350 gives 124
    // and -12350 gives -124.
    const std::int64_t r = c.Raw();
    return (r >= 0 ? r + 50 : r - 50) / 100;
}

// The debtor's tax code as the file takes it: "IT " taken off, then every blank.
std::string CodiceFiscale(std::string c) {
    if (c.rfind("IT ", 0) == 0) {
        for (std::size_t p; (p = c.find("IT ")) != std::string::npos;) c.erase(p, 3);
    }
    c.erase(std::remove(c.begin(), c.end(), ' '), c.end());
    return c;
}

// With a leading IT in either case, the last 11 characters are kept, so "it12345678901" gives
// "12345678901"; otherwise the value goes back unchanged.
std::string PartitaIva(const std::string& piva) {
    std::string t = zel::Trim(piva);
    std::string u = t;
    std::transform(u.begin(), u.end(), u.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (u.rfind("IT", 0) == 0) return zel::Trim(piva.size() > 11 ? piva.substr(piva.size() - 11) : piva);
    return piva;
}

// Brings a record to 120 characters. The fields laid out in CreaFileRiba already add up to that,
// so a change in one width must be balanced within the same record; the resize would silently cut
// a surplus.
std::string Riga(std::string r) {
    r.resize(120, ' ');
    return r;
}

// One receipt in the making. The pointers lead into the caller's vector of bills, which must stay
// unchanged while CreaFileRiba runs.
struct Ricevuta {
    std::vector<const TEffettoRiba*> effetti;
    std::int64_t centesimi = 0;
    std::string descrizione;
};

}  // namespace

TFileRiba CreaFileRiba(const std::vector<TEffettoRiba>& effetti, const TBancaRiba& banca, const TAziendaRiba& azienda,
                       const TOpzioniRiba& opzioni) {
    TFileRiba f;
    // The receipts first: a receipt is a run of bills of one debtor and due date.
    std::vector<Ricevuta> ricevute;
    for (const TEffettoRiba& e : effetti) {
        Ricevuta* r = ricevute.empty() ? nullptr : &ricevute.back();
        // Compares with the last bill of the current receipt only. Debtors A, A, B, A on one due
        // date give three receipts, as the last A has B before it.
        if (!(opzioni.Raggruppamento && r && r->effetti.back()->ID_CHI == e.ID_CHI && r->effetti.back()->SCAD == e.SCAD)) {
            // push_back may move the receipts in memory, so r is taken again before use.
            ricevute.push_back({});
            r = &ricevute.back();
            r->descrizione = "Fattura n. " + zel::Trim(e.NDOC);
        } else {
            r->descrizione += " + " + zel::Trim(e.NDOC);
        }
        r->effetti.push_back(&e);
        // Each bill is rounded to cents before adding, so a receipt's total is the sum of
        // whole-cent amounts.
        r->centesimi += Centesimi(e.IMPOR);
    }
    std::vector<std::string> errori;
    for (Ricevuta& r : ricevute) {
        // The last bill supplies the debtor data. The record loop below picks the same one, so
        // what is checked here is what gets written there.
        const TEffettoRiba& e = *r.effetti.back();
        if (r.effetti.size() == 1)
            r.descrizione += " del " + (e.DATDOC ? zel::FormatDateTime("dd/mm/yyyy", *e.DATDOC) : std::string());
        const std::string nome = zel::Trim(e.RAG);
        if (r.centesimi < 0)
            errori.push_back("Il totale della " + r.descrizione +
                             " è negativo, non è possibile eseguire la presentazione degli effetti !");
        const std::string cf = CodiceFiscale(e.CFIS);
        if (cf.empty()) errori.push_back("Manca il codice fiscale del cliente " + nome + "!");
        else if (cf.size() > 16) errori.push_back("Il codice fiscale del cliente " + nome + " supera i 16 caratteri !");
        const std::string cap = zel::Trim(e.CAP);
        if (cap.size() != 5 || !SoloCifre(cap))
            errori.push_back("Il CAP del cliente " + nome.substr(0, 60) + " è sbagliato !");
        if (!BancaClienteCompleta(e.ABI, e.CAB))
            errori.push_back("Mancano ABI e CAB della banca del cliente " + nome + " !");
    }
    if (!errori.empty()) {
        std::string t;
        for (const std::string& m : errori) t += (t.empty() ? "" : "\n") + m;
        throw ERiba(t);
    }

    std::string abi = Codice5(banca.ABI), cab = Codice5(banca.CAB);
    // One missing code blanks both. Five blanks each keep the following fields in their columns,
    // and the caller learns of it through Avvisi.
    if (abi.empty() || cab.empty()) {
        f.Avvisi.push_back("Inserire ABI e CAB in questa banca !");
        abi = cab = Spazi(5);
    }
    const std::string sia = Dx(opzioni.SIA, 5), data = Ddmmyy(opzioni.Creazione);
    const std::string nome20 = Sx(W(azienda.RAG_SOC), 20), conto = Dx(banca.CCORR, 12);
    f.Righe.push_back(Riga(" IB" + sia + abi + data + nome20 + Spazi(74) + "E" + Spazi(6)));
    int n = 0;
    for (const Ricevuta& r : ricevute) {
        const TEffettoRiba& e = *r.effetti.back();
        const std::string num = Zeri(++n, 7);
        f.TotaleCentesimi += r.centesimi;
        for (const TEffettoRiba* x : r.effetti) f.Presentati.push_back(x->ID_SCADFA);
        f.Righe.push_back(Riga(" 14" + num + Spazi(12) + Ddmmyy(e.SCAD) + "30000" + Zeri(r.centesimi, 13) + "-" + abi +
                               cab + conto + Codice5(e.ABI) + Codice5(e.CAB) + Spazi(12) + sia + "4" + Spazi(22) + "E"));
        f.Righe.push_back(Riga(" 20" + num + Sx(W(azienda.RAG_SOC), 24) + Sx(W(azienda.INDIRIZZO), 24) +
                               Sx(Inizio(W(azienda.CAP), 21) + " " + Inizio(W(azienda.PROV), 2), 24) + Sx(W(azienda.STATO), 24) +
                               Spazi(14)));
        f.Righe.push_back(Riga(" 30" + num + Sx(W(e.RAG), 60) + Sx(W(CodiceFiscale(e.CFIS)), 16) + Spazi(34)));
        f.Righe.push_back(Riga(" 40" + num + Sx(W(e.INDI), 30) + Sx(W(e.CAP), 5) +
                               Sx(" " + Inizio(W(e.LOCALITA), 20) + " " + Inizio(W(e.PROV), 2), 25) + Spazi(50)));
        f.Righe.push_back(Riga(" 50" + num + Sx(W(r.descrizione), 40) + Spazi(50) + Sx(W(PartitaIva(azienda.PIVA)), 16) +
                               Spazi(4)));
        f.Righe.push_back(Riga(" 51" + num + "000" + num + nome20 + Spazi(15) + std::string(16, '0') + Spazi(49)));
        f.Righe.push_back(Riga(" 70" + num + Spazi(90) + "0" + (opzioni.RichiestaEsito ? "1" : "2") + Spazi(18)));
    }
    f.Ricevute = n;
    // The trailer carries the totals: n receipts make n * 7 + 2 records, header and trailer
    // included, so 3 receipts give 23. A record type added to the loop changes that factor.
    f.Righe.push_back(Riga(" EF" + sia + abi + data + nome20 + Spazi(6) + Zeri(n, 7) + Zeri(f.TotaleCentesimi, 15) +
                           std::string(15, '0') + Zeri(n * 7 + 2, 7) + Spazi(24) + "E" + Spazi(6)));
    return f;
}

std::vector<TRigaEffetto> EffettiRiba(const TAmbienteRecord& amb, bool tutte) {
    std::vector<TRigaEffetto> v;
    Lettura(*amb.Dati, [&](zel::db::Transaction& tr) {
        // :T = 1 lets every row through; otherwise TESTBAN must be non-zero and ID_BAN null or 0,
        // so bills with a bank or with -1 stay out. Sorting by SCAD and then RAG is what brings a
        // customer's bills of one date together for grouping.
        zel::db::Statement s(tr,
                             "Select ID_SCADFA, SCAD, IMPOR, NDOC, DATDOC, ID_CHI, ABI, CAB, RAG, INDI, CAP, LOCALITA, "
                             "PROV, CFIS, Coalesce(ID_BAN, 0), Coalesce(TESTBAN, 0), PAGAME, AGE From P_RIBA "
                             "Where :T = 1 Or (Coalesce(TESTBAN, 0) <> 0 And Coalesce(ID_BAN, 0) = 0) "
                             "Order By SCAD, RAG, ID_SCADFA");
        s.Set("T", tutte ? 1 : 0);
        auto t = [&](int i) { return s.IsNull(i) ? std::string() : zel::Trim(s.GetString(i)); };
        while (s.Next()) {
            TRigaEffetto r;
            r.E.ID_SCADFA = s.GetInt(0);
            if (!s.IsNull(1)) r.E.SCAD = s.GetDateTime(1);
            if (!s.IsNull(2)) r.E.IMPOR = s.GetCurrency(2);
            r.E.NDOC = t(3);
            if (!s.IsNull(4)) r.E.DATDOC = s.GetDateTime(4);
            r.E.ID_CHI = s.IsNull(5) ? 0 : s.GetInt(5);
            r.E.ABI = t(6), r.E.CAB = t(7), r.E.RAG = t(8), r.E.INDI = t(9), r.E.CAP = t(10), r.E.LOCALITA = t(11);
            r.E.PROV = t(12), r.E.CFIS = t(13);
            r.ID_BAN = s.GetInt(14), r.TESTBAN = s.GetInt(15);
            r.PAGAME = t(16), r.BANCA = t(17);
            v.push_back(std::move(r));
        }
    });
    return v;
}

bool BancaClienteCompleta(const std::string& ABI, const std::string& CAB) {
    return !Codice5(ABI).empty() && !Codice5(CAB).empty();
}

void ImpostaBancaEffetto(const TAmbienteRecord& amb, int ID_SCADFA, int ID_BAN) {
    TTransazioneDati t(*amb.Dati);
    t.Tr().Execute("Update SCADFA Set ID_BAN = :B Where ID_SCADFA = :S", {{"B", ID_BAN}, {"S", ID_SCADFA}});
    t.Commit();
}

void SegnaPresentati(const TAmbienteRecord& amb, int ID_BAN, const std::vector<int>& ID_SCADFA) {
    TTransazioneDati t(*amb.Dati);
    // There is one commit after the loop: an exception on any bill leaves before it, so a partly
    // marked list is not committed.
    for (int id : ID_SCADFA)
        t.Tr().Execute("Update SCADFA Set ID_BAN = :B Where ID_SCADFA = :S", {{"B", ID_BAN}, {"S", id}});
    t.Commit();
}

std::vector<TBancaAzienda> BancheAzienda(const TAmbienteRecord& amb) {
    std::vector<TBancaAzienda> v;
    Lettura(*amb.Dati, [&](zel::db::Transaction& tr) {
        // ID_BAN > 0 keeps the values 0 and -1 free for the bill states "to do" and "parked".
        zel::db::Statement s(tr, "Select ID_BAN, AGE, ABI, CAB, CCORR From BAN Where Coalesce(D, 0) = 0 And ID_BAN > 0 "
                                 "Order By AGE");
        auto t = [&](int i) { return s.IsNull(i) ? std::string() : zel::Trim(s.GetString(i)); };
        while (s.Next()) v.push_back({s.GetInt(0), t(1), {t(2), t(3), t(4)}});
    });
    return v;
}

std::string TestoFileRiba(const TFileRiba& f) {
    std::string t;
    // Adds 2 bytes to each record, the last one included, so 23 records of 120 make 2806 bytes.
    for (const std::string& r : f.Righe) t += r + "\r\n";
    return t;
}

}  // namespace zelvora
