/*
 * Imports FatturaPA files into the accounts. ApriXML turns each invoice body into a TImpDocumento
 * in the shared list `documenti`, already matched with counterpart, causal, VAT codes and items
 * from the database, and the later steps work on that list. controlliPrePrimaNota reports what is
 * unmapped and RiapplicaImpostazioni fills it in once the settings change. Then
 * ImportaPrimaNotaNew builds entries for documents that are not sales, importaCarico records
 * purchased goods, and Importazione saves one sale with its entry. ckPN and ckCARICO hold the key
 * of an existing record, and the first two of these skip a document that has theirs.
 */
#include "app/einvoice/U_FatturaXML.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>

#include <libxml/xmlwriter.h>

#include "app/core/U_ZelFunctionChiavi.h"
#include "app/core/U_ZelFunctionPeriodi.h"
#include "app/einvoice/U_FatturaPAXml.h"
#include "app/einvoice/U_GXML.h"
#include "app/records/recAAA.h"
#include "app/records/recCCC.h"
#include "app/records/recDOCMAST.h"
#include "app/core/U_FunzioniGlobali.h"
#include "app/journal/U_FaiPrimaNota.h"
#include "platform/core/DateTime.h"
#include "platform/core/Text.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/os/FileOps.h"

namespace zelvora {

using zel::Currency;
using zel::Trim;

namespace {

// A decimal text of the file as an amount; empty gives 0.
Currency Importo(const std::string& s) {
    std::string t = Trim(s);
    if (t.empty()) return {};
    // Unreadable text raises instead of counting as zero; during ApriXML this drops the whole file
    // rather than loading a document with a wrong amount.
    auto v = Currency::TryParse(t);
    if (!v) throw EFatturaRicevuta("'" + t + "' non è un importo valido");
    return *v;
}

std::string Righe(const std::vector<std::int32_t>& v) {
    std::string s;
    for (size_t i = 0; i < v.size(); ++i) s += (i ? "\r\n" : "") + std::to_string(v[i]);
    return s;
}

}  // namespace

// Upper-cases, keeps letters and digits, then drops two leading letters: "it 012.345-67890" gives
// "01234567890". Punctuation goes first, so that a country code written with dots or spaces is
// still recognised. A text of just two characters is left as it is.
std::string NormalizzaPartitaIva(const std::string& piva) {
    std::string s;
    for (char c : zel::UpperCase(piva))
        if (std::isalnum(static_cast<unsigned char>(c))) s += c;
    if (s.size() > 2 && std::isalpha(static_cast<unsigned char>(s[0])) && std::isalpha(static_cast<unsigned char>(s[1])))
        s.erase(0, 2);
    return s;
}

// The company's number is normalised once here; Carica compares both sides of every invoice with
// it to find the direction. When it is empty neither side matches.
TFatturaXML::TFatturaXML(zel::db::Connection& db, const std::string& partitaIvaAzienda)
    : db_(db), myPIVA_(NormalizzaPartitaIva(partitaIvaAzienda)) {}

namespace {

// The supplier of a VAT number (compared normalised) or, without one, of a tax
// code, as `tr` sees the records (a supplier written earlier in it included).
rFORNITORE CercaFornitoreIn(zel::db::Transaction& tr, const std::string& PIVA, const std::string& CF) {
    rFORNITORE r;
    // Equality after normalising both sides: a number contained in a longer one is
    // another firm, not this one.
    const std::string p = NormalizzaPartitaIva(PIVA);
    if (!p.empty()) {
        // The normalisation exists only in C++, so every supplier with a VAT number is read and
        // compared here. The order by ID_FOR makes the lowest key win when several match.
        zel::db::Statement s(tr, "select ID_FOR, CCON, ID_PAG, PIVA from FORN where coalesce(D, 0) = 0 and ID_FOR > 0 "
                                 "and PIVA is not null order by ID_FOR");
        while (s.Next())
            if (NormalizzaPartitaIva(s.GetString(3)) == p) {
                // A null ID_PAG is returned as 1.
                r = {s.GetInt(0), s.GetString(1), s.IsNull(2) ? 1 : s.GetInt(2)};
                return r;
            }
    }
    // Also tried when a VAT number was given but no supplier has it, not only when the number is
    // missing.
    if (!Trim(CF).empty()) {
        zel::db::Statement s(tr, "select first 1 ID_FOR, CCON, ID_PAG from FORN where coalesce(D, 0) = 0 and ID_FOR > 0 "
                                 "and upper(trim(CFIS)) = :CF order by ID_FOR");
        s.Set("CF", zel::UpperCase(Trim(CF)));
        if (s.Next()) r = {s.GetInt(0), s.GetString(1), s.IsNull(2) ? 1 : s.GetInt(2)};
    }
    return r;
}

// The item of the first code value that finds one (its alphanumeric code, its
// numeric code, a supplier's code), as `tr` sees the items.
int ArticoloPerCodiciIn(zel::db::Transaction& tr, const std::vector<TFeCodiceArticolo>& codici) {
    // The order of the codes in the file decides: the three lookups are exhausted for one code
    // before the next is tried, so a supplier's code match on the first code beats an alphanumeric
    // match on the second. Values that are empty, "0" or longer than 20 characters are passed
    // over.
    for (const auto& c : codici) {
        const std::string v = c.valore;
        if (v.empty() || v == "0" || v.size() > 20) continue;
        for (const char* sql : {"select first 1 ID_AAA from AAA where coalesce(D, 0) = 0 and CODA = :V",
                                "select first 1 ID_AAA from AAA where coalesce(D, 0) = 0 and CODN = :V",
                                "select first 1 A.ID_AAA from AAA_FOR F join AAA A on A.ID_AAA = F.ID_AAA "
                                "where coalesce(A.D, 0) = 0 and F.CODF = :V"}) {
            zel::db::Statement s(tr, sql);
            s.Set("V", v);
            if (s.Next()) return s.GetInt(0);
        }
    }
    return 0;
}

// The texts of a line's code types or values, one per text line.
std::vector<std::string> RigheTesto(const std::string& t) {
    std::vector<std::string> v;
    std::size_t i = 0;
    // The `<=` keeps a trailing empty text: "A\r\n" gives "A" and "". Empty texts must survive
    // because CodiciRiga pairs types and values by position. An empty input gives one empty text.
    while (i <= t.size()) {
        const std::size_t j = t.find("\r\n", i);
        v.push_back(t.substr(i, j == std::string::npos ? std::string::npos : j - i));
        if (j == std::string::npos) break;
        i = j + 2;
    }
    return v;
}

// Rebuilds the type and value pairs that Carica joined into two strings on the line. Entries
// without a partner in the other string are dropped.
std::vector<TFeCodiceArticolo> CodiciRiga(const TImpRiga& r) {
    const auto tipi = RigheTesto(r.codiceTipo), valori = RigheTesto(r.codiceValore);
    std::vector<TFeCodiceArticolo> v;
    for (std::size_t i = 0; i < tipi.size() && i < valori.size(); ++i) v.push_back({tipi[i], valori[i]});
    return v;
}

}  // namespace

// Runs the lookup in a read-only transaction of its own; code that is already writing calls
// CercaFornitoreIn with its own transaction, so that it sees what it has just inserted.
rFORNITORE TFatturaXML::CercaFornitore(const std::string& PIVA, const std::string& CF) {
    zel::db::Transaction tr(db_, zel::db::TransactionAccess::ReadOnly);
    return CercaFornitoreIn(tr, PIVA, CF);
}

rCLIENTE TFatturaXML::CercaCliente(const std::string& PIVA, const std::string& CF) {
    rCLIENTE r;
    zel::db::Transaction tr(db_, zel::db::TransactionAccess::ReadOnly);
    // Same sequence as for suppliers: the normalised VAT number over all rows first, then the tax
    // code, with the lowest ID_CLI winning.
    const std::string p = NormalizzaPartitaIva(PIVA);
    if (!p.empty()) {
        zel::db::Statement s(tr, "select ID_CLI, CCON, ID_PAG, PIVA from CCC where ID_CLI > 0 and PIVA is not null "
                                 "order by ID_CLI");
        while (s.Next())
            if (NormalizzaPartitaIva(s.GetString(3)) == p) {
                r = {s.GetInt(0), s.GetString(1), s.IsNull(2) ? 1 : s.GetInt(2)};
                return r;
            }
    }
    if (!Trim(CF).empty()) {
        zel::db::Statement s(tr, "select first 1 ID_CLI, CCON, ID_PAG from CCC where ID_CLI > 0 "
                                 "and upper(trim(CFIS)) = :CF order by ID_CLI");
        s.Set("CF", zel::UpperCase(Trim(CF)));
        if (s.Next()) r = {s.GetInt(0), s.GetString(1), s.IsNull(2) ? 1 : s.GetInt(2)};
    }
    return r;
}

void TFatturaXML::GetCausali(TImpDocumento& doc, TTipoFattura tipo, const std::string& TipoDocumento) {
    zel::db::Transaction tr(db_, zel::db::TransactionAccess::ReadOnly);
    zel::db::Statement s(tr, "select ID_CAUS, ID_CAUS_PAG, PAGATO from XML_IMPORT where COD_TD = :TD and SOGG = :S");
    s.Set("TD", TipoDocumento);
    // SOGG separates the two directions of the same document type: 1 for sales, 0 for purchases.
    s.Set("S", tipo == TTipoFattura::tfVendita ? 1 : 0);
    if (s.Next()) {
        doc.ID_CAUS = s.IsNull(0) ? 0 : s.GetInt(0);
        doc.ID_CAUS_PAG = s.IsNull(1) ? 0 : s.GetInt(1);
        doc.PAGATO = s.IsNull(2) ? 0 : s.GetInt(2);
    } else {
        // Without a setting the three fields are cleared rather than left alone;
        // controlliPrePrimaNota reports the causal that stays 0.
        doc.ID_CAUS = doc.ID_CAUS_PAG = doc.PAGATO = 0;
    }
}

// Looks up the user's VAT code for a kind of summary, identified by description, rate, due-date
// regime and nature together. It returns 0 both for a kind recorded but not yet mapped and for one
// seen now for the first time, which is added to the table.
int TFatturaXML::importaIva(const std::string& desc, const std::string& esig, const std::string& natura,
                            Currency aliq) {
    zel::db::Transaction tr(db_);
    {
        zel::db::Statement s(tr, "select coalesce(ID_IVA, 0) from XML_IMPORT_IVA where coalesce(XML_IVA_DESC, '') = :D "
                                 "and coalesce(XML_IVA_ALIQ, 0) = :A and coalesce(XML_ESIGIBILITA, '') = :E "
                                 "and trim(coalesce(XML_NATURA, '')) = :N");
        // The query turns nulls into empty texts or zero, so a row stored without a nature matches
        // a summary without one; the nature is trimmed on both sides.
        s.Set("D", desc).Set("A", aliq).Set("E", esig).Set("N", Trim(natura));
        if (s.Next()) return s.GetInt(0);
    }
    // A new kind of summary: recorded unmapped, for the user to map in the settings.
    int id = Pk(tr, "ID_XML_IMPORT_IVA");
    tr.Execute("insert into XML_IMPORT_IVA (ID_XML_IMPORT_IVA, ID_XML_IMPORT, XML_IVA_DESC, XML_IVA_ALIQ, "
               "XML_ESIGIBILITA, XML_NATURA, ID_IVA) values (:ID, 1, :D, :A, :E, :N, 0)",
               {{"ID", id}, {"D", desc}, {"A", aliq}, {"E", esig}, {"N", Trim(natura)}});
    // Committed at once and independently of the file: the new kind stays recorded for mapping
    // even if loading the invoice then fails.
    tr.Commit();
    return 0;
}

int TFatturaXML::ArticoloPerCodici(const std::vector<TFeCodiceArticolo>& codici) {
    zel::db::Transaction tr(db_, zel::db::TransactionAccess::ReadOnly);
    return ArticoloPerCodiciIn(tr, codici);
}

int TFatturaXML::IvaPerAliquota(Currency aliquota) {
    zel::db::Transaction tr(db_, zel::db::TransactionAccess::ReadOnly);
    zel::db::Statement s(tr, "select min(ID_IVA) from IVA where coalesce(D, 0) = 0 and coalesce(IVAINDETR, 0) = 0 "
                             "and ALIVA = :A");
    s.Set("A", aliquota);
    // min() gives one row even when no rate matches, with a null in it, so having a row is not
    // enough to know that a code was found.
    return s.Next() && !s.IsNull(0) ? s.GetInt(0) : 0;
}

void TFatturaXML::ApriXML(const std::string& FileXML) {
    auto f = TGXML::ElaboraPA(FileXML);  // every body, or an error for the whole file
    std::vector<TImpDocumento> nuovi;
    // The list is emptied into `nuovi` so that Carica appends to an empty one. With two documents
    // loaded and a file whose third body fails, the swap in the handler brings back exactly those
    // two. ElaboraPA runs before the swap, so its errors do not touch the list.
    std::swap(nuovi, documenti);
    try {
        for (const auto& b : f->Body) Carica(*f, *b, std::filesystem::path(FileXML).filename().string());
    } catch (...) {
        std::swap(nuovi, documenti);  // nothing of a file that failed half-way
        throw;
    }
    // The documents of the new file go after those already loaded, keeping their order.
    nuovi.insert(nuovi.end(), std::make_move_iterator(documenti.begin()), std::make_move_iterator(documenti.end()));
    documenti = std::move(nuovi);
}

// Builds one document from the file's header and one of its bodies. The database lookups depend on
// earlier steps: the direction selects the counterpart, and the counterpart is needed for the
// duplicate search and the default account. The document joins `documenti` in the last statement,
// so a raise on the way adds nothing.
void TFatturaXML::Carica(const TFeXML& f, const TFeBodyXML& b, const std::string& file) {
    TImpDocumento d;
    d.NOME_FILE = file;
    d.IdTrasmittenteIdPaese = f.Trasmissione_trasmittente_idPaese;
    d.IdTrasmittenteIdCodice = f.Trasmissione_trasmittente_idCodice;
    d.ProgressivoInvio = f.Trasmissione_progressivoInvio;
    d.FormatoTrasmissione = f.Trasmissione_formatoTrasmissione;
    d.CodiceDestinatario = f.Trasmissione_codiceDestinatario;
    d.idPaeseCP = f.Fornitore_idPaese;
    d.idCodiceCP = f.Fornitore_idCodice;
    d.CodiceFiscaleCP = f.Fornitore_codiceFiscale;
    d.denominazioneCP = f.Fornitore_denominazione;
    d.NomeCP = f.Fornitore_nome;
    d.CognomeCP = f.Fornitore_cognome;
    d.RegimeFiscaleCP = f.Fornitore_regimefiscale;
    d.IndirizzoSedeCP = f.Fornitore_sede_indirizzo;
    d.CAPSedeCP = f.Fornitore_sede_cap;
    d.ComuneSedeCP = f.Fornitore_sede_comune;
    d.ProvinciaSedeCP = f.Fornitore_sede_provincia;
    d.NazioneSedeCP = f.Fornitore_sede_nazione;
    d.idPaeseCC = f.cliente_idPaese;
    d.idCodiceCC = f.cliente_idCodice;
    d.CodiceFiscaleCC = f.cliente_codiceFiscale;
    d.denominazioneCC = f.cliente_denominazione;
    d.NomeCC = f.cliente_nome;
    d.CognomeCC = f.cliente_cognome;
    d.IndirizzoSedeCC = f.cliente_sede_indirizzo;
    d.CAPSedeCC = f.cliente_sede_cap;
    d.ComuneSedeCC = f.cliente_sede_comune;
    d.ProvinciaSedeCC = f.cliente_sede_provincia;
    d.NazioneSedeCC = f.cliente_sede_nazione;

    d.TipoDocumento = b.documento_tipoDocumento;
    d.Divisa = b.documento_divisa;
    d.Data = b.documento_data;
    d.numero = b.documento_numero;
    d.TipoRitenuta = b.documento_ritenuta_tipoRitenuta;
    d.ImportoRitenuta = Importo(b.documento_ritenuta_importoRitenuta);
    d.AliquotaRitenuta = Importo(b.documento_ritenuta_aliquotaRitenuta);
    d.CausalePagamento = b.documento_ritenuta_causalePagamento;
    d.BolloVirtuale = b.documento_bollo_bolloVirtuale;
    d.ImportoBollo = Importo(b.documento_bollo_importoBollo);
    d.ImportoTotaleDocumento = Importo(b.documento_importoTotaleDocumento);
    d.Arrotondamento = Importo(b.documento_arrotondamento);
    if (!b.documento_causale.empty()) d.Causale = b.documento_causale.front();
    for (const auto& c : b.CassaPrevidenziale)
        d.cassa.push_back({c.TipoCassa, c.Natura, c.ritenuta, Importo(c.alCassa), Importo(c.importoContributoCassa),
                           Importo(c.imponibileCassa), Importo(c.aliquotaIva)});
    d.Art73 = b.documento_art73;

    // Direction: which side is the company (numbers compared after normalising).
    const std::string cc = NormalizzaPartitaIva(d.idCodiceCC), cp = NormalizzaPartitaIva(d.idCodiceCP);
    // The two tests add up: 1 when the company is the customer, 2 when it is the supplier, 3 when
    // it is both and 0 when it is neither.
    if (!myPIVA_.empty() && cc == myPIVA_) d.ACQ_VEN += 1;
    if (!myPIVA_.empty() && cp == myPIVA_) d.ACQ_VEN += 2;
    auto controparte = [&](const std::string& rag, const std::string& loc, const std::string& cap, const std::string& ind,
                           const std::string& prov, const std::string& naz, const std::string& paese,
                           const std::string& codice, const std::string& cf) {
        d.RAG = rag;
        d.LOCALITA = loc;
        d.CAP = cap;
        d.INDI = ind;
        d.PROV = prov;
        d.NAZIONE = naz;
        // Country and number are joined with a space, as in "IT 01234567890"; NormalizzaPartitaIva
        // undoes this for comparisons. Without a number the country is left out too.
        d.PIVA = Trim(codice).empty() ? "" : paese + " " + codice;
        d.CFIS = cf;
    };
    // An invoice with the company on both sides (3) is treated like a purchase: the supplier's
    // side becomes the counterpart. With 0 no counterpart is looked up and no causal is set here.
    if (d.ACQ_VEN == 1 || d.ACQ_VEN == 3) {
        auto r = CercaFornitore(d.idCodiceCP, d.CodiceFiscaleCP);
        d.ID_FOR = r.ID_FOR;
        d.CCON = r.CCON;
        d.ID_PAG = r.ID_PAG;
        controparte(f.Fornitore_fornitore(), d.ComuneSedeCP, d.CAPSedeCP, d.IndirizzoSedeCP,
                    d.ProvinciaSedeCP, d.NazioneSedeCP, d.idPaeseCP, d.idCodiceCP, d.CodiceFiscaleCP);
        GetCausali(d, TTipoFattura::tfAcquisto, d.TipoDocumento);
    } else if (d.ACQ_VEN == 2) {
        auto r = CercaCliente(d.idCodiceCC, d.CodiceFiscaleCC);
        d.ID_CLI = r.ID_CLI;
        d.CCON = r.CCON;
        d.ID_PAG = r.ID_PAG;
        controparte(f.Cliente_cliente(), d.ComuneSedeCC, d.CAPSedeCC, d.IndirizzoSedeCC,
                    d.ProvinciaSedeCC, d.NazioneSedeCC, d.idPaeseCC, d.idCodiceCC, d.CodiceFiscaleCC);
        GetCausali(d, TTipoFattura::tfVendita, d.TipoDocumento);
    }

    // The same invoice already posted or received: the import window shows it.
    const int controparte_id = d.ID_FOR > 0 ? d.ID_FOR : d.ID_CLI;
    // A counterpart not found in the database has no key to search by, so the duplicate search is
    // skipped and the date is not checked here; the posting steps check it again.
    if (controparte_id > 0) {
        zel::db::Transaction tr(db_, zel::db::TransactionAccess::ReadOnly);
        zel::TDateTime data{};
        int a = 0, m = 0, g = 0;
        if (d.Data.size() != 10 || std::sscanf(d.Data.c_str(), "%4d-%2d-%2d", &a, &m, &g) != 3 ||
            !zel::TryEncodeDate(a, m, g, data))
            throw EFatturaRicevuta("'" + d.Data + "' non è una data valida (aaaa-mm-gg)");
        {
            zel::db::Statement s(tr, "select first 1 ID_PN from PN where NSOGG = :S and TSOGG = :T and DATDOC = :D "
                                     "and NDOCALFA = :N");
            // TSOGG tells the two number ranges apart: 1 for a supplier, 0 for a customer. Without
            // it customer 7 and supplier 7 would be taken for the same party.
            s.Set("S", controparte_id).Set("T", d.ID_FOR > 0 ? 1 : 0).Set("D", data).Set("N", d.numero);
            if (s.Next()) d.ckPN = s.GetInt(0);
        }
        if (d.ID_FOR > 0) {
            zel::db::Statement s(tr, "select first 1 ID_CARICO from CARICO where ID_FOR = :F and NDOCALFA = :N "
                                     "and DATDOC = :D");
            s.Set("F", d.ID_FOR).Set("N", d.numero).Set("D", data);
            if (s.Next()) d.ckCARICO = s.GetInt(0);
        }
    }

    for (const auto& o : b.ordiniAcquisto)
        d.ordini.push_back({Righe(o.riferimentoNumeroLinea), o.idDocumento, o.data, o.numItem,
                            o.codiceCommessaConvenzione, o.codiceCup, o.codiceCig});
    for (const auto& x : b.ddt) d.ddt.push_back({x.numeroDDT, x.dataDDT, Righe(x.riferimentoNumeroLinea)});

    // The supplier's own account, when it has one, is given to every line and later decides which
    // cost account the line is posted to.
    std::string ccoFornitore;
    if (d.ID_FOR > 0) {
        zel::db::Transaction tr(db_, zel::db::TransactionAccess::ReadOnly);
        zel::db::Statement s(tr, "select CCO from FORN where ID_FOR = :ID and coalesce(D, 0) = 0");
        s.Set("ID", d.ID_FOR);
        if (s.Next()) ccoFornitore = Trim(s.GetString(0));
    }
    for (const auto& l : b.dettaglioLinee) {
        TImpRiga r;
        r.numeroLINEA = l.numeroLinea;
        r.tipoCessione = l.tipoCessionePrestazione;
        // Only a line with item codes gets an item lookup and CARICO 1, the mark importaCarico
        // requires. A line without codes is flagged with RL instead.
        if (l.codiceArticolo.empty()) {
            r.RL = 1;
        } else {
            for (size_t i = 0; i < l.codiceArticolo.size(); ++i) {
                // Both strings get one text per code, even an empty one, so that position i in one
                // belongs to position i in the other when CodiciRiga splits them.
                r.codiceTipo += (i ? "\r\n" : "") + l.codiceArticolo[i].tipo;
                r.codiceValore += (i ? "\r\n" : "") + l.codiceArticolo[i].valore;
            }
            r.ID_AAA = ArticoloPerCodici(l.codiceArticolo);
            r.CARICO = 1;
            // 1 marks an item that must be created; importaCarico searches again before it creates
            // one.
            r.NUOVO = r.ID_AAA > 0 ? 0 : 1;
        }
        r.descrizione = l.descrizione;
        r.quantita = Importo(l.quantita);
        r.unitaMisura = l.unitaMisura;
        r.dataInizioPeriodo = l.dataInizioPeriodo;
        r.dataFinePeriodo = l.dataFinePeriodo;
        r.prezzoUnitario = Importo(l.prezzoUnitario);
        for (size_t i = 0; i < l.scontoMaggiorazione.size(); ++i) {
            const auto& s = l.scontoMaggiorazione[i];
            // The single discount fields hold the first discount or surcharge; `sconti` keeps all
            // of them as text.
            if (i == 0) {
                r.scontoTipo = s.tipo;
                r.scontoPercentuale = Importo(s.percentuale);
                r.scontoImporto = Importo(s.importo);
            }
            r.sconti.push_back({s.tipo, s.percentuale, s.importo});
        }
        r.prezzoTotale = Importo(l.prezzoTotale);
        r.aliquotaIva = Importo(l.aliquotaIva);
        // A first guess from the rate alone. CodiciIvaRighe replaces it with the code mapped for a
        // summary of the same rate.
        r.ID_IVA = IvaPerAliquota(r.aliquotaIva);
        if (!ccoFornitore.empty()) r.CCO = ccoFornitore;
        r.ritenuta = l.ritenuta;
        r.natura = l.Natura;
        r.riferimentoAmministrazione = l.riferimentoAmministrazione;
        std::string testo;
        for (size_t i = 0; i < l.altriDatiGestionali.size(); ++i) {
            const auto& a = l.altriDatiGestionali[i];
            if (i == 0) {
                r.adgTipoDato = a.tipoDato;
                r.adgTesto = a.testo;
                r.adgNUMERO = a.numero;
                r.adgData = a.data;
            }
            r.adg.push_back({a.tipoDato, a.testo, a.numero, a.data});
            // Collects the management data for the description: a line "Olio" with type "LOTTO"
            // and text "A1" becomes "Olio LOTTO:A1" followed by two spaces.
            testo += a.tipoDato + ":" + a.testo + a.numero + a.data + "  ";
        }
        if (!testo.empty()) r.descrizione = l.descrizione + " " + testo;
        d.righe.push_back(std::move(r));
    }
    const bool notaCredito = d.TipoDocumento == "TD04";
    // A credit note's summaries change sign on loading, so 100.00 in the file becomes -100.00. Its
    // lines and payments keep the sign of the file, which the posting code has to allow for.
    auto segno = [&](const std::string& s) { return notaCredito ? -Importo(s) : Importo(s); };
    for (const auto& rv : b.riepilogo) {
        TImpIva v;
        v.AliquotaIVA = Importo(rv.aliquotaIva);
        v.ID_IVA = IvaPerAliquota(v.AliquotaIVA);
        v.Natura = rv.Natura;
        v.SpeseAccessorie = segno(rv.speseAccessorie);
        v.Arrotondamento = segno(rv.arrotondamento);
        v.ImponibileImporto = segno(rv.imponibileImporto);
        v.Imposta = segno(rv.imposta);
        v.EsigibilitaIVA = rv.esigibilitaIva;
        v.RiferimentoNormativo = rv.riferimentoNormativo;
        // The code that counts comes from the user's mapping, not from the rate. It is 0 while
        // this kind of summary is unmapped, which controlliPrePrimaNota reports.
        v.ID_IVA = importaIva(v.RiferimentoNormativo, v.EsigibilitaIVA, v.Natura, v.AliquotaIVA);
        d.iva.push_back(std::move(v));
    }
    for (const auto& p : b.Pagamento)
        for (const auto& q : p.dettaglioPagamento) {
            // Filled by position, so this list and the fields of TImpPagamento must stay in the
            // same order.
            TImpPagamento x{q.Beneficiario, q.ModalitaPagamento, q.DataRiferimentoTerminiPagamento,
                            std::to_string(q.GiorniTerminiPagamento), q.DataScadenzaPagamento, q.CodUfficioPostale,
                            q.CognomeQuietanzante, q.NomeQuietanzante, q.CFQuietanzante, q.TitoloQuietanzante,
                            q.IstitutoFinanziario, q.IBAN, q.ABI, q.CAB, q.BIC, q.ScontoPagamentoAnticipato,
                            q.DataLimitePagamentoAnticipato, q.PenalitaPagamentiRitardati, q.DataDecorrenzaPenale,
                            q.CodicePagamento, Importo(q.ImportoPagamento)};
            d.pagamenti.push_back(std::move(x));
        }
    // The order is written on the lines only when the document names exactly one; with several,
    // the lines stay without it.
    if (d.ordini.size() == 1)
        for (auto& r : d.righe) r.ORDINE = "ORDINE -> " + d.ordini.front().IdDocumentoORD;
    d.allegati = b.Allegati;
    documenti.push_back(std::move(d));
}

// Collects every problem instead of stopping at the first. The result is whether `messaggi` is
// empty, so the caller must pass an empty list: a message already in it makes the answer false.
bool TFatturaXML::controlliPrePrimaNota(std::vector<std::string>& messaggi) const {
    zel::db::Transaction tr(db_, zel::db::TransactionAccess::ReadOnly);
    for (const auto& d : documenti) {
        if (d.ID_CAUS == 0)
            messaggi.push_back("Manca la causale contabile sul documento n°" + d.numero + " (tipo " + d.TipoDocumento +
                               ": impostarla in \"Impostazioni importazione fatture\")");
        for (const auto& v : d.iva)
            if (v.ID_IVA == 0)
                messaggi.push_back("Manca associazione aliquota iva con quella di Zelvora su documento n°" + d.numero);
        // A sale comes back as a sales document, with the sides of its own kind.
        if (d.ID_CAUS != 0 && d.ACQ_VEN != 2 && d.PN && d.ckPN == 0) {
            zel::db::Statement s(tr, "select DESCON, coalesce(ACC, 0) from CAUS where ID_CAUS = :C");
            s.Set("C", d.ID_CAUS);
            if (s.Next()) {
                // Document type and causal must agree in both directions: a TD04 needs a causal
                // with ACC set, any other type one without it. A mismatch would post the amounts
                // on the opposite sides.
                const bool nota = d.TipoDocumento == "TD04", accredito = s.GetInt(1) != 0;
                const std::string causale = s.IsNull(0) ? std::string() : Trim(s.GetString(0));
                if (nota && !accredito)
                    messaggi.push_back("La nota di credito n°" + d.numero + " ha la causale \"" + causale +
                                       "\" di una fattura: scegliere una causale di nota di credito");
                else if (!nota && accredito)
                    messaggi.push_back("La fattura n°" + d.numero + " ha la causale \"" + causale +
                                       "\" di una nota di credito: scegliere una causale di fattura");
            }
        }
        // The withholding is later posted to this account, so it must exist in the chart of
        // accounts beforehand; one message is added for every document that needs it.
        if (d.ImportoRitenuta > Currency() && d.ACQ_VEN != 2) {
            zel::db::Statement s(tr, "select count(*) from PDC_IT where CCO = :C");
            s.Set("C", std::string(kContoRitenuteDaVersare));
            if (!s.Next() || s.GetInt64(0) == 0)
                messaggi.push_back(std::string("Manca il conto ") + kContoRitenuteDaVersare +
                                   " (Erario c/ritenute da versare) per la ritenuta del documento n°" + d.numero);
        }
    }
    return messaggi.empty();
}

// Run after the user has changed the import settings: it refreshes the causals and fills in the
// missing VAT codes of documents already loaded, without reading the files again.
void TFatturaXML::RiapplicaImpostazioni() {
    for (auto& d : documenti) {
        // An invoice between others has no setting of its own: its causal is the user's.
        if (d.ACQ_VEN != 0) {
            TImpDocumento x;
            GetCausali(x, d.ACQ_VEN == 2 ? TTipoFattura::tfVendita : TTipoFattura::tfAcquisto, d.TipoDocumento);
            // Read into a scratch document because GetCausali clears its fields when there is no
            // setting. This way a missing setting keeps the causal the document already has, while
            // an existing one replaces it.
            if (x.ID_CAUS != 0) {
                d.ID_CAUS = x.ID_CAUS;
                d.ID_CAUS_PAG = x.ID_CAUS_PAG;
                d.PAGATO = x.PAGATO;
            }
        }
        // The mapping is found by the summary's whole kind, as it was recorded.
        for (auto& v : d.iva)
            if (v.ID_IVA == 0) v.ID_IVA = importaIva(v.RiferimentoNormativo, v.EsigibilitaIVA, v.Natura, v.AliquotaIVA);
    }
    // Comes last because it copies the summaries' codes, which the loop above may just have filled
    // in.
    CodiciIvaRighe();
}

// Gives each line the mapped code of a summary with the same rate. An unmapped summary is passed
// over, so the line then keeps the code found from the rate in Carica.
void TFatturaXML::CodiciIvaRighe() {
    for (auto& d : documenti)
        for (auto& r : d.righe)
            for (const auto& v : d.iva)
                if (v.AliquotaIVA == r.aliquotaIva && v.ID_IVA > 0) r.ID_IVA = v.ID_IVA;
}

namespace {

std::optional<zel::TDateTime> DataIso(const std::string& t) {
    int a = 0, m = 0, g = 0;
    zel::TDateTime d{};
    // The length test is needed because sscanf ignores what follows the day: "2024-05-31+02:00"
    // would otherwise pass as a plain date.
    if (t.size() != 10 || std::sscanf(t.c_str(), "%4d-%2d-%2d", &a, &m, &g) != 3 || !zel::TryEncodeDate(a, m, g, d))
        return std::nullopt;
    return d;
}

}  // namespace

// Appends one entry per eligible document to the model `pn` and leaves saving it to others. Each
// entry is filled with subject, costs, VAT and totals, then generated, and only then completed
// with the withholding and the file's due dates. It returns false when an entry cannot be
// generated; entries appended before stay in the model.
bool TFatturaXML::ImportaPrimaNotaNew(TModelloPN& pn, int anno) {
    int prima = -1;
    for (const TImpDocumento& d : documenti) {
        // A sale comes back as a sales document, which posts itself.
        if (!d.PN || d.ckPN != 0 || d.ACQ_VEN == 2) continue;
        const auto datdoc = DataIso(d.Data);
        if (!datdoc) throw EFatturaRicevuta("'" + d.Data + "' non è una data valida (aaaa-mm-gg)");
        auto& s = pn.Append();
        // Remembers the index of the first entry added in this run, so that both exits can bring
        // the user back to it.
        if (prima < 0) prima = pn.NumeroScritture() - 1;
        pn.SetANNO(anno);
        // The causal is set before TSOGG is read, since the subject kind of the entry comes from
        // it: 0 takes the customer's key, 1 the supplier's.
        pn.SetID_CAUS(d.ID_CAUS);
        if (s.Pn.TSOGG() == 0) {
            pn.SetNSOGG(d.ID_CLI);
            // Without a customer key the name from the file stands in: the company name or, when
            // that is empty, surname and first name.
            if (d.ID_CLI == 0) s.CF_SOGGETTO = d.denominazioneCC.empty() ? Trim(d.CognomeCC + " " + d.NomeCC)
                                                                          : d.denominazioneCC;
        } else if (s.Pn.TSOGG() == 1) {
            pn.SetNSOGG(d.ID_FOR);
            if (d.ID_FOR == 0) s.CF_SOGGETTO = d.denominazioneCP.empty() ? Trim(d.CognomeCP + " " + d.NomeCP)
                                                                          : d.denominazioneCP;
        }
        // A counterpart still to be created gets its account when the entry is written.
        if (d.CCON != "NUOVO") s.CF_CCON = d.CCON;
        pn.SetNDOCALFA(d.numero);
        pn.SetDATDOC(*datdoc);
        // The registration date is the day of reception without its time, or today when no
        // reception date was given.
        s.Pn.SetDATREG(DataRicezione.Val != 0 ? zel::DateOf(DataRicezione) : zel::Date());
        int idPag = d.ID_PAG;
        std::string nazione = d.NazioneSedeCP;
        {
            zel::db::Transaction tr(db_, zel::db::TransactionAccess::ReadOnly);
            // The counterpart's payment terms come first; only when it has none is the payment
            // mode of the first detail in the file looked up.
            if (idPag < 1 && !d.pagamenti.empty()) {
                zel::db::Statement st(tr, "select first 1 ID_PAG from PAGAMEN where COD_MP = :MP order by ID_PAG");
                st.Set("MP", d.pagamenti.front().ModalitaPagamento);
                if (st.Next() && !st.IsNull(0)) idPag = st.GetInt(0);
            }
            // Replaces the two-letter country code with the country's name, keeping the code when
            // no name is found.
            const std::string nome = ISO_2Stato(tr, d.NazioneSedeCP);
            if (!nome.empty()) nazione = nome;
        }
        pn.SetID_PAG(idPag);

        // The account of the causal's second column serves lines without one of their own. A
        // causal with fewer than two columns gives an empty account.
        const std::string contoDefault = s.CAUSCOL.size() >= 2 ? Trim(s.CAUSCOL[1].CCO()) : std::string();
        for (const TImpRiga& r : d.righe)
            pn.AddCosto(Trim(r.CCO).empty() ? contoDefault : Trim(r.CCO), r.prezzoTotale, r.scontoImporto);
        // A pension-fund contribution is a cost of the services it is charged on:
        // the account of the first line.
        const std::string contoCassa =
            !d.righe.empty() && !Trim(d.righe.front().CCO).empty() ? Trim(d.righe.front().CCO) : contoDefault;
        for (const TImpCassa& c : d.cassa) pn.AddCosto(contoCassa, c.ImportoContributoCassa, {});
        Currency imponibile, imposta, importo;
        for (const TImpIva& v : d.iva) {
            // One row per summary: 100.00 taxable and 22.00 tax give 122.00. The same amounts are
            // summed for the entry's totals, with the sign Carica gave them.
            s.CAST_IVA.push_back({0, v.ID_IVA, v.ImponibileImporto, v.Imposta, v.ImponibileImporto + v.Imposta});
            imponibile += v.ImponibileImporto;
            imposta += v.Imposta;
            importo += v.ImponibileImporto + v.Imposta;
        }
        auto& t = s.TOTALI;
        t.RAG = d.RAG;
        t.LOCALITA = d.LOCALITA;
        t.CAP = d.CAPSedeCP;
        t.INDI = d.INDI;
        t.PROV = d.PROV;
        t.NAZIONE = nazione;
        t.CFIS = d.CFIS;
        t.PIVA = d.PIVA;
        // An invoice between two others names no counterpart of ours: the causal's
        // subject kind says which side of the file the entry is with.
        if (d.ACQ_VEN == 0 && t.RAG.empty()) {
            const bool cliente = s.Pn.TSOGG() == 0;
            const auto piva = [](const std::string& paese, const std::string& codice) {
                return Trim(codice).empty() ? std::string() : paese + " " + codice;
            };
            t.RAG = cliente ? Trim(d.denominazioneCC.empty() ? d.CognomeCC + " " + d.NomeCC : d.denominazioneCC)
                            : Trim(d.denominazioneCP.empty() ? d.CognomeCP + " " + d.NomeCP : d.denominazioneCP);
            t.LOCALITA = cliente ? d.ComuneSedeCC : d.ComuneSedeCP;
            t.CAP = cliente ? d.CAPSedeCC : d.CAPSedeCP;
            t.INDI = cliente ? d.IndirizzoSedeCC : d.IndirizzoSedeCP;
            t.PROV = cliente ? d.ProvinciaSedeCC : d.ProvinciaSedeCP;
            t.CFIS = cliente ? d.CodiceFiscaleCC : d.CodiceFiscaleCP;
            t.PIVA = cliente ? piva(d.idPaeseCC, d.idCodiceCC) : piva(d.idPaeseCP, d.idCodiceCP);
        }
        t.NOME_FILE = d.NOME_FILE;
        t.IMPONIBILE = imponibile;
        const bool notaCredito = d.TipoDocumento == "TD04";
        // Carica made a credit note's summaries negative. When the last cost row is positive, tax
        // and total are turned back to match it: a total of -122.00 becomes 122.00. With a
        // negative last cost, or none, they stay as they are.
        const bool negativa =
            notaCredito && !s.COSTI.empty() && s.COSTI.back().CIFRA_P + s.COSTI.back().CIFRA_N > Currency();
        t.IMPOSTA = negativa ? -imposta : imposta;
        t.IMPORTO = negativa ? -importo : importo;
        // Everything set so far is input to this call. The withholding rows and the due dates must
        // wait until after it, because they build on the rows and the plan it creates.
        if (!pn.GeneraScritturaDaFattura()) {
            if (prima >= 0) pn.Vai(prima);
            return false;
        }

        // The withholding: taken from what the supplier is owed, owed to the tax office.
        const Currency ritenuta = d.ImportoRitenuta.Abs();
        if (!ritenuta.IsZero() && !s.PNCONT.empty()) {
            // The side of the first generated row decides. When it is a credit, the counterpart is
            // debited and the tax office credited: with 1220.00 owed and 200.00 withheld, 1020.00
            // remains. When it is a debit, both sides are swapped.
            const bool avere = s.PNCONT.front().R.DARAV() == "A";
            auto& f = pn.AggiungiRiga(s.CF_CCON);
            f.PDC_IT_DES = s.CF_SOGGETTO;
            f.Soggetto = true;
            const int rf = static_cast<int>(s.PNCONT.size()) - 1;
            avere ? pn.SetDARE(rf, ritenuta) : pn.SetAVERE(rf, ritenuta);
            pn.AggiungiRiga(kContoRitenuteDaVersare);
            const int re = static_cast<int>(s.PNCONT.size()) - 1;
            avere ? pn.SetAVERE(re, ritenuta) : pn.SetDARE(re, ritenuta);
        }

        // The due dates of the file, in the order of its payment details, over the generated plan.
        std::size_t i = 0;
        for (const TImpPagamento& p : d.pagamenti) {
            // The file has more payment details than the plan has due dates: one is added and
            // takes the entry, subject and protocol keys of the last. `prec` is copied before the
            // list grows.
            if (i >= s.SCADFA.size()) {
                const rSCADFA prec = s.SCADFA.empty() ? rSCADFA{} : s.SCADFA.back().R;
                auto& n = pn.AggiungiScadenza();
                n.R.SetID_PN(prec.ID_PN());
                n.R.SetCF(prec.CF());
                n.R.SetID_CHI(prec.ID_CHI());
                n.R.SetNPROT(prec.NPROT());
            }
            auto& r = s.SCADFA[i].R;
            const auto scad = DataIso(p.DataScadenzaPagamento);
            // A payment without a readable due date falls due on the document's date.
            r.SetSCAD(scad ? scad : TDataNull(*datdoc));
            // A credit note's amount is forced negative whatever its sign in the file. In the
            // remaining case, an ordinary invoice without withholding, SetIMPOR is not called and
            // the plan's amount stands.
            if (notaCredito) r.SetIMPOR(-p.ImportoPagamento.Abs());
            // What is paid is the file's amount: the total less the withholding.
            else if (!ritenuta.IsZero()) r.SetIMPOR(p.ImportoPagamento);
            ++i;
        }
        // Without payment details the generated plan still holds the gross amount, so the
        // withholding comes off the last due date: 1220.00 less 200.00 gives 1020.00, and for a
        // credit note -1220.00 becomes -1020.00.
        if (!ritenuta.IsZero() && d.pagamenti.empty() && !s.SCADFA.empty()) {
            auto& r = s.SCADFA.back().R;
            r.SetIMPOR(r.IMPOR() - (notaCredito ? -ritenuta : ritenuta));
        }
    }
    if (prima >= 0) pn.Vai(prima);
    return true;
}

// Creates the supplier from the data of the file inside the caller's transaction and puts the new
// key in `d`. importaCarico passes its working copy, so a key from a failed transaction does not
// reach the list.
void TFatturaXML::addFornitore(zel::db::Transaction& tr, const TAmbienteRecord& amb, TImpDocumento& d) {
    rFORN f;
    f.Carica(amb, 0);
    // The name prepared by Carica is preferred; otherwise it is the company name or, failing that,
    // surname and first name.
    f.SetRAG(d.RAG.empty() ? Trim(d.denominazioneCP.empty() ? d.CognomeCP + " " + d.NomeCP : d.denominazioneCP) : d.RAG);
    f.SetLOCALITA(d.LOCALITA);
    f.SetCAP(d.CAPSedeCP);
    f.SetINDI(d.INDI);
    f.SetPROV(d.PROV);
    const std::string nome = ISO_2Stato(tr, d.NazioneSedeCP);
    f.SetNAZIONE(nome.empty() ? d.NazioneSedeCP : nome);
    f.SetPIVA(d.PIVA);
    f.SetCFIS(d.CFIS);
    d.ID_FOR = f.SalvaIn(tr);
}

void TFatturaXML::AggiungiArticolo(zel::db::Transaction& tr, const TAmbienteRecord& amb, TImpRiga& r, int ID_FOR) {
    std::string coda, codn, codf;
    for (const TFeCodiceArticolo& c : CodiciRiga(r)) {
        const std::string t = zel::UpperCase(Trim(c.tipo));
        // Sorts the codes by type, the first of each kind winning: EAN 8001, CUSTOM X1 and another
        // type with 77 give codn 8001, coda X1 and codf 77. A code that cannot take its own place
        // falls to the last test, so a second EAN can become codf. The limit of 20 characters is
        // the one ArticoloPerCodiciIn searches with.
        if (t == "EAN" && codn.empty() && c.valore != "0") codn = c.valore;
        else if (t == "CUSTOM" && coda.empty()) coda = c.valore;
        else if (codf.empty() && !c.valore.empty() && c.valore != "0" && c.valore.size() <= 20) codf = c.valore;
    }
    rAAA a;
    a.Carica(amb, 0);
    a.SetDES(Trim(r.descrizione));
    a.SetCODA(coda);
    a.SetCODN(codn);
    a.SetACQ(r.prezzoUnitario.ToDouble());
    // The item is saved first because its key is needed by the supplier's code row and by the
    // line.
    r.ID_AAA = a.SalvaIn(tr);
    r.NUOVO = 0;
    // A code of another kind is the supplier's own: kept as its code for the item,
    // so that its next invoice finds the item.
    if (ID_FOR > 0 && !codf.empty())
        tr.Execute("insert into AAA_FOR (ID_AAA, ID_FOR, CODF, ACQ, CP) values (:A, :F, :C, :Q, 0)",
                   {{"A", r.ID_AAA}, {"F", ID_FOR}, {"C", codf}, {"Q", r.prezzoUnitario}});
    // The account is read back from the saved row and replaces the line's; a null there gives an
    // empty text.
    zel::db::Statement s(tr, "select CCO from AAA where ID_AAA = :ID");
    s.Set("ID", r.ID_AAA);
    r.CCO = s.Next() && !s.IsNull(0) ? Trim(s.GetString(0)) : std::string();
}

// Records the goods of the purchases and returns how many documents were written. Each document
// has its own unit of work, so those already done stay saved when a later one raises.
int TFatturaXML::importaCarico(const TAmbienteRecord& amb) {
    int n = 0;
    for (TImpDocumento& d : documenti) {
        // Takes documents not yet recorded, selected by the user and with the company as customer
        // only; an invoice with the company on both sides (3) is left out.
        if (d.ckCARICO != 0 || !d.CARICO || d.ACQ_VEN != 1) continue;
        const auto datdoc = DataIso(d.Data);
        if (!datdoc) throw EFatturaRicevuta("'" + d.Data + "' non è una data valida (aaaa-mm-gg)");
        // Keys given out inside a transaction that fails are not kept in the model.
        TImpDocumento copia = d;
        UnitaDiLavoro(amb.Connessione(), [&](zel::db::Transaction& tr) {
            // The supplier and the items the file names may have been created since it
            // was loaded (by the entry's save, by another invoice of the same run).
            if (copia.ID_FOR == 0) copia.ID_FOR = CercaFornitoreIn(tr, copia.idCodiceCP, copia.CodiceFiscaleCP).ID_FOR;
            if (copia.ID_FOR == 0) addFornitore(tr, amb, copia);
            const int id = Pk(tr, "ID_CARICO");
            tr.Execute("insert into CARICO (ID_CARICO, ID_FOR, NDOC, NDOCALFA, NOTE, CS, DATDOC) values "
                       "(:ID, :F, null, :N, 'Import XML', 'C', :D)",
                       {{"ID", id}, {"F", copia.ID_FOR}, {"N", copia.numero}, {"D", *datdoc}});
            for (TImpRiga& r : copia.righe) {
                if (r.CARICO != 1) continue;
                // The search runs in the same transaction that creates items: when two lines carry
                // the same new code, the first creates the item and the second finds it instead of
                // adding a duplicate.
                if (r.NUOVO == 1 || r.ID_AAA == 0) {
                    r.ID_AAA = ArticoloPerCodiciIn(tr, CodiciRiga(r));
                    if (r.ID_AAA > 0) r.NUOVO = 0;
                    else AggiungiArticolo(tr, amb, r, copia.ID_FOR);
                }
                tr.Execute("insert into CARICO_DET (ID_CARICO, ID_AAA, ID_LOTTO, QUAN, PREZZO, ID_M, CS, LISTINO, SCONTO) "
                           "values (:C, :A, null, :Q, :P, 1, 'C', null, null)",
                           {{"C", id}, {"A", r.ID_AAA}, {"Q", r.quantita}, {"P", r.prezzoUnitario}});
            }
            copia.ckCARICO = id;
        });
        // The copy, with the new keys of supplier, items and goods record, replaces the document
        // only after the unit of work has ended without raising.
        d = std::move(copia);
        ++n;
    }
    return n;
}

namespace {
// "125/A" -> 125 and "/A"; "AB12" -> 0 and "AB12"; "125" -> 125 and "".
std::pair<int, std::string> NumeroDocumento(const std::string& numero) {
    std::size_t i = 0;
    while (i < numero.size() && std::isdigit(static_cast<unsigned char>(numero[i]))) ++i;
    // Nine digits is the most that fits an int whatever the digits are. A longer run such as
    // "1234567890" is kept whole as text with number 0, like a number that starts with a letter.
    if (i == 0 || i > 9) return {0, numero};
    return {std::stoi(numero.substr(0, i)), numero.substr(i)};
}
}  // namespace

// Turns an invoice issued by the company back into a sales document with its accounting entry,
// creating the customer when needed. It returns the entry's key, or 0 when none was made. `d` is
// changed only after the commit, so it keeps its state if anything raises.
int TFatturaXML::Importazione(const TAmbienteRecord& amb, TImpDocumento& d, int decimali) {
    const auto datdoc = DataIso(d.Data);
    if (!datdoc) throw EFatturaRicevuta("'" + d.Data + "' non è una data valida (aaaa-mm-gg)");
    TImpDocumento copia = d;
    int idPn = 0;
    TTransazioneDati t(amb.Connessione());
    zel::db::Transaction& tr = t.Tr();
    int idNomedoc = 0, idTipodoc = 0, idNum = 0, num = 0;
    {
        // The settings row of the document type leads to the kind of document to create and to its
        // numbering. When any link is missing the import stops before anything is written.
        zel::db::Statement s(tr, "select X.ID_NOMEDOC, D.ID_TIPODOC, N.ID_NUM, N.NUM from XML_IMPORT X "
                                 "join NOMEDOC D on D.ID_NOMEDOC = X.ID_NOMEDOC join NUMERAZIONE N on N.ID_NUM = D.ID_NUM "
                                 "where X.SOGG = 1 and X.COD_TD = :TD");
        s.Set("TD", copia.TipoDocumento);
        if (!s.Next())
            throw EFatturaRicevuta("Manca il documento da usare per le fatture di vendita " + copia.TipoDocumento +
                                   " nelle impostazioni di importazione");
        idNomedoc = s.GetInt(0);
        idTipodoc = s.IsNull(1) ? 0 : s.GetInt(1);
        idNum = s.GetInt(2);
        num = s.IsNull(3) ? 0 : s.GetInt(3);
    }
    rDOCMAST r;
    r.Init(0);
    r.SetID_TIPODOC(idTipodoc);
    r.SetID_NOMEDOC(amb, idNomedoc);
    if (copia.ID_CLI < 1) {
        rCCC c;
        c.Carica(amb, 0);
        c.SetRAG(Trim(copia.denominazioneCC).empty() ? Trim(copia.NomeCC + " " + copia.CognomeCC) : copia.denominazioneCC);
        c.SetLOCALITA(copia.LOCALITA);
        c.SetCAP(copia.CAP);
        c.SetINDI(copia.INDI);
        c.SetPROV(copia.PROV);
        c.SetNAZIONE(copia.NAZIONE);
        c.SetPIVA(copia.PIVA);
        c.SetCFIS(copia.CFIS);
        // Saved before the document, which needs the customer's key; its name falls back to first
        // name and surname when the company name is blank.
        copia.ID_CLI = c.SalvaIn(tr);
    }
    r.SetID_CLI(amb, copia.ID_CLI);
    r.SetDATDOC(*datdoc);
    const auto [numdoc, alfadoc] = NumeroDocumento(copia.numero);
    r.SetNUMDOC(numdoc);
    r.SetALFADOC(alfadoc);
    // NUM is the next number to give out. When the invoice uses exactly that one the counter moves
    // on: with NUM at 125, "125/A" sets it to 126. Any other number leaves the counter alone.
    if (numdoc == num && numdoc > 0)
        tr.Execute("update NUMERAZIONE set NUM = :N where ID_NUM = :I", {{"N", num + 1}, {"I", idNum}});
    r.SetIVAINC(0);
    for (const TImpRiga& l : copia.righe) {
        rDOCDET x;
        x.Init(0);
        if (l.ID_AAA > 0) {
            x.SetID_AAA(amb, l.ID_AAA);
        } else {
            // A line without a known item is saved under item -1, with its description as free
            // text.
            x.SetID_AAA(amb, -1);
            x.SetMEMO(l.descrizione);
        }
        x.SetQUANTITA(l.quantita);
        x.SetPREZZO(l.prezzoUnitario.ToDouble());
        // No percentage is stored as an empty text, not as "0".
        x.SetSCONTO(l.scontoPercentuale.IsZero() ? std::string() : l.scontoPercentuale.ToString());
        x.SetSCONTOCAL(l.scontoImporto);
        // The unit as written, found without regard to case or added.
        int um = 0;
        if (!Trim(l.unitaMisura).empty()) {
            zel::db::Statement s(tr, "select first 1 ID_UM from UM where upper(UM) = :U order by ID_UM");
            s.Set("U", zel::UpperCase(Trim(l.unitaMisura)));
            if (s.Next()) um = s.GetInt(0);
            else {
                um = Pk(tr, "ID_UM");
                tr.Execute("insert into UM (ID_UM, UM, TIPO) values (:ID, :U, 0)", {{"ID", um}, {"U", Trim(l.unitaMisura)}});
            }
        }
        x.SetID_UM(um);
        x.SetID_IVA(l.ID_IVA);
        x.SetIMPONIBILE(l.prezzoTotale);
        // The rate to a whole number, halves to even.
        const long double aliquota = std::nearbyint(static_cast<long double>(l.aliquotaIva.ToDouble()));
        // Rate 22 gives the factor 1.22, so a price of 10.00 becomes 12.20. The unit price is
        // rounded to `decimali` places, the line amount always to two.
        const Currency fattore = Currency::FromDouble(static_cast<double>((aliquota + 100) / 100));
        x.SetPREZZOIVATO(Arrotonda(l.prezzoUnitario * fattore, decimali).ToDouble());
        x.SetIMPORTO(Arrotonda(l.prezzoTotale * fattore, 2));
        r.AggiungiRiga(x);
    }
    r.SetID_CAUS(copia.ID_CAUS);
    // The document is saved first because FAIPRIMA_NOTA works from its key. A result below 1 here,
    // or below 0 there, raises before the commit.
    const int idDoc = r.Salva(amb);
    if (idDoc < 1) throw EFatturaRicevuta("Documento " + copia.numero + " non salvato");
    TAmbienteFaiPrimaNota fp;
    fp.Rec = amb;
    idPn = FAIPRIMA_NOTA(fp, idDoc);
    if (idPn < 0) throw EFatturaRicevuta("Documento " + copia.numero + " non registrato in prima nota");
    // 0 means that no entry was made: the due dates and the VAT register are then left alone and
    // the document is still committed.
    if (idPn > 0) {
        // The due dates generated with the entry are replaced by those in the file, inserted
        // below; otherwise the same amounts would fall due twice.
        tr.Execute("delete from SCADFA where ID_PN = :P and ANNO = 0", {{"P", idPn}});
        if (copia.TipoDocumento == "TD04")
            tr.Execute("update REIV set IMPONIBILE = -IMPONIBILE, IMPORTO = -IMPORTO, IMPOSTA = -IMPOSTA "
                       "where ID_PN = :P",
                       {{"P", idPn}});
        int idPag = 0;
        {
            // The payment terms are taken from the saved document, so that the new due dates carry
            // the same ones.
            zel::db::Statement s(tr, "select ID_PAG from DOCMAST where ID_DOC = :D");
            s.Set("D", idDoc);
            if (s.Next() && !s.IsNull(0)) idPag = s.GetInt(0);
        }
        for (const TImpPagamento& p : copia.pagamenti) {
            const auto scad = DataIso(p.DataScadenzaPagamento);
            // One due date per payment detail, with the amount as written in the file. A missing
            // or unreadable date becomes the document's date.
            tr.Execute("insert into SCADFA (ID_PN, ANNO, SCAD, PAGATO, CF, IMPOR, ID_BAN, ID_CHI, ID_AGE, NPROT, NDOC, "
                       "DATDOC, ID_PAG, IVA_PER_CASSA) values (:P, 0, :S, 0, 0, :I, 0, :C, 0, 0, :N, :D, :G, 0)",
                       {{"P", idPn}, {"S", scad ? *scad : *datdoc}, {"I", p.ImportoPagamento}, {"C", copia.ID_CLI},
                        {"N", copia.numero}, {"D", *datdoc}, {"G", idPag}});
        }
    }
    t.Commit();
    d = std::move(copia);
    d.ckPN = idPn;
    return idPn;
}

namespace {
// A memory table as a dataset packet: its fields' names and types, then one ROW
// per record with a value per field (an empty text is written, a missing one not).
struct TPacchetto {
    // The position is the link between the two lists: value i of a row belongs to field i here.
    std::vector<std::pair<std::string, std::string>> campi;  // name, fieldtype
    std::vector<std::vector<std::string>> righe;
};

// Builds the whole packet in memory and touches the disk only at the end, so an error while
// composing it leaves an existing file unchanged.
void ScriviPacchetto(const TPacchetto& p, const std::filesystem::path& file) {
    // Declared before the writer because locals are destroyed in reverse order: the buffer has to
    // outlive the writer that fills it.
    std::unique_ptr<xmlBuffer, decltype(&xmlBufferFree)> buf(xmlBufferCreate(), &xmlBufferFree);
    if (!buf) throw std::bad_alloc();
    std::unique_ptr<xmlTextWriter, decltype(&xmlFreeTextWriter)> w(xmlNewTextWriterMemory(buf.get(), 0),
                                                                   &xmlFreeTextWriter);
    if (!w) throw std::bad_alloc();
    const auto x = [](const std::string& t) { return reinterpret_cast<const xmlChar*>(t.c_str()); };
    // The xmlTextWriter functions report failure with a negative result; this turns it into an
    // exception naming the file.
    const auto ok = [&](int r) {
        if (r < 0) throw std::runtime_error("Errore nella scrittura di " + file.string());
    };
    ok(xmlTextWriterStartDocument(w.get(), "1.0", "UTF-8", "yes"));
    ok(xmlTextWriterStartElement(w.get(), x("DATAPACKET")));
    ok(xmlTextWriterWriteAttribute(w.get(), x("Version"), x("2.0")));
    ok(xmlTextWriterStartElement(w.get(), x("METADATA")));
    ok(xmlTextWriterStartElement(w.get(), x("FIELDS")));
    for (const auto& [nome, tipo] : p.campi) {
        ok(xmlTextWriterStartElement(w.get(), x("FIELD")));
        ok(xmlTextWriterWriteAttribute(w.get(), x("attrname"), x(nome)));
        ok(xmlTextWriterWriteAttribute(w.get(), x("fieldtype"), x(tipo)));
        ok(xmlTextWriterEndElement(w.get()));
    }
    ok(xmlTextWriterEndElement(w.get()));
    ok(xmlTextWriterEndElement(w.get()));
    ok(xmlTextWriterStartElement(w.get(), x("ROWDATA")));
    for (const auto& r : p.righe) {
        ok(xmlTextWriterStartElement(w.get(), x("ROW")));
        // A row shorter than the field list simply lacks the last attributes; surplus values are
        // ignored.
        for (std::size_t i = 0; i < r.size() && i < p.campi.size(); ++i)
            ok(xmlTextWriterWriteAttribute(w.get(), x(p.campi[i].first), x(r[i])));
        ok(xmlTextWriterEndElement(w.get()));
    }
    ok(xmlTextWriterEndDocument(w.get()));
    // Closes the writer before the buffer is read, so that nothing it still holds is missing from
    // the file.
    w.reset();
    // Created in the target's own folder and given the final name last, after the complete text
    // has been written.
    zel::os::TempFile f(file.parent_path(), "." + file.filename().string());
    f.Write(std::string_view(reinterpret_cast<const char*>(xmlBufferContent(buf.get())),
                             static_cast<std::size_t>(xmlBufferLength(buf.get()))));
    f.CommitAs(file);
}

std::string Num(zel::Currency c) { return c.ToString(); }
std::string Num(int i) { return std::to_string(i); }
}  // namespace

// Exports the loaded documents as three packets: headers, lines and VAT summaries. They are
// written one after the other, so a failure on a later one leaves the earlier files already
// replaced.
void TFatturaXML::SalvaXML(const std::string& cartella) const {
    const std::filesystem::path dir(cartella);
    if (dir.empty()) throw std::runtime_error("Cartella di scambio non impostata.");
    std::error_code ec;
    // A folder that already exists is not an error here, so `ec` is set only when the folder
    // cannot be made.
    std::filesystem::create_directories(dir, ec);
    if (ec) throw std::runtime_error("Impossibile creare la cartella " + dir.string() + ": " + ec.message());
    TPacchetto m, r, v;
    // The rows below are filled by position, so a field added or moved in one of these lists needs
    // the same change in its row.
    m.campi = {{"ID_DOC", "i4"}, {"NOME_FILE", "string"}, {"FormatoTrasmissione", "string"},
               {"TipoDocumento", "string"}, {"Divisa", "string"}, {"Data", "string"}, {"numero", "string"},
               {"ImportoTotaleDocumento", "fixed"}, {"ImportoBollo", "fixed"}, {"ImportoRitenuta", "fixed"},
               {"ACQ_VEN", "i4"}, {"denominazioneCP", "string"}, {"idCodiceCP", "string"},
               {"CodiceFiscaleCP", "string"}, {"denominazioneCC", "string"}, {"idCodiceCC", "string"},
               {"CodiceFiscaleCC", "string"}, {"ID_FOR", "i4"}, {"ID_CLI", "i4"}, {"ID_PAG", "i4"},
               {"ID_CAUS", "i4"}, {"ID_CAUS_PAG", "i4"}, {"PAGATO", "i4"}, {"CARICO", "boolean"},
               {"PN", "boolean"}, {"ckPN", "i4"}, {"ckCARICO", "i4"}};
    r.campi = {{"ID_DOC", "i4"}, {"numeroLINEA", "i4"}, {"codiceTipo", "string"}, {"codiceValore", "string"},
               {"descrizione", "string"}, {"unitaMisura", "string"}, {"quantita", "fixed"},
               {"prezzoUnitario", "fixed"}, {"scontoPercentuale", "fixed"}, {"scontoImporto", "fixed"},
               {"prezzoTotale", "fixed"}, {"aliquotaIva", "fixed"}, {"natura", "string"}, {"ID_IVA", "i4"},
               {"ID_AAA", "i4"}, {"CARICO", "i4"}, {"NUOVO", "i4"}, {"CCO", "string"}};
    v.campi = {{"ID_DOC", "i4"}, {"Natura", "string"}, {"EsigibilitaIVA", "string"}, {"AliquotaIVA", "fixed"},
               {"RiferimentoNormativo", "string"}, {"ImponibileImporto", "fixed"}, {"Imposta", "fixed"},
               {"Arrotondamento", "fixed"}, {"SpeseAccessorie", "fixed"}, {"ID_IVA", "i4"}};
    int n = 0;
    for (const TImpDocumento& d : documenti) {
        // A running number within this export, starting at 1, and not a database key. It ties the
        // lines and summaries to their header in the other two files.
        const std::string id = Num(++n);
        m.righe.push_back({id, d.NOME_FILE, d.FormatoTrasmissione, d.TipoDocumento, d.Divisa, d.Data, d.numero,
                           Num(d.ImportoTotaleDocumento), Num(d.ImportoBollo), Num(d.ImportoRitenuta), Num(d.ACQ_VEN),
                           d.denominazioneCP, d.idCodiceCP, d.CodiceFiscaleCP, d.denominazioneCC, d.idCodiceCC,
                           d.CodiceFiscaleCC, Num(d.ID_FOR), Num(d.ID_CLI), Num(d.ID_PAG), Num(d.ID_CAUS),
                           Num(d.ID_CAUS_PAG), Num(d.PAGATO), d.CARICO ? "TRUE" : "FALSE", d.PN ? "TRUE" : "FALSE",
                           Num(d.ckPN), Num(d.ckCARICO)});
        for (const TImpRiga& l : d.righe)
            r.righe.push_back({id, Num(l.numeroLINEA), l.codiceTipo, l.codiceValore, l.descrizione, l.unitaMisura,
                               Num(l.quantita), Num(l.prezzoUnitario), Num(l.scontoPercentuale), Num(l.scontoImporto),
                               Num(l.prezzoTotale), Num(l.aliquotaIva), l.natura, Num(l.ID_IVA), Num(l.ID_AAA),
                               Num(l.CARICO), Num(l.NUOVO), l.CCO});
        for (const TImpIva& i : d.iva)
            v.righe.push_back({id, i.Natura, i.EsigibilitaIVA, Num(i.AliquotaIVA), i.RiferimentoNormativo,
                               Num(i.ImponibileImporto), Num(i.Imposta), Num(i.Arrotondamento), Num(i.SpeseAccessorie),
                               Num(i.ID_IVA)});
    }
    ScriviPacchetto(m, dir / "docmast2.xml");
    ScriviPacchetto(r, dir / "docdet2.xml");
    ScriviPacchetto(v, dir / "iva2.xml");
}

// Extracts the XML from the received file and returns its schema errors; an empty list means that
// it conforms.
std::vector<std::string> ErroriSchemaRicevuta(const std::string& file, const std::string& schema,
                                              const std::string& catalogo) {
    return ValidaFatturaPA(ApriFileRicevuto(file).xml, schema, catalogo);
}

// Works in a transaction of its own, separate from the one that saved the entry. An `idSdi`
// without a row changes nothing.
void SegnaFatturaRegistrata(zel::db::Connection& db, int idSdi) {
    zel::db::Transaction tr(db);
    tr.Execute("Update SDI Set ACQUISITOPN = 'Registrato' Where ID_SDI = :ID", {{"ID", idSdi}});
    tr.Commit();
}

}  // namespace zelvora
