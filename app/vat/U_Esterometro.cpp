/*
 * Turns the journal entries of foreign customers and suppliers into DAT20 XML files, and builds
 * the file that cancels one already sent. LeggiDocumentiDat20 reads the entries with their VAT
 * lines, once for sales and once for purchases; CreaFileEsterometro builds one libxml2 tree per
 * file from them, and each tree is serialized and then rewritten as text by VariaIntestazioenXML.
 * The queries' sort order matters to the writer, which opens a new partner block whenever the
 * partner changes. A missing tax number, nature or chargeability does not stop the run: the
 * element is left out and an anomaly line is added.
 */
#include "app/vat/U_Esterometro.h"

#include <libxml/tree.h>

#include <cctype>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include "app/core/U_FunzioniGlobali.h"
#include "app/vat/U_LiquidazioneTelematica.h"
#include "platform/core/Format.h"
#include "platform/core/Text.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

namespace zelvora {

using zel::Currency;

namespace {

// Freeing the document frees its whole tree, so node pointers taken from it must not be used once
// its unique_ptr is reset or replaced.
struct DocFree {
    void operator()(xmlDoc* d) const noexcept { xmlFreeDoc(d); }
};
const xmlChar* X(const char* s) { return reinterpret_cast<const xmlChar*>(s); }
// With a null namespace xmlNewChild lets the child inherit its parent's. The root is never
// assigned one, so the elements below it are written without a prefix.
xmlNodePtr Nodo(xmlNodePtr padre, const char* nome) { return xmlNewChild(padre, nullptr, X(nome), nullptr); }
// xmlNewTextChild escapes the text, so "Rossi & C." is written with the ampersand as an entity;
// xmlNewChild would expect content that is already escaped.
xmlNodePtr Testo(xmlNodePtr padre, const char* nome, const std::string& testo) {
    return xmlNewTextChild(padre, nullptr, X(nome), X(testo.c_str()));
}

std::string SenzaSpazi(const std::string& s) { return zel::StringReplace(zel::Trim(s), " ", "", zel::rfReplaceAll); }

// The document number as the schema's basic-Latin text takes it.
std::string NumeroDocumento(const std::string& s) {
    std::string out;
    // The filter works on bytes, not characters: an accented letter in UTF-8 is two bytes above
    // 0x7F and both go, so "12/É" becomes "12/".
    for (unsigned char c : zel::Trim(s))
        if (c >= 0x20 && c < 0x7F) out += static_cast<char>(c);
    return out;
}

bool Lettera(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::string Data(zel::TDateTime d) { return zel::FormatDateTime("yyyy-mm-dd", d); }

std::string Serializza(xmlDoc* doc) {
    doc->standalone = 1;
    xmlChar* buf = nullptr;
    int len = 0;
    // The formatted output (last argument 1) is required, not cosmetic: VariaIntestazioenXML looks
    // for "<DatiFatturaHeader>" alone on its line and replaces the last line as the root's end
    // tag.
    xmlDocDumpFormatMemoryEnc(doc, &buf, &len, "UTF-8", 1);
    std::string out(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(len));
    // libxml2 allocated the buffer, so it is released with xmlFree after the copy into `out`.
    xmlFree(buf);
    return out;
}

// A new file up to its header: the root (its prefix comes with the rewrite) and the progressive.
std::unique_ptr<xmlDoc, DocFree> NuovoDocumento(const std::string& progressivo, const TAziendaDat20* dichiarante,
                                                xmlNodePtr& root) {
    std::unique_ptr<xmlDoc, DocFree> doc(xmlNewDoc(X("1.0")));
    root = xmlNewDocNode(doc.get(), nullptr, X("DatiFattura"), nullptr);
    xmlDocSetRootElement(doc.get(), root);
    // Declares the prefix on the root without assigning it. Assigning it with xmlSetNs would make
    // the children inherit "ns2:" too, while only the root is to carry it.
    xmlNewNs(root, X(NamespaceDatiFattura), X("ns2"));
    xmlNewProp(root, X("versione"), X("DAT20"));
    xmlNodePtr h = Nodo(root, "DatiFatturaHeader");
    Testo(h, "ProgressivoInvio", progressivo);
    // The cancellation file passes a null declarant. A blank fiscal code has the same effect: the
    // whole Dichiarante block is left out, Carica included.
    if (dichiarante && !zel::Trim(dichiarante->CF_Dichiarante).empty()) {
        xmlNodePtr d = Nodo(h, "Dichiarante");
        Testo(d, "CodiceFiscale", zel::Trim(dichiarante->CF_Dichiarante));
        Testo(d, "Carica", zel::Trim(dichiarante->Carica));
    }
    return doc;
}

// The company's block, the same for sales (the seller) and purchases (the buyer).
void BloccoAzienda(xmlNodePtr padre, const char* nome, const std::string& pivaAz, const TAziendaDat20& az) {
    xmlNodePtr b = Nodo(padre, nome);
    xmlNodePtr idf = Nodo(b, "IdentificativiFiscali");
    xmlNodePtr iva = Nodo(idf, "IdFiscaleIVA");
    Testo(iva, "IdPaese", "IT");
    Testo(iva, "IdCodice", pivaAz);
    // Blank values leave the element out instead of writing it empty. `pivaAz` is written as
    // received; the caller has already put it through PartitaIvaLipe.
    if (!zel::Trim(az.CodiceFiscale).empty()) Testo(idf, "CodiceFiscale", zel::Trim(az.CodiceFiscale));
    if (!zel::Trim(az.RagioneSociale).empty())
        Testo(Nodo(b, "AltriDatiIdentificativi"), "Denominazione", zel::Trim(az.RagioneSociale));
}

// Splits a VAT number into country and code by its first character. "DE123456789" gives "DE" and
// "123456789"; "12345678901" starts with a digit and gives "IT" and the whole number. The code is
// cut at 15 characters in both cases. Callers check that the number is not blank, so no empty
// IdCodice comes from a blank field.
void IdFiscaleIva(xmlNodePtr padre, const std::string& piva) {
    const std::string v = zel::Trim(piva);
    const std::string c = zel::Trim(v.substr(0, 2));
    xmlNodePtr iva = Nodo(padre, "IdFiscaleIVA");
    if (!c.empty() && Lettera(c[0])) {
        Testo(iva, "IdPaese", c);
        Testo(iva, "IdCodice", zel::Trim(v.size() > 2 ? v.substr(2, 15) : std::string()));
    } else {
        Testo(iva, "IdPaese", "IT");
        Testo(iva, "IdCodice", zel::Trim(v.substr(0, 15)));
    }
}

void Riepiloghi(xmlNodePtr body, const TDocumentoDat20& d, const std::string& td, bool acquisti,
                std::vector<std::string>& anomalie) {
    // Credit notes have their sign turned: a TD04 line stored as -100 with tax -22 is written as
    // 100.00 and 22.00. Other kinds keep the stored sign.
    const bool nota = td == "TD04";
    for (const TRigaDat20& r : d.Righe) {
        xmlNodePtr rie = Nodo(body, "DatiRiepilogo");
        Testo(rie, "ImponibileImporto", FormatoImportoXml(nota ? -r.Imponibile : r.Imponibile));
        xmlNodePtr iva = Nodo(rie, "DatiIVA");
        Testo(iva, "Imposta", FormatoImportoXml(nota ? -r.Imposta : r.Imposta));
        Testo(iva, "Aliquota", FormatoImportoXml(r.Aliquota));
        const std::string codice = CodiceNatura(r.Tiva);
        // The integer division drops the decimals. With Raw() in ten-thousandths, 22% is 220000
        // and gives 22, while a rate below 1% gives 0 and is treated as a zero rate.
        const bool aliquotaZero = r.Aliquota.Raw() / 10000 == 0;
        bool natura = aliquotaZero;
        // A zero rate asks for a nature in both directions. A non-zero rate gets one only on
        // purchases: TD10 and TD11 with any code that is not blank, TD01 and TD04 only with the
        // bare "N6" of kind 6.
        if (!aliquotaZero && acquisti)
            natura = ((td == "TD10" || td == "TD11") && !zel::Trim(codice).empty()) ||
                     ((td == "TD01" || td == "TD04") && codice == "N6");
        if (natura) {
            // The schema has no empty nature: the element is left out and the line reported.
            const std::string n = NaturaDat20(codice);
            if (!n.empty()) Testo(rie, "Natura", n);
            else anomalie.push_back("Manca il tipo iva nell'aliquota iva della fattura " + zel::Trim(d.NDocAlfa));
        }
        // Reported per VAT line, so an entry with three lines in a register of an unlisted kind
        // adds three identical anomalies.
        const std::string es = EsigibilitaDat20(d.TipoRegistro);
        if (!es.empty()) Testo(rie, "EsigibilitaIVA", es);
        else anomalie.push_back("Manca l'esigibilità iva nel registro della fattura " + zel::Trim(d.NDocAlfa));
    }
}

}  // namespace

// The position in the table is the value stored in IVA.TIVA, so codes can be appended but not
// reordered or removed. The two blanks of kind 0 and the empty result of an unknown kind both end
// as "" in NaturaDat20, which Riepiloghi reports.
std::string CodiceNatura(int tiva) {
    static const char* const codici[] = {"  ",   "N4",   "N3",   "N1",   "N2",   "N5",   "N6",   "N7",   "N2.1",
                                         "N2.2", "N3.1", "N3.2", "N3.3", "N3.4", "N3.5", "N3.6", "N6.1", "N6.2",
                                         "N6.3", "N6.4", "N6.5", "N6.6", "N6.7", "N6.8", "N6.9"};
    if (tiva < 0 || tiva >= static_cast<int>(std::size(codici))) return {};
    return codici[tiva];
}

// Checks the form before cutting to two characters: "N3.5" gives "N3", while "N8" and "N35" give
// "", the first for its digit, the second because a third character must be a dot.
std::string NaturaDat20(const std::string& codice) {
    const std::string c = zel::Trim(codice);
    if (c.size() < 2 || c[0] != 'N' || c[1] < '1' || c[1] > '7') return {};
    if (c.size() > 2 && c[2] != '.') return {};
    return c.substr(0, 2);
}

std::optional<std::pair<zel::TDateTime, zel::TDateTime>> PeriodoEsterometro(int mese, int trimestre,
                                                                             zel::TDateTime inizio,
                                                                             zel::TDateTime fine) {
    // A valid quarter wins over the month, here and in PrimoProgressivoEsterometro, so a caller
    // wanting a month must pass a quarter outside 0-3.
    if (trimestre >= 0 && trimestre < 4) {
        const TTrimestre q = CaricaTrimestri(inizio, fine)[static_cast<std::size_t>(trimestre)];
        return std::make_pair(q.Dal, q.Al);
    }
    if (mese < 0 || mese > 11) return std::nullopt;
    // For a fiscal year from 1 July 2024 to 30 June 2025, `mese` 6 is July: 7 >= 7 takes 2024.
    // `mese` 1 is February: 2 < 7 takes 2025, and DaysInMonth closes the period on the 28th.
    const int S = zel::YearOf(inizio), E = zel::YearOf(fine), m = mese + 1;
    const int anno = S == E ? S : (m >= zel::MonthOf(inizio) ? S : E);
    return std::make_pair(zel::EncodeDate(anno, m, 1), zel::EncodeDate(anno, m, zel::DaysInMonth(anno, m)));
}

// One character for the period keeps the progressive at five, the width ProgressivoAnnullamento
// cuts from a file name: October 2025 (`mese` 9) gives "25A01". With neither a month nor a quarter
// the period is missing and the result is "2501".
std::string PrimoProgressivoEsterometro(int anno, int mese, int trimestre) {
    const std::string a = std::to_string(anno);
    std::string periodo;
    if (trimestre >= 0 && trimestre < 4) periodo = std::to_string(trimestre + 1);
    else if (mese >= 0 && mese < 9) periodo = std::to_string(mese + 1);
    else if (mese >= 9 && mese < 12) periodo = std::string(1, static_cast<char>('A' + mese - 9));
    return (a.size() >= 4 ? a.substr(2, 2) : a) + periodo + "01";
}

// The digits alone decide the base: "25309" becomes "25310", but "25A09" becomes "25A0A". An empty
// string is not decimal and goes to std::stoull, which throws std::invalid_argument, as it does
// for text that does not start with a hexadecimal digit.
std::string ProgressivoSuccessivo(const std::string& p) {
    bool decimale = !p.empty();
    for (char c : p) decimale = decimale && std::isdigit(static_cast<unsigned char>(c));
    if (decimale) return std::to_string(std::stoll(p) + 1);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%05llX", std::stoull(p, nullptr, 16) + 1);
    return buf;
}

std::string NomeFileEsterometro(const std::string& codiceFiscale, const std::string& progressivo) {
    return "IT" + MaiuscoloSenzaSpazi(codiceFiscale) + "_DF_" + progressivo + ".xml";
}

// Invariant settings keep the decimal separator a point whatever the machine's regional settings.
std::string FormatoImportoXml(Currency v) { return zel::FormatCurr("0.00", v, zel::InvariantFormatSettings()); }

// The result also steers Riepiloghi: a kind not listed becomes TD01, so its amounts keep their
// stored sign.
std::string TipoDocumentoDat20(const std::string& codTd) {
    const std::string t = zel::UpperCase(zel::Trim(codTd));
    for (const char* k : {"TD01", "TD04", "TD05", "TD07", "TD08", "TD10", "TD11", "TD12"})
        if (t == k) return t;
    return "TD01";
}

std::string EsigibilitaDat20(int tipoRegistro) {
    switch (tipoRegistro) {
        case 1:
        case 2:
        case 3: return "I";
        case 4: return "D";
        case 5: return "S";
        default: return {};
    }
}

std::vector<TDocumentoDat20> LeggiDocumentiDat20(zel::db::Transaction& tr, bool acquisti, zel::TDateTime Dal,
                                                 zel::TDateTime Al) {
    // In both queries a null country counts as "Italia" and is filtered out as domestic. The
    // coalesce to 0 inside "not in" is needed: a single null in that list would make the test
    // unknown and drop the entries that match nothing. The inner join drops entries whose causal
    // has no VAT register, whereas an entry without its partner's record would survive the left
    // join but falls to the country filter.
    static const char* const vendite =
        "select ccc.rag, ccc.cfis, ccc.piva, pn.id_pn, pn.datreg, pn.ndocalfa, pn.datdoc, pn.nsogg, "
        "fepa_tipo_documento.cod_td, registri_iva.tipo from pn "
        "left outer join ccc on (pn.nsogg = ccc.id_cli) "
        "left outer join caus on (pn.id_caus = caus.id_caus) "
        "left outer join fepa_tipo_documento on (caus.id_num = fepa_tipo_documento.id_num) "
        "inner join registri_iva on (caus.reiva = registri_iva.id_reg) "
        "where (pn.datreg between :DAL and :AL "
        "and (trim(upper(coalesce(ccc.nazione, 'Italia'))) <> 'IT') "
        "and (trim(upper(coalesce(ccc.nazione, 'Italia'))) <> 'NO') "
        "and (trim(upper(coalesce(ccc.nazione, 'Italia'))) <> 'ITALIA') "
        "and (pn.tsogg = 0) and (registri_iva.tipo > 0) "
        "and (pn.id_caus not in (select coalesce(liq_tel_caus_es.id_caus, 0) from liq_tel_caus_es "
        "where liq_tel_caus_es.operazioni = 'A'))) "
        "order by ccc.ccon, pn.datreg, pn.ndocalfa";
    // Same shape as the sales query, with supplier subjects (tsogg 1), the causals excluded under
    // 'P' and the protocol number as last sort key. Sorting by the partner's account first brings
    // a partner's entries together, which keeps the number of blocks in CreaFileEsterometro down.
    static const char* const acquistiSql =
        "select forn.rag, forn.cfis, forn.piva, pn.id_pn, pn.datreg, pn.ndocalfa, pn.datdoc, pn.nsogg, "
        "fepa_tipo_documento.cod_td, registri_iva.tipo from pn "
        "left outer join caus on (pn.id_caus = caus.id_caus) "
        "left outer join fepa_tipo_documento on (caus.id_num = fepa_tipo_documento.id_num) "
        "inner join registri_iva on (caus.reiva = registri_iva.id_reg) "
        "left outer join forn on (pn.nsogg = forn.id_for) "
        "where ((pn.datreg between :DAL and :AL) and (pn.tsogg = 1) "
        "and (trim(upper(coalesce(forn.nazione, 'Italia'))) <> 'IT') "
        "and (trim(upper(coalesce(forn.nazione, 'Italia'))) <> 'NO') "
        "and (trim(upper(coalesce(forn.nazione, 'Italia'))) <> 'ITALIA') "
        "and (registri_iva.tipo > 0) "
        "and (pn.id_caus not in (select coalesce(liq_tel_caus_es.id_caus, 0) from liq_tel_caus_es "
        "where liq_tel_caus_es.operazioni = 'P'))) "
        "order by forn.ccon, pn.datreg, pn.nprot";
    std::vector<TDocumentoDat20> out;
    // Runs parallel to `out`: id[i] is the journal key of out[i], needed only to fetch the VAT
    // lines below.
    std::vector<int> id;
    {
        zel::db::Statement st(tr, acquisti ? acquistiSql : vendite);
        st.Set("DAL", Dal).Set("AL", Al);
        while (st.Next()) {
            TDocumentoDat20 d;
            d.Rag = st.IsNull("RAG") ? std::string() : st.GetString("RAG");
            d.Cfis = st.IsNull("CFIS") ? std::string() : st.GetString("CFIS");
            d.Piva = st.IsNull("PIVA") ? std::string() : st.GetString("PIVA");
            d.NDocAlfa = st.IsNull("NDOCALFA") ? std::string() : st.GetString("NDOCALFA");
            d.CodTd = st.IsNull("COD_TD") ? std::string() : st.GetString("COD_TD");
            d.NSOGG = st.IsNull("NSOGG") ? 0 : st.GetInt("NSOGG");
            if (!st.IsNull("DATDOC")) d.DatDoc = st.GetDateTime("DATDOC");
            if (!st.IsNull("DATREG")) d.DatReg = st.GetDateTime("DATREG");
            d.TipoRegistro = st.IsNull("TIPO") ? 0 : st.GetInt("TIPO");
            id.push_back(st.GetInt("ID_PN"));
            out.push_back(std::move(d));
        }
    }
    // Lines of rate 7 whose taxable amount and tax add up to zero are skipped. The left join keeps
    // a line whose rate record is missing: it stays with rate 0 and kind 0, and Riepiloghi then
    // reports it as lacking its nature.
    zel::db::Statement det(tr,
                           "Select R.IMPONIBILE, R.IMPOSTA, I.ALIVA, Cast(I.TIVA As Integer) As TIVA From REIV R "
                           "Left Join IVA I On I.ID_IVA = R.ID_IVA Where R.ID_PN = :P "
                           "and not (Coalesce(R.IMPONIBILE, 0) + Coalesce(R.IMPOSTA, 0) = 0 and R.ID_IVA = 7) "
                           "Order By R.ID_REIV");
    for (std::size_t i = 0; i < out.size(); ++i) {
        det.Set("P", id[i]);
        while (det.Next()) {
            TRigaDat20 r;
            if (!det.IsNull("IMPONIBILE")) r.Imponibile = det.GetCurrency("IMPONIBILE");
            if (!det.IsNull("IMPOSTA")) r.Imposta = det.GetCurrency("IMPOSTA");
            if (!det.IsNull("ALIVA")) r.Aliquota = det.GetCurrency("ALIVA");
            r.Tiva = det.IsNull("TIVA") ? 0 : det.GetInt("TIVA");
            out[i].Righe.push_back(r);
        }
    }
    return out;
}

TEsitoEsterometro CreaFileEsterometro(const TAziendaDat20& az, const std::vector<TDocumentoDat20>& vendite,
                                      const std::vector<TDocumentoDat20>& acquisti, const std::string& progressivo,
                                      const std::string& versione, zel::TDateTime oggi,
                                      const std::function<void(const std::string&)>& avviso,
                                      const std::function<void(int)>& scrittaVendita) {
    TEsitoEsterometro esito;
    std::string prog = progressivo;
    const std::string pivaAz = PartitaIvaLipe(az.PartitaIva);
    // Takes `prog` by reference, so the file gets the progressive in force at the call; it must
    // run before `prog` moves on. The same value is already in the tree's header, set by `nuovo`.
    const auto scrivi = [&](xmlDoc* doc) {
        esito.File.push_back({prog, NomeFileEsterometro(az.CodiceFiscale, prog),
                              VariaIntestazioenXML(Serializza(doc), versione, oggi)});
    };

    for (const bool acq : {false, true}) {
        const std::vector<TDocumentoDat20>& righe = acq ? acquisti : vendite;
        xmlNodePtr root = nullptr, corpo = nullptr, blocco = nullptr;
        std::unique_ptr<xmlDoc, DocFree> doc;
        int blocchi = 0, scritte = 0;
        // Partner of the open block; empty right after a new file starts, so the first entry
        // always opens a block.
        std::optional<int> ultimo;
        // Replacing `doc` frees the previous tree, so `scrivi` must have run first. `root` and
        // `corpo` are set again here; `blocco` still points into the old tree until the reset of
        // `ultimo` makes the next entry create a new one.
        const auto nuovo = [&] {
            doc = NuovoDocumento(prog, &az, root);
            corpo = Nodo(root, acq ? "DTR" : "DTE");
            if (acq) {
                BloccoAzienda(corpo, "CessionarioCommittenteDTR", pivaAz, az);
            } else {
                if (pivaAz.size() > 11 && avviso) avviso(MsgPartitaIvaLunga);
                BloccoAzienda(corpo, "CedentePrestatoreDTE", pivaAz, az);
            }
            blocchi = 0;
            ultimo.reset();
        };
        // Runs even for an empty list, so `avviso` can be called when no sales file follows.
        nuovo();
        for (const TDocumentoDat20& d : righe) {
            // Tested before the partner is compared, so the 1000th block holds only the entry that
            // opened it. Further entries of that partner get a block of their own in the next
            // file.
            if (blocchi >= 1000) {
                scrivi(doc.get());
                prog = ProgressivoSuccessivo(prog);
                nuovo();
            }
            if (!ultimo || *ultimo != d.NSOGG) {
                ultimo = d.NSOGG;
                ++blocchi;
                const std::string nome = zel::Trim(d.Rag);
                // A supplier needs a VAT number, while a customer is identified by either the VAT
                // number or the fiscal code. The anomaly is added when the block opens, so once
                // per block and not per entry.
                const bool conPiva = !zel::Trim(d.Piva).empty();
                if (acq) {
                    blocco = Nodo(corpo, "CedentePrestatoreDTR");
                    if (conPiva) IdFiscaleIva(Nodo(blocco, "IdentificativiFiscali"), d.Piva);
                    else esito.Anomalie.push_back("P.Iva mancante sul fornitore: " + nome);
                    // The schema takes Latin-1 names only: the typographic apostrophe is replaced here too.
                    if (!nome.empty())
                        Testo(Nodo(blocco, "AltriDatiIdentificativi"), "Denominazione",
                              SostituisciApostrofoTipografico(nome));
                } else {
                    blocco = Nodo(corpo, "CessionarioCommittenteDTE");
                    const std::string cf = SenzaSpazi(d.Cfis);
                    if (conPiva || !cf.empty()) {
                        xmlNodePtr idf = Nodo(blocco, "IdentificativiFiscali");
                        if (conPiva) IdFiscaleIva(idf, d.Piva);
                        if (!cf.empty()) Testo(idf, "CodiceFiscale", cf);
                    } else {
                        esito.Anomalie.push_back("P.Iva e Cod.Fisc. mancante sul cliente: " + nome);
                    }
                    if (!nome.empty())
                        Testo(Nodo(blocco, "AltriDatiIdentificativi"), "Denominazione",
                              SostituisciApostrofoTipografico(nome));
                }
            }
            const std::string td = TipoDocumentoDat20(d.CodTd);
            xmlNodePtr body = Nodo(blocco, acq ? "DatiFatturaBodyDTR" : "DatiFatturaBodyDTE");
            xmlNodePtr gen = Nodo(body, "DatiGenerali");
            Testo(gen, "TipoDocumento", td);
            Testo(gen, "Data", Data(d.DatDoc));
            Testo(gen, "Numero", NumeroDocumento(d.NDocAlfa));
            if (acq) Testo(gen, "DataRegistrazione", Data(d.DatReg));
            Riepiloghi(body, d, td, acq, esito.Anomalie);
            if (!acq && scrittaVendita) scrittaVendita(++scritte);
        }
        // Without entries the tree is dropped unwritten. For example, 1500 customers from "25301"
        // fill "25301" and "25302" and purchases start at "25303"; with no sales at all they start
        // at "25302".
        if (!righe.empty()) scrivi(doc.get());
        // The purchases start one progressive on, whether or not there were sales.
        if (!acq) prog = ProgressivoSuccessivo(prog);
    }
    // The list is never returned empty, so a caller cannot use its size to tell whether anomalies
    // were found; it has to compare with MsgNessunaAnomalia.
    if (esito.Anomalie.empty()) esito.Anomalie.push_back(MsgNessunaAnomalia);
    return esito;
}

// "IT12345678901_DF_25301.xml" gives "25301". Without the marker "ABC25301.xml" gives the same,
// and a name of three characters or fewer gives "".
std::string ProgressivoAnnullamento(const std::string& nomeFile) {
    const std::size_t p = nomeFile.find("_DF_");
    if (p != std::string::npos) return nomeFile.substr(p + 4, 5);
    return nomeFile.size() > 3 ? nomeFile.substr(3, 5) : std::string();
}

// Uses the same header and rewrite as the invoice files, but with no declarant and a single ANN
// block in place of DTE or DTR.
std::string FileAnnullamentoDat20(const std::string& progressivo, const std::string& idFile,
                                  const std::string& versione, zel::TDateTime oggi) {
    xmlNodePtr root = nullptr;
    auto doc = NuovoDocumento(progressivo, nullptr, root);
    Testo(Nodo(root, "ANN"), "IdFile", zel::Trim(idFile));
    return VariaIntestazioenXML(Serializza(doc.get()), versione, oggi);
}

// Reads fixed positions and does not parse the dots, so the second group must have two digits as
// in "4.20.527". Missing characters leave their part empty, but the three dots stay.
std::string VersioneCommentoXml(const std::string& v) {
    const auto c = [&](std::size_t i) { return i < v.size() ? std::string(1, v[i]) : std::string(); };
    return c(0) + "." + c(2) + "." + c(3) + "." + (v.size() > 5 ? v.substr(5, 3) : std::string());
}

// Works on lines of text, not on a parsed tree. A file already rewritten can go through again: the
// header line is still found, and only the comment's version and date change.
std::string VariaIntestazioenXML(const std::string& xml, const std::string& versione, zel::TDateTime oggi) {
    std::vector<std::string> righe;
    for (std::size_t i = 0; i < xml.size();) {
        std::size_t j = xml.find('\n', i);
        if (j == std::string::npos) j = xml.size();
        std::string r = xml.substr(i, j - i);
        if (!r.empty() && r.back() == '\r') r.pop_back();
        righe.push_back(std::move(r));
        i = j + 1;
    }
    while (!righe.empty() && zel::Trim(righe.back()).empty()) righe.pop_back();
    if (righe.empty()) throw std::runtime_error("File dati fattura vuoto");
    // The last non-blank line is replaced without looking at it, so the root's end tag must stand
    // there alone. Trailing blank lines are removed first for this reason.
    righe.back() = "</ns2:DatiFattura>";
    std::size_t primo = 1;
    while (primo < righe.size() && zel::Trim(righe[primo]) != "<DatiFatturaHeader>") ++primo;
    if (primo >= righe.size()) throw std::runtime_error("File dati fattura senza DatiFatturaHeader");
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
    out += "<!--@zel " + VersioneCommentoXml(versione) + "  @data " + zel::DateToStr(oggi) + "-->\n";
    out += std::string("<ns2:DatiFattura versione=\"DAT20\" xmlns:ns2=\"") + NamespaceDatiFattura + "\">\n";
    // Everything from the header on is copied unchanged, with line ends made "\n" since the split
    // removed any "\r".
    for (std::size_t i = primo; i < righe.size(); ++i) out += righe[i] + "\n";
    return out;
}

}  // namespace zelvora
