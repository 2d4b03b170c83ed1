// Self-invoices: the checks and register of those sent to the SdI, the agricultural
// producer's self-invoice of an order and those the automatisms make.
#include "app/einvoice/S_FatturaPA.h"

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <openssl/evp.h>
#include <regex>
#include <set>
#include <sstream>
#include <unistd.h>

#include "app/core/U_FunzioniGlobali.h"
#include "app/einvoice/internal/FatturaPA.h"
#include "app/journal/U_PnMultiple.h"
#include "app/journal/U_Scadenze.h"
#include "platform/db/Retry.h"

namespace zelvora {

using namespace fatturapa;
using zel::Currency;
using zel::Trim;
using zel::UpperCase;

using namespace scrittura_fe;

// Goes through the rows with this number and stops at the first that forbids a rebuild. The sent
// test comes before the supplier test, so a sent row blocks the number whoever it belongs to. A
// null status counts as 0, which is what RegistraAutofattura writes for an unsent row; values not
// listed in the switch leave the row replaceable.
std::string ControllaAutofattura(zel::db::Transaction& tr, const std::string& ndoc, int tsogg, int nsogg) {
    zel::db::Statement s(tr, "SELECT STATOSDI, TSOGG, NSOGG, FORNITORE FROM SDIAUTO WHERE NDOC=:ND");
    s.Set("ND", ndoc);
    s.Execute();
    while (s.Next()) {
        const int stato = s.IsNull(0) ? 0 : s.GetInt(0);
        switch (stato) {
            case 1: case 2: case 4: case 5: case 7: case 8: case 9: case 11: case 12:
                return "Il documento è già stato inviato a SDI, non verrà generato nuovamente!";
            default: break;
        }
        // Matching on the number alone would overwrite another supplier's self-invoice.
        if ((s.IsNull(1) ? 0 : s.GetInt(1)) != tsogg || (s.IsNull(2) ? 0 : s.GetInt(2)) != nsogg)
            return "Esiste già un'autofattura n° " + ndoc + " di un altro fornitore (" + Trim(s.GetString(3)) +
                   "): non verrà sovrascritta";
    }
    return {};
}

// The row is found through its document, so there is no supplier to compare as in
// ControllaAutofattura; the list of blocking states is the same and the two must be kept in step.
std::string ControllaAutofatturaDocumento(zel::db::Transaction& tr, int idDoc) {
    zel::db::Statement s(tr, "SELECT STATOSDI FROM SDIAUTO WHERE ID_DOC=:D");
    s.Set("D", idDoc);
    s.Execute();
    // The switch is the whole body of the loop: its break leaves the switch alone, and the next
    // row is still examined.
    while (s.Next()) switch (s.IsNull(0) ? 0 : s.GetInt(0)) {
            case 1: case 2: case 4: case 5: case 7: case 8: case 9: case 11: case 12:
                return "Il documento è già stato inviato a SDI, non verrà generato nuovamente!";
            default: break;
        }
    return {};
}

// Repeats the check inside the writing transaction, because the callers' first check was made
// before the attachments were asked for and the file was built, and the row may have been sent
// since. A refusal throws before anything is written. The commit is left to the caller.
void RegistraAutofattura(zel::db::Transaction& tr, const TAutofatturaSDI& a) {
    if (a.ID_DOC > 0) {
        // A document's self-invoice is that document's row, whatever its number.
        if (std::string no = ControllaAutofatturaDocumento(tr, a.ID_DOC); !no.empty()) throw std::runtime_error(no);
        // Matching on ID_DOC replaces the document's earlier row even if its number has changed,
        // and puts the state back to 0.
        tr.Execute("Update or Insert into SDIAUTO (ID_DOC, TSOGG, NSOGG, DATDOC, NDOC, FORNITORE, NAZIONE, TOTALE, "
                   "STATOSDI, NOMEFILESDI, COD_TD) values (:DOC, :TS, :NS, :D, :ND, :F, :NAZ, :T, 0, :NF, :TD) "
                   "Matching (ID_DOC)",
                   {{"DOC", a.ID_DOC}, {"TS", a.TSOGG}, {"NS", a.NSOGG}, {"D", a.DATDOC}, {"ND", PrimiCaratteri(a.NDOC, 20)},
                    {"F", PrimiCaratteri(a.FORNITORE, 80)}, {"NAZ", PrimiCaratteri(a.NAZIONE, 50)}, {"T", a.TOTALE},
                    {"NF", a.NOMEFILESDI}, {"TD", a.COD_TD}});
        return;
    }
    if (std::string no = ControllaAutofattura(tr, a.NDOC, a.TSOGG, a.NSOGG); !no.empty()) throw std::runtime_error(no);
    // The match is on the number alone; it is the check just above that keeps it from replacing a
    // row of another supplier.
    tr.Execute("Update or Insert into SDIAUTO (TSOGG, NSOGG, DATDOC, NDOC, FORNITORE, NAZIONE, TOTALE, STATOSDI, "
               "NOMEFILESDI, COD_TD) values (:TS, :NS, :D, :ND, :F, :NAZ, :T, 0, :NF, :TD) Matching (NDOC)",
               {{"TS", a.TSOGG}, {"NS", a.NSOGG}, {"D", a.DATDOC}, {"ND", a.NDOC}, {"F", PrimiCaratteri(a.FORNITORE, 80)},
                {"NAZ", PrimiCaratteri(a.NAZIONE, 50)}, {"T", a.TOTALE}, {"NF", a.NOMEFILESDI}, {"TD", a.COD_TD}});
}


namespace {

// The node's first child element of that name (none: nullptr).
xmlNodePtr FiglioDi(xmlNodePtr padre, const char* nome) {
    // A null parent gives nullptr, so lookups can be chained. Text nodes are skipped, and names
    // are compared without their namespace.
    for (xmlNodePtr c = padre ? padre->children : nullptr; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE && xmlStrEqual(c->name, BAD_CAST nome)) return c;
    return nullptr;
}

// Unlinked first, because xmlFreeNode does not repair the pointers of the parent and siblings.
// Null is accepted, so the result of FiglioDi can be passed directly.
void Elimina(xmlNodePtr n) {
    if (!n) return;
    xmlUnlinkNode(n);
    xmlFreeNode(n);
}

// A copied subtree takes the namespace of the element it was copied from (the copy
// declares one of its own otherwise, which the schema does not expect).
void NamespaceDi(xmlNodePtr n, xmlNsPtr ns) {
    // Works on n and the siblings after it, then on their children. Callers must therefore pass
    // the first child of a copied element, not an element still linked among others, whose
    // following siblings would be changed too.
    for (; n; n = n->next) {
        if (n->type != XML_ELEMENT_NODE) continue;
        n->ns = ns;
        NamespaceDi(n->children, ns);
    }
}

// The company's identity as a buyer or third party holds it: IdFiscaleIVA,
// CodiceFiscale and Anagrafica only.
xmlNodePtr DatiAnagraficiAcquirente(xmlNodePtr datiCedente) {
    // A deep copy that is not yet linked into the tree; the original stays as it was.
    xmlNodePtr copia = xmlDocCopyNode(datiCedente, datiCedente->doc, 1);
    // libxml2 may declare the namespace again on a copy. Once that declaration is freed, the
    // copied nodes still point to it until the two assignments below give them the original's
    // namespace, so these steps belong together.
    if (copia->nsDef) {
        xmlFreeNsList(copia->nsDef);
        copia->nsDef = nullptr;
    }
    copia->ns = datiCedente->ns;
    NamespaceDi(copia->children, datiCedente->ns);
    for (xmlNodePtr c = copia->children; c;) {
        // The next sibling is read before c may be freed.
        xmlNodePtr dopo = c->next;
        if (c->type != XML_ELEMENT_NODE || !(xmlStrEqual(c->name, BAD_CAST "IdFiscaleIVA") ||
                                             xmlStrEqual(c->name, BAD_CAST "CodiceFiscale") ||
                                             xmlStrEqual(c->name, BAD_CAST "Anagrafica")))
            Elimina(c);
        c = dopo;
    }
    return copia;
}

// The self-invoice's header: the built invoice had the company as seller and the
// supplier as buyer; the supplier becomes the seller (with the company's tax
// regime), the company the buyer, the company's recipient code (or its receiving
// mailbox) the recipient; VAT is due at once and no transport data is written. Returns the company's identity for a
// third-party block (owned by the caller).
xmlNodePtr InvertiRuoli(const TXMLFatturaElettronicaType& radice, const TAziendaFE& az, const std::string& codice,
                        TEsitoFE& esito) {
    auto h = radice.FatturaElettronicaHeader();
    auto dt = h.DatiTrasmissione();
    dt.SetFormatoTrasmissione("FPR12");
    radice.Setversione("FPR12");
    // Seven characters make a recipient code. With any other length seven zeros are written, and
    // the callers have then put the receiving mailbox into PEC instead.
    dt.SetCodiceDestinatario(Caratteri(codice) == 7 ? UpperCase(codice) : "0000000");
    xmlNodePtr ced = h.CedentePrestatore().Elemento(), ces = h.CessionarioCommittente().Elemento();
    xmlNodePtr datiAzienda = FiglioDi(ced, "DatiAnagrafici"), sedeAzienda = FiglioDi(ced, "Sede");
    xmlNodePtr datiFornitore = FiglioDi(ces, "DatiAnagrafici"), sedeFornitore = FiglioDi(ces, "Sede");
    // Two separate copies, since a node can have only one parent: one goes under the buyer, the
    // other is returned. Both must be made before the seller block is emptied, which frees
    // datiAzienda.
    xmlNodePtr acquirente = DatiAnagraficiAcquirente(datiAzienda), terzo = DatiAnagraficiAcquirente(datiAzienda);
    // The three subtrees to be kept are detached first; the loops that follow free whatever is
    // still under the two blocks.
    xmlUnlinkNode(sedeAzienda);
    xmlUnlinkNode(datiFornitore);
    xmlUnlinkNode(sedeFornitore);
    while (ced->children) Elimina(ced->children);
    while (ces->children) Elimina(ces->children);
    // DatiAnagrafici is added before Sede in both blocks because the schema prescribes that
    // sequence.
    xmlAddChild(ced, datiFornitore);
    xmlAddChild(ced, sedeFornitore);
    xmlAddChild(ces, acquirente);
    xmlAddChild(ces, sedeAzienda);
    if (Dato(az.RegimeFiscale))
        h.CedentePrestatore().DatiAnagrafici().SetRegimeFiscale(ControllaTesto(az.RegimeFiscale, 4, 4, esito.avvisi));
    auto b = radice.FatturaElettronicaBody().Items(0);
    auto bs = b.DatiBeniServizi();
    for (int i = 0; i < bs.DatiRiepilogo().Count(); ++i) bs.DatiRiepilogo().Items(i).SetEsigibilitaIVA("I");
    // Nothing was carried: no transport data.
    Elimina(FiglioDi(b.DatiGenerali().Elemento(), "DatiTrasporto"));
    return terzo;
}

}  // namespace

// Reads the order in one read-only transaction into a TDocumentoFE, as if it were a sale to the
// supplier, and lets the ordinary builder fill the tree. InvertiRuoli then swaps the parties and
// Scrivi checks and writes. A missing order or supplier throws; a stop by the builder or the
// checks comes back in the result, with totale untouched.
TEsitoFE TFatturaPA::AutofatturaAgr(int idOrd, const std::string& tipo, const TOpzioniFE& opzioni, Currency& totale) {
    TDocumentoFE d;
    // A copy, so that clearing the causal and the stamp text does not affect invoices built later
    // through the same object.
    TAziendaFE az = az_;
    az.Fe_Causale.clear();
    az.BOLLO_DES.clear();
    int idPag = 0, rate = 0;
    Currency iva;  // V: the VAT written
    zel::TDateTime data;
    {
        zel::db::Transaction tr(db_, zel::db::TransactionAccess::ReadOnly);
        int idFor = 0;
        {
            zel::db::Statement s(tr, "Select * from QORDF where ID_ORD=:ID_DOC");
            s.Set("ID_DOC", idOrd);
            if (!s.Next()) throw std::runtime_error("Ordine fornitore " + std::to_string(idOrd) + " inesistente");
            idFor = s.IsNull("ID_FOR") ? 0 : s.GetInt("ID_FOR");
            d.ID_DOC = idOrd;
            d.NUMDOC = s.IsNull("NUMORD") ? 0 : s.GetInt("NUMORD");
            data = s.GetDateTime("DAT");
            d.DATDOC = zel::FormatDateTime("yyyy-mm-dd", data);
            idPag = s.IsNull("ID_PAG") ? 0 : s.GetInt("ID_PAG");
            d.BAN_AGE = s.GetString("BAN_AGE");
            d.BAN_ABI = s.GetString("BAN_ABI");
            d.BAN_CAB = s.GetString("BAN_CAB");
            d.BAN_CIN = s.GetString("BAN_CIN");
            d.BAN_PAESE = s.GetString("BAN_PAESE");
            d.BAN_CINEURO = s.GetString("BAN_CINEURO");
            d.BAN_CCORR = s.GetString("BAN_CCORR");
        }
        if (!FornitoreControparte(tr, idFor, d))
            throw std::runtime_error("Fornitore dell'ordine " + std::to_string(idOrd) + " inesistente");
        {
            zel::db::Statement s(tr, "SELECT QORDDEF.*, UM.UM FROM QORDDEF LEFT JOIN UM ON UM.ID_UM = QORDDEF.ID_UM "
                                     "WHERE QORDDEF.ID_ORD =:ID_DOC ORDER BY QORDDEF.ID_ORDFDET");
            // Prepared once and run again for each line, which is why its cursor is closed after
            // each use.
            zel::db::Statement q(tr, "select ALIVA, TIVA, IV_A from IVA where ID_IVA = :P");
            s.Set("ID_DOC", idOrd);
            // Keeps a null column apart from a zero amount.
            auto cur = [&](const char* c) -> std::optional<Currency> {
                if (s.IsNull(c)) return std::nullopt;
                return s.GetCurrency(c);
            };
            while (s.Next()) {
                TRigaFE l;
                // The test below divides whole numbers, so 0.9 counts as 0 and the line is
                // dropped, while 1.5 counts as 1 and stays with its full quantity. A null quantity
                // is dropped as well.
                l.QUANTITA = cur("QUAN");
                // A line of no whole quantity is no line, and takes no number.
                if (!l.QUANTITA || l.QUANTITA->Raw() / Currency::Scale == 0) continue;
                l.ARTICOLO = zel::StringReplace(s.GetString("DES"), "\x1f", "", zel::rfReplaceAll);
                l.CODA = s.GetString("CODA");
                l.CODN = s.GetString("CODN");
                l.LOTTO = s.GetString("LOTTO_LOTTO");
                l.LOTTO_DATA = s.IsNull("LOTTO_DATA") ? "" : zel::FormatDateTime("yyyy-mm-dd", s.GetDateTime("LOTTO_DATA"));
                l.LOTTO_NSERIE = s.GetString("LOTTO_NSERIE");
                l.LOTTO_ALTRO = s.GetString("LOTTO_ALTRO");
                l.UM = s.GetString("UM");
                l.PREZZO = cur("PREZZO");
                l.P = l.PREZZO.value_or(Currency());
                l.IMPONIBILE = cur("IMPONIBILE");
                const int idIva = s.IsNull("ID_IVA") ? 0 : s.GetInt("ID_IVA");
                if (idIva >= 1) {
                    q.Set("P", idIva);
                    if (q.Next()) {
                        l.IVA_AL = q.IsNull(0) ? Currency() : q.GetCurrency(0);
                        l.NATURA = q.IsNull(1) ? "" : NaturaDaTIVA(static_cast<int>(q.GetCurrency(1).Raw() / Currency::Scale));
                        // A VAT code without a label takes its key as text, because an empty
                        // IVA_COD means that the line has no VAT code.
                        l.IVA_COD = Trim(q.GetString(2)).empty() ? std::to_string(idIva) : q.GetString(2);
                    }
                    q.CloseCursor();
                }
                d.righe.push_back(std::move(l));
            }
        }
        {
            // One row for each VAT code of the order. The left join keeps lines without a code,
            // whose rate and kind are both null and which the loop passes over.
            zel::db::Statement s(tr, "select I.ALIVA, I.IV_A, I.ESTESA, I.TIVA, sum(D.IMPONIBILE) "
                                     "from ORDFDET D left join IVA I on I.ID_IVA = D.ID_IVA where D.ID_ORD = :ID "
                                     "group by D.ID_ORD, D.ID_IVA, I.ALIVA, I.IV_A, I.ESTESA, I.TIVA");
            s.Set("ID", idOrd);
            while (s.Next()) {
                if (s.IsNull(0) && s.IsNull(3)) continue;  // lines without VAT code: the N1 row
                TRiepilogoFE rv;
                rv.ALIVA = s.IsNull(0) ? Currency() : s.GetCurrency(0);
                rv.IV_A = s.GetString(1);
                rv.ESTESA = s.GetString(2);
                rv.Natura = s.IsNull(3) ? "" : NaturaDaTIVA(static_cast<int>(s.GetCurrency(3).Raw() / Currency::Scale));
                rv.IMPONIBILE = s.IsNull(4) ? Currency() : s.GetCurrency(4);
                rv.IMPOSTA = rv.ALIVA * rv.IMPONIBILE / 100;
                // The VAT for the instalment calculation adds amounts already formatted to 2
                // decimals and leaves out nature N7, whereas the document total takes every
                // summary row unrounded: two rows with a tax of 10.004 add 20.00 to iva and 20.008
                // to the total.
                if (rv.Natura != "N7") iva += Currency::Parse(FormattaNumero(rv.IMPOSTA, "", az));
                d.TOTALEFATTURA += rv.IMPONIBILE + rv.IMPOSTA;
                d.riepiloghi.push_back(std::move(rv));
            }
        }
        {
            zel::db::Statement s(tr, "select RATE, COD_MP from PAGAMEN where ID_PAG = :P");
            s.Set("P", idPag);
            if (s.Next()) {
                rate = s.IsNull(0) ? 0 : s.GetInt(0);
                d.PAG_COD_MP = s.GetString(1);
            }
        }
        // R instalments: the first R - 1 a share rounded to cents, the last the rest.
        const Currency T = Currency::Parse(FormattaNumero(d.TOTALEFATTURA, "", az));
        const std::vector<TRata> rate_ = CalcolaScadenzePagamento(tr, idPag, iva, T, data);
        Currency dato;
        for (std::size_t i = 0; i < rate_.size(); ++i) {
            // With a total of 100 and 3 instalments the shares are 33.33, 33.33 and 33.34: the
            // last takes what is left, so the sum equals T exactly. With a rate of 0 or 1 the
            // whole total is used.
            Currency quota = rate <= 1 ? T : i + 1 < static_cast<std::size_t>(rate) ? Arrotonda(T / rate, 2) : T - dato;
            dato += quota;
            d.scadenze.push_back({zel::FormatDateTime("yyyy-mm-dd", rate_[i].Data), quota});
        }
    }
    d.ID_TIPODOC = 0;
    d.COD_TD = tipo;
    // CreaAutofatturaAgr composes the same number for its check and for the register; a change of
    // form must be made in both places.
    d.NDOC = SenzaBlank(az.PIVA) + "/" + std::to_string(d.NUMDOC);
    d.Note = "Autofattura regime agricolo";
    const std::string codice = Trim(az.CodAzienda);
    if (Caratteri(codice) == 7) d.DES_CODICE_UNIVOCO_UFFICIO = codice;
    else d.PEC = az.PecRicezione;
    d.NOMEDOC = "Autofattura";

    TEsitoFE esito;
    auto radice = CostruisciFatturaPA(d, az, opzioni, esito);
    if (!radice) return esito;
    auto h = radice->FatturaElettronicaHeader();
    // The returned copy is linked into the tree by the next line and from then on belongs to the
    // document, so it must not be freed here. "CC" declares that the buyer issued the invoice.
    xmlNodePtr terzo = InvertiRuoli(*radice, az, codice, esito);
    xmlAddChild(h.TerzoIntermediarioOSoggettoEmittente().Elemento(), terzo);
    h.SetSoggettoEmittente("CC");
    // Paid as the order's term says, in its number of instalments.
    auto b = radice->FatturaElettronicaBody().Items(0);
    // TP02 is payment in full, TP01 payment by instalments.
    b.DatiPagamento().Items(0).SetCondizioniPagamento(rate < 2 ? "TP02" : "TP01");
    auto dgd = b.DatiGenerali().DatiGeneraliDocumento();
    dgd.SetNumero(ControllaTesto(d.NDOC, 1, 20, esito.avvisi));
    // Read after the swap, when the buyer block holds the company, so that the file is named after
    // the company and not the supplier.
    const auto idAzienda = h.CessionarioCommittente().DatiAnagrafici().IdFiscaleIVA();
    esito = Scrivi(std::move(esito), *radice, opzioni, false, idAzienda);
    // The caller's total changes only when a file exists.
    if (!esito.percorso.empty()) totale = Arrotonda(d.TOTALEFATTURA, 2);
    return esito;
}

// Copies the wanted fields of the stored document into a fresh one, so a field added to
// TDocumentoFE stays out of the self-invoice until it is copied here. The counterpart comes from
// idFor. Building, swap and writing then run as in AutofatturaAgr, with the link to the supplier's
// invoice added in between.
TEsitoFE TFatturaPA::AutofatturaEstero(int idDoc, const std::string& tipo, const TOpzioniFE& opzioni,
                                       const std::string& dataFattura, const std::string& numeroFattura, int idFor) {
    TDocumentoFE d = CaricaDocumentoFE(db_, idDoc);
    TAziendaFE az = az_;
    az.Fe_Causale.clear();
    az.BOLLO_DES.clear();
    // None of the sale's own extras: withholdings, stamp, funds, discounts, orders,
    // transport, charges; the lines with their text, quantity, price and VAT only.
    TDocumentoFE e;
    e.ID_DOC = d.ID_DOC;
    e.NUMDOC = d.NUMDOC;
    e.ALFADOC = d.ALFADOC;
    e.NDOC = d.NDOC;
    e.VALUTA = d.VALUTA;
    e.DATDOC = d.DATDOC;
    e.TOTALEFATTURA = d.TOTALEFATTURA;
    e.PAG_COD_MP = d.PAG_COD_MP;
    e.PAGAME = d.PAGAME;
    e.BAN_AGE = d.BAN_AGE;
    e.BAN_ABI = d.BAN_ABI;
    e.BAN_CAB = d.BAN_CAB;
    e.BAN_CIN = d.BAN_CIN;
    e.BAN_PAESE = d.BAN_PAESE;
    e.BAN_CINEURO = d.BAN_CINEURO;
    e.BAN_CCORR = d.BAN_CCORR;
    e.scadenze = d.scadenze;
    e.riepiloghi = d.riepiloghi;
    for (const TRigaFE& l : d.righe) {
        // The same whole-quantity rule as in AutofatturaAgr: 0.5 is dropped, 1.5 is kept.
        if (!l.QUANTITA || l.QUANTITA->Raw() / Currency::Scale == 0) continue;
        TRigaFE r;
        r.ARTICOLO = zel::StringReplace(l.ARTICOLO, "\x1f", "", zel::rfReplaceAll);
        r.QUANTITA = l.QUANTITA;
        r.PREZZO = l.PREZZO;
        r.P = l.P;
        r.IMPONIBILE = l.IMPONIBILE;
        r.IVA_AL = l.IVA_AL;
        r.IVA_COD = l.IVA_COD;
        r.NATURA = l.NATURA;
        r.IVA_ESTESA = l.IVA_ESTESA;
        e.righe.push_back(std::move(r));
    }
    e.COD_TD = tipo;
    e.Note = "Autofattura acquisto estero";
    e.NOMEDOC = d.NOMEDOC;
    const std::string codice = Trim(az.CodAzienda);
    if (Caratteri(codice) == 7) e.DES_CODICE_UNIVOCO_UFFICIO = codice;
    else e.PEC = az.PecRicezione;
    std::string collegata = numeroFattura;
    {
        zel::db::Transaction tr(db_, zel::db::TransactionAccess::ReadOnly);
        if (!FornitoreControparte(tr, idFor, e))
            throw std::runtime_error("Fornitore " + std::to_string(idFor) + " inesistente");
    }
    TEsitoFE esito;
    auto radice = CostruisciFatturaPA(e, az, opzioni, esito);
    if (!radice) return esito;
    auto h = radice->FatturaElettronicaHeader();
    // No third-party block is written here, so the copy handed over by InvertiRuoli is freed at
    // once.
    xmlFreeNode(InvertiRuoli(*radice, az, codice, esito));
    // A San Marino supplier's invoice received through the exchange is named by its
    // exchange identifier.
    if (h.CedentePrestatore().DatiAnagrafici().IdFiscaleIVA().IdPaese() == "SM") {
        // The country just tested is the supplier's, because the parties have already been
        // swapped. If the lookup raises a database error, finds no row or finds a null identifier,
        // collegata keeps the supplier's own number.
        try {
            zel::db::Transaction tr(db_, zel::db::TransactionAccess::ReadOnly);
            // TD17, TD18 and TD19 are the document types of self-invoices for foreign purchases;
            // leaving them out keeps one with the same number from being taken for the supplier's
            // invoice.
            zel::db::Statement s(tr, "select IDENTIFICATIVOSDI from SDI where NAZIONE='SM' and not (COD_TD='TD17' or "
                                     "COD_TD='TD18' or COD_TD='TD19') and NDOC=:P ");
            s.Set("P", numeroFattura);
            if (s.Next() && !s.IsNull(0)) collegata = s.GetString(0);
        } catch (const zel::db::DbError&) {
            // The number stands.
        }
    }
    auto dg = radice->FatturaElettronicaBody().Items(0).DatiGenerali();
    auto fc = dg.DatiFattureCollegate().Add();
    if (!Trim(collegata).empty()) fc.SetIdDocumento(ControllaTesto(collegata, 0, 20, esito.avvisi));
    if (!Trim(dataFattura).empty()) fc.SetData(dataFattura);
    // Passing false means that schema errors stop the file unless the options carry a callback
    // that accepts them.
    return Scrivi(std::move(esito), *radice, opzioni, false, h.CessionarioCommittente().DatiAnagrafici().IdFiscaleIVA());
}

namespace {
// The built file recorded for sending; a file that could not be recorded would
// never be sent, so it does not stay behind.
std::string RegistraFileAutofattura(zel::db::Connection& db, const TAutofatturaSDI& a, const std::string& percorso) {
    // The transaction is opened and committed inside the retried function, so each attempt starts
    // afresh and repeats the check for a sent row.
    try {
        zel::db::RetryOnConflict([&] {
            zel::db::Transaction tr(db);
            RegistraAutofattura(tr, a);
            tr.Commit();
        });
    } catch (...) {
        // With an error code the removal does not throw, so the caller receives the original
        // exception.
        std::error_code ec;
        std::filesystem::remove(percorso, ec);
        throw;
    }
    return "E' stata creata l'autofattura, è necessario spedirla da Vendite->Invio/ricezione documenti nella sezione "
           "Autofatture";
}
}  // namespace

// Checks the register first, so that a refused order asks the user nothing and uses no file
// number. The read-only transaction is closed before the attachments are requested, and
// RegistraAutofattura checks again when it records the file.
std::string CreaAutofatturaAgr(zel::db::Connection& db, TFatturaPA& fpa, const TOrdineAutofattura& o,
                               const std::function<std::optional<std::vector<std::string>>()>& allegati) {
    const std::string ndoc = SenzaBlank(fpa.Azienda().PIVA) + "/" + std::to_string(o.NUMORD);
    TAutofatturaSDI a;
    {
        zel::db::Transaction tr(db, zel::db::TransactionAccess::ReadOnly);
        // The 1 must agree with the default TSOGG of TAutofatturaSDI, which is left unset here and
        // is what gets recorded.
        if (std::string no = ControllaAutofattura(tr, ndoc, 1, o.ID_FOR); !no.empty()) return no;
        zel::db::Statement s(tr, "select FOR_RAG, FOR_NAZ from QORDF where ID_ORD = :ID");
        s.Set("ID", o.ID_ORD);
        if (s.Next()) {
            a.FORNITORE = s.GetString(0);
            a.NAZIONE = s.GetString(1);
        }
    }
    // No callback means no attachments and the work goes on; a callback that returns nothing means
    // the user cancelled, and the empty text tells the caller there is nothing to show.
    const auto lista = allegati ? allegati() : std::optional<std::vector<std::string>>(std::vector<std::string>{});
    if (!lista) return {};
    TOpzioniFE op;
    op.allegati = *lista;
    Currency totale;
    const TEsitoFE e = fpa.AutofatturaAgr(o.ID_ORD, "TD01", op, totale);
    // An empty percorso covers a stop by the builder, the arithmetic checks or the schema; nothing
    // is recorded then.
    if (e.percorso.empty()) return MessaggioEsitoFE(e);
    a.NSOGG = o.ID_FOR;
    a.DATDOC = zel::Date();
    // ID_DOC stays 0, so RegistraAutofattura finds the row by number and supplier.
    a.NDOC = ndoc;
    a.TOTALE = totale;
    a.NOMEFILESDI = std::filesystem::path(e.percorso).filename().string();
    a.COD_TD = "TD01";
    return RegistraFileAutofattura(db, a, e.percorso);
}

// Follows the same steps as CreaAutofatturaAgr, but the self-invoice is identified by its
// document, both in the first check and in the register.
std::string CreaAutofatturaAutomatismo(zel::db::Connection& db, TFatturaPA& fpa, const TAutofatturaSalvata& s,
                                       const std::function<std::optional<std::vector<std::string>>()>& allegati) {
    TAutofatturaSDI a;
    {
        zel::db::Transaction tr(db, zel::db::TransactionAccess::ReadOnly);
        if (std::string no = ControllaAutofatturaDocumento(tr, s.ID_DOC); !no.empty()) return no;
        zel::db::Statement f(tr, "SELECT RAG, NAZIONE FROM FORN WHERE ID_FOR = :F");
        f.Set("F", s.ID_FOR);
        if (f.Next()) {
            a.FORNITORE = f.IsNull(0) ? "" : Trim(f.GetString(0));
            a.NAZIONE = f.IsNull(1) ? "" : Trim(f.GetString(1));
        }
    }
    const auto lista = allegati ? allegati() : std::optional<std::vector<std::string>>(std::vector<std::string>{});
    if (!lista) return {};
    TOpzioniFE op;
    op.allegati = *lista;
    const TEsitoFE e = fpa.AutofatturaEstero(s.ID_DOC, s.TD, op, s.DDocOrig, s.NDocOrig, s.ID_FOR);
    if (e.percorso.empty()) return MessaggioEsitoFE(e);
    // A key above 0 makes RegistraAutofattura replace the row of this document, whatever number it
    // had.
    a.ID_DOC = s.ID_DOC;
    a.NSOGG = s.ID_FOR;
    a.DATDOC = s.DATDOC;
    a.NDOC = s.NDOC;
    a.TOTALE = s.TOTALE;
    // The register holds the bare file name, without the outgoing folder.
    a.NOMEFILESDI = std::filesystem::path(e.percorso).filename().string();
    a.COD_TD = s.TD;
    return RegistraFileAutofattura(db, a, e.percorso);
}

}  // namespace zelvora
