// What an invoice file is made of, read from the company database: the document with its
// rows, payments and references, the company's e-invoice identity, the file number.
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

#include "app/core/U_DatiAzienda.h"
#include "app/core/U_GlobaliDB.h"
#include "app/einvoice/internal/FatturaPA.h"
#include "app/records/recDOCMAST.h"
#include "platform/db/Retry.h"

namespace zelvora {

using namespace fatturapa;
using zel::Currency;
using zel::Trim;
using zel::UpperCase;

using namespace scrittura_fe;

// Fills plain structures from database rows, so that the invoice writer can work without further
// queries. CaricaDocumentoFE runs its blocks inside one read-only transaction, and their order
// matters: the header gives the document type that later picks the line procedure, and the stamp
// amount that decides whether the last block runs. AziendaFE copies the company's settings and
// needs the database just to turn its country into an ISO code. PrendiProgressivoPA is the one
// that writes: it moves a shared counter and commits at once. The three functions share no state
// beyond the connection passed in.
TDocumentoFE CaricaDocumentoFE(zel::db::Connection& db, int idDoc) {
    zel::db::Transaction tr(db, zel::db::TransactionAccess::ReadOnly);
    TDocumentoFE d;
    // Dates for the typed fields go out as yyyy-mm-dd text, and a null date becomes an empty
    // string. The line block further down uses this same lambda on its own statement, which is why
    // the statement is a parameter.
    auto data = [](zel::db::Statement& s, const char* c) {
        return s.IsNull(c) ? std::string() : zel::FormatDateTime("yyyy-mm-dd", s.GetDateTime(c));
    };
    {
        zel::db::Statement s(tr, "select * from STP_DOCMAST(:ID)");
        s.Set("ID", idDoc);
        // A missing header is the one absent row that stops the load. In the later blocks a query
        // without rows just leaves its fields or lists as they were.
        if (!s.Next()) throw std::runtime_error("Documento " + std::to_string(idDoc) + " non trovato");
        // Keeps a text copy of the whole row, keyed by upper-case column name, beside the typed
        // fields. A null column gets no key at all, so a reader must allow for its absence. Dates
        // here are dd/mm/yyyy, unlike the yyyy-mm-dd of the typed fields: 5 March 2024 is
        // 05/03/2024 here and 2024-03-05 in DATDOC.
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
        // Keeps a null amount apart from a zero one, which the imp lambda further down does not
        // do.
        auto importo = [&](const char* c) -> std::optional<Currency> {
            if (s.IsNull(c)) return std::nullopt;
            return s.GetCurrency(c);
        };
        d.BOLLO_IMP = importo("BOLLO_IMP");
        d.TOTMERCE = importo("TOTMERCE");
        d.SCONTOC = importo("SCONTOC");
        // The nature of these two is not known yet: it is set after the header cursor is closed,
        // from the VAT ids kept in cassaIva and rivIva.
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
        // From here on, values that need another query or a calculation go into locals, because
        // the header row can no longer be read after CloseCursor.
        std::string nazCli = Trim(s.GetString("CCC_NAZIONE")), nazDes = Trim(s.GetString("DES_NAZIONE"));
        // Null counts as zero here, so the sign tests on the charges below drop missing and zero
        // amounts alike.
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
        // The number of instalments becomes the quantity of the payment charge, and null counts as
        // one.
        int rate = s.IsNull("RATE_PAGAMENTO") ? 1 : s.GetInt("RATE_PAGAMENTO");
        std::string speseDes = s.GetString("SPESE_DES");
        int idCli = s.IsNull("CCC_ID_CLI") ? 0 : s.GetInt("CCC_ID_CLI");
        // Whatever is needed from the header row must be read above this line.
        s.CloseCursor();
        d.CCC_NazioneISO = NazioneISO(tr, nazCli);
        // The VAT of a charge, by VAT id or by VAT code.
        auto ivaPer = [&](const char* sql, const zel::db::Value& chiave) {
            // Gives the rate first and the nature second. Without a matching row the result is a
            // zero rate and an empty nature, so an id of 0 standing for null needs no test of its
            // own as long as no VAT row has that id.
            zel::db::Statement q(tr, sql);
            q.Set("P", chiave);
            std::pair<Currency, std::string> r;
            if (q.Next()) {
                r.first = q.IsNull(0) ? Currency() : q.GetCurrency(0);
                // TIVA is read as a Currency, and dividing the raw value by the scale gives back
                // its whole part, the number NaturaDaTIVA takes. The same conversion is repeated
                // for the lines, the summary and the stamp.
                r.second = q.IsNull(1) ? "" : NaturaDaTIVA(static_cast<int>(q.GetCurrency(1).Raw() / Currency::Scale));
            }
            return r;
        };
        const char* perId = "select ALIVA, TIVA from IVA where ID_IVA = :P";
        // The three header charges carry a VAT code instead of an id, so they are looked up by
        // DBI, among the rows where D is null or zero.
        const char* perCodice = "select ALIVA, TIVA from IVA where DBI = :P and coalesce(D, 0) = 0";
        d.cassa.Natura = ivaPer(perId, cassaIva).second;
        d.rivalsa.Natura = ivaPer(perId, rivIva).second;
        bool ivaInclusa = false;
        {
            zel::db::Statement q(tr, "select IVAINC from DOCMAST where ID_DOC = :ID");
            q.Set("ID", idDoc);
            // A null flag or a value other than 1 means that the charges are already net of VAT.
            ivaInclusa = q.Next() && !q.IsNull(0) && q.GetInt(0) == 1;
        }
        if (pagSp.Sign() > 0) {
            auto [al, nat] = ivaPer(perId, pagIva);
            // Quantity, unit amount and total are taken as stored, with no multiplication here: 3
            // instalments with IMP_SPESE 2.00 and PAG_SP 6.00 give a charge of 3 at 2.00, total
            // 6.00. IVAINC plays no part in this one.
            d.spese.push_back({speseDes, Currency::FromInt(rate), impSpese, pagSp, al, nat});
        }
        for (const auto& sp : spese) {
            if (sp.importo.Sign() <= 0) continue;
            auto [al, nat] = ivaPer(perCodice, Trim(sp.codiceIva));
            // Takes the VAT out when the document's prices include it: 12.20 at 22 percent is
            // 12.20 / 1.22 = 10.00. With a zero rate, or a code not found, the divisor is 1 and
            // the amount stays the same. The rate must therefore be looked up before the net is
            // worked out.
            Currency netto = ivaInclusa ? sp.importo / (Currency::FromInt(1) + al / 100) : sp.importo;
            // One unit, so price and total are the same net amount. The nature is passed on for a
            // zero rate and left empty for a rate such as 22.
            d.spese.push_back({sp.etichetta, Currency::FromInt(1), netto, netto, al,
                               al.Raw() / Currency::Scale == 0 ? nat : std::string()});
        }
        d.TOTSCONTO = totSconto;
        d.SPESE_DES = speseDes;
        d.DES_NazioneISO = NazioneISO(tr, nazDes);
        zel::db::Statement pec(tr, "select EMAIL from EMAIL where CHI='C' and upper(DES) like '%PEC%' and ID_CHI=:ID");
        pec.Set("ID", idCli);
        // Without a matching address PEC keeps its initial value, which is not an error here.
        if (pec.Next()) d.PEC = pec.GetString(0);
    }
    {
        // The fields are read by position because CUP, CIG and NUMDOC-like names come from more
        // than one table: 4 and 5 are the document's own CUP and CIG, 10 and 11 those of its
        // destination. A column added in the middle of the select shifts the indexes below, so new
        // ones belong at the end.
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
            // Column 15 is the code stored on the document and column 1 the one of its
            // destination. The helper gets both, in that order, with null turned into an empty
            // string.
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
            // A null weight leaves the field untouched instead of storing a zero.
            if (!s.IsNull(12)) d.PESO_SPED = s.GetCurrency(12);
            d.NOMEDOC = s.GetString(13);
            d.PAGAME = s.GetString(14);
        }
    }
    {
        // Read by position like the query above. The first two slots take five columns each, with
        // TR and PR; the last two take three, without them.
        zel::db::Statement s(tr, "select D.AD1T, D.AD1, A1.TR, A1.PR, A1.DES, D.AD2T, D.AD2, A2.TR, A2.PR, A2.DES, "
                                 "D.AD3T, D.AD3, A3.DES, D.AD4T, D.AD4, A4.DES from DOCMAST D "
                                 "left join AD A1 on A1.ID_AD = D.ID_AD1 left join AD A2 on A2.ID_AD = D.ID_AD2 "
                                 "left join AD A3 on A3.ID_AD = D.ID_AD3 left join AD A4 on A4.ID_AD = D.ID_AD4 "
                                 "where D.ID_DOC = :ID");
        s.Set("ID", idDoc);
        if (s.Next()) {
            auto c = [&](int i) { return s.IsNull(i) ? Currency() : s.GetCurrency(i); };
            // Four entries are added for the document even when a slot is empty, so the place in
            // the list tells the slot: index 0 is AD1 and index 3 is AD4. Skipping the zero ones
            // here would break that link.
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
            // The left joins give a document without due dates a row with null SCAD, which is
            // dropped here together with instalments that have no date. The list can therefore
            // stay empty.
            if (s.IsNull(0)) continue;
            // An instalment with a date but no amount is kept with an empty amount, not a zero.
            d.scadenze.push_back({zel::FormatDateTime("yyyy-mm-dd", s.GetDateTime(0)),
                                  s.IsNull(1) ? std::optional<Currency>() : s.GetCurrency(1)});
        }
    }
    {
        // The lines with the customer order behind each; a deferred invoice's also with
        // their transport document and its order.
        zel::db::Statement s(tr, d.ID_TIPODOC == 10 ? "select * from STP_DOCDET_DIFF_2(:ID)" : "select * from STP_DOCDET_2(:ID)");
        // Prepared once outside the loop and bound again for each line that has a VAT id.
        zel::db::Statement iva(tr, "select TIVA, ESTESA from IVA where ID_IVA = :P");
        s.Set("ID", idDoc);
        // Null stays distinct from zero for the line amounts, so a descriptive line without
        // quantity or price can be told from one priced at zero. P is the exception and falls back
        // to zero.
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
            // An id that finds no VAT row keeps the IVA_COD read above, but leaves NATURA and
            // IVA_ESTESA unset.
            if (!s.IsNull("ID_IVA") && s.GetInt("ID_IVA") > 0) {
                iva.Set("P", s.GetInt("ID_IVA"));
                if (iva.Next()) {
                    l.NATURA = iva.IsNull(0) ? "" : NaturaDaTIVA(static_cast<int>(iva.GetCurrency(0).Raw() / Currency::Scale));
                    l.IVA_ESTESA = iva.GetString(1);
                }
                // The statement serves the next line too, so its cursor is closed before the key
                // is bound again.
                iva.CloseCursor();
            } else {
                // Without a VAT id the description taken from the procedure is dropped, so that
                // the line counts as one without code.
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
            // This test must match the one that chose the procedure above, since the DDT_ columns
            // are read just for the deferred type.
            if (d.ID_TIPODOC == 10) {
                int num = s.IsNull("DDT_NUMDOC") ? 0 : s.GetInt("DDT_NUMDOC");
                // Joins number and suffix: 15 with " /A " gives "15/A", and a null or zero number
                // with "B" gives "B". With neither, the text is empty.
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
            // Null amounts count as zero, and so does the rate of a row whose VAT code is missing,
            // because the left join leaves ALIVA null.
            rv.IMPONIBILE = s.IsNull(0) ? Currency() : s.GetCurrency(0);
            rv.IMPOSTA = s.IsNull(1) ? Currency() : s.GetCurrency(1);
            rv.ALIVA = s.IsNull(2) ? Currency() : s.GetCurrency(2);
            rv.IV_A = s.GetString(3);
            rv.ESTESA = s.GetString(4);
            // Three cases, in this order: no VAT row joined gives "N1", a VAT row without TIVA
            // gives an empty nature, otherwise TIVA decides. The test is on the id from the IVA
            // table, so an id in CAST_IVA that matches no VAT row also ends as "N1". Testing TIVA
            // first would lose the difference between the first two.
            rv.Natura = s.IsNull(6)   ? "N1"
                        : s.IsNull(5) ? ""
                                      : NaturaDaTIVA(static_cast<int>(s.GetCurrency(5).Raw() / Currency::Scale));
            d.riepiloghi.push_back(std::move(rv));
        }
    }
    // With a null, zero or negative stamp amount d.bollo is left unset, and so it is when the
    // stamp was not charged to the customer.
    if (d.BOLLO_IMP && d.BOLLO_IMP->Sign() > 0) {
        // Whether the totals charged the stamp to the customer, by their own rule over
        // the stored lines; charged, it sits on the stamp's VAT code (none: "N1").
        if (BolloAddebitato(tr, idDoc, d.ID_TIPODOC)) {
            // Starts from the case without VAT code: a stamp of 2.00 is one unit at 2.00, total
            // 2.00, rate zero.
            TSpesaFE b{"", Currency::FromInt(1), *d.BOLLO_IMP, *d.BOLLO_IMP, Currency(), "N1"};
            zel::db::Statement q(tr, "select I.ALIVA, I.TIVA from DOCMAST D join IVA I on I.ID_IVA = D.BOLLO_ID_IVA "
                                     "where D.ID_DOC = :ID");
            q.Set("ID", idDoc);
            // The inner join gives no row when the stamp has no VAT code or one that does not
            // exist, and the starting values stay. When a row is found it replaces both rate and
            // nature, and a null TIVA then gives an empty nature, not "N1".
            if (q.Next()) {
                b.aliquota = q.IsNull(0) ? Currency() : q.GetCurrency(0);
                b.natura = q.IsNull(1) ? "" : NaturaDaTIVA(static_cast<int>(q.GetCurrency(1).Raw() / Currency::Scale));
            }
            d.bollo = b;
        }
    }
    return d;
}

// Copies the company data into a structure that no longer depends on the database. The transaction
// is confined to the country lookup and ends before the rest is copied. A null vdb is allowed: the
// decimals and the options then keep the initial values of TAziendaFE.
TAziendaFE AziendaFE(const TDatiAzienda& az, zel::db::Connection& db, const TVariabiliDB* vdb) {
    TAziendaFE a;
    a.COD_FISC = az.COD_FISC();
    a.PIVA = az.PIVA();
    {
        zel::db::Transaction tr(db, zel::db::TransactionAccess::ReadOnly);
        std::string stato = Trim(az.STATO());
        // An empty country means Italy. Otherwise the lookup decides, and if it gives nothing, a
        // two-character value is taken as the code itself, so "fr" becomes "FR". A longer value
        // that is not found leaves the code empty.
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
    // A blank setting becomes "0", so the field is not left empty. The trim serves the test alone:
    // a value that is not blank is copied with its spaces. Persona follows the same rule.
    a.REASocioUnico = Trim(az.REASocioUnico()).empty() ? "0" : az.REASocioUnico();
    a.REAStatoLiquidazione = az.REAStatoLiquidazione();
    a.Persona = Trim(az.Persona()).empty() ? "0" : az.Persona();
    a.TipoConnessioneB2B = az.TipoConnessioneB2B();
    if (vdb) {
        a.Decimali = vdb->Decimali();
        a.DecimaliQuantita = vdb->DecimaliQuantita();
        // Options count as on just for the value 1; other numbers mean off.
        a.Fe_Coda = vdb->Fe_Coda() == 1;
        a.Fe_Codn = vdb->Fe_Codn() == 1;
        a.Fe_Causale = vdb->Fe_Causale();
        a.BOLLO_DES = vdb->BOLLO_DES();
        a.FatturaConScontrino = vdb->FatturaConScontrino() == 1;
    }
    return a;
}

// Hands out the next file number, never below minimo. The table holds the next free number, so the
// update stores one more than the number returned. With 7 stored and minimo 5, it stores 8 and
// returns 7; with minimo 20, it stores 21 and returns 20. A null counter counts as 0.
int PrendiProgressivoPA(zel::db::Connection& db, int minimo) {
    // Another workstation may take a number at the same moment: take the next.
    return zel::db::RetryOnConflict([&] {
        // The transaction belongs inside the lambda, so that each attempt starts a new one and
        // works on the counter as it is by then.
        zel::db::Transaction tr(db);
        // Reading, comparing and raising the counter are a single statement. A separate select
        // before the update would let two workstations start from the same value.
        zel::db::Statement s(tr, "update ZELVORA set PROGRESSIVO_PA = "
                                 "maxvalue(coalesce(PROGRESSIVO_PA, 0), cast(:M as integer)) + 1 "
                                 "where ID = 1 returning PROGRESSIVO_PA");
        s.Set("M", minimo);
        s.Execute();
        int nuovo = s.GetInt(0);
        // Once committed, the number is used up: if the caller fails afterwards, it leaves a gap
        // and is not handed out again. The value is read before the commit, while the statement's
        // result is still at hand.
        tr.Commit();
        return nuovo - 1;
    });
}

}  // namespace zelvora
