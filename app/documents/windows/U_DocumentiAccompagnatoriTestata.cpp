// The document editor's head: the document shown, the head's boxes read back, the customer,
// destination, goods' appearance, discounts and price-list choices.
#include "app/documents/windows/U_DocumentiAccompagnatori.h"

#include <algorithm>
#include <filesystem>
#include <optional>

#include "app/core/windows/U_ImportiDigitati.h"
#include "app/documents/U_RecordLaterali.h"
#include "app/documents/windows/U_FinestreDocumento.h"
#include "app/documents/windows/internal/DocumentiAccompagnatori.h"
#include "app/journal/U_FaiPrimaNotaFatturaPA.h"
#include "app/records/U_ObjAgente.h"
#include "app/records/U_ObjBanca.h"
#include "app/records/U_ObjCliente.h"
#include "app/records/U_ObjIva.h"
#include "app/records/U_ObjVettori.h"
#include "app/records/windows/U_ComuniForm.h"
#include "app/records/windows/U_SchedaBase.h"
#include "app/reports/windows/U_NotaCliente.h"
#include "platform/core/Text.h"

namespace zelvora {

using namespace zel::ui;

using namespace accompagnatori;

// The document's own office code comes first, and the destination's record is read only when that
// code is blank and a destination is set. Both values then go to CodiceDestinatarioDocumento,
// which makes the choice. Mostra uses the result to decide the caption of the send button.
std::string TFDocumentiAccompagnatori::CodiceDestinatario() {
    const std::string delDocumento = doc_.Testa().DES_CODICE_UNIVOCO_UFFICIO();
    std::string destinazione;
    if (zel::Trim(delDocumento).empty() && doc_.Testa().ID_DES() >= 1)
        Lettura(amb_.Documento.Rec.Connessione(), [&](zel::db::Transaction& tr) {
            zel::db::Statement s(tr, "Select CODICE_UNIVOCO_UFFICIO From DESTINAS Where ID_DES = :D");
            s.Set("D", doc_.Testa().ID_DES());
            // A destination that is missing, or whose code is NULL, leaves the string empty, so
            // the caller sees the same as with no destination.
            if (s.Next() && !s.IsNull(0)) destinazione = s.GetString(0);
        });
    return CodiceDestinatarioDocumento(delDocumento, destinazione);
}

// Puts a key into the choices' dataset, or NULL where there is no choice. Zero is a real value
// only for PORTO and TRASP: 0 given for ID_PAG is stored as NULL, while 0 given for PORTO stays 0.
// A negative number is NULL for every box. The dataset must already be in edit state, which Mostra
// sees to before its first call.
void TFDocumentiAccompagnatori::MostraChiave(TLookupEdit* e, const char* campo, int valore) {
    scelte_.FieldByName(campo).SetValue(valore > 0 || (valore == 0 && (e == PORTO || e == TRASP))
                                            ? zel::db::Value(valore)
                                            : zel::db::Value());
    // A key added elsewhere since the list was read: the list is read again.
    if (valore > 0 && e->Text().empty() && e->RepositoryItem())
        if (TFComuniForm* c = FComuni()) {
            c->Lookup(e->RepositoryItem()->Name());
            // The key is set once more because the box found no text for it the first time; with
            // the list read again it can look the text up.
            e->SetKeyValue(zel::db::Value(valore));
        }
}

// Redraws the whole window from the document: head, names behind the keys, transport sheet, rows,
// due dates, totals and buttons. The typed boxes are overwritten, so whatever the user typed must
// have gone through LeggiTestata first. It also rebuilds mostrati_, against which LeggiTestata
// later tells what was changed.
void TFDocumentiAccompagnatori::Mostra() {
    const rDOCMAST& t = doc_.Testa();
    const TAmbienteRecord& rec = amb_.Documento.Rec;
    const bool modifica = doc_.Stato() != TStatoDoc::stBrowse;
    BtnTemplateDoc->SetVisible(amb_.Debug && modifica);
    CaricaReport(false);
    // The head's extra boxes read again for another document, or once it is saved or
    // abandoned; never while typed into.
    if (aggTesta_ && !aggTesta_->Colonne().empty()) {
        // The pair holds the document and whether it is only being browsed. Document 12 gives {12,
        // true} when opened and {12, false} once in edit, so the boxes are read at each of these
        // turns. Further redraws during the same edit find the same pair and leave the typed text
        // alone.
        const std::pair<int, bool> agg{t.ID_DOC(), !modifica};
        if (agg != aggMostrati_) {
            // Remembered before the read, so a read that fails warns once and not at every redraw.
            aggMostrati_ = agg;
            try {
                aggTesta_->Mostra(std::max(0, t.ID_DOC()));
            } catch (const std::exception& e) {
                Avvisa(std::string("Dati aggiuntivi del documento non letti\n") + e.what());
            }
        }
        sB->SetEnabled(modifica);
    }
    NUMDOC->SetText(t.NUMDOC() > 0 ? std::to_string(t.NUMDOC()) : "");
    ALFADOC->SetCaption(t.ALFADOC());
    DATDOC->SetText(t.DATDOC() ? zel::FormatDateTime("dd/mm/yyyy", *t.DATDOC()) : "");
    // While carica_ is set, handlers that test it take a change for the program's own and not the
    // user's. Every stretch that fills controls or datasets raises it and must lower it again.
    carica_ = true;
    // The fields below can be written only in edit state. A dataset left open by an earlier redraw
    // during the same edit is used as it is.
    if (scelte_.State() == zel::db::DataSetState::Browse) scelte_.Edit();
    scelte_.FieldByName("ID_CLI").SetValue(t.ID_CLI() > 0 ? zel::db::Value(t.ID_CLI()) : zel::db::Value());
    MostraChiave(ID_NOMEDOC, "ID_NOMEDOC", t.ID_NOMEDOC());
    MostraChiave(ID_LISTINO, "ID_LISTINO", t.ID_LISTINO());
    MostraChiave(ID_IVA, "ID_IVA", t.ID_IVA());
    MostraChiave(ID_PAG, "ID_PAG", t.ID_PAG());
    MostraChiave(ID_PAG30, "ID_PAG30", t.ID_PAG30());
    MostraChiave(ID_CAUS, "ID_CAUS", t.ID_CAUS());
    MostraChiave(ID_CT, "ID_CT", t.ID_CT());
    MostraChiave(PORTO, "PORTO", t.PORTO());
    MostraChiave(TRASP, "TRASP", t.TRASP());
    MostraChiave(SP1_IVA, "SP1_IVA", t.SP1_IVA());
    MostraChiave(SP2_IVA, "SP2_IVA", t.SP2_IVA());
    MostraChiave(SP3_IVA, "SP3_IVA", t.SP3_IVA());
    const std::pair<TLookupEdit*, int> professionista[] = {
        {ID_AD1, t.ID_AD1()},         {ID_AD2, t.ID_AD2()},         {ID_AD3, t.ID_AD3()},
        {ID_AD4, t.ID_AD4()},         {ID_RIV, t.ID_RIV()},         {ID_CASSA, t.ID_CASSA()},
        {ID_SPESE_P, t.ID_SPESE_P()}, {RIV_ID_IVA, t.RIV_ID_IVA()}, {CASSA_ID_IVA, t.CASSA_ID_IVA()},
        {SPESE_P_ID_IVA, t.SPESE_P_ID_IVA()}};
    // The control's name serves as the field name too, so renaming one of these controls without
    // its field in scelte_ breaks the lookup.
    for (const auto& [e, v] : professionista) MostraChiave(e, e->Name().c_str(), v);
    scelte_.FieldByName("ID_AGE").SetValue(t.ID_AGE() > 0 ? zel::db::Value(t.ID_AGE()) : zel::db::Value());
    scelte_.FieldByName("ID_BAN").SetValue(t.ID_BAN() > 0 ? zel::db::Value(t.ID_BAN()) : zel::db::Value());
    scelte_.FieldByName("ID_SPE").SetValue(t.ID_SPE() > 0 ? zel::db::Value(t.ID_SPE()) : zel::db::Value());
    // A document in browse state gets no search and no list.
    if (!modifica) scelte_.Post();
    carica_ = false;
    // Outside an edit the dataset must not open by itself when a lookup box is touched.
    DsScelte->SetAutoEdit(modifica);
    IVAINC->SetChecked(t.IVAINC() != 0);

    // What the keys stand for.
    RAGIONE->SetCaption("");
    CCC_INDIRIZZO->SetCaption("");
    CCC_PIVA->SetCaption("");
    carica_ = true;
    // Cleared first, so that a document without a customer does not keep the tick of the one shown
    // before.
    cxPB->SetChecked(false);
    carica_ = false;
    if (t.ID_CLI() > 0) {
        const TdbCliente c(rec, t.ID_CLI());
        // Setting the tick can fire the box's click handler, and PrezziInBollaClick would then
        // write to the customer's record. The raised flag makes it return at once.
        carica_ = true;
        cxPB->SetChecked(c.PRINBOL() == 1);
        carica_ = false;
        RAGIONE->SetCaption(zel::Trim(c.RAG()));
        // The outer trim removes the blanks left by missing parts at either end, so a customer
        // with no address at all gives an empty caption. The province takes its brackets only when
        // there is one, as in "Via Roma 1 20100 Milano (MI)".
        CCC_INDIRIZZO->SetCaption(zel::Trim(zel::Trim(c.INDI()) + " " + zel::Trim(c.CAP()) + " " + zel::Trim(c.LOCALITA()) +
                                            (zel::Trim(c.PROV()).empty() ? "" : " (" + zel::Trim(c.PROV()) + ")")));
        if (!zel::Trim(c.PIVA()).empty()) CCC_PIVA->SetCaption("P.Iva " + zel::Trim(c.PIVA()));
    }
    AGENTE_RAG->SetCaption(t.ID_AGE() > 0 ? zel::Trim(TDbAgente(rec, t.ID_AGE()).RAG()) : "");
    BANCA_DES->SetCaption("");
    if (t.ID_BAN() > 0) {
        const TDbBanca b(rec, t.ID_BAN());
        BANCA_DES->SetCaption(zel::Trim(zel::Trim(b.AGE()) + "  ABI " + zel::Trim(b.ABI()) + "  CAB " + zel::Trim(b.CAB())));
    }
    VETTORE_RAG->SetCaption(t.ID_SPE() > 0 ? zel::Trim(TDbVettori(rec, t.ID_SPE()).RAG()) : "");
    DES_RAG->SetCaption("");
    DES_INDIRIZZO->SetCaption("");
    if (t.ID_DES() > 0) {
        const TDbDestinazione d(rec, t.ID_DES());
        DES_RAG->SetCaption(zel::Trim(d.FRAG));
        DES_INDIRIZZO->SetCaption(zel::Trim(zel::Trim(d.FINDI) + " " + zel::Trim(d.FCAP) + " " + zel::Trim(d.FLOCALITA) +
                                            (zel::Trim(d.FPROV).empty() ? "" : " (" + zel::Trim(d.FPROV) + ")") + " " +
                                            zel::Trim(d.FNAZIONE)));
    }
    // Filled once only, since this method runs again after almost every change.
    if (DES_TIPO_ORDINE->Items().Count() == 0)
        DES_TIPO_ORDINE->Items().Assign(std::vector<std::string>{"Ordine", "Contratto", "Convenzione"});
    // Any other kind reads as an order.
    DES_TIPO_ORDINE->SetItemIndex(t.DES_TIPO_ORDINE() >= 0 && t.DES_TIPO_ORDINE() <= 2 ? t.DES_TIPO_ORDINE() : 0);
    DES_TIPO_ORDINE->SetEnabled(modifica);

    // The typed fields, remembered as shown: a field typed into differs from it.
    const std::pair<TCustomEdit*, std::string> testi[] = {
        {SCONTO, zel::Trim(t.SCONTO())},
        {SCONTOC, Cifra(t.SCONTOC())},
        {DES_CUP, t.DES_CUP()},
        {DES_COD_CLIENTE, t.DES_COD_CLIENTE()},
        {DES_COD_COOP, t.DES_COD_COOP()},
        {DES_COD_SOCIO, t.DES_COD_SOCIO()},
        {DES_CODICE_UNIVOCO_UFFICIO, t.DES_CODICE_UNIVOCO_UFFICIO()},
        {DES_EDI_UNB, t.DES_EDI_UNB()},
        {DES_EDI_GLN_SOCIETA, t.DES_EDI_GLN_SOCIETA()},
        {DES_EDI_COD_NEG_GLOBALE, t.DES_EDI_COD_NEG_GLOBALE()},
        {DATACONS, t.DATACONS() ? zel::FormatDateTime("dd/mm/yyyy", *t.DATACONS()) : ""},
        {ORACONS, t.ORACONS()},
        {COLLI, t.COLLI() != 0 ? std::to_string(t.COLLI()) : ""},
        {PESO, t.PESO().IsZero() ? "" : zel::FormatCurr("#,##0.###", t.PESO())},
        {ASPETTOEST, t.ASPETTOEST()},
        {VOLUME, t.VOLUME().IsZero() ? "" : zel::FormatCurr("#,##0.###", t.VOLUME())},
        {SP1, Cifra(t.SP1())},
        {SP2, Cifra(t.SP2())},
        {SP3, Cifra(t.SP3())},
        {SP1_PER, Cifra(t.SP1_PER())},
        {SP2_PER, Cifra(t.SP2_PER())},
        {SP3_PER, Cifra(t.SP3_PER())},
        {NOTE, t.NOTE()},
        {DATORD, t.DATORD() ? zel::FormatDateTime("dd/mm/yyyy", *t.DATORD()) : ""},
        {NUMORD, t.NUMORD() != 0 ? std::to_string(t.NUMORD()) : ""},
        {ALFAORD, t.ALFAORD()},
        {CODICECOMMESSACONVENZIONE, t.CODICECOMMESSACONVENZIONE()},
        {CIG, t.CIG()},
        {CUP, t.CUP()},
        {AMMINISTRAZIONE, t.AMMINISTRAZIONE()},
        {AD1, Cifra(t.AD1())},
        {AD2, Cifra(t.AD2())},
        {AD3, Cifra(t.AD3())},
        {AD4, Cifra(t.AD4())},
        {AD1T, Cifra(t.AD1T())},
        {AD2T, Cifra(t.AD2T())},
        {AD3T, Cifra(t.AD3T())},
        {AD4T, Cifra(t.AD4T())},
        {RIV_P, Cifra(t.RIV_P())},
        {RIV_T, Cifra(t.RIV_T())},
        {CASSA_P, Cifra(t.CASSA_P())},
        {CASSA_T, Cifra(t.CASSA_T())},
        {SPESE_P_T, Cifra(t.SPESE_P_T())},
        {NUMDOC, NUMDOC->Text()},
        {SCONTO_CLI, zel::Trim(t.SCONTO_CLI())},
        {SCONTO_CLI_MAFAT, t.SCONTO_CLI_MAFAT().IsZero() ? "" : Euro(t.SCONTO_CLI_MAFAT())},
    };
    // A box with no entry here counts as changed in LeggiTestata, so every box read there through
    // this map must be shown and remembered in the same redraw.
    mostrati_.clear();
    for (const auto& [e, testo] : testi) {
        e->SetText(testo);
        e->SetReadOnly(!modifica);
        // The text is taken back from the control and not from the table, because the later
        // comparison is made with what the control returns. If it alters the text on the way in,
        // an untouched box must still compare equal.
        mostrati_[e] = e->Text();
    }
    DATDOC->SetReadOnly(!modifica);
    // The customer's discount stays as the customer gives it while the company puts it into the rows.
    const bool scontoFisso = doc_.ScontoClienteFisso();
    // This must follow the loop above, which has just made both boxes writable for any document in
    // edit.
    for (TEdit* e : {SCONTO_CLI, SCONTO_CLI_MAFAT}) e->SetReadOnly(!modifica || scontoFisso);
    carica_ = true;
    SCONTO_CLI_TIPO->SetChecked(t.SCONTO_CLI_TIPO() != 0);
    carica_ = false;
    SCONTO_CLI_TIPO->SetEnabled(modifica && !scontoFisso);
    cxPB->SetEnabled(modifica && t.ID_CLI() > 0);
    // The transport sheet as held (blank while there is none).
    const std::optional<rSCHEDA_TRASPORTO>& scheda = doc_.SchedaTrasporto();
    // The sheet's boxes are found by the name in the table and filled through its getter. A name
    // with no matching control is passed over, here and in LeggiScheda alike.
    for (const TCampoScheda& c : kCampiScheda)
        if (auto* e = Find<TCustomEdit>(c.nome)) {
            e->SetText(scheda ? ((*scheda).*c.leggi)() : std::string());
            e->SetReadOnly(!modifica);
            mostrati_[e] = e->Text();
        }
    Q_PE->SetText(scheda && !scheda->Q_PE().IsZero() ? zel::FormatCurr("#,##0.###", scheda->Q_PE()) : "");
    DATA->SetText(scheda && scheda->DATA() ? zel::FormatDateTime("dd/mm/yyyy", *scheda->DATA()) : "");
    for (TEdit* e : {Q_PE, DATA}) {
        e->SetReadOnly(!modifica);
        mostrati_[e] = e->Text();
    }
    COMPILATORE->SetText(scheda ? scheda->COMPILATORE() : "");
    COMPILATORE->SetEnabled(modifica);
    // The list of contacts is loaded again only when the customer differs from the one it was
    // loaded for, not at every redraw.
    if (t.ID_CLI() != contattiCliente_) CaricaContatti(false);
    TEL_DES->SetText(t.TEL_DES());
    EMAIL_DES->SetText(t.EMAIL_DES());
    for (TComboBox* c : {TEL_DES, EMAIL_DES}) c->SetEnabled(modifica);
    BtnAspetto->SetEnabled(modifica);
    Label33->SetCaption(doc_.RiferimentoFattura());
    if (!modifica) lbAspetto->SetVisible(false);
    // The recharge's and the fund's amounts are the totals' own.
    RIV_T->SetReadOnly(true);
    // These locks come after the general loop, which would otherwise open both boxes during an
    // edit. LeggiTestata does not read either of them back.
    CASSA_T->SetReadOnly(true);
    TOTALE_PER_RITENUTA->SetCaption(Euro(zel::Currency::FromDouble(t.TOTALE_PER_RITENUTA())));

    carica_ = true;
    righe_.EmptyDataSet();
    appesa_ = -1;
    std::map<int, std::string> aliquote;
    // The rows are loaded in the document's own order. ListiniClick counts on this when it turns
    // the grid's record number into an index of Righe().
    for (std::size_t i = 0; i < doc_.Righe().size(); ++i) {
        const rDOCDET& r = doc_.Righe()[i];
        std::vector<zel::db::Value> v = ValoriRiga(i, aliquote);
        if (!agg_.empty()) {
            std::map<std::string, std::string> valori;
            // Only a row already saved has extra values to read. A new one gets an empty text for
            // each extra column, because the lookup by name adds an empty entry.
            if (r.ID_DOCDET() > 0) valori = ValoriAggiuntivi(*rec.Dati, kAgg, "ID_DOCDET", r.ID_DOCDET(), agg_);
            // The extra values are appended after the standard ones in the order of agg_, so the
            // columns of righe_ must keep that same order.
            for (const TColonnaAggiuntiva& c : agg_) v.push_back(valori[c.Nome]);
        }
        righe_.LoadRow(std::move(v));
    }
    righe_.First();
    // The batch columns take the chooser while the document is edited, unless the
    // company types batches into the entry line (LottoVendita).
    LayoutDelNome();
    const bool sceltaLotto = modifica && !doc_.LottoInVendita();
    for (int i = 0; i < Righe->ColumnCount(); ++i) {
        TColumn& c = Righe->Columns(i);
        // The same column holds amounts with or without VAT according to the document, so its
        // title is set at each redraw.
        if (c.FieldName == "TOTALE") c.Title = t.IVAINC() != 0 ? "Importo" : "Imponibile";
        if (c.FieldName == "LOTTO" || c.FieldName == "NSERIE" || c.FieldName == "LOTTO_DATA" ||
            c.FieldName == "LOTTO_ALTRO")
            c.ReadOnly = !sceltaLotto;
        if (c.FieldName == "ID_UM") c.ReadOnly = !modifica;
    }
    // Called once after the loop, when titles and locks are all in place.
    Righe->ColumnsChanged();
    // The due dates of the document's journal entry.
    scadenze_.EmptyDataSet();
    if (t.FID_PN_DOC > 0)
        Lettura(rec.Connessione(), [&](zel::db::Transaction& tr) {
            // A NULL year counts as 0 and a NULL paid flag as unpaid. Rows with the same due date
            // keep a stable order through ID_SCADFA.
            zel::db::Statement s(tr, "Select SCAD, IMPOR, Coalesce(PAGATO, 0) From SCADFA Where ID_PN = :P And "
                                     "Coalesce(ANNO, 0) = 0 Order By SCAD, ID_SCADFA");
            s.Set("P", t.FID_PN_DOC);
            // A missing date or amount stays NULL in the grid, not zero. Only a paid flag of
            // exactly 1 shows "Sì".
            while (s.Next())
                scadenze_.LoadRow({s.IsNull(0) ? zel::db::Value() : zel::db::Value(s.GetDateTime(0)),
                                   s.IsNull(1) ? zel::db::Value() : zel::db::Value(s.GetCurrency(1)),
                                   std::string(s.GetInt64(2) == 1 ? "Sì" : "")});
        });
    scadenze_.First();
    carica_ = false;
    MostraLotto();

    PAG_SCO->SetText(zel::Trim(t.PAG_SCO()));
    PAG_PER->SetText(t.PAG_PER().IsZero() ? "" : Euro(t.PAG_PER()) + " %");
    PAG_SP->SetText(t.PAG_SP().IsZero() ? "" : Euro(t.PAG_SP()));
    PAG_IVA->SetText(t.PAG_IVA() > 0 ? zel::Trim(TDbIVA(rec, t.PAG_IVA()).IV_A()) : "");
    BOLLO_IMP->SetCaption(t.BOLLO_IMP().IsZero() ? "" : Euro(t.BOLLO_IMP()));
    // The stamp's VAT is shown only beside an amount, so a rate left on a document without stamp
    // duty does not appear alone.
    BOLLO_IVA->SetCaption(t.BOLLO_ID_IVA() > 0 && !t.BOLLO_IMP().IsZero() ? zel::Trim(TDbIVA(rec, t.BOLLO_ID_IVA()).IV_A())
                                                                         : "");
    // The indicator is worked out only when the customer changes, which spares the work on redraws
    // for the same one.
    if (t.ID_CLI() != semaforoCliente_) {
        semaforoCliente_ = t.ID_CLI();
        MostraSemaforoCliente(rec, t.ID_CLI(), *imgSemaforo);
    }
    for (ZelBitBtn* b : {BtnNoteCliente, BtnArticoliVenduti, BtnPagamentiCliente}) b->SetEnabled(t.ID_CLI() >= 1);
    MostraTotali();
    STATO->SetCaption(doc_.Stato() == TStatoDoc::stInsert ? "Nuovo documento"
                      : doc_.Stato() == TStatoDoc::stEdit ? "Modifica"
                                                          : "");
    // The send button says which way the document goes.
    BtnInvia->SetCaption(
        t.ID_DOC() > 0 && InvioElettronico(t.ID_TIPODOC(), CodiceDestinatario(), amb_.B2BAttivo && amb_.B2BAttivo())
            ? "Invia"
            : "Email");
    BtnNuovo->SetEnabled(!modifica);
    bOrdine->SetEnabled(doc_.Stato() == TStatoDoc::stInsert);
    bOrdineEcom->SetEnabled(doc_.Stato() == TStatoDoc::stInsert);
    BtnSalva->SetEnabled(modifica);
    BtnAnnulla->SetEnabled(modifica);
    BtnAggiungiRiga->SetEnabled(modifica);
    for (ZelBitBtn* b : {BtnSu, BtnGiu, BtnInsSu, BtnInsGiu, BtnRiordina}) b->SetVisible(modifica);
    // Reset outside an edit, so that a position chosen in one document does not carry over into
    // the next edit.
    if (!modifica) posizioneNuova_ = -1;
    BtnModificaRiga->SetEnabled(modifica && !doc_.Righe().empty());
    BtnEliminaRiga->SetEnabled(modifica && !doc_.Righe().empty());
    // This button and the four after it need a document that is saved and not in edit. They are
    // the counterpart of save and cancel, which work only during an edit.
    BtnModifica->SetEnabled(!modifica && t.ID_DOC() > 0);
    BtnCancella->SetEnabled(!modifica && t.ID_DOC() > 0);
    BtnStampa->SetEnabled(!modifica && t.ID_DOC() > 0);
    BtnAnteprima->SetEnabled(!modifica && t.ID_DOC() > 0);
    BtnInvia->SetEnabled(!modifica && t.ID_DOC() > 0);
    BtnNuovaDestinazione->SetEnabled(modifica && t.ID_CLI() > 0);
    BtnNumeratori->SetEnabled(t.ID_NOMEDOC() > 0);
    BtnRicercaDestinazione->SetEnabled(modifica && t.ID_CLI() > 0);
    // Enabled during an edit too, since the check behind it works from the document's id and needs
    // only that the document has been saved once.
    btnFatturaPA->SetEnabled(t.ID_DOC() > 0);
    StiliStato({NUMDOC, DATDOC, SCONTO, SCONTOC, CLIENTE, AGENTE, BANCA, VETTORE, ID_NOMEDOC, ID_LISTINO, ID_IVA, ID_PAG,
                ID_PAG30, ID_CAUS, ID_CT, PORTO, TRASP, SP1, SP2, SP3, SP1_PER, SP2_PER, SP3_PER, SP1_IVA, SP2_IVA,
                SP3_IVA, DATACONS, ORACONS, COLLI, PESO, ASPETTOEST, VOLUME, TEL_DES, EMAIL_DES, NOTE, RigaArticolo,
                RigaDescrizione, RigaQuantita, RigaPrezzo, RigaSconto, RigaIva},
               Righe);
}

// The whole window is redrawn, not just the chosen box, so anything else that ImpostaTestata
// altered in the document shows at once.
void TFDocumentiAccompagnatori::SceltaTestata(const std::string& campo, int v) {
    ImpostaTestata(campo, v);
    Mostra();
}

// Climbs from the field through its parents and brings forward each tab sheet on the way, then
// gives the focus. LeggiTestata uses it so that a refused value is visible to the user, whichever
// page holds it.
void TFDocumentiAccompagnatori::FocalizzaCampo(TWinControl* e) {
    // A field on a page the user is not looking at: its pages come forward first.
    const std::pair<TTabSheet*, TSpeedButton*> corpo[] = {{PagSpedizione, BtnPagSpedizione},
                                                          {PagScheda, BtnPagScheda},
                                                          {PagAggiuntivi, BtnPagAggiuntivi},
                                                          {PagSpese, BtnPagSpese},
                                                          {PagProfessionista, BtnPagProfessionista}};
    for (TWinControl* p = e->Parent(); p; p = p->Parent()) {
        auto* pagina = dynamic_cast<TTabSheet*>(p);
        if (!pagina || !pagina->PageControl()) continue;
        // The pages of Pagine are turned through their buttons' handler and not directly, so that
        // whatever PaginaClick does besides is done here as well. Only the five pages in the table
        // are covered.
        if (pagina->PageControl() != Pagine) pagina->PageControl()->SetActivePage(pagina);
        for (const auto& [q, b] : corpo)
            if (q == pagina) PaginaClick(b);
    }
    // The focus comes last, because a control on a hidden page cannot take it.
    Focalizza(e);
}

// Works in two passes. The first compares each box with what Mostra left in it, checks the changed
// ones and queues a write for each. The second runs the queue, only if nothing was refused. False
// means that a value was refused and the document is as it was. In browse state there is nothing
// to take, and the answer is true.
bool TFDocumentiAccompagnatori::LeggiTestata() {
    if (doc_.Stato() == TStatoDoc::stBrowse) return true;
    // Comparing texts, not values, keeps what the box cannot show. The weight is shown with at
    // most three decimals, so a fourth one held by the document survives as long as nobody types
    // into the box.
    auto cambiato = [this](const TCustomEdit* e) {
        const auto it = mostrati_.find(e);
        return it == mostrati_.end() || it->second != e->Text();
    };
    // Everything is read first: nothing changes while a field cannot be read.
    std::vector<std::function<void()>> scrivi;
    // One row of the table below: the box, the name used in messages, whether the number must be
    // whole, and the setter. Every setter takes a Currency, so one loop can serve whole numbers
    // and amounts.
    struct TCampo {
        TEdit* e;
        std::string nome;
        bool intero;
        std::function<void(zel::Currency)> imposta;
    };
    // The queued writes hold this record and the totali flag by reference, so they must run before
    // this method returns.
    rDOCMAST& t = doc_.Testa();
    // Raised by the queued writes themselves, not while the boxes are read, so it has meaning only
    // after the queue has run.
    bool totali = false;
    // Entries that go through doc_ leave the document to apply the value. Those that write
    // straight into the record either need no recalculation or raise totali. For whole numbers,
    // Raw() divided by Scale gives the integer back: 12 is held as 12 times Scale and comes out as
    // 12.
    const TCampo numeri[] = {
        {NUMDOC, "N° documento", true, [&t](zel::Currency v) { t.SetNUMDOC(static_cast<int>(v.Raw() / zel::Currency::Scale)); }},
        {SCONTOC, "Sconto in cifre", false, [this](zel::Currency v) { doc_.ImpostaScontoCifra(v); }},
        {SP1, LabSP1->Caption(), false, [this](zel::Currency v) { doc_.ImpostaSpesa(1, v); }},
        {SP2, LabSP2->Caption(), false, [this](zel::Currency v) { doc_.ImpostaSpesa(2, v); }},
        {SP3, LabSP3->Caption(), false, [this](zel::Currency v) { doc_.ImpostaSpesa(3, v); }},
        {SP1_PER, LabSP1->Caption() + " %", false, [this](zel::Currency v) { doc_.ImpostaPercentualeSpesa(1, v); }},
        {SP2_PER, LabSP2->Caption() + " %", false, [this](zel::Currency v) { doc_.ImpostaPercentualeSpesa(2, v); }},
        {SP3_PER, LabSP3->Caption() + " %", false, [this](zel::Currency v) { doc_.ImpostaPercentualeSpesa(3, v); }},
        {COLLI, "N° colli", true, [&t](zel::Currency v) { t.SetCOLLI(static_cast<int>(v.Raw() / zel::Currency::Scale)); }},
        {NUMORD, "N° ordine", true, [&t](zel::Currency v) { t.SetNUMORD(static_cast<int>(v.Raw() / zel::Currency::Scale)); }},
        {PESO, "Peso", false, [this](zel::Currency v) { doc_.ImpostaPeso(v); }},
        {VOLUME, "Volume", false, [&t](zel::Currency v) { t.SetVOLUME(v); }},
        // The professional's page: the totals follow once everything is read.
        {AD1, "Accredito addebito 1 %", false, [&t, &totali](zel::Currency v) { t.SetAD1(v); totali = true; }},
        {AD2, "Accredito addebito 2 %", false, [&t, &totali](zel::Currency v) { t.SetAD2(v); totali = true; }},
        {AD3, "Accredito addebito 3 %", false, [&t, &totali](zel::Currency v) { t.SetAD3(v); totali = true; }},
        {AD4, "Accredito addebito 4 %", false, [&t, &totali](zel::Currency v) { t.SetAD4(v); totali = true; }},
        {AD1T, "Accredito addebito 1", false, [&t, &totali](zel::Currency v) { t.SetAD1T(v); totali = true; }},
        {AD2T, "Accredito addebito 2", false, [&t, &totali](zel::Currency v) { t.SetAD2T(v); totali = true; }},
        {AD3T, "Accredito addebito 3", false, [&t, &totali](zel::Currency v) { t.SetAD3T(v); totali = true; }},
        {AD4T, "Accredito addebito 4", false, [&t, &totali](zel::Currency v) { t.SetAD4T(v); totali = true; }},
        {RIV_P, "Rivalsa %", false, [&t, &totali](zel::Currency v) { t.SetRIV_P(v); totali = true; }},
        {CASSA_P, "Cassa %", false, [&t, &totali](zel::Currency v) { t.SetCASSA_P(v); totali = true; }},
        {SPESE_P_T, "Spese", false, [&t, &totali](zel::Currency v) { t.SetSPESE_P_T(v); totali = true; }},
    };
    for (const TCampo& c : numeri) {
        if (!cambiato(c.e)) continue;
        std::optional<zel::Currency> v;
        // Returning here leaves the writes queued so far unrun, so a bad number in one box also
        // holds back the good ones before it.
        if (!Numero(c.e, c.nome, c.intero, v)) return false;
        // A field emptied is zero: the user took the value away.
        scrivi.push_back([c, v] { c.imposta(v.value_or(zel::Currency())); });
    }
    if (cambiato(SCONTO)) {
        std::string s;
        if (!ScontoTestata(SCONTO, s)) return false;
        scrivi.push_back([this, s] { doc_.ImpostaSconto(s); });
    }
    // The discount and its threshold are set by a single call, so a change in either box reads
    // both again.
    if (cambiato(SCONTO_CLI) || cambiato(SCONTO_CLI_MAFAT)) {
        const std::string s = zel::Trim(SCONTO_CLI->Text());
        // The text must be readable as a discount and at most 20 characters long. An empty box
        // must pass the same check.
        if (!ScontoLeggibile(s) || s.size() > 20) {
            Avvisa("Valore non valido per Sc. cliente: " + s);
            FocalizzaCampo(SCONTO_CLI);
            return false;
        }
        std::optional<zel::Currency> soglia;
        if (!Numero(SCONTO_CLI_MAFAT, "per fattura magg di", false, soglia)) return false;
        scrivi.push_back([this, s, soglia] {
            // The type comes from the document and not from its check box, whose own click handler
            // has already brought it there. An emptied threshold becomes zero.
            doc_.ImpostaScontoCliente(s, soglia.value_or(zel::Currency()), doc_.Testa().SCONTO_CLI_TIPO() != 0);
        });
    }
    const struct {
        TEdit* e;
        const char* nome;
        void (rDOCMAST::*imposta)(const std::optional<zel::TDateTime>&);
    } date[] = {{DATACONS, "Data trasporto", &rDOCMAST::SetDATACONS}, {DATORD, "Data ordine", &rDOCMAST::SetDATORD}};
    for (const auto& c : date) {
        if (!cambiato(c.e)) continue;
        const std::string s = zel::Trim(c.e->Text());
        zel::TDateTime d{};
        // An empty box skips the parsing: it is a valid way to take the date away, and the queued
        // write then stores no date.
        if (!s.empty() && !zel::TryStrToDate(s, d)) {
            Avvisa(std::string("Data non valida per ") + c.nome + ": " + s);
            FocalizzaCampo(c.e);
            return false;
        }
        scrivi.push_back([&t, s, d, imposta = c.imposta] {
            (t.*imposta)(s.empty() ? std::nullopt : std::optional<zel::TDateTime>(d));
        });
    }
    // The text returned by OraTrasporto is stored, not the one typed. No result means that the
    // time could not be read.
    if (cambiato(ORACONS)) {
        const std::optional<std::string> ora = OraTrasporto(ORACONS->Text());
        if (!ora) {
            Avvisa("Ora non valida per Ora trasporto: " + zel::Trim(ORACONS->Text()));
            Focalizza(ORACONS);
            return false;
        }
        scrivi.push_back([&t, o = *ora] { t.SetORACONS(o); });
    }
    // A contact cut to its column would reach nobody: refused whole.
    const struct {
        TComboBox* c;
        const char* nome;
        int lunghezza;
        void (rDOCMAST::*imposta)(const std::string&);
        std::string attuale;
    } contatti[] = {{TEL_DES, "Telefono destinatario", 20, &rDOCMAST::SetTEL_DES, t.TEL_DES()},
                    {EMAIL_DES, "E-mail destinatario", 60, &rDOCMAST::SetEMAIL_DES, t.EMAIL_DES()}};
    for (const auto& c : contatti) {
        const std::string s = zel::Trim(c.c->Text());
        // The two contacts are not in mostrati_, so they are compared with the document's own
        // values. Both sides are trimmed, so blanks around a stored value do not count as a
        // change.
        if (s == zel::Trim(c.attuale)) continue;
        // A text that Taglia would shorten is too long: a telephone of 25 characters comes back as
        // 20 and is refused.
        if (Taglia(s, c.lunghezza) != s) {
            Avvisa(std::string("Valore troppo lungo per ") + c.nome + " (massimo " + std::to_string(c.lunghezza) +
                   " caratteri): " + s);
            FocalizzaCampo(c.c);
            return false;
        }
        scrivi.push_back([&t, s, imposta = c.imposta] { (t.*imposta)(s); });
    }
    if (cambiato(ASPETTOEST)) scrivi.push_back([this, s = zel::Trim(ASPETTOEST->Text())] { doc_.ImpostaAspetto(s); });
    // The notes are not trimmed, so leading blanks and empty lines typed by the user are kept.
    if (cambiato(NOTE)) scrivi.push_back([&t, s = NOTE->Text()] { t.SetNOTE(s); });
    // The order's series and the public administration's references (the record cuts them to their columns).
    const struct {
        TEdit* e;
        void (rDOCMAST::*imposta)(const std::string&);
    } testi[] = {{ALFAORD, &rDOCMAST::SetALFAORD},
                 {CODICECOMMESSACONVENZIONE, &rDOCMAST::SetCODICECOMMESSACONVENZIONE},
                 {CIG, &rDOCMAST::SetCIG},
                 {CUP, &rDOCMAST::SetCUP},
                 {AMMINISTRAZIONE, &rDOCMAST::SetAMMINISTRAZIONE},
                 {DES_CUP, &rDOCMAST::SetDES_CUP},
                 {DES_COD_CLIENTE, &rDOCMAST::SetDES_COD_CLIENTE},
                 {DES_COD_COOP, &rDOCMAST::SetDES_COD_COOP},
                 {DES_COD_SOCIO, &rDOCMAST::SetDES_COD_SOCIO},
                 {DES_CODICE_UNIVOCO_UFFICIO, &rDOCMAST::SetDES_CODICE_UNIVOCO_UFFICIO},
                 {DES_EDI_UNB, &rDOCMAST::SetDES_EDI_UNB},
                 {DES_EDI_GLN_SOCIETA, &rDOCMAST::SetDES_EDI_GLN_SOCIETA},
                 {DES_EDI_COD_NEG_GLOBALE, &rDOCMAST::SetDES_EDI_COD_NEG_GLOBALE}};
    for (const auto& c : testi)
        if (cambiato(c.e)) scrivi.push_back([&t, s = zel::Trim(c.e->Text()), imposta = c.imposta] { (t.*imposta)(s); });
    // The sheet adds its writes to the same queue, so a value refused there holds back the head's
    // changes too. It must be read before the queue runs.
    if (SchedaInUso() && !LeggiScheda(scrivi)) return false;
    for (const auto& f : scrivi) f();
    // One recalculation serves all the professional's fields, after the last of them has been
    // written.
    if (totali) doc_.RicalcolaTotali();
    return true;
}

// Checks the transport sheet's boxes and queues their writes for LeggiTestata, changing nothing by
// itself. ApriSchedaTrasporto is called only inside the queued writes, so leaving every box
// untouched does not open a sheet.
bool TFDocumentiAccompagnatori::LeggiScheda(std::vector<std::function<void()>>& scrivi) {
    auto cambiato = [this](const TCustomEdit* e) {
        const auto it = mostrati_.find(e);
        return it == mostrati_.end() || it->second != e->Text();
    };
    for (const TCampoScheda& c : kCampiScheda) {
        auto* e = Find<TCustomEdit>(c.nome);
        // A missing control is passed over, and so is one whose text is still what Mostra put
        // there.
        if (!e || !cambiato(e)) continue;
        // The memos keep their text as typed, the boxes trimmed.
        const std::string s = dynamic_cast<TMemo*>(e) ? e->Text() : zel::Trim(e->Text());
        scrivi.push_back([this, s, w = c.scrivi] { (doc_.ApriSchedaTrasporto().*w)(s); });
    }
    if (cambiato(Q_PE)) {
        std::optional<zel::Currency> v;
        if (!Numero(Q_PE, "Peso (scheda trasporto)", false, v)) return false;
        scrivi.push_back([this, v] { doc_.ApriSchedaTrasporto().SetQ_PE(v.value_or(zel::Currency())); });
    }
    if (cambiato(DATA)) {
        const std::string s = zel::Trim(DATA->Text());
        zel::TDateTime d{};
        if (!s.empty() && !zel::TryStrToDate(s, d)) {
            Avvisa("Data non valida per Data (scheda trasporto): " + s);
            FocalizzaCampo(DATA);
            return false;
        }
        // An emptied box stores a null date, as with the dates of the head.
        scrivi.push_back([this, s, d] { doc_.ApriSchedaTrasporto().SetDATA(s.empty() ? TDataNull() : TDataNull(d)); });
    }
    const std::optional<rSCHEDA_TRASPORTO>& scheda = doc_.SchedaTrasporto();
    // This box is compared with the sheet itself, because Mostra does not remember its text. No
    // sheet counts as an empty text, so a blank box does not open one.
    if (zel::Trim(COMPILATORE->Text()) != (scheda ? scheda->COMPILATORE() : std::string()))
        scrivi.push_back([this, s = zel::Trim(COMPILATORE->Text())] { doc_.ApriSchedaTrasporto().SetCOMPILATORE(s); });
    return true;
}

void TFDocumentiAccompagnatori::TestataExit() {
    // After a refusal nothing is redrawn, because Mostra would replace the text that the user
    // still has to correct.
    if (LeggiTestata()) Mostra();
}

void TFDocumentiAccompagnatori::ListiniClick() {
    if (!amb_.Listini) return;
    // The grid shows the document's rows in their order.
    int articolo = 0;
    const int r = righe_.RecNo();
    // Record numbers start at 1 and the rows at 0, so record 3 is Righe()[2]. With no current row
    // the article stays 0 and the price lists open for the customer alone.
    if (r > 0 && r <= static_cast<int>(doc_.Righe().size())) articolo = doc_.Righe()[static_cast<std::size_t>(r - 1)].ID_AAA();
    amb_.Listini(doc_.Testa().ID_CLI(), articolo, doc_.Testa().ID_DOC(), doc_.Testa().IVAINC());
}

void TFDocumentiAccompagnatori::NuovaDestinazioneClick() {
    if (doc_.Stato() == TStatoDoc::stBrowse || doc_.Testa().ID_CLI() < 1) return;
    // The window is modal and is destroyed when this method ends, so its result must be read
    // before then.
    std::unique_ptr<TFNuovaDestinazioneMerce> f(new TFNuovaDestinazioneMerce(this, amb_.Documento.Rec));
    f->Prepara(doc_.Testa().ID_CLI());
    f->ShowModal();
    // Only a destination really saved has an id above zero. Closing the window without saving
    // leaves the document and the screen as they are.
    if (f->Salvata() > 0) {
        doc_.ImpostaDestinazione(f->Salvata());
        Mostra();
    }
}

void TFDocumentiAccompagnatori::FatturaPAClick() {
    const int id = doc_.Testa().ID_DOC();
    if (id < 1) return;
    // The company's data come from an optional callback; without it the checks run on default
    // values.
    const TAziendaControlliPA az = amb_.AziendaPA ? amb_.AziendaPA() : TAziendaControlliPA{};
    const auto errori = ControlliPA(DatiControlliPA(amb_.Documento.Rec.Connessione(), id, az));
    // A document with nothing to report opens no window and gives no message.
    if (errori.empty()) return;
    // Lives on by itself, beside the editor.
    auto* f = new TFFrmControliPA(this);
    std::string testo;
    for (const std::string& e : errori) testo += e + "\n";
    f->mErrori->SetText(testo);
    f->Show();
}

void TFDocumentiAccompagnatori::NuovoClick() {
    // Refused during an edit, so that a new document does not replace one whose changes are still
    // open.
    if (doc_.Stato() != TStatoDoc::stBrowse) return;
    const zel::TDateTime ora = amb_.Oggi ? amb_.Oggi() : zel::Now();
    // The name last shown is the new document's until another is picked.
    doc_.Nuovo(Valore(scelte_.FieldByName("ID_NOMEDOC")), ora);
    // Where the sheet is in use, a new document gets it at once, before the user types anything
    // into it.
    if (SchedaInUso()) doc_.ApriSchedaTrasporto();
    PulisciLinea();
    PaginaClick(BtnPagArticoli);
    Mostra();
}

// The date is taken here and not in LeggiTestata. It goes through ImpostaData, so the document can
// act on the change. A date that cannot be read is reported, and the redraw puts the old one back.
void TFDocumentiAccompagnatori::DataDocExit() {
    if (doc_.Stato() == TStatoDoc::stBrowse) return;
    const std::string testo = zel::Trim(DATDOC->Text());
    const auto& prima = doc_.Testa().DATDOC();
    // Leaving the box untouched changes nothing. The comparison is on the text, so "5/3/2024"
    // typed over "05/03/2024" still goes through ImpostaData.
    if (testo == (prima ? zel::FormatDateTime("dd/mm/yyyy", *prima) : std::string())) return;
    zel::TDateTime data;
    if (!zel::TryStrToDate(testo, data)) {
        Avvisa("Data del documento non valida: " + testo);
        Mostra();
        return;
    }
    doc_.ImpostaData(data);
    Mostra();
}

// A number typed and not yet taken by the field (the field's change took it otherwise).
void TFDocumentiAccompagnatori::ClienteExit() {
    if (doc_.Stato() == TStatoDoc::stBrowse) return;
    int id = 0;
    if (!ChiaveDigitata(CLIENTE->Text(), id)) {
        Avvisa("Valore non valido per Cliente: " + zel::Trim(CLIENTE->Text()));
        Mostra();
        return;
    }
    // The same customer only needs a redraw, which puts the box back in its usual form. A
    // different one goes through Cliente, which takes over from here.
    if (id != doc_.Testa().ID_CLI()) Cliente(id);
    else Mostra();
}

void TFDocumentiAccompagnatori::NoteClienteClick() {
    if (const int id = doc_.Testa().ID_CLI(); id >= 1) ApriNotaCliente(id);
}

void TFDocumentiAccompagnatori::ArticoliVendutiClick() {
    const int id = doc_.Testa().ID_CLI();
    if (id < 1) return;
    // The window is made at the first click and then kept. Later clicks point the same one at the
    // current customer instead of opening another.
    if (!articoliCliente_) articoliCliente_ = zel::ui::CreateForm<TFArticoliCliente>(this, amb_.Documento.Rec);
    articoliCliente_->SetID_CLI(id);
    articoliCliente_->Show();
}

void TFDocumentiAccompagnatori::PagamentiClienteClick() {
    const int id = doc_.Testa().ID_CLI();
    if (id < 1) return;
    if (!pagamentiCliente_) pagamentiCliente_ = zel::ui::CreateForm<TFPagamentiCliente>(this, amb_.Documento.Rec);
    pagamentiCliente_->SetID_CLI(id);
    pagamentiCliente_->Show();
}

void TFDocumentiAccompagnatori::AspettoClick() {
    // A second click closes the list, and in browse state a click can only close it.
    if (doc_.Stato() == TStatoDoc::stBrowse || lbAspetto->Visible()) {
        lbAspetto->SetVisible(false);
        return;
    }
    // Filled again at each opening, so phrases added in the meantime appear. Blank and NULL ones
    // are left out.
    lbAspetto->Items().Clear();
    Lettura(amb_.Documento.Rec.Connessione(), [&](zel::db::Transaction& tr) {
        zel::db::Statement s(tr, "Select ASPETTO From ASPETTOM Order By ASPETTO, ID_ASPM");
        while (s.Next())
            if (const std::string a = s.IsNull(0) ? std::string() : zel::Trim(s.GetString(0)); !a.empty())
                lbAspetto->Items().Add(a);
    });
    lbAspetto->SetVisible(true);
}

void TFDocumentiAccompagnatori::AspettoKeyDown(TObject*, Word& Key, TShiftState) {
    if (Key != VK_RETURN) return;
    // The key is consumed here, so the control does not handle Enter as well.
    Key = 0;
    // The page's values are taken before it goes: a refused one keeps the focus on it.
    if (!LeggiTestata()) return;
    // The redraw comes before the page is turned and the focus moved, so the entry line is reached
    // with the values just taken already shown.
    Mostra();
    PaginaClick(BtnPagArticoli);
    if (RigaArticolo->CanFocus()) RigaArticolo->SetFocus();
}

void TFDocumentiAccompagnatori::AspettoDblClick() {
    const int i = lbAspetto->ItemIndex();
    // A double click on the empty part of the list has no item behind it, hence the check on the
    // index.
    if (doc_.Stato() == TStatoDoc::stBrowse || i < 0 || i >= lbAspetto->Items().Count()) return;
    // What was typed into the box comes first.
    if (!LeggiTestata()) return;
    // The phrase is joined to the document's text, which LeggiTestata has just brought up to date,
    // and not to the box.
    const std::string a = AspettoConFrase(doc_.Testa().ASPETTOEST(), lbAspetto->Items()[i]);
    // The joined text is refused whole and not cut. The list stays open, so a shorter phrase can
    // be picked.
    if (Taglia(a, 40) != a) {
        Avvisa("Aspetto merce troppo lungo (massimo 40 caratteri): " + a);
        return;
    }
    lbAspetto->SetVisible(false);
    doc_.ImpostaAspetto(a);
    Mostra();
}

void TFDocumentiAccompagnatori::ScontiClienteClick() {
    lbScontiCliente->Items().Clear();
    for (const rDOCMAST_SCONTI& c : doc_.Testa().FSCONTI)
        lbScontiCliente->Items().Add(c.SCONTO + "  per fattura magg di " + Euro(c.SOGLIA));
    // A second click hides the list, and a document with no discounts does not open an empty one.
    // The list has to be filled before this line, since its count decides.
    lbScontiCliente->SetVisible(!lbScontiCliente->Visible() && lbScontiCliente->Items().Count() > 0);
}

void TFDocumentiAccompagnatori::ScontoClienteTipoClick() {
    // Mostra sets this box as well, and the flag keeps that from being taken for a choice of the
    // user.
    if (carica_ || doc_.Stato() == TStatoDoc::stBrowse) return;
    const rDOCMAST& t = doc_.Testa();
    if ((t.SCONTO_CLI_TIPO() != 0) == SCONTO_CLI_TIPO->Checked()) return;
    // Only the type changes: the discount and its threshold are passed back as the document holds
    // them, since the setter wants all three.
    doc_.ImpostaScontoCliente(t.SCONTO_CLI(), t.SCONTO_CLI_MAFAT(), SCONTO_CLI_TIPO->Checked());
    Mostra();
}

// Writes the tick straight into the customer's record, in a transaction of its own. It belongs to
// the customer and not to the document, so abandoning the document afterwards does not undo it.
void TFDocumentiAccompagnatori::PrezziInBollaClick() {
    const int id = doc_.Testa().ID_CLI();
    if (carica_ || doc_.Stato() == TStatoDoc::stBrowse || id < 1) return;
    try {
        TTransazioneDati t(amb_.Documento.Rec.Connessione());
        t.Tr().Execute("Update CCC set PRINBOL=:PRINBOL where ID_CLI=:ID_CLI",
                       {{"PRINBOL", cxPB->Checked() ? 1 : 0}, {"ID_CLI", id}});
        // The commit is inside the try block, so a failure here also puts the tick back.
        t.Commit();
    } catch (const std::exception& e) {
        Avvisa(std::string("Impossibile salvare \"Prezzi in bolla\" nel cliente:\n") + e.what());
        // The tick goes back to what the record still holds. Without the flag, setting it would
        // call this handler again and repeat the update.
        carica_ = true;
        cxPB->SetChecked(!cxPB->Checked());
        carica_ = false;
    }
}

}  // namespace zelvora
