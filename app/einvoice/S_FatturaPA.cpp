#include "app/einvoice/S_FatturaPA.h"

#include <fcntl.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>

#include "app/core/U_DatiAzienda.h"
#include "app/core/U_GlobaliAziendaRoutine.h"
#include "app/core/U_FunzioniGlobali.h"
#include "app/core/U_GlobaliDB.h"
#include "app/core/U_ZelFunctionPeriodi.h"
#include "app/einvoice/U_ControlliSdI.h"
#include "app/einvoice/U_FatturaPAXml.h"
#include "app/journal/U_PnMultiple.h"
#include "app/journal/U_Scadenze.h"
#include "app/records/U_CalcoloTotali.h"
#include "app/records/recDOCMAST.h"
#include "platform/core/Encoding.h"
#include "platform/core/Text.h"
#include "platform/db/DbError.h"
#include "platform/db/Retry.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

namespace zelvora {

using namespace fatturapa;
using zel::Currency;
using zel::Trim;
using zel::UpperCase;

namespace {

bool Dato(const std::string& s) { return !Trim(s).empty(); }

std::string SenzaBlank(std::string s) {
    s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
    return s;
}

std::string PulisciTelefono(const std::string& s) {
    std::string r;
    for (char c : s)
        if (std::string_view("().  -/\\+").find(c) == std::string_view::npos) r += c;
    return r;
}

// Days from `da` to `a` (both yyyy-mm-dd); nullopt when either is not a date.
std::optional<long> GiorniTra(const std::string& da, const std::string& a) {
    auto giorno = [](const std::string& s) -> std::optional<std::chrono::sys_days> {
        int y, m, d;
        if (s.size() != 10 || std::sscanf(s.c_str(), "%4d-%2d-%2d", &y, &m, &d) != 3) return std::nullopt;
        std::chrono::year_month_day ymd{std::chrono::year(y), std::chrono::month(static_cast<unsigned>(m)),
                                        std::chrono::day(static_cast<unsigned>(d))};
        if (!ymd.ok()) return std::nullopt;
        return std::chrono::sys_days(ymd);
    };
    auto x = giorno(da), y = giorno(a);
    if (!x || !y) return std::nullopt;
    return static_cast<long>((*y - *x).count());
}

size_t Caratteri(const std::string& s) {
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

std::string PrimiCaratteri(const std::string& s, size_t n) {
    size_t i = 0, k = 0;
    for (; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            if (k == n) break;
            ++k;
        }
    }
    return s.substr(0, i);
}

std::string FileInBase64(const std::string& percorso) {
    std::ifstream in(percorso, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string dati = ss.str();
    std::string b64(4 * ((dati.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(b64.data()),
                            reinterpret_cast<const unsigned char*>(dati.data()), static_cast<int>(dati.size()));
    b64.resize(static_cast<size_t>(n));
    std::string righe;
    for (size_t i = 0; i < b64.size(); i += 76) {
        // LF here: the file is written with CR LF line ends as a whole.
        if (i) righe += "\n";
        righe += b64.substr(i, 76);
    }
    return righe;
}

// A document without a customer order stores order number 0: no order.
std::string NumeroOrdine(zel::db::Statement& s, const char* colonna) {
    const int n = s.IsNull(colonna) ? 0 : s.GetInt(colonna);
    return n > 0 ? std::to_string(n) : std::string();
}

// Country names become ISO codes; Italy written out or left empty is "IT".
std::string NazioneISO(zel::db::Transaction& tr, const std::string& naz) {
    if (naz.empty() || UpperCase(naz) == "IT") return "IT";
    std::string c = Trim(StatoISO_2(tr, naz));
    return c.empty() || c == "00" ? (naz.size() == 2 ? UpperCase(naz) : "IT") : c;
}

// The supplier ID_FOR as the invoice's other party (the self-invoices' "customer");
// false when there is none.
bool FornitoreControparte(zel::db::Transaction& tr, int idFor, TDocumentoFE& d) {
    zel::db::Statement s(tr, "Select * from FORN where ID_FOR=:ID");
    s.Set("ID", idFor);
    if (!s.Next()) return false;
    d.CCC_PIVA = s.GetString("PIVA");
    d.CCC_CFIS = s.GetString("CFIS");
    d.CCC_RAG = s.GetString("RAG");
    d.CCC_INDI = s.GetString("INDI");
    d.CCC_CAP = s.GetString("CAP");
    d.CCC_LOCALITA = s.GetString("LOCALITA");
    d.CCC_PROV = s.GetString("PROV");
    d.CCC_NazioneISO = NazioneISO(tr, Trim(s.GetString("NAZIONE")));
    return true;
}

// An empty line, and the stamp-duty line (the stamp is told in DatiBollo).
bool RigaSaltata(const TRigaFE& l, const TAziendaFE& az) {
    bool qZero = !l.QUANTITA || l.QUANTITA->Raw() / Currency::Scale == 0;
    return qZero && (Trim(l.ARTICOLO).empty() || (!Trim(az.BOLLO_DES).empty() && l.ARTICOLO == az.BOLLO_DES));
}

}  // namespace

std::string FormattaNumero(Currency v, const std::string& tipo, const TAziendaFE& az) {
    int dec = 2;
    if (tipo == "Q" && az.DecimaliQuantita >= 3) dec = std::min(az.DecimaliQuantita, 4);
    if (tipo == "P" && az.Decimali >= 3) dec = std::min(az.Decimali, 4);
    if (tipo == "ABS") v = v.Abs();
    return v.ToFixed(dec);
}

std::string ControllaTesto(const std::string& valore, int minimo, int massimo, std::vector<std::string>& avvisi) {
    std::string s = Trim(valore);
    s = zel::StringReplace(s, "°", "", zel::rfReplaceAll);
    s = zel::StringReplace(s, "€", "", zel::rfReplaceAll);
    s = SostituisciApostrofoTipografico(s);
    // Control characters (U+001F, a vertical tab pasted from a word processor) are no XML.
    size_t tolti = 0;
    s = Trim(zel::XmlCharactersOnly(s, &tolti));
    if (tolti) avvisi.push_back("Il valore <" + s + ">: tolti " + std::to_string(tolti) + " caratteri di controllo");
    size_t len = Caratteri(s);
    std::string tagliato = PrimiCaratteri(s, static_cast<size_t>(massimo));
    if (static_cast<int>(len) < minimo || static_cast<int>(len) > massimo)
        avvisi.push_back("Il valore <" + tagliato + "> non è compreso nel range " + std::to_string(minimo) + "-" +
                         std::to_string(massimo));
    return tagliato;
}

bool PrimoSconto(std::string& catena, std::string& termine) {
    catena = Trim(catena);
    if (catena.empty()) return false;
    size_t p = catena.find('+');
    if (p == std::string::npos) {
        termine = catena;
        catena.clear();
    } else {
        termine = catena.substr(0, p);
        catena = catena.substr(p + 1, 10);
    }
    std::replace(termine.begin(), termine.end(), ',', '.');
    return true;
}

bool IbanValido(const std::string& iban) {
    static const std::regex forma("^IT\\d{2}[A-Z]\\d{10}[0-9A-Z]{12}$");
    return iban.size() >= 2 && UpperCase(iban.substr(0, 2)) == "IT" && std::regex_match(iban, forma);
}

std::string NaturaDaTIVA(int tiva) {
    static const char* tab[] = {"  ",   "N4",   "N3",   "N1",   "N2",   "N5",   "N6",   "N7",   "N2.1",
                                "N2.2", "N3.1", "N3.2", "N3.3", "N3.4", "N3.5", "N3.6", "N6.1", "N6.2",
                                "N6.3", "N6.4", "N6.5", "N6.6", "N6.7", "N6.8", "N6.9"};
    if (tiva < 0 || tiva > 24) return {};
    return tab[tiva];
}

std::string NomeFileFatturaPA(const std::string& idPaese, const std::string& idCodice, int progressivo) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%05X", static_cast<unsigned>(progressivo));
    std::string nome = idPaese + idCodice + "_" + hex;
    nome.erase(std::remove_if(nome.begin(), nome.end(), [](char c) { return c == '/' || c == '\\'; }), nome.end());
    return nome + ".xml";
}

std::optional<TXMLFatturaElettronicaType> CostruisciFatturaPA(const TDocumentoFE& d, const TAziendaFE& az,
                                                              const TOpzioniFE& op, TEsitoFE& esito) {
    auto& av = esito.avvisi;
    auto CT = [&](const std::string& v, int mi, int ma) { return ControllaTesto(v, mi, ma, av); };
    auto stop = [&](const std::string& m) {
        esito.costruito = false;
        esito.messaggio = m;
        return std::nullopt;
    };
    // Checks that stop the build before anything is made.
    if (!Dato(az.COD_FISC))
        return stop("Inserire il Codice Fiscale della vostra azienda in ? - Informazioni su Zelvora - Intestatario");
    {
        std::string cf = UpperCase(az.COD_FISC);
        if (cf.size() > 2 && cf.compare(0, 2, "IT") == 0 && (cf[2] == ' ' || CarattereNumerico(static_cast<unsigned char>(cf[2]))))
            return stop("Il Codice Fiscale della vostra azienda in ? - Informazioni su Zelvora - Intestatario non "
                        "deve avere IT davanti");
    }
    if (!Dato(az.CAP)) return stop("Inserire il CAP in ? - Informazioni su Zelvora - Intestatario");
    if (CarattereAlfabetico(static_cast<unsigned char>(Trim(az.CAP)[0])))
        return stop("Inserire il CAP su ? - Informazioni su Zelvora - Intestatario");
    // Every document type is told why (the name without a FatturaPA type stopped
    // other types without a word).
    if (!Dato(d.COD_TD))
        return stop("Inserire il tipo documento in Preferenze - Apri finestra numerazioni" +
                    (Dato(d.NOMEDOC) ? " (nome documento \"" + Trim(d.NOMEDOC) + "\")" : std::string()));
    if (!Dato(d.PAG_COD_MP))
        return stop("Inserire il codice di pagamento FE nella forma di pagamento da Archivi -> Pagamenti" +
                    (Dato(d.PAGAME) ? " (\"" + Trim(d.PAGAME) + "\")" : std::string()));
    // A TD21 needs the dialog's data; "Annulla" builds nothing, and the linked
    // supplier invoice cannot be left without its number (the schema and the SdI
    // refuse an empty IdDocumento).
    std::optional<TDatiTD21> td21;
    if (Trim(d.COD_TD) == "TD21") {
        td21 = op.DialogoTD21 ? op.DialogoTD21() : std::nullopt;
        if (!td21) return stop("Documento TD21 annullato: il file non è stato creato");
        td21->TipoDato = Trim(td21->TipoDato);
        td21->NumeroFatturaCollegata = Trim(td21->NumeroFatturaCollegata);
        if (td21->NumeroFatturaCollegata.empty())
            return stop("Inserire il numero della fattura del fornitore collegata (documento TD21)");
    }

    const std::string C = Trim(az.StatoISO).empty() || Trim(az.StatoISO) == "00" ? "IT" : UpperCase(Trim(az.StatoISO));
    auto r = CreateFatturaElettronicaDocument();
    auto h = r.FatturaElettronicaHeader();

    // DatiTrasmissione
    auto dt = h.DatiTrasmissione();
    dt.IdTrasmittente().SetIdPaese(CT(C, 2, 2));
    dt.IdTrasmittente().SetIdCodice(CT(SenzaBlank(az.COD_FISC), 1, 28));
    if (Dato(std::to_string(d.NUMDOC) + Trim(d.ALFADOC)))
        dt.SetProgressivoInvio(CT("Zel" + Trim(std::to_string(d.ID_DOC)), 1, 10));
    const std::string ufficio = Trim(d.DES_CODICE_UNIVOCO_UFFICIO);
    const std::string formato = Caratteri(ufficio) == 6 ? "FPA12" : "FPR12";
    dt.SetFormatoTrasmissione(formato);
    bool codiceSette = false;
    if (formato == "FPA12" && !ufficio.empty()) {
        dt.SetCodiceDestinatario(CT(UpperCase(ufficio), 6, 7));
    } else if (formato == "FPR12" && Caratteri(ufficio) == 7) {
        dt.SetCodiceDestinatario(CT(UpperCase(ufficio), 6, 7));
        codiceSette = true;
    } else {
        dt.SetCodiceDestinatario("0000000");
    }
    if (Dato(az.TEL1) || Dato(az.EMAIL)) {
        auto ct = dt.ContattiTrasmittente();
        if (Dato(az.TEL1)) ct.SetTelefono(CT(PulisciTelefono(az.TEL1), 5, 12));
        if (Dato(az.EMAIL)) ct.SetEmail(CT(az.EMAIL, 7, 256));
    }
    if (!codiceSette && Caratteri(Trim(d.PEC)) > 7) dt.SetPECDestinatario(CT(d.PEC, 7, 256));

    // CedentePrestatore
    auto cp = h.CedentePrestatore();
    auto da = cp.DatiAnagrafici();
    da.IdFiscaleIVA().SetIdPaese(CT(C, 2, 2));
    std::string piva = Trim(az.PIVA);
    if (piva.size() >= 2 && UpperCase(piva.substr(0, 2)) == C) piva = Trim(piva.size() > 11 ? piva.substr(piva.size() - 11) : piva);
    da.IdFiscaleIVA().SetIdCodice(CT(piva, 1, 28));
    da.SetCodiceFiscale(CT(UpperCase(SenzaBlank(az.COD_FISC)), 11, 16));
    if (Dato(az.RAG_SOC)) {
        da.Anagrafica().SetDenominazione(CT(az.RAG_SOC, 1, 80));
    } else if (Dato(az.Nome) && Dato(az.Cognome)) {
        da.Anagrafica().SetNome(CT(az.Nome, 1, 60));
        da.Anagrafica().SetCognome(CT(az.Cognome, 1, 60));
        if (Dato(az.Titolo)) da.Anagrafica().SetTitolo(CT(az.Titolo, 2, 10));
    }
    if (Dato(az.CodEORI)) da.Anagrafica().SetCodEORI(CT(az.CodEORI, 13, 17));
    if (Dato(az.AlboProf)) da.SetAlboProfessionale(CT(az.AlboProf, 1, 60));
    if (Dato(az.AlboProv)) da.SetProvinciaAlbo(CT(UpperCase(az.AlboProv), 2, 2));
    if (Dato(az.AlboNumIscrizione)) da.SetNumeroIscrizioneAlbo(CT(az.AlboNumIscrizione, 1, 60));
    if (Dato(az.AlboDataIscrizione)) da.SetDataIscrizioneAlbo(CT(az.AlboDataIscrizione, 10, 10));
    if (Dato(az.RegimeFiscale)) da.SetRegimeFiscale(CT(az.RegimeFiscale, 4, 4));
    auto sede = cp.Sede();
    if (Dato(az.INDIRIZZO)) sede.SetIndirizzo(CT(az.INDIRIZZO, 1, 60));
    std::string cap = Trim(az.CAP);
    sede.SetCAP(CT(cap.substr(0, 5), 5, 5));
    if (cap.size() > 5 && Dato(cap.substr(5, 60))) sede.SetComune(CT(cap.substr(5, 60), 1, 60));
    if (Dato(az.PROV)) sede.SetProvincia(CT(UpperCase(az.PROV), 2, 2));
    sede.SetNazione(CT(C, 2, 2));
    if (Dato(az.REAUfficio)) {
        auto rea = cp.IscrizioneREA();
        rea.SetUfficio(CT(az.REAUfficio, 2, 2));
        if (Dato(az.REANumero)) rea.SetNumeroREA(CT(az.REANumero, 1, 20));
        auto capitale = zel::ParseTypedAmount(az.REACapitaleSociale);
        if (Dato(az.REACapitaleSociale) && capitale) rea.SetCapitaleSociale(CT(FormattaNumero(*capitale, "", az), 4, 15));
        if (Trim(az.Persona) == "0" && capitale && capitale->Sign() > 0)
            rea.SetSocioUnico(Trim(az.REASocioUnico) == "1" ? "SU" : "SM");
        rea.SetStatoLiquidazione(Trim(az.REAStatoLiquidazione) == "In liquidazione" ? "LS" : "LN");
    }
    if (Dato(az.TEL1) || Dato(az.FAX) || Dato(az.EMAIL)) {
        auto c = cp.Contatti();
        if (Dato(az.TEL1)) c.SetTelefono(CT(PulisciTelefono(az.TEL1), 5, 12));
        if (Dato(az.FAX)) c.SetFax(CT(PulisciTelefono(az.FAX), 5, 12));
        if (Dato(az.EMAIL)) c.SetEmail(CT(az.EMAIL, 7, 256));
    }
    if (Dato(d.AMMINISTRAZIONE)) cp.SetRiferimentoAmministrazione(CT(UpperCase(d.AMMINISTRAZIONE), 1, 20));

    // CessionarioCommittente
    auto cc = h.CessionarioCommittente();
    auto cd = cc.DatiAnagrafici();
    std::string V = Trim(d.CCC_PIVA), K = C;
    if (!V.empty()) {
        K = V.substr(0, 2);
        if (CarattereNumerico(static_cast<unsigned char>(V[0]))) {
            K = "IT";
            V = "IT " + V;
        }
        auto id = cd.IdFiscaleIVA();
        id.SetIdPaese(CT(UpperCase(K), 2, 2));
        if (V.size() < 3) id.SetIdCodice(CT(UpperCase(SenzaBlank(Trim(d.CCC_CFIS))), 11, 16));
        else id.SetIdCodice(CT(Trim(V.substr(2, 28)), 1, 28));
    }
    if (Dato(d.CCC_CFIS) && UpperCase(K) == "IT") cd.SetCodiceFiscale(CT(UpperCase(SenzaBlank(Trim(d.CCC_CFIS))), 11, 16));
    if (Dato(d.CCC_RAG)) cd.Anagrafica().SetDenominazione(CT(d.CCC_RAG, 1, 80));
    const std::string N = Trim(d.CCC_NazioneISO).empty() || Trim(d.CCC_NazioneISO) == "00" ? "IT" : Trim(d.CCC_NazioneISO);
    auto cs = cc.Sede();
    if (Dato(d.CCC_INDI)) cs.SetIndirizzo(CT(d.CCC_INDI, 1, 60));
    std::string ccap = Trim(d.CCC_CAP);
    if (N != "IT" || ccap.empty()) ccap = "00000";
    while (ccap.size() < 5) ccap = "0" + ccap;
    cs.SetCAP(ccap);
    if (Dato(d.CCC_LOCALITA)) cs.SetComune(CT(d.CCC_LOCALITA, 1, 60));
    if (Dato(d.CCC_PROV)) cs.SetProvincia(CT(UpperCase(d.CCC_PROV), 2, 2));
    cs.SetNazione(CT(N, 2, 2));
    if (N != "IT" && N != "SM") dt.SetCodiceDestinatario("XXXXXXX");

    // Body: general document data
    auto b = r.FatturaElettronicaBody().Add();
    auto dg = b.DatiGenerali();
    auto dgd = dg.DatiGeneraliDocumento();
    dgd.SetTipoDocumento(CT(d.COD_TD, 4, 4));
    dgd.SetDivisa(CT(Dato(d.VALUTA) ? d.VALUTA : "EUR", 3, 3));
    dgd.SetData(d.DATDOC);
    if (Dato(d.NDOC)) dgd.SetNumero(CT(Trim(d.NDOC), 1, 20));
    // Withholdings of slots 1 and 2.
    bool ritenuta = false;
    for (size_t i = 0; i < 2 && i < d.addebiti.size(); ++i) {
        const auto& a = d.addebiti[i];
        if (a.totale.Raw() / Currency::Scale == 0 || !Dato(a.tipoRitenuta)) continue;
        ritenuta = true;
        auto r = dgd.DatiRitenuta().Add();
        r.SetTipoRitenuta(CT(a.tipoRitenuta, 4, 4));
        r.SetImportoRitenuta(CT(FormattaNumero(a.totale.Abs(), "", az), 4, 15));
        r.SetAliquotaRitenuta(CT(FormattaNumero(a.percentuale.Abs(), "", az), 4, 6));
        if (Dato(a.causalePagamento)) r.SetCausalePagamento(CT(a.causalePagamento, 1, 2));
    }
    // Stamp duty paid in virtual form, as the document's totals charged it.
    if (d.BOLLO_IMP && d.BOLLO_IMP->Raw() / Currency::Scale > 0) {
        auto bo = dgd.DatiBollo();
        bo.SetBolloVirtuale("SI");
        bo.SetImportoBollo(CT(FormattaNumero(*d.BOLLO_IMP, "", az), 4, 15));
    }
    // The professional fund, then the recharge (which says whether a withholding applies).
    for (const TCassaFE* c : {&d.cassa, &d.rivalsa}) {
        if (Trim(c->COD_TC).empty()) continue;
        auto x = dgd.DatiCassaPrevidenziale().Add();
        x.SetTipoCassa(CT(Trim(c->COD_TC), 4, 4));
        if (c->P) x.SetAlCassa(CT(FormattaNumero(c->P->Abs(), "", az), 4, 6));
        if (c->T) x.SetImportoContributoCassa(CT(FormattaNumero(*c->T, "", az), 4, 15));
        if (d.TOTMERCE) x.SetImponibileCassa(CT(FormattaNumero(*d.TOTMERCE, "", az), 4, 15));
        const Currency aliquota = c->IVA_PERC.value_or(Currency());
        x.SetAliquotaIVA(CT(FormattaNumero(aliquota, "", az), 4, 6));
        if (c == &d.rivalsa && ritenuta) x.SetRitenuta("SI");
        if (aliquota.Raw() / Currency::Scale == 0 && !c->Natura.empty() && c->Natura[0] == 'N')
            x.SetNatura(CT(c->Natura, 2, 4));
    }
    // Bonus discounts of the slots, the cash discount, the discount chain and the
    // payment term's discount.
    std::string bonus;  // the bonus label, once set it stays for the following lines
    for (const auto& a : d.addebiti)
        if (UpperCase(Trim(a.etichetta)).find("BONUS") != std::string::npos) {
            bonus = SenzaBlank(Trim(a.etichetta));
            auto s = dgd.ScontoMaggiorazione().Add();
            s.SetTipo("SC");
            s.SetImporto(CT(FormattaNumero(a.totale.Abs(), "", az), 4, 21));
        }
    if (d.SCONTOC && !d.SCONTOC->IsZero()) {
        auto s = dgd.ScontoMaggiorazione().Add();
        s.SetTipo(d.SCONTOC->Sign() > 0 ? "SC" : "MG");
        s.SetImporto(CT(FormattaNumero(d.SCONTOC->Abs(), "", az), 4, 21));
    }
    {
        std::string catena = d.SCONTO, termine;
        for (int i = 0; i < 3 && PrimoSconto(catena, termine); ++i) {
            auto v = Currency::TryParse(termine);
            if (Trim(termine).empty() || !v) continue;
            auto s = dgd.ScontoMaggiorazione().Add();
            s.SetTipo("SC");
            s.SetPercentuale(CT(FormattaNumero(*v, "S", az), 4, 6));
        }
    }
    if (auto v = Currency::TryParse(zel::StringReplace(Trim(d.PAG_SCO), ",", ".")); v && !Trim(d.PAG_SCO).empty()) {
        auto s = dgd.ScontoMaggiorazione().Add();
        s.SetTipo("SC");
        s.SetPercentuale(CT(FormattaNumero(*v, "S", az), 4, 6));
    }
    dgd.SetImportoTotaleDocumento(CT(FormattaNumero(d.TOTALEFATTURA, "", az), 4, 15));
    // The customer's declaration of intent, unless the document's VAT code already says so.
    const std::string intento = Trim(d.CCC_ESENZIONE_PROTOCOLLO);
    if (d.ID_IVA != 7 && !intento.empty()) dgd.Causale().Add(CT("Lettera di intento prot. AdE: " + intento, 1, 200));
    {
        // The causal text: the template, then the notes; <COLUMN> takes the column of
        // the document head (an unknown name keeps the previous value).
        std::string testo = Trim(Trim(az.Fe_Causale) + "\r\n" + d.Note);
        std::istringstream righe(testo);
        std::string valore;
        for (std::string riga; std::getline(righe, riga);) {
            size_t a = riga.find('<'), b = riga.find('>');
            if (a != std::string::npos && b != std::string::npos && b > a + 1) {
                std::string nome = riga.substr(a + 1, b - a - 1);
                auto it = d.colonne.find(UpperCase(nome));
                if (it != d.colonne.end()) valore = Trim(it->second);
                riga = zel::StringReplace(riga, "<" + nome + ">", valore, zel::rfReplaceAll);
            }
            riga = Trim(riga);
            if (!riga.empty()) dgd.Causale().Add(CT(riga, 1, 200));
        }
    }
    // Related documents: the customer's order, contract or agreement, from the
    // document or from its destination; then a TD21's linked invoice.
    if (d.ID_TIPODOC != 10) {
        std::string O = Trim(d.NUMORD + Trim(d.ALFAORD)), data, cup = Trim(d.CUP), cig = Trim(d.CIG);
        int tipo = -1;
        if (!O.empty()) {
            tipo = d.DES_TIPO_ORDINE;
            data = d.DATORD;
        }
        if ((!cup.empty() || !cig.empty()) && O.empty()) {
            O = "1";
            data = d.DATDOC;
            tipo = 0;
        }
        if (O.empty() && cig.empty() && !d.righe.empty()) {
            // The order behind the first line.
            const auto& l = d.righe.front();
            tipo = l.ORD_DESTINAS_TIPO_ORDINE;
            O = Trim(Trim(l.ORDINE_NUMORD) + Trim(l.ORDINE_ALFAORD));
            data = l.ORDINE_DATORD;
            cup = Trim(l.ORD_DESTINAS_CUP);
            cig = Trim(l.ORDINE_CIG);
        }
        if (O.empty() && cig.empty()) {
            O = Trim(d.DES_NUMDOC);
            if (!O.empty()) {
                tipo = d.DES_TIPO_ORDINE;
                data = d.DES_DATADOC;
                cup = Trim(d.DES_CUP);
            }
            if (cig.empty()) cig = Trim(d.DES_CIG);
        }
        const bool dataValida = data.size() == 10 && data.substr(0, 4) > "2000";
        if (O.empty() && !dataValida) tipo = 3;
        const std::string commessa = Trim(d.CODICECOMMESSACONVENZIONE);
        auto scrivi = [&](TXMLDatiDocumentiCorrelatiType r, const std::string& id, bool conData) {
            if (!id.empty()) r.SetIdDocumento(CT(id, 1, 20));
            if (conData && dataValida) r.SetData(data);
            if (!commessa.empty()) r.SetCodiceCommessaConvenzione(CT(commessa, 1, 100));
            if (!cup.empty()) r.SetCodiceCUP(CT(cup, 1, 15));
            if (!cig.empty()) r.SetCodiceCIG(CT(cig, 1, 15));
        };
        if (tipo == 0 || tipo == 1 || tipo == 2) {
            auto lista = tipo == 0 ? dg.DatiOrdineAcquisto() : tipo == 1 ? dg.DatiContratto() : dg.DatiConvenzione();
            scrivi(lista.Add(), O, true);
        } else if (!cup.empty() && !cig.empty()) {
            scrivi(dg.DatiOrdineAcquisto().Add(), "0", false);
        }
    }
    // A deferred invoice: the line numbers its lines are written under (a skipped
    // line has none, an environmental contribution takes the next number too).
    std::vector<int> numeri;
    if (d.ID_TIPODOC == 10) {
        int n = 1;
        for (const auto& l : d.righe) {
            numeri.push_back(RigaSaltata(l, az) ? 0 : n);
            if (!RigaSaltata(l, az)) n += (l.RAEE && l.RAEE->Sign() > 0) ? 2 : 1;
        }
        // The customer orders behind the transport documents, grouped in order of the
        // order document, each with the numbers of its lines.
        std::vector<size_t> perOrdine(d.righe.size());
        for (size_t i = 0; i < perOrdine.size(); ++i) perOrdine[i] = i;
        std::stable_sort(perOrdine.begin(), perOrdine.end(),
                         [&](size_t a, size_t b) { return d.righe[a].ORDINE_ID_DOC < d.righe[b].ORDINE_ID_DOC; });
        std::string precedente;
        std::optional<TXMLDatiDocumentiCorrelatiType> gruppo;
        std::string gCig, gCup, gData, gCommessa;
        auto chiudi = [&] {
            if (!gruppo) return;
            gruppo->SetIdDocumento(CT(precedente, 1, 20));
            if (!gData.empty()) gruppo->SetData(gData);
            if (!gCommessa.empty()) gruppo->SetCodiceCommessaConvenzione(CT(gCommessa, 1, 100));
            if (!gCup.empty()) gruppo->SetCodiceCUP(CT(gCup, 1, 15));
            if (!gCig.empty()) gruppo->SetCodiceCIG(CT(gCig, 1, 15));
        };
        for (size_t i : perOrdine) {
            const auto& l = d.righe[i];
            if (!numeri[i]) continue;
            std::string O = Trim(Trim(l.ORDINE_NUMORD) + Trim(l.ORDINE_ALFAORD));
            const bool dalDDT = O.empty();
            if (dalDDT) O = Trim(Trim(l.DDT_NUMORD) + Trim(l.DDT_ALFAORD));
            if (O.empty()) continue;
            if (!gruppo || O != precedente) {
                chiudi();
                gruppo = dg.DatiOrdineAcquisto().Add();
                precedente = O;
                gCig = Trim(!Trim(l.DDT_CIG).empty() ? l.DDT_CIG : l.ORDINE_CIG);
                gCup = Trim(!Trim(l.DDT_DESTINAS_CUP).empty() ? l.DDT_DESTINAS_CUP
                            : !Trim(l.DDT_CUP).empty()        ? l.DDT_CUP
                                                              : l.ORDINE_CUP);
                gData = dalDDT ? l.DDT_DATORD : l.ORDINE_DATORD;
                if (gData.size() != 10) gData.clear();
                gCommessa = Trim(l.DDT_CODICECOMMESSACONVENZIONE);
            }
            gruppo->RiferimentoNumeroLinea().Add(numeri[i]);
        }
        chiudi();
    }
    if (td21) dg.DatiFattureCollegate().Add().SetIdDocumento(CT(td21->NumeroFatturaCollegata, 1, 20));

    // A deferred invoice lists its transport documents with the numbers of their lines.
    if (d.ID_TIPODOC == 10) {
        std::string corrente;
        std::optional<TXMLDatiDDTType> ddt;
        for (size_t i = 0; i < d.righe.size(); ++i) {
            const auto& l = d.righe[i];
            if (!numeri[i]) continue;
            std::string t = Trim(l.DDT_NUMDOC);
            if (!t.empty()) {
                if (t != corrente || !ddt) {
                    ddt = dg.DatiDDT().Add();
                    ddt->SetNumeroDDT(CT(t, 1, 20));
                    ddt->SetDataDDT(l.DDT_DATDOC);
                    corrente = t;
                }
                ddt->RiferimentoNumeroLinea().Add(numeri[i]);
            }
        }
    }

    // Transport: the element is always there, its children when known.
    {
        auto tr = dg.DatiTrasporto();
        std::string w = Trim(d.VETTORE_PIVA);
        if (d.ID_TIPODOC != 10 && Dato(d.VETTORE_RAG) && !w.empty()) {
            std::string k = w.substr(0, 2);
            if (k.size() == 2 && CarattereAlfabetico(static_cast<unsigned char>(k[0]))) w = Trim(w.size() > 11 ? w.substr(w.size() - 11) : w);
            else k = "IT";
            auto v = tr.DatiAnagraficiVettore();
            v.IdFiscaleIVA().SetIdPaese(CT(UpperCase(k), 2, 2));
            v.IdFiscaleIVA().SetIdCodice(CT(w, 1, 28));
            v.Anagrafica().SetDenominazione(CT(d.VETTORE_RAG, 1, 80));
        }
        if (Dato(d.CAUSALE_TRASPORTO)) tr.SetCausaleTrasporto(CT(d.CAUSALE_TRASPORTO, 1, 100));
        if (d.TOT_COLLI > 0) tr.SetNumeroColli(d.TOT_COLLI);
        if (Dato(d.ASPETTO_MERCI)) tr.SetDescrizione(CT(d.ASPETTO_MERCI, 1, 100));
        if (d.PESO_SPED && d.PESO_SPED->Sign() > 0) tr.SetPesoLordo(CT(FormattaNumero(*d.PESO_SPED, "", az), 4, 7));
        if (Dato(d.DATACONSEGNA)) {
            std::string ora = Trim(d.ORACONSEGNA);
            std::replace(ora.begin(), ora.end(), ',', ':');
            std::replace(ora.begin(), ora.end(), '.', ':');
            int hh = -1, nn = 0, ss = 0;
            if (std::sscanf(ora.c_str(), "%d:%d:%d", &hh, &nn, &ss) >= 1 && hh >= 0 && hh < 24 && nn >= 0 && nn < 60 &&
                ss >= 0 && ss < 60) {
                char buf[32];
                std::snprintf(buf, sizeof buf, "%sT%02d:%02d:%02d.000", Trim(d.DATACONSEGNA).c_str(), hh, nn, ss);
                tr.SetDataOraRitiro(buf);
            }
        }
        std::string nazDes = Trim(d.DES_NazioneISO).empty() || Trim(d.DES_NazioneISO) == "00" ? "IT" : Trim(d.DES_NazioneISO);
        if (Trim(d.COD_TD) == "TD01" && Dato(d.DES_INDI) && Dato(d.DES_CAP) && Dato(d.DES_LOCALITA)) {
            auto ir = tr.IndirizzoResa();
            ir.SetIndirizzo(CT(d.DES_INDI, 1, 60));
            ir.SetCAP(nazDes == "IT" ? CT(d.DES_CAP, 5, 5) : "00000");
            ir.SetComune(CT(d.DES_LOCALITA, 1, 60));
            if (Dato(d.DES_PROV)) ir.SetProvincia(CT(UpperCase(d.DES_PROV), 2, 2));
            ir.SetNazione(CT(nazDes, 2, 2));
        }
    }

    // Lines
    auto bs = b.DatiBeniServizi();
    int k = 1;
    bool senzaCodiceIva = false;
    bool pagatoConBuono = false;
    for (const auto& l : d.righe) {
        if (RigaSaltata(l, az)) continue;
        auto x = bs.DettaglioLinee().Add();
        x.SetNumeroLinea(k);
        {
            const std::string coda = Trim(l.CODA);
            const bool voucher = UpperCase(coda) == "CARTADELDOCENTE" || UpperCase(coda) == "18APP";
            if (!coda.empty() && !voucher) {
                if (az.Fe_Coda) {
                    auto ca = x.CodiceArticolo().Add();
                    ca.SetCodiceTipo("CUSTOM");
                    ca.SetCodiceValore(CT(coda, 1, 35));
                }
                if (UpperCase(coda) == "ECOBONUS") bonus = "ECOBONUS";
            } else if (voucher) {
                auto ca = x.CodiceArticolo().Add();
                ca.SetCodiceTipo(CT(UpperCase(coda), 1, 35));
                ca.SetCodiceValore(CT(Dato(l.CODICE) ? l.CODICE : coda, 1, 35));
                pagatoConBuono = true;
            }
        }
        if (!pagatoConBuono && Dato(l.CODN) && az.Fe_Codn) {
            auto ca = x.CodiceArticolo().Add();
            ca.SetCodiceTipo("EAN");
            ca.SetCodiceValore(CT(l.CODN, 1, 35));
        }
        {
            std::string descr = Dato(l.ARTICOLO) ? l.ARTICOLO : ".";
            if (Dato(l.LOTTO)) descr += " Lotto:" + l.LOTTO;
            if (Dato(l.LOTTO_DATA)) descr += " " + l.LOTTO_DATA;
            if (Dato(l.LOTTO_NSERIE)) descr += " Seriale:" + l.LOTTO_NSERIE;
            if (Dato(l.LOTTO_ALTRO)) descr += " " + l.LOTTO_ALTRO;
            x.SetDescrizione(CT(descr, 1, 1000));
        }
        bool negativa = false;
        if (l.QUANTITA) {
            std::string q = FormattaNumero(*l.QUANTITA, "Q", az);
            if (!q.empty() && q[0] == '-') {
                negativa = true;
                q.erase(0, 1);
            }
            x.SetQuantita(CT(q, 4, 21));
        }
        if (Dato(l.UM)) x.SetUnitaMisura(CT(l.UM, 1, 10));
        {
            Currency p = negativa ? -l.P : l.P;
            x.SetPrezzoUnitario(CT(FormattaNumero(p, "P", az), 4, 21));
        }
        {
            std::string catena = l.SCONTO, termine;
            for (int i = 0; i < 4 && PrimoSconto(catena, termine); ++i) {
                auto v = Currency::TryParse(termine);
                if (Trim(termine).empty() || !v) continue;
                auto s = x.ScontoMaggiorazione().Add();
                s.SetTipo(v->Sign() > 0 ? "SC" : "MG");
                s.SetPercentuale(CT(FormattaNumero(v->Abs(), "S", az), 4, 6));
            }
        }
        x.SetPrezzoTotale(CT(FormattaNumero(l.IMPONIBILE.value_or(Currency()), "", az), 4, 21));
        x.SetAliquotaIVA(l.IVA_AL ? CT(FormattaNumero(*l.IVA_AL, "", az), 4, 6) : "0.00");
        std::string natura;
        if (Trim(l.IVA_COD).empty()) {
            natura = "N1";
            senzaCodiceIva = true;
        } else if (!l.NATURA.empty() && l.NATURA[0] == 'N') {
            natura = l.NATURA;
        }
        if (!natura.empty()) {
            x.SetNatura(CT(natura, 2, 4));
            if (natura == "N7") x.SetAliquotaIVA("0.00");
        }
        if (td21 && !td21->TipoDato.empty()) x.AltriDatiGestionali().Add().SetTipoDato(CT(td21->TipoDato, 1, 10));
        if (natura == "N3.5" && !intento.empty()) {
            // Sold without VAT under the customer's declaration of intent.
            auto a = x.AltriDatiGestionali().Add();
            a.SetTipoDato("INTENTO");
            a.SetRiferimentoTesto(CT(intento, 1, 60));
            if (d.CCC_ESENZIONE_DATA.size() == 10) a.SetRiferimentoData(d.CCC_ESENZIONE_DATA);
        }
        if (natura == "N2.1") {
            auto a = x.AltriDatiGestionali().Add();
            a.SetTipoDato("INVCONT");
            a.SetRiferimentoTesto("Inversione contabile");
        }
        if (natura == "N3.4" && UpperCase(l.IVA_ESTESA).find("ALTO MARE") != std::string::npos && !intento.empty()) {
            auto a = x.AltriDatiGestionali().Add();
            a.SetTipoDato("NAUTICA");
            a.SetRiferimentoTesto(CT(intento, 1, 60));
        }
        if (op.scontrino && !Trim(op.scontrino->numero).empty()) {
            auto a = x.AltriDatiGestionali().Add();
            a.SetTipoDato("SCONTRINO");
            a.SetRiferimentoNumero(CT(Trim(op.scontrino->numero) + ".00", 4, 21));
            if (op.scontrino->data.size() == 10) a.SetRiferimentoData(op.scontrino->data);
        }
        if (l.RAEE && l.RAEE->Sign() > 0) {
            auto a = x.AltriDatiGestionali().Add();
            a.SetTipoDato("AswRifRiga");
            a.SetRiferimentoTesto("RAEEArticolo#" + std::to_string(k) + "#");
        }
        if (UpperCase(bonus).find("BONUS") != std::string::npos) {
            auto a = x.AltriDatiGestionali().Add();
            a.SetTipoDato(CT(bonus, 1, 10));
            a.SetRiferimentoTesto(UpperCase(bonus).find("BARRIERE") != std::string::npos
                                      ? "Sconto praticato in base all'art. 197 della Legge 29/12/2022"
                                      : "Sconto praticato in base all'art. 121 del D.L. 34 del 2020");
        }
        if (Dato(d.DES_COD_SOCIO)) {
            auto a = x.AltriDatiGestionali().Add();
            a.SetTipoDato("DP");
            a.SetRiferimentoTesto(CT(Trim(d.DES_COD_SOCIO), 1, 60));
            auto b2 = x.AltriDatiGestionali().Add();
            b2.SetTipoDato("DEST.MERCI");
            b2.SetRiferimentoTesto(CT(Trim(d.DES_RAG), 1, 60));
        }
        ++k;
        if (l.RAEE && l.RAEE->Sign() > 0) {
            // The environmental contribution is a line of its own, after its article.
            auto c = bs.DettaglioLinee().Add();
            c.SetNumeroLinea(k);
            c.SetTipoCessionePrestazione("AC");
            c.SetDescrizione("Contributo ambientale RAEE");
            Currency q = l.QUANTITA.value_or(Currency());
            if (l.QUANTITA) c.SetQuantita(CT(FormattaNumero(q.Abs(), "Q", az), 4, 21));
            if (Dato(l.UM)) c.SetUnitaMisura(CT(l.UM, 1, 10));
            c.SetPrezzoUnitario(CT(FormattaNumero(*l.RAEE, "P", az), 4, 21));
            c.SetPrezzoTotale(CT((q * *l.RAEE).ToFixed(2), 4, 21));
            c.SetAliquotaIVA(x.AliquotaIVA());
            if (!natura.empty()) c.SetNatura(natura);
            auto a1 = c.AltriDatiGestionali().Add();
            a1.SetTipoDato("AswSpAcces");
            a1.SetRiferimentoTesto("Contributo CONAI/RAEE #SP09#");
            auto a2 = c.AltriDatiGestionali().Add();
            a2.SetTipoDato("AswRifRiga");
            a2.SetRiferimentoTesto("RAEEArticolo#" + std::to_string(k - 1) + "#");
            ++k;
        }
    }
    // Lines for the document's charges and the stamp charged to the customer,
    // numbered on from the articles.
    auto rigaSpesa = [&](const TSpesaFE& sp, const char* tipo) {
        auto x = bs.DettaglioLinee().Add();
        x.SetNumeroLinea(k++);
        if (tipo) x.SetTipoCessionePrestazione(tipo);
        x.SetDescrizione(CT(Dato(sp.descrizione) ? sp.descrizione : ".", 1, 100));
        x.SetQuantita(CT(FormattaNumero(sp.quantita, "Q", az), 4, 21));
        x.SetPrezzoUnitario(CT(FormattaNumero(sp.prezzo, "", az), 4, 21));
        x.SetPrezzoTotale(CT(FormattaNumero(sp.totale, "", az), 4, 21));
        x.SetAliquotaIVA(CT(FormattaNumero(sp.aliquota, "", az), 4, 6));
        if (!sp.natura.empty() && sp.natura[0] == 'N') {
            x.SetNatura(CT(sp.natura, 2, 4));
            if (sp.natura == "N7") x.SetAliquotaIVA("0.00");
        }
    };
    for (const auto& sp : d.spese) rigaSpesa(sp, nullptr);
    if (d.bollo) {
        TSpesaFE bollo = *d.bollo;
        if (!Dato(bollo.descrizione)) bollo.descrizione = Dato(az.BOLLO_DES) ? az.BOLLO_DES : "Imposta di bollo";
        rigaSpesa(bollo, nullptr);
    }

    // VAT summary
    for (const auto& rv : d.riepiloghi) {
        auto x = bs.DatiRiepilogo().Add();
        x.SetAliquotaIVA(CT(FormattaNumero(rv.ALIVA, "", az), 4, 6));
        std::string natura = rv.Natura;
        bool haNatura = !natura.empty() && natura[0] == 'N';
        if (haNatura) {
            x.SetNatura(CT(natura, 2, 4));
            if (natura == "N1") senzaCodiceIva = false;
            if (natura == "N7") x.SetAliquotaIVA("0.00");
        }
        x.SetImponibileImporto(CT(FormattaNumero(rv.IMPONIBILE, "", az), 4, 15));
        x.SetImposta(natura == "N7" ? "0.00" : CT(FormattaNumero(rv.IMPOSTA, "", az), 4, 15));
        x.SetEsigibilitaIVA(d.REG_IVA_TIPO == 5 ? "S"
                            : (d.REG_IVA_TIPO == 4 || az.RegimeFiscale == "RF16" || az.RegimeFiscale == "RF17") ? "D"
                                                                                                          : "I");
        // A taxed rate names the split payment when the register is of that kind; a
        // rate without tax names its legal reference.
        if (rv.ALIVA.Raw() / Currency::Scale != 0 && natura != "N7") {
            if (d.REG_IVA_TIPO == 5)
                x.SetRiferimentoNormativo(CT("IVA a Vs. carico ex art. 17-ter, DPR n. 633/72, operazione con "
                                             "scissione dei pagamenti ",
                                             1, 100));
        } else if (Dato(rv.IV_A + rv.ESTESA)) {
            x.SetRiferimentoNormativo(CT(rv.IV_A + " " + rv.ESTESA, 1, 100));
        }
    }
    if (senzaCodiceIva) {
        auto x = bs.DatiRiepilogo().Add();
        x.SetAliquotaIVA("0.00");
        x.SetNatura("N1");
        x.SetImponibileImporto("0.00");
        x.SetImposta("0.00");
        x.SetEsigibilitaIVA(d.REG_IVA_TIPO == 4 ? "D" : d.REG_IVA_TIPO == 5 ? "S" : "I");
        if (d.riepiloghi.empty() || d.riepiloghi.back().ALIVA.IsZero()) x.SetRiferimentoNormativo("Escluse ex art. 15");
    }

    // The discounts of the document's head (customer, chain, amount, payment term) are
    // what its totals took off each VAT row: one line per row for that difference, so
    // that every row is the sum of its lines, as the SdI checks (00422). Written only
    // when the differences add up to the document's discount: anything else is a
    // mismatch the checks must report, not hide.
    if (!d.TOTSCONTO.IsZero()) {
        const TSommeIvaSdI somme = SommeIvaSdI(b.Elemento());
        std::vector<std::pair<TChiaveIvaSdI, Currency>> differenze;
        Currency totale;
        for (const auto& [chiave, imponibile] : somme.imponibile) {
            const auto it = somme.righe.find(chiave);
            const Currency diff = imponibile - (it == somme.righe.end() ? Currency() : it->second);
            if (diff.IsZero()) continue;
            differenze.emplace_back(chiave, diff);
            totale += diff;
        }
        if ((totale + d.TOTSCONTO.Abs()).Abs() <= Currency::FromInt(1) ||
            (totale - d.TOTSCONTO.Abs()).Abs() <= Currency::FromInt(1)) {
            xmlNodePtr primoRiepilogo = bs.DatiRiepilogo().Count() ? bs.DatiRiepilogo().Items(0).Elemento() : nullptr;
            const std::string des = Dato(d.PAG_SCO) && Dato(d.SPESE_DES) ? d.SPESE_DES : "Sconto";
            for (const auto& [chiave, diff] : differenze) {
                rigaSpesa({des, Currency::FromInt(1), diff, diff, chiave.aliquota, chiave.natura}, diff.Sign() < 0 ? "SC" : nullptr);
                // The lines come before the summaries.
                xmlNodePtr riga = bs.DettaglioLinee().Items(bs.DettaglioLinee().Count() - 1).Elemento();
                if (primoRiepilogo) {
                    xmlUnlinkNode(riga);
                    xmlAddPrevSibling(primoRiepilogo, riga);
                }
            }
        }
    }

    // Payment: one detail per due date of the document's journal entry.
    auto pag = b.DatiPagamento().Add();
    pag.SetCondizioniPagamento(d.scadenze.size() < 2 ? "TP02" : "TP01");
    std::vector<TScadenzaFE> scadenze = d.scadenze;
    if (scadenze.empty()) scadenze.push_back({});
    static const std::set<std::string> bancari = {"MP05", "MP09", "MP10", "MP11", "MP16", "MP19", "MP20", "MP21"};
    const std::string mp = Trim(d.PAG_COD_MP);
    bool ibanSegnalato = false;
    for (const auto& sc : scadenze) {
        auto dp = pag.DettaglioPagamento().Add();
        dp.SetModalitaPagamento(CT(mp, 4, 4));
        if (pagatoConBuono) {
            // Paid by voucher: the whole total, no terms.
            dp.SetImportoPagamento(CT(FormattaNumero(d.TOTALEFATTURA, "", az), 4, 15));
            continue;
        }
        dp.SetDataRiferimentoTerminiPagamento(d.DATDOC);
        if (auto giorni = GiorniTra(d.DATDOC, sc.SCAD); giorni && *giorni < 999) {
            if (*giorni > 0) dp.SetGiorniTerminiPagamento(static_cast<std::int32_t>(*giorni));
            dp.SetDataScadenzaPagamento(sc.SCAD);
        }
        dp.SetImportoPagamento(CT(FormattaNumero(sc.IMPOR.value_or(d.TOTALEFATTURA), "ABS", az), 4, 15));
        if (bancari.count(mp)) {
            if (Dato(d.BAN_AGE)) dp.SetIstitutoFinanziario(CT(d.BAN_AGE, 1, 80));
            std::string iban = Trim(d.BAN_PAESE) + Trim(d.BAN_CINEURO) + Trim(d.BAN_CIN) + Trim(d.BAN_ABI) +
                               Trim(d.BAN_CAB) + Trim(d.BAN_CCORR);
            if (!iban.empty()) {
                if (IbanValido(iban)) {
                    dp.SetIBAN(CT(iban, 15, 34));
                } else if (!ibanSegnalato) {
                    esito.avvisi.push_back("Attenzione l'IBAN della vostra banca non risulta corretto, la fattura è "
                                           "stata inviata senza\r\nIBAN a SDI, ricorda di comunicare l'IBAN esatto al "
                                           "cliente per il pagamento della fattura.");
                    ibanSegnalato = true;
                }
            }
        }
        if (bancari.count(mp) || mp == "MP12") {
            if (Trim(d.BAN_ABI).size() == 5) dp.SetABI(Trim(d.BAN_ABI));
            if (Trim(d.BAN_CAB).size() == 5) dp.SetCAB(Trim(d.BAN_CAB));
        }
    }

    // Attachments
    for (const auto& f : op.allegati) {
        if (!std::filesystem::is_regular_file(f)) continue;
        auto a = b.Allegati().Add();
        std::filesystem::path p(f);
        a.SetNomeAttachment(CT(p.filename().string(), 1, 60));
        std::string ext = UpperCase(p.extension().string());
        if (!ext.empty()) ext.erase(0, 1);
        ext = ext.substr(0, 10);
        if (ext == "ZIP" || ext == "RAR" || ext == "7Z") a.SetAlgoritmoCompressione(CT(ext, 1, 10));
        else if (!ext.empty()) a.SetFormatoAttachment(CT(ext, 1, 10));
        a.SetAttachment(FileInBase64(f));
    }
    r.Setversione(formato);
    esito.costruito = true;
    return r;
}

std::string TestoFatturaPA(const TXMLFatturaElettronicaType& radice, const std::string& intermediario) {
    if (!intermediario.empty() && std::filesystem::is_regular_file(intermediario)) {
        // The intermediary's block goes at the end of the header; its IdCodice, when
        // it has one, becomes the transmitter's.
        std::ifstream in(intermediario, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        std::string frammento = "<x>" + ss.str() + "</x>";
        xmlDocPtr fd = xmlReadMemory(frammento.data(), static_cast<int>(frammento.size()), "intermediario.xml", nullptr,
                                     XML_PARSE_NONET | XML_PARSE_NOBLANKS);
        if (!fd) throw std::runtime_error("Il file Intermediario.xml non è un frammento XML valido");
        auto header = radice.FatturaElettronicaHeader();
        xmlNodePtr h = header.Elemento();
        std::string idCodice;
        std::function<void(xmlNodePtr)> cerca = [&](xmlNodePtr n) {
            for (xmlNodePtr c = n->children; c && idCodice.empty(); c = c->next) {
                if (c->type != XML_ELEMENT_NODE) continue;
                if (xmlStrEqual(c->name, reinterpret_cast<const xmlChar*>("IdCodice"))) {
                    xmlChar* v = xmlNodeGetContent(c);
                    idCodice = v ? reinterpret_cast<const char*>(v) : "";
                    xmlFree(v);
                } else {
                    cerca(c);
                }
            }
        };
        xmlNodePtr radiceFr = xmlDocGetRootElement(fd);
        cerca(radiceFr);
        for (xmlNodePtr c = radiceFr->children; c; c = c->next) {
            if (c->type != XML_ELEMENT_NODE) continue;
            xmlNodePtr copia = xmlDocCopyNode(c, h->doc, 1);
            xmlAddChild(h, copia);
        }
        xmlFreeDoc(fd);
        if (!idCodice.empty()) header.DatiTrasmissione().IdTrasmittente().SetIdCodice(idCodice);
    }
    return TestoFileFatturaPA(radice, true);
}

TDocumentoFE CaricaDocumentoFE(zel::db::Connection& db, int idDoc) {
    zel::db::Transaction tr(db, zel::db::TransactionAccess::ReadOnly);
    TDocumentoFE d;
    auto data = [](zel::db::Statement& s, const char* c) {
        return s.IsNull(c) ? std::string() : zel::FormatDateTime("yyyy-mm-dd", s.GetDateTime(c));
    };
    {
        zel::db::Statement s(tr, "select * from STP_DOCMAST(:ID)");
        s.Set("ID", idDoc);
        if (!s.Next()) throw std::runtime_error("Documento " + std::to_string(idDoc) + " non trovato");
        for (int i = 0; i < s.FieldCount(); ++i) {
            if (s.IsNull(i)) continue;
            const auto& f = s.Field(i);
            d.colonne[UpperCase(f.name)] = f.type == zel::db::FieldType::Date || f.type == zel::db::FieldType::Timestamp
                                               ? zel::FormatDateTime("dd/mm/yyyy", s.GetDateTime(i))
                                               : s.GetString(i);
        }
        d.ID_DOC = s.GetInt("ID_DOC");
        d.ID_TIPODOC = s.IsNull("TIPODOC") ? 0 : s.GetInt("TIPODOC");
        d.REG_IVA_TIPO = s.IsNull("REG_IVA_TIPO") ? 0 : s.GetInt("REG_IVA_TIPO");
        auto importo = [&](const char* c) -> std::optional<Currency> {
            if (s.IsNull(c)) return std::nullopt;
            return s.GetCurrency(c);
        };
        d.BOLLO_IMP = importo("BOLLO_IMP");
        d.TOTMERCE = importo("TOTMERCE");
        d.SCONTOC = importo("SCONTOC");
        d.cassa = {s.GetString("CASSA_COD_TC"), importo("CASSA_P"), importo("CASSA_T"), importo("CASSA_IVA_PERC"), ""};
        d.rivalsa = {s.GetString("RIV_COD_TC"), importo("RIV_P"), importo("RIV_T"), importo("RIV_IVA_PERC"), ""};
        const int cassaIva = s.IsNull("CASSA_ID_IVA") ? 0 : s.GetInt("CASSA_ID_IVA");
        const int rivIva = s.IsNull("RIV_ID_IVA") ? 0 : s.GetInt("RIV_ID_IVA");
        d.CCC_ESENZIONE_PROTOCOLLO = s.GetString("CCC_ESENZIONE_PROTOCOLLO");
        d.CCC_ESENZIONE_DATA = data(s, "CCC_ESENZIONE_DATA");
        d.NUMDOC = s.IsNull("NUMDOC") ? 0 : s.GetInt("NUMDOC");
        d.ALFADOC = s.GetString("ALFADOC");
        d.NDOC = s.GetString("NDOC");
        d.DATDOC = data(s, "DATDOC");
        d.VALUTA = s.GetString("VALUTA");
        d.SCONTO = s.GetString("SCONTO");
        d.Note = s.GetString("NOTE");
        d.TOTALEFATTURA = s.IsNull("TOTALEFATTURA") ? Currency() : s.GetCurrency("TOTALEFATTURA");
        d.CCC_RAG = s.GetString("CCC_RAG");
        d.CCC_INDI = s.GetString("CCC_INDI");
        d.CCC_CAP = s.GetString("CCC_CAP");
        d.CCC_LOCALITA = s.GetString("CCC_LOCALITA");
        d.CCC_PROV = s.GetString("CCC_PROV");
        d.CCC_PIVA = s.GetString("CCC_PIVA");
        d.CCC_CFIS = s.GetString("CCC_CFIS");
        d.NUMORD = NumeroOrdine(s, "NUMORD");
        d.ALFAORD = s.GetString("ALFAORD");
        d.DATORD = data(s, "DATORD");
        d.BAN_AGE = s.GetString("BANCA");
        d.BAN_ABI = s.GetString("ABI");
        d.BAN_CAB = s.GetString("CAB");
        d.BAN_CIN = s.GetString("CIN");
        d.BAN_PAESE = s.GetString("PAESE");
        d.BAN_CINEURO = s.GetString("CINEURO");
        d.BAN_CCORR = s.GetString("CCORR");
        d.CAUSALE_TRASPORTO = s.GetString("CAUSALE_TRASPORTO");
        d.ASPETTO_MERCI = s.GetString("ASPETTO_MERCI");
        d.DATACONSEGNA = data(s, "DATACONSEGNA");
        d.ORACONSEGNA = s.GetString("ORACONSEGNA");
        d.VETTORE_RAG = s.GetString("VETTORE_RAG");
        d.VETTORE_PIVA = s.GetString("VETTORE_PIVA");
        d.TOT_COLLI = s.IsNull("TOT_COLLI") ? 0 : s.GetInt("TOT_COLLI");
        d.DES_INDI = s.GetString("DES_INDI");
        d.DES_CAP = s.GetString("DES_CAP");
        d.DES_LOCALITA = s.GetString("DES_LOCALITA");
        d.DES_PROV = s.GetString("DES_PROV");
        d.DES_RAG = s.GetString("DES_RAG");
        d.DES_COD_SOCIO = s.GetString("DES_COD_SOCIO");
        std::string nazCli = Trim(s.GetString("CCC_NAZIONE")), nazDes = Trim(s.GetString("DES_NAZIONE"));
        auto imp = [&](const char* c) { return s.IsNull(c) ? Currency() : s.GetCurrency(c); };
        struct Spesa {
            Currency importo;
            std::string etichetta, codiceIva;
        };
        std::vector<Spesa> spese = {{imp("SPESA1"), s.GetString("ETIC_SPESA1"), s.GetString("SPIVA1")},
                                    {imp("SPESA2"), s.GetString("ETIC_SPESA2"), s.GetString("SPIVA2")},
                                    {imp("SPESA3"), s.GetString("ETIC_SPESA3"), s.GetString("SPIVA3")}};
        Currency pagSp = imp("PAG_SP"), impSpese = imp("IMP_SPESE"), totSconto = imp("TOTSCONTO");
        int pagIva = s.IsNull("PAG_IVA") ? 0 : s.GetInt("PAG_IVA"), idIva = s.IsNull("ID_IVA") ? 0 : s.GetInt("ID_IVA");
        d.ID_IVA = idIva;
        d.PAG_SCO = s.GetString("PAG_SCO");
        int rate = s.IsNull("RATE_PAGAMENTO") ? 1 : s.GetInt("RATE_PAGAMENTO");
        std::string speseDes = s.GetString("SPESE_DES");
        int idCli = s.IsNull("CCC_ID_CLI") ? 0 : s.GetInt("CCC_ID_CLI");
        s.CloseCursor();
        d.CCC_NazioneISO = NazioneISO(tr, nazCli);
        // The VAT of a charge, by VAT id or by VAT code.
        auto ivaPer = [&](const char* sql, const zel::db::Value& chiave) {
            zel::db::Statement q(tr, sql);
            q.Set("P", chiave);
            std::pair<Currency, std::string> r;
            if (q.Next()) {
                r.first = q.IsNull(0) ? Currency() : q.GetCurrency(0);
                r.second = q.IsNull(1) ? "" : NaturaDaTIVA(static_cast<int>(q.GetCurrency(1).Raw() / Currency::Scale));
            }
            return r;
        };
        const char* perId = "select ALIVA, TIVA from IVA where ID_IVA = :P";
        const char* perCodice = "select ALIVA, TIVA from IVA where DBI = :P and coalesce(D, 0) = 0";
        d.cassa.Natura = ivaPer(perId, cassaIva).second;
        d.rivalsa.Natura = ivaPer(perId, rivIva).second;
        bool ivaInclusa = false;
        {
            zel::db::Statement q(tr, "select IVAINC from DOCMAST where ID_DOC = :ID");
            q.Set("ID", idDoc);
            ivaInclusa = q.Next() && !q.IsNull(0) && q.GetInt(0) == 1;
        }
        if (pagSp.Sign() > 0) {
            auto [al, nat] = ivaPer(perId, pagIva);
            d.spese.push_back({speseDes, Currency::FromInt(rate), impSpese, pagSp, al, nat});
        }
        for (const auto& sp : spese) {
            if (sp.importo.Sign() <= 0) continue;
            auto [al, nat] = ivaPer(perCodice, Trim(sp.codiceIva));
            Currency netto = ivaInclusa ? sp.importo / (Currency::FromInt(1) + al / 100) : sp.importo;
            d.spese.push_back({sp.etichetta, Currency::FromInt(1), netto, netto, al,
                               al.Raw() / Currency::Scale == 0 ? nat : std::string()});
        }
        d.TOTSCONTO = totSconto;
        d.SPESE_DES = speseDes;
        d.DES_NazioneISO = NazioneISO(tr, nazDes);
        zel::db::Statement pec(tr, "select EMAIL from EMAIL where CHI='C' and upper(DES) like '%PEC%' and ID_CHI=:ID");
        pec.Set("ID", idCli);
        if (pec.Next()) d.PEC = pec.GetString(0);
    }
    {
        zel::db::Statement s(tr,
                             "select N.COD_TD, DS.CODICE_UNIVOCO_UFFICIO, P.COD_MP, D.AMMINISTRAZIONE, D.CUP, D.CIG, "
                             "D.CODICECOMMESSACONVENZIONE, DS.NUMDOC, DS.DATADOC, DS.TIPO_ORDINE, DS.CUP, DS.CIG, D.PESO_SPED, "
                             "N.NOMEDOC, P.PAGAME, D.DES_CODICE_UNIVOCO_UFFICIO "
                             "from DOCMAST D left join NOMEDOC N on N.ID_NOMEDOC = D.ID_NOMEDOC "
                             "left join DESTINAS DS on DS.ID_DES = D.ID_DES "
                             "left join PAGAMEN P on P.ID_PAG = D.ID_PAG where D.ID_DOC = :ID");
        s.Set("ID", idDoc);
        if (s.Next()) {
            d.COD_TD = s.GetString(0);
            d.DES_CODICE_UNIVOCO_UFFICIO =
                CodiceDestinatarioDocumento(s.IsNull(15) ? "" : s.GetString(15), s.IsNull(1) ? "" : s.GetString(1));
            d.PAG_COD_MP = s.GetString(2);
            d.AMMINISTRAZIONE = s.GetString(3);
            d.CUP = s.GetString(4);
            d.CIG = s.GetString(5);
            d.CODICECOMMESSACONVENZIONE = s.GetString(6);
            d.DES_NUMDOC = s.GetString(7);
            d.DES_DATADOC = s.IsNull(8) ? "" : zel::FormatDateTime("yyyy-mm-dd", s.GetDateTime(8));
            d.DES_TIPO_ORDINE = s.IsNull(9) ? 0 : s.GetInt(9);
            d.DES_CUP = s.GetString(10);
            d.DES_CIG = s.GetString(11);
            if (!s.IsNull(12)) d.PESO_SPED = s.GetCurrency(12);
            d.NOMEDOC = s.GetString(13);
            d.PAGAME = s.GetString(14);
        }
    }
    {
        zel::db::Statement s(tr, "select D.AD1T, D.AD1, A1.TR, A1.PR, A1.DES, D.AD2T, D.AD2, A2.TR, A2.PR, A2.DES, "
                                 "D.AD3T, D.AD3, A3.DES, D.AD4T, D.AD4, A4.DES from DOCMAST D "
                                 "left join AD A1 on A1.ID_AD = D.ID_AD1 left join AD A2 on A2.ID_AD = D.ID_AD2 "
                                 "left join AD A3 on A3.ID_AD = D.ID_AD3 left join AD A4 on A4.ID_AD = D.ID_AD4 "
                                 "where D.ID_DOC = :ID");
        s.Set("ID", idDoc);
        if (s.Next()) {
            auto c = [&](int i) { return s.IsNull(i) ? Currency() : s.GetCurrency(i); };
            d.addebiti.push_back({s.GetString(4), c(0), c(1), s.GetString(2), s.GetString(3)});
            d.addebiti.push_back({s.GetString(9), c(5), c(6), s.GetString(7), s.GetString(8)});
            d.addebiti.push_back({s.GetString(12), c(10), c(11), "", ""});
            d.addebiti.push_back({s.GetString(15), c(13), c(14), "", ""});
        }
    }
    {
        // The due dates of the document's journal entry; a document without them
        // still gives one row.
        zel::db::Statement s(tr, "select S.SCAD, S.IMPOR from DOCMAST D left join PN P on P.ID_DOC = D.ID_DOC "
                                 "left join SCADFA S on S.ID_PN = P.ID_PN and S.ANNO = 0 where D.ID_DOC = :ID "
                                 "order by S.SCAD, S.ID_SCADFA");
        s.Set("ID", idDoc);
        while (s.Next()) {
            if (s.IsNull(0)) continue;
            d.scadenze.push_back({zel::FormatDateTime("yyyy-mm-dd", s.GetDateTime(0)),
                                  s.IsNull(1) ? std::optional<Currency>() : s.GetCurrency(1)});
        }
    }
    {
        // The lines with the customer order behind each; a deferred invoice's also with
        // their transport document and its order.
        zel::db::Statement s(tr, d.ID_TIPODOC == 10 ? "select * from STP_DOCDET_DIFF_2(:ID)" : "select * from STP_DOCDET_2(:ID)");
        zel::db::Statement iva(tr, "select TIVA, ESTESA from IVA where ID_IVA = :P");
        s.Set("ID", idDoc);
        auto cur = [&](const char* c) -> std::optional<Currency> {
            if (s.IsNull(c)) return std::nullopt;
            return s.GetCurrency(c);
        };
        while (s.Next()) {
            TRigaFE l;
            l.ARTICOLO = s.GetString("ARTICOLO");
            l.UM = s.GetString("UM");
            l.SCONTO = s.GetString("SCONTO");
            l.CODA = s.GetString("CODA");
            l.CODN = s.GetString("CODN");
            l.QUANTITA = cur("QUANTITA");
            l.PREZZO = cur("PREZZO");
            l.P = cur("P").value_or(Currency());
            l.IMPONIBILE = cur("IMPONIBILE");
            l.IVA_AL = cur("IVA_AL");
            l.IVA_COD = s.GetString("IVA_DES");
            if (!s.IsNull("ID_IVA") && s.GetInt("ID_IVA") > 0) {
                iva.Set("P", s.GetInt("ID_IVA"));
                if (iva.Next()) {
                    l.NATURA = iva.IsNull(0) ? "" : NaturaDaTIVA(static_cast<int>(iva.GetCurrency(0).Raw() / Currency::Scale));
                    l.IVA_ESTESA = iva.GetString(1);
                }
                iva.CloseCursor();
            } else {
                l.IVA_COD.clear();
            }
            l.CODICE = s.GetString("CODICE");
            l.ORDINE_ID_DOC = s.IsNull("ORDINE_ID_DOC") ? 0 : s.GetInt("ORDINE_ID_DOC");
            l.ORDINE_NUMORD = NumeroOrdine(s, "ORDINE_NUMORD");
            l.ORDINE_ALFAORD = s.GetString("ORDINE_ALFAORD");
            l.ORDINE_DATORD = data(s, "ORDINE_DATORD");
            l.ORDINE_CIG = s.GetString("ORDINE_CIG");
            l.ORDINE_CUP = s.GetString("ORDINE_CUP");
            l.ORD_DESTINAS_CUP = s.GetString("ORD_DESTINAS_CUP");
            l.ORD_DESTINAS_TIPO_ORDINE = s.IsNull("ORD_DESTINAS_TIPO_ORDINE") ? 0 : s.GetInt("ORD_DESTINAS_TIPO_ORDINE");
            l.RAEE = cur("RAEE");
            l.LOTTO = s.GetString("LOTTO");
            l.LOTTO_DATA = data(s, "LOTTO_DATA");
            l.LOTTO_NSERIE = s.GetString("LOTTO_NSERIE");
            l.LOTTO_ALTRO = s.GetString("LOTTO_ALTRO");
            if (d.ID_TIPODOC == 10) {
                int num = s.IsNull("DDT_NUMDOC") ? 0 : s.GetInt("DDT_NUMDOC");
                l.DDT_NUMDOC = (num != 0 ? std::to_string(num) : std::string()) + Trim(s.GetString("DDT_ALFADOC"));
                l.DDT_DATDOC = data(s, "DDT_DATDOC");
                l.DDT_NUMORD = NumeroOrdine(s, "DDT_NUMORD");
                l.DDT_ALFAORD = s.GetString("DDT_ALFAORD");
                l.DDT_DATORD = data(s, "DDT_DATORD");
                l.DDT_CIG = s.GetString("DDT_CIG");
                l.DDT_CUP = s.GetString("DDT_CUP");
                l.DDT_DESTINAS_CUP = s.GetString("DDT_DESTINAS_CUP");
                l.DDT_CODICECOMMESSACONVENZIONE = s.GetString("DDT_CODICECOMMESSACONVENZIONE");
            }
            d.righe.push_back(std::move(l));
        }
    }
    {
        // A row without VAT code (a free line, a stamp without its code) is the nature
        // "N1" the lines without code are written with.
        zel::db::Statement s(tr, "select C.IMPONIBILE, C.IMPOSTA, I.ALIVA, I.IV_A, I.ESTESA, I.TIVA, I.ID_IVA from CAST_IVA C "
                                 "left join IVA I on I.ID_IVA = C.ID_IVA where C.ID_DOC = :ID order by C.ID_CAST_IVA");
        s.Set("ID", idDoc);
        while (s.Next()) {
            TRiepilogoFE rv;
            rv.IMPONIBILE = s.IsNull(0) ? Currency() : s.GetCurrency(0);
            rv.IMPOSTA = s.IsNull(1) ? Currency() : s.GetCurrency(1);
            rv.ALIVA = s.IsNull(2) ? Currency() : s.GetCurrency(2);
            rv.IV_A = s.GetString(3);
            rv.ESTESA = s.GetString(4);
            rv.Natura = s.IsNull(6)   ? "N1"
                        : s.IsNull(5) ? ""
                                      : NaturaDaTIVA(static_cast<int>(s.GetCurrency(5).Raw() / Currency::Scale));
            d.riepiloghi.push_back(std::move(rv));
        }
    }
    if (d.BOLLO_IMP && d.BOLLO_IMP->Sign() > 0) {
        // Whether the totals charged the stamp to the customer, by their own rule over
        // the stored lines; charged, it sits on the stamp's VAT code (none: "N1").
        if (BolloAddebitato(tr, idDoc, d.ID_TIPODOC)) {
            TSpesaFE b{"", Currency::FromInt(1), *d.BOLLO_IMP, *d.BOLLO_IMP, Currency(), "N1"};
            zel::db::Statement q(tr, "select I.ALIVA, I.TIVA from DOCMAST D join IVA I on I.ID_IVA = D.BOLLO_ID_IVA "
                                     "where D.ID_DOC = :ID");
            q.Set("ID", idDoc);
            if (q.Next()) {
                b.aliquota = q.IsNull(0) ? Currency() : q.GetCurrency(0);
                b.natura = q.IsNull(1) ? "" : NaturaDaTIVA(static_cast<int>(q.GetCurrency(1).Raw() / Currency::Scale));
            }
            d.bollo = b;
        }
    }
    return d;
}

TAziendaFE AziendaFE(const TDatiAzienda& az, zel::db::Connection& db, const TVariabiliDB* vdb) {
    TAziendaFE a;
    a.COD_FISC = az.COD_FISC();
    a.PIVA = az.PIVA();
    {
        zel::db::Transaction tr(db, zel::db::TransactionAccess::ReadOnly);
        std::string stato = Trim(az.STATO());
        a.StatoISO = stato.empty() ? "IT" : Trim(StatoISO_2(tr, stato));
        if (a.StatoISO.empty() && stato.size() == 2) a.StatoISO = UpperCase(stato);
    }
    a.RAG_SOC = az.RAG_SOC();
    a.Nome = az.Nome();
    a.Cognome = az.Cognome();
    a.Titolo = az.Titolo();
    a.CodEORI = az.CodEORI();
    a.RegimeFiscale = az.RegimeFiscale();
    a.AlboProf = az.AlboProf();
    a.AlboProv = az.AlboProv();
    a.AlboNumIscrizione = az.AlboNumIscrizione();
    // The registration date is kept as a day number; an unreadable one is left out.
    if (auto giorno = Currency::TryParse(zel::StringReplace(Trim(az.AlboDataIscrizione()), ",", "."));
        giorno && giorno->Sign() > 0)
        a.AlboDataIscrizione = zel::FormatDateTime("yyyy-mm-dd", zel::TDateTime{static_cast<double>(giorno->Raw() / Currency::Scale)});
    a.INDIRIZZO = az.INDIRIZZO();
    a.CAP = az.CAP();
    a.PROV = az.PROV();
    a.TEL1 = az.TEL1();
    a.FAX = az.FAX();
    a.EMAIL = az.EMAIL();
    a.CodAzienda = az.CodAzienda();
    a.PecRicezione = az.PecRicezione();
    a.REAUfficio = az.REAUfficio();
    a.REANumero = az.REANumero();
    a.REACapitaleSociale = az.REACapitaleSociale();
    a.REASocioUnico = Trim(az.REASocioUnico()).empty() ? "0" : az.REASocioUnico();
    a.REAStatoLiquidazione = az.REAStatoLiquidazione();
    a.Persona = Trim(az.Persona()).empty() ? "0" : az.Persona();
    a.TipoConnessioneB2B = az.TipoConnessioneB2B();
    if (vdb) {
        a.Decimali = vdb->Decimali();
        a.DecimaliQuantita = vdb->DecimaliQuantita();
        a.Fe_Coda = vdb->Fe_Coda() == 1;
        a.Fe_Codn = vdb->Fe_Codn() == 1;
        a.Fe_Causale = vdb->Fe_Causale();
        a.BOLLO_DES = vdb->BOLLO_DES();
        a.FatturaConScontrino = vdb->FatturaConScontrino() == 1;
    }
    return a;
}

int PrendiProgressivoPA(zel::db::Connection& db, int minimo) {
    // Another workstation may take a number at the same moment: take the next.
    return zel::db::RetryOnConflict([&] {
        zel::db::Transaction tr(db);
        zel::db::Statement s(tr, "update ZELVORA set PROGRESSIVO_PA = "
                                 "maxvalue(coalesce(PROGRESSIVO_PA, 0), cast(:M as integer)) + 1 "
                                 "where ID = 1 returning PROGRESSIVO_PA");
        s.Set("M", minimo);
        s.Execute();
        int nuovo = s.GetInt(0);
        tr.Commit();
        return nuovo - 1;
    });
}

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

std::string ControllaAutofatturaDocumento(zel::db::Transaction& tr, int idDoc) {
    zel::db::Statement s(tr, "SELECT STATOSDI FROM SDIAUTO WHERE ID_DOC=:D");
    s.Set("D", idDoc);
    s.Execute();
    while (s.Next()) switch (s.IsNull(0) ? 0 : s.GetInt(0)) {
            case 1: case 2: case 4: case 5: case 7: case 8: case 9: case 11: case 12:
                return "Il documento è già stato inviato a SDI, non verrà generato nuovamente!";
            default: break;
        }
    return {};
}

void RegistraAutofattura(zel::db::Transaction& tr, const TAutofatturaSDI& a) {
    if (a.ID_DOC > 0) {
        // A document's self-invoice is that document's row, whatever its number.
        if (std::string no = ControllaAutofatturaDocumento(tr, a.ID_DOC); !no.empty()) throw std::runtime_error(no);
        tr.Execute("Update or Insert into SDIAUTO (ID_DOC, TSOGG, NSOGG, DATDOC, NDOC, FORNITORE, NAZIONE, TOTALE, "
                   "STATOSDI, NOMEFILESDI, COD_TD) values (:DOC, :TS, :NS, :D, :ND, :F, :NAZ, :T, 0, :NF, :TD) "
                   "Matching (ID_DOC)",
                   {{"DOC", a.ID_DOC}, {"TS", a.TSOGG}, {"NS", a.NSOGG}, {"D", a.DATDOC}, {"ND", PrimiCaratteri(a.NDOC, 20)},
                    {"F", PrimiCaratteri(a.FORNITORE, 80)}, {"NAZ", PrimiCaratteri(a.NAZIONE, 50)}, {"T", a.TOTALE},
                    {"NF", a.NOMEFILESDI}, {"TD", a.COD_TD}});
        return;
    }
    if (std::string no = ControllaAutofattura(tr, a.NDOC, a.TSOGG, a.NSOGG); !no.empty()) throw std::runtime_error(no);
    tr.Execute("Update or Insert into SDIAUTO (TSOGG, NSOGG, DATDOC, NDOC, FORNITORE, NAZIONE, TOTALE, STATOSDI, "
               "NOMEFILESDI, COD_TD) values (:TS, :NS, :D, :ND, :F, :NAZ, :T, 0, :NF, :TD) Matching (NDOC)",
               {{"TS", a.TSOGG}, {"NS", a.NSOGG}, {"D", a.DATDOC}, {"ND", a.NDOC}, {"F", PrimiCaratteri(a.FORNITORE, 80)},
                {"NAZ", PrimiCaratteri(a.NAZIONE, 50)}, {"T", a.TOTALE}, {"NF", a.NOMEFILESDI}, {"TD", a.COD_TD}});
}

std::string MessaggioEsitoFE(const TEsitoFE& e) {
    std::string m = e.messaggio.empty() ? "fattura elettronica non generata" : e.messaggio;
    for (std::size_t i = 0; i < e.erroriSdI.size() && i < 10; ++i) m += "\n" + e.erroriSdI[i];
    for (std::size_t i = 0; i < e.erroriSchema.size() && i < 5; ++i) m += "\n" + e.erroriSchema[i];
    return m;
}

TEsitoFE TFatturaPA::FatturaPA(int idDoc, const TOpzioniFE& opzioni, bool scriviSeNonValido) {
    return FatturaPA(CaricaDocumentoFE(db_, idDoc), opzioni, scriviSeNonValido);
}

TEsitoFE TFatturaPA::FatturaPA(const TDocumentoFE& doc, const TOpzioniFE& opzioni, bool scriviSeNonValido) {
    TEsitoFE esito;
    auto radice = CostruisciFatturaPA(doc, az_, opzioni, esito);
    if (!radice) return esito;
    return Scrivi(std::move(esito), *radice, opzioni, scriviSeNonValido,
                  radice->FatturaElettronicaHeader().CedentePrestatore().DatiAnagrafici().IdFiscaleIVA());
}

TEsitoFE TFatturaPA::Scrivi(TEsitoFE esito, const TXMLFatturaElettronicaType& radice, const TOpzioniFE& opzioni,
                            bool scriviSeNonValido, const TXMLIdFiscaleType& id) {
    esito.xml = TestoFatturaPA(radice, opzioni.intermediario);
    // A file the SdI would refuse for its sums never leaves, whatever the user says.
    esito.erroriSdI = ControlliAritmeticiSdI(esito.xml);
    if (!esito.erroriSdI.empty()) {
        esito.messaggio = "La fattura elettronica non supera i controlli di SDI sugli importi: il file non è stato "
                          "scritto. Correggere il documento:";
        return esito;
    }
    esito.erroriSchema = ValidaFatturaPA(esito.xml, cartelle_.schema, cartelle_.catalogo);
    if (!esito.erroriSchema.empty() && !scriviSeNonValido &&
        !(opzioni.ScriviSeNonValido && opzioni.ScriviSeNonValido(esito.erroriSchema))) {
        esito.messaggio = "La fattura elettronica non è conforme allo schema: il file non è stato scritto";
        return esito;
    }
    std::filesystem::create_directories(cartelle_.out);
    // The number is taken atomically; the file is created exclusively, so a name
    // already on disk (a number set back by hand) is never overwritten.
    for (int tentativo = 0; tentativo < 100; ++tentativo) {
        const int numero = PrendiProgressivoPA(db_, ProgressivoAnni ? ProgressivoAnni() : 0);
        if (AllineaAnni) AllineaAnni(numero + 1);
        std::string nome = NomeFileFatturaPA(id.IdPaese(), id.IdCodice(), numero);
        std::string percorso = (std::filesystem::path(cartelle_.out) / nome).string();
        int fd = ::open(percorso.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            throw std::runtime_error("Impossibile scrivere il file " + percorso);
        }
        std::string testo = zel::StringReplace(esito.xml, "\n", "\r\n", zel::rfReplaceAll);
        size_t scritto = 0;
        while (scritto < testo.size()) {
            ssize_t n = ::write(fd, testo.data() + scritto, testo.size() - scritto);
            if (n <= 0) {
                ::close(fd);
                std::filesystem::remove(percorso);
                throw std::runtime_error("Impossibile scrivere il file " + percorso);
            }
            scritto += static_cast<size_t>(n);
        }
        if (::fsync(fd) != 0 || ::close(fd) != 0) throw std::runtime_error("Impossibile scrivere il file " + percorso);
        esito.percorso = percorso;
        return esito;
    }
    throw std::runtime_error("Impossibile trovare un nome libero per il file della fattura in " + cartelle_.out);
}

}  // namespace zelvora

namespace zelvora {

namespace {

// The node's first child element of that name (none: nullptr).
xmlNodePtr FiglioDi(xmlNodePtr padre, const char* nome) {
    for (xmlNodePtr c = padre ? padre->children : nullptr; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE && xmlStrEqual(c->name, BAD_CAST nome)) return c;
    return nullptr;
}

void Elimina(xmlNodePtr n) {
    if (!n) return;
    xmlUnlinkNode(n);
    xmlFreeNode(n);
}

// A copied subtree takes the namespace of the element it was copied from (the copy
// declares one of its own otherwise, which the schema does not expect).
void NamespaceDi(xmlNodePtr n, xmlNsPtr ns) {
    for (; n; n = n->next) {
        if (n->type != XML_ELEMENT_NODE) continue;
        n->ns = ns;
        NamespaceDi(n->children, ns);
    }
}

// The company's identity as a buyer or third party holds it: IdFiscaleIVA,
// CodiceFiscale and Anagrafica only.
xmlNodePtr DatiAnagraficiAcquirente(xmlNodePtr datiCedente) {
    xmlNodePtr copia = xmlDocCopyNode(datiCedente, datiCedente->doc, 1);
    if (copia->nsDef) {
        xmlFreeNsList(copia->nsDef);
        copia->nsDef = nullptr;
    }
    copia->ns = datiCedente->ns;
    NamespaceDi(copia->children, datiCedente->ns);
    for (xmlNodePtr c = copia->children; c;) {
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
    dt.SetCodiceDestinatario(Caratteri(codice) == 7 ? UpperCase(codice) : "0000000");
    xmlNodePtr ced = h.CedentePrestatore().Elemento(), ces = h.CessionarioCommittente().Elemento();
    xmlNodePtr datiAzienda = FiglioDi(ced, "DatiAnagrafici"), sedeAzienda = FiglioDi(ced, "Sede");
    xmlNodePtr datiFornitore = FiglioDi(ces, "DatiAnagrafici"), sedeFornitore = FiglioDi(ces, "Sede");
    xmlNodePtr acquirente = DatiAnagraficiAcquirente(datiAzienda), terzo = DatiAnagraficiAcquirente(datiAzienda);
    xmlUnlinkNode(sedeAzienda);
    xmlUnlinkNode(datiFornitore);
    xmlUnlinkNode(sedeFornitore);
    while (ced->children) Elimina(ced->children);
    while (ces->children) Elimina(ces->children);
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

TEsitoFE TFatturaPA::AutofatturaAgr(int idOrd, const std::string& tipo, const TOpzioniFE& opzioni, Currency& totale) {
    TDocumentoFE d;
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
            zel::db::Statement q(tr, "select ALIVA, TIVA, IV_A from IVA where ID_IVA = :P");
            s.Set("ID_DOC", idOrd);
            auto cur = [&](const char* c) -> std::optional<Currency> {
                if (s.IsNull(c)) return std::nullopt;
                return s.GetCurrency(c);
            };
            while (s.Next()) {
                TRigaFE l;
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
                        l.IVA_COD = Trim(q.GetString(2)).empty() ? std::to_string(idIva) : q.GetString(2);
                    }
                    q.CloseCursor();
                }
                d.righe.push_back(std::move(l));
            }
        }
        {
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
            Currency quota = rate <= 1 ? T : i + 1 < static_cast<std::size_t>(rate) ? Arrotonda(T / rate, 2) : T - dato;
            dato += quota;
            d.scadenze.push_back({zel::FormatDateTime("yyyy-mm-dd", rate_[i].Data), quota});
        }
    }
    d.ID_TIPODOC = 0;
    d.COD_TD = tipo;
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
    xmlNodePtr terzo = InvertiRuoli(*radice, az, codice, esito);
    xmlAddChild(h.TerzoIntermediarioOSoggettoEmittente().Elemento(), terzo);
    h.SetSoggettoEmittente("CC");
    // Paid as the order's term says, in its number of instalments.
    auto b = radice->FatturaElettronicaBody().Items(0);
    b.DatiPagamento().Items(0).SetCondizioniPagamento(rate < 2 ? "TP02" : "TP01");
    auto dgd = b.DatiGenerali().DatiGeneraliDocumento();
    dgd.SetNumero(ControllaTesto(d.NDOC, 1, 20, esito.avvisi));
    const auto idAzienda = h.CessionarioCommittente().DatiAnagrafici().IdFiscaleIVA();
    esito = Scrivi(std::move(esito), *radice, opzioni, false, idAzienda);
    if (!esito.percorso.empty()) totale = Arrotonda(d.TOTALEFATTURA, 2);
    return esito;
}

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
    xmlFreeNode(InvertiRuoli(*radice, az, codice, esito));
    // A San Marino supplier's invoice received through the exchange is named by its
    // exchange identifier.
    if (h.CedentePrestatore().DatiAnagrafici().IdFiscaleIVA().IdPaese() == "SM") {
        try {
            zel::db::Transaction tr(db_, zel::db::TransactionAccess::ReadOnly);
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
    return Scrivi(std::move(esito), *radice, opzioni, false, h.CessionarioCommittente().DatiAnagrafici().IdFiscaleIVA());
}

namespace {
// The built file recorded for sending; a file that could not be recorded would
// never be sent, so it does not stay behind.
std::string RegistraFileAutofattura(zel::db::Connection& db, const TAutofatturaSDI& a, const std::string& percorso) {
    try {
        zel::db::RetryOnConflict([&] {
            zel::db::Transaction tr(db);
            RegistraAutofattura(tr, a);
            tr.Commit();
        });
    } catch (...) {
        std::error_code ec;
        std::filesystem::remove(percorso, ec);
        throw;
    }
    return "E' stata creata l'autofattura, è necessario spedirla da Vendite->Invio/ricezione documenti nella sezione "
           "Autofatture";
}
}  // namespace

std::string CreaAutofatturaAgr(zel::db::Connection& db, TFatturaPA& fpa, const TOrdineAutofattura& o,
                               const std::function<std::optional<std::vector<std::string>>()>& allegati) {
    const std::string ndoc = SenzaBlank(fpa.Azienda().PIVA) + "/" + std::to_string(o.NUMORD);
    TAutofatturaSDI a;
    {
        zel::db::Transaction tr(db, zel::db::TransactionAccess::ReadOnly);
        if (std::string no = ControllaAutofattura(tr, ndoc, 1, o.ID_FOR); !no.empty()) return no;
        zel::db::Statement s(tr, "select FOR_RAG, FOR_NAZ from QORDF where ID_ORD = :ID");
        s.Set("ID", o.ID_ORD);
        if (s.Next()) {
            a.FORNITORE = s.GetString(0);
            a.NAZIONE = s.GetString(1);
        }
    }
    const auto lista = allegati ? allegati() : std::optional<std::vector<std::string>>(std::vector<std::string>{});
    if (!lista) return {};
    TOpzioniFE op;
    op.allegati = *lista;
    Currency totale;
    const TEsitoFE e = fpa.AutofatturaAgr(o.ID_ORD, "TD01", op, totale);
    if (e.percorso.empty()) return MessaggioEsitoFE(e);
    a.NSOGG = o.ID_FOR;
    a.DATDOC = zel::Date();
    a.NDOC = ndoc;
    a.TOTALE = totale;
    a.NOMEFILESDI = std::filesystem::path(e.percorso).filename().string();
    a.COD_TD = "TD01";
    return RegistraFileAutofattura(db, a, e.percorso);
}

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
    a.ID_DOC = s.ID_DOC;
    a.NSOGG = s.ID_FOR;
    a.DATDOC = s.DATDOC;
    a.NDOC = s.NDOC;
    a.TOTALE = s.TOTALE;
    a.NOMEFILESDI = std::filesystem::path(e.percorso).filename().string();
    a.COD_TD = s.TD;
    return RegistraFileAutofattura(db, a, e.percorso);
}

}  // namespace zelvora
