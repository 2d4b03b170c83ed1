/*
 * Runs the till window, where a receipt is built, paid, saved to the database and sent row by row
 * to the cash register. The document doc_ holds the receipt and the in-memory dataset righe_
 * mirrors it for the grid: an edit goes through a field's change handler into doc_, and
 * MostraRighe then rebuilds the grid, with carica_ muting the handlers meanwhile. Pagamento leads
 * to StampaScontrino, which saves first and then sends the first row. The transmit timer carries
 * on with the other rows, the closing commands and the drawer, and opens a new receipt. While
 * mandaScontrino_ is set, no other payment starts.
 */
#include "app/pos/windows/U_RegCassa.h"

#include <map>

#include "app/core/U_RiferimentiAzienda.h"
#include "app/pos/U_SafeMoney.h"
#include "app/pos/windows/S_MsgSafeMoney.h"
#include "app/pos/windows/U_CassettoRegCassa.h"
#include "app/pos/windows/U_ImportaFotoVerdalia.h"
#include "app/pos/windows/U_Micrelec.h"
#include "app/pos/windows/U_OperatoreCassaFinestre.h"
#include "app/pos/windows/U_RegCassaChiusure.h"
#include "app/pos/windows/U_RegCassaIncassoMultiplo.h"
#include "app/pos/windows/U_RegCassaNew.h"
#include "app/pos/windows/U_ShoppingPlus.h"
#include "app/pos/windows/U_Utenti.h"
#include "app/pos/windows/U_VerdaliaControlli.h"

#include "app/core/U_FunzioniGlobali.h"
#include "app/core/U_GlobaliINI.h"
#include "app/core/U_GlobaliZel.h"
#include "app/core/windows/U_ZelFunctionGriglie.h"
#include "app/stock/windows/U_AmbienteMagazzino.h"
#include "app/stock/windows/U_FCTRLLotto.h"
#include "app/core/windows/U_Main.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/documents/windows/U_DocumentiAccompagnatori.h"
#include "app/records/U_ModuliCondivisi.h"
#include "app/records/U_ObjIva.h"
#include "app/records/windows/U_ComuniForm.h"
#include "platform/core/Format.h"
#include "platform/core/Text.h"

ZEL_FORM(U_RegCassa)

namespace zelvora {

using namespace zel::ui;

namespace {
// The comma expression registers the class during static initialisation and leaves true to be
// stored. The constructor mentions the constant so that it counts as used.
const bool registrata = (RegisterWindowClass(&TFRegistratoreCassa::Classe), true);

// The order matters: MostraRighe loads each row as a plain list of values, so a field added or
// moved here needs the same change in its LoadRow call.
zel::db::FieldDefs CampiRighe() {
    return {{"ID_AAA", zel::db::FieldType::Integer},          {"MEMO", zel::db::FieldType::String},
            {"PREZZOIVATO", zel::db::FieldType::Numeric, 0, 4}, {"SCONTO", zel::db::FieldType::String},
            {"QUANTITA", zel::db::FieldType::Numeric, 0, 4},    {"IMPORTO", zel::db::FieldType::Numeric, 0, 4},
            {"NSERIE", zel::db::FieldType::String},            {"LOTTO", zel::db::FieldType::String},
            {"ID_LOTTO", zel::db::FieldType::Integer},         {"CS", zel::db::FieldType::String},
            {"RAEE", zel::db::FieldType::Numeric, 0, 4},        {"CODA", zel::db::FieldType::String},
            {"CODN", zel::db::FieldType::String},              {"ID_UM", zel::db::FieldType::Integer},
            {"ID_IVA", zel::db::FieldType::Integer},          {"CATEGORIA", zel::db::FieldType::String}};
}

// Anything that is neither CARD nor CHEQ counts as kind 1, so CASH needs no test of its own.
int TipoIncasso(const std::string& chiusura) {
    return chiusura == "CARD" ? 2 : chiusura == "CHEQ" ? 3 : 1;
}

// File names are joined straight on to the folder, so C:/ecr becomes C:/ecr/. An empty folder
// stays empty, which lets the caller still test for it and fall back on another one.
std::string ConBarra(std::string d) {
    if (!d.empty() && d.back() != '/') d += '/';
    return d;
}
}  // namespace

// The settings are gathered inside the factory and not here, so each till window takes the values
// in force when it is created.
void RegistraFinestreCassa() {
    RegistraFinestra("TFRegistratoreCassa", [](TComponent* owner) -> TForm* {
        TAmbienteDocumenti amb = AmbienteDocumenti();
        // A receipt takes its number from its series in its own save.
        amb.Documento.NumeraScontrino = true;
        // Without a main window or its INI settings, the structure's own defaults stand and the
        // till still opens.
        TImpostazioniRegCassa imp;
        if (FormMain && FormMain->VariabiliINI()) {
            const TVariabiliINI& v = *FormMain->VariabiliINI();
            imp.RegCassa_NEcr = v.RegCassa_NEcr();
            imp.RegCassa_Nporta = v.RegCassa_Nporta();
            imp.ID_DocCassa = v.ID_DocCassa();
            imp.NuovaRiga = v.NuovaRiga();
            imp.StampaReport = v.StampaReport();
            imp.FileComandiOli = v.fileComandiOli();
            imp.NcaretteriRicerca = v.NcaretteriRicerca();
            imp.CassaPagamentoMultiplo = v.CassaPagamentoMultiplo();
            imp.CassaDefaultSize = v.CassaDefaultSize();
            imp.CartellaScontrino = ConBarra(v.EcrDir());
            imp.CartellaSafeMoney = v.CartellaSafeMoney();
            // Without the beta setting the port's log folder keeps its default value.
            if (v.Beta()) imp.CartellaLogPorta = CartellaProgramma();
            imp.Grafica = v.graficaRegCassa();
            imp.Griglia_Ini = v.Griglia_Ini();
            imp.Debug = v.Debug();
        }
        // With no folder for the receipt files in the INI settings, the report folder takes its
        // place.
        if (imp.CartellaScontrino.empty() && FormMain && FormMain->VarGlob())
            imp.CartellaScontrino = ConBarra(FormMain->VarGlob()->ReportDir());
        imp.LibreriaSl = FileInstallato("W32SLM1.DLL");
        if (FormMain && FormMain->VarGlob()) imp.CartellaRisorse = CartellaImmagini(FormMain->VarGlob()->ZelDir());
        return new TFRegistratoreCassa(owner, amb, imp);
    });
    RegistraFinestreRegCassaNew();
    RegistraFinestra("TFCassettoRegCassa", [](TComponent* owner) -> TForm* {
        TSQLConnection* d = AmbienteDocumenti().Documento.Rec.Dati;
        // The drawer window takes the connection by reference, so it cannot be built before a
        // company is open.
        if (!d) throw std::runtime_error("Nessuna azienda aperta");
        TVariabiliDB* vdb = nullptr;
        if (TModuliCondivisi* m = ModuliCondivisi(); m && m->Comuni().Ambiente().VarDB) vdb = m->Comuni().Ambiente().VarDB();
        return new TFCassettoRegCassa(owner, *d, FormMain ? FormMain->VariabiliINI() : nullptr, vdb);
    });
    RegistraFinestreChiusureCassa();
    RegistraFinestraMicrelec();
    RegistraFinestraShoppingPlus();
    RegistraFinestraImportaFotoVerdalia();
    RegistraFinestreVerdalia();
    RegistraFinestreOperatoreCassa();
    RegistraFinestraUtenti();
}

// Ties the names used in the layout to methods and fields. The lambda fills the table once, on the
// first call, and later calls return the same object.
const TWindowClass& TFRegistratoreCassa::Classe() {
    using T = TFRegistratoreCassa;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFRegistratoreCassa", zel::forms::U_RegCassa, "TShapedForm");
        c.On("FormClose", &T::FormClose)
            .On("FormCloseQuery", &T::FormCloseQuery)
            .On("CassettoClick", &T::CassettoClick)
            .On("FoglioClick", &T::FoglioClick)
            .On("CroceClick", &T::CroceClick)
            .On("AssegniClick", &T::AssegniClick)
            .On("CartaClick", &T::CartaClick)
            .On("soldiClick", &T::soldiClick)
            .On("AzzeramentoClick", &T::AzzeramentoClick)
            .On("OperatoreClick", &T::OperatoreClick)
            .On("MultiploClick", &T::MultiploClick)
            .On("DenaroDatoChange", &T::DenaroDatoChange)
            .On("TxTimerTimer", &T::TxTimerTimer)
            .On("RxTimerTimer", &T::RxTimerTimer)
            .On("MandaACapoTimer", &T::MandaACapoTimer)
            .On("FormKeyDown", &T::FormKeyDown)
            .On("GrigliaEnter", &T::GrigliaEnter)
            .On("GrigliaExit", &T::GrigliaExit);
        // LoadForm fills these pointers by name. A component renamed in the layout must be renamed
        // here too, or the code would go on with a pointer that was not set.
        c.Component("cxLcd", &T::cxLcd).Component("LabTotale", &T::LabTotale)
            .Component("TOTALEFATTURA", &T::TOTALEFATTURA).Component("LabResto", &T::LabResto)
            .Component("Resto", &T::Resto).Component("LabIncasso", &T::LabIncasso)
            .Component("DenaroDato", &T::DenaroDato).Component("DsRighe", &T::DsRighe)
            .Component("Griglia", &T::Griglia).Component("Cassetto", &T::Cassetto).Component("Foglio", &T::Foglio)
            .Component("Croce", &T::Croce).Component("Assegni", &T::Assegni).Component("Carta", &T::Carta)
            .Component("soldi", &T::soldi)
            .Component("Azzeramento", &T::Azzeramento).Component("Operatore", &T::Operatore).Component("Multiplo", &T::Multiplo).Component("Log", &T::Log).Component("TxTimer", &T::TxTimer)
            .Component("RxTimer", &T::RxTimer).Component("MandaACapo", &T::MandaACapo)
            .Component("Sfondo", &T::Sfondo).Component("SfondoGriglia", &T::SfondoGriglia).Component("gCassetto", &T::gCassetto).Component("gFoglio", &T::gFoglio)
            .Component("gCroce", &T::gCroce).Component("gAssegni", &T::gAssegni).Component("gCarta", &T::gCarta)
            .Component("gSoldi", &T::gSoldi);
        return c;
    }();
    return c;
}

// The order of the steps counts: the layout gives the components, then come the columns, the
// change handlers and the register's driver, and the first receipt is opened last because it uses
// all of them.
TFRegistratoreCassa::TFRegistratoreCassa(TComponent* AOwner, const TAmbienteDocumenti& amb, TImpostazioniRegCassa imp)
    : TFDocumento(AOwner, amb), imp_(std::move(imp)), righe_(zel::db::Dataset::CreateInMemory(CampiRighe())),
      agg_(ColonneAggiuntiveRighe(amb.Documento.Rec.Dati)) {
    (void)registrata;
    // From here on the component pointers can be used; no line above may touch them.
    LoadForm(*this, Classe());
    Multiplo->SetVisible(imp_.CassaPagamentoMultiplo == 1);
    DsRighe->SetDataSet(&righe_);
    Griglia->AddColumn("MEMO", "Articolo", 330);
    Griglia->AddColumn("PREZZOIVATO", "Prezzo", 90).DisplayFormat = "#,##0.00";
    Griglia->AddColumn("SCONTO", "Sconto", 70);
    Griglia->AddColumn("QUANTITA", "Quant.", 70).DisplayFormat = "#,##0.###";
    TColumn& tot = Griglia->AddColumn("IMPORTO", "Totale", 90);
    tot.DisplayFormat = "#,##0.00";
    tot.ReadOnly = true;
    Griglia->AddColumn("RAEE", "RAEE", 60).DisplayFormat = "#,##0.00";
    Griglia->AddColumn("NSERIE", "N° serie", 90);
    // Offered in the column chooser, not shown at first.
    for (auto [campo, titolo] : {std::pair{"CODA", "Cod. alfa"}, std::pair{"CODN", "Con. num"},
                                 std::pair{"ID_UM", "U.m."}, std::pair{"ID_IVA", "Iva"},
                                 std::pair{"CATEGORIA", "Categoria"}}) {
        TColumn& c = Griglia->AddColumn(campo, titolo, 80);
        c.Visible = false;
        c.ReadOnly = true;
    }
    // The batch itself: shown only for those who look into the till's workings.
    TColumn& lotto = Griglia->AddColumn("LOTTO", "Lotto", 80);
    lotto.Visible = false;
    lotto.VisibleForCustomization = imp_.Debug;
    lotto.ReadOnly = true;
    // RigaCorrente turns the grid's record number into an index of the document's rows, so the
    // grid must keep the document's order.
    Griglia->SetColumnSorting(false);
    ImpostaLotti();
    if (!imp_.Griglia_Ini.empty()) {
        try {
            // Reads the layout that FormClose saves under the same key, after the columns have
            // been added. A failure is reported and the window still opens.
            ApriGriglia(*Griglia, "RegCassa", imp_.Griglia_Ini);
        } catch (const std::exception& e) {
            Avvisa(e.what());
        }
    }
    // The pictures are tried only when the settings ask for them. If they are not wanted or one
    // cannot be loaded, the plain buttons are set up instead.
    if (!imp_.Grafica || !CaricaGrafica()) ImpostaPulsanti();
    // A null column means that the style is asked for the row as a whole. Free rows, marked by -1
    // in place of an item, come out green.
    Griglia->OnGetContentStyle = [](const zel::db::Dataset& r, const TColumn* col, TCellStyle& s) {
        if (!col && !r.FieldByName("ID_AAA").IsNull() && r.FieldByName("ID_AAA").AsInteger() == -1) s.Color = clGreen;
    };
    for (const char* campo : {"MEMO", "PREZZOIVATO", "SCONTO", "QUANTITA"}) {
        const std::string nome = campo;
        // The name is captured as a copy, one for each field. While carica_ is set the change
        // comes from the program's own loading and must not be written back to the document.
        righe_.FieldByName(nome).SetOnChange([this, nome](zel::db::Field) {
            if (!carica_) RigaCambiata(nome);
        });
    }
    // An item chosen (or its code typed) in "Articolo": a new row or another item on the row.
    righe_.FieldByName("ID_AAA").SetOnChange([this](zel::db::Field f) {
        // Values below 1 are not items: -1 is the mark of a free row, which RigaLiberaF5 sets, and
        // 0 is a row still waiting for its item.
        if (carica_ || f.IsNull() || f.AsInteger() < 1) return;
        // Taken before the document changes, because both the choice below and the cursor's return
        // depend on where the cashier was.
        const std::size_t i = RigaCorrente();
        if (i >= doc_.Righe().size()) doc_.AggiungiArticolo(f.AsInteger(), zel::Currency::FromInt(1));
        else doc_.CambiaArticolo(i, f.AsInteger());
        MostraRighe();
        // MostraRighe leaves the cursor on the first row, and record numbers start at 1. With
        // three rows and a new one added, i is 3 and the size 4, so the cursor goes to record 4.
        // If nothing had been added, the size would stay 3 and the smaller value, 2, would lead to
        // record 3, the last one.
        if (!doc_.Righe().empty()) righe_.SetRecNo(static_cast<int>(std::min(i, doc_.Righe().size() - 1)) + 1);
        // Switching the timer off and on starts its wait again, so the new row opens only after
        // the last change has settled.
        MandaACapo->SetEnabled(false);
        MandaACapo->SetEnabled(true);
        if (faseInserimento_) TestoScontrino();
    });
    if (TFComuniForm* c = FComuni()) {
        TPannelloRicerca::TOpzioniArticolo opz;
        opz.NcaretteriRicerca = imp_.NcaretteriRicerca;
        opz.RigheDocumento = true;
        // The shared search serves the description column. The loop below keeps its editor in
        // cxPopAAA_, because ArticoloProprieta takes it off free rows and has to put it back.
        c->RicercaArticolo(this, Griglia, "MEMO", opz);
        for (int k = 0; k < Griglia->ColumnCount(); ++k)
            if (Griglia->Columns(k).FieldName == "MEMO") cxPopAAA_ = Griglia->Columns(k).RepositoryItem;
    }
    // The editor of the description column depends on the row, so it is set again whenever the
    // cursor moves.
    righe_.AfterScroll = [this](zel::db::Dataset&) { ArticoloProprieta(); };
    // The driver arms and stops its timers; the window's timers follow them.
    tx_.Cambiato = [this] {
        TxTimer->SetInterval(static_cast<unsigned>(tx_.Interval()));
        TxTimer->SetEnabled(tx_.Enabled());
    };
    rx_.Cambiato = [this] {
        RxTimer->SetInterval(static_cast<unsigned>(rx_.Interval()));
        RxTimer->SetEnabled(rx_.Enabled());
    };
    // Off until NuovoScontrino has opened the first receipt; no row text is composed before that.
    faseInserimento_ = false;
    etichettaCassa();
    if (amb_.Documento.Rec.Dati) {
        try {
            Lettura(*amb_.Documento.Rec.Dati, [&](zel::db::Transaction& tr) {
                zel::db::Statement s(tr, "SELECT FIRST 1 ID_LISTINO FROM NOME_LISTINI WHERE CASSA = 1");
                // Where no price list is flagged for the till, listinoCassa_ keeps its initial
                // value, and NuovoScontrino puts that in the receipt.
                if (s.Next() && !s.IsNull(0)) listinoCassa_ = s.GetInt(0);
            });
        } catch (const std::exception& e) {
            Avvisa(e.what());
        }
    }
    cxLcd->SetCaption("");
    // Register types 0 and 1 work through this library. For the others sl_ stays empty and the
    // driver receives a null pointer.
    if (imp_.RegCassa_NEcr == 0 || imp_.RegCassa_NEcr == 1) sl_ = std::make_unique<TLibreriaSl>(imp_.LibreriaSl);
    TAmbienteEcr ae;
    ae.Avviso = [this](const std::string& t) { Avvisa(t); };
    ae.Libreria = sl_.get();
    ae.Cartella = imp_.CartellaScontrino;
    ae.FileComandiOli = imp_.FileComandiOli;
    // The function below is called after the constructor has ended, so it captures its own copy of
    // the record environment.
    const TAmbienteRecord rec = amb_.Documento.Rec;
    ae.Aliquota = [rec](int id) { return TDbIVA(rec, id).Aliquota(); };
    // The driver gets its environment before the port is opened on the next lines.
    ImpostaAmbienteEcr(std::move(ae));
    porta_.CartellaLog = imp_.CartellaLogPorta;
    // The port is opened whatever the register type, but a failure is reported for type 4 alone.
    if (EcrApriComunicazione(porta_, imp_.RegCassa_Nporta, imp_.RegCassa_NEcr) != 0 && imp_.RegCassa_NEcr == 4)
        Avvisa("Xon/Xoff Custom errore apertura porta\r\n" + porta_.UltimoErrore());
    NuovoScontrino();
}

// The callbacks hold this and reach for components, so they are cleared before the members go. The
// data source belongs to the window and outlives righe_, which is destroyed first as a member of
// this class, so it must let go of the dataset here.
TFRegistratoreCassa::~TFRegistratoreCassa() {
    righe_.AfterScroll = nullptr;
    tx_.Cambiato = nullptr;
    rx_.Cambiato = nullptr;
    if (DsRighe) DsRighe->SetDataSet(nullptr);
}

// Gives an index from 0, while record numbers start at 1: the third record is row 2. A result
// equal to the number of rows means that the cursor is on no row of the document, and callers must
// test for that before indexing.
std::size_t TFRegistratoreCassa::RigaCorrente() const {
    // The row being appended waits for its item: it is past the document's rows.
    if (righe_.State() == zel::db::DataSetState::Insert || righe_.IsEmpty()) return doc_.Righe().size();
    return static_cast<std::size_t>(righe_.RecNo() - 1);
}

// A name that cannot be read is not reported: the caption is then built with an empty one.
void TFRegistratoreCassa::etichettaCassa() {
    std::string nome;
    if (amb_.Documento.Rec.Dati) {
        try {
            Lettura(*amb_.Documento.Rec.Dati, [&](zel::db::Transaction& tr) {
                zel::db::Statement s(tr, "SELECT NOMEDOC FROM NOMEDOC WHERE ID_NOMEDOC = :N");
                s.Set("N", imp_.ID_DocCassa);
                if (s.Next() && !s.IsNull(0)) nome = s.GetString(0);
            });
        } catch (const std::exception&) {
        }
    }
    SetCaption("Registratore cassa ---> " + EtichettaCassa(nome, ConRegistratore()));
}

// Opens an empty receipt in the document and then in the grid. It is called at start, after a
// receipt has gone out, after a cancellation and when orders arrive on a closed receipt.
void TFRegistratoreCassa::NuovoScontrino() {
    const zel::TDateTime oggi = amb_.Oggi ? amb_.Oggi() : zel::Now();
    // A till document that is not acceptable is only announced here. SalvaScontrino repeats the
    // check and stops there.
    if (const std::string rifiuto = RifiutoDocumentoCassa(); !rifiuto.empty()) Avvisa(rifiuto);
    doc_.Nuovo(imp_.ID_DocCassa, oggi);
    // The extra data waiting to be written belong to the order rows of the previous receipt.
    aggConsegne_.clear();
    rDOCMAST& t = doc_.Testa();
    t.SetID_TIPODOC(11);
    // The receipt keeps this customer unless ConsegnaOrdini brings another one with the orders.
    t.FID_CLI = -2;
    t.SetIVAINC(1);
    // RigaCambiata gives this same code to a free row typed by the cashier.
    t.SetID_IVA(IvaScontrino);
    t.SetID_LISTINO(listinoCassa_);
    // A receipt carries no document expenses.
    t.SetSP1({});
    t.SetSP2({});
    t.SetSP3({});
    t.SetSP1_PER({});
    t.SetSP2_PER({});
    t.SetSP3_PER({});
    t.SetSP1_IVA(0);
    t.SetSP2_IVA(0);
    t.SetSP3_IVA(0);
    MostraRighe();
    // MostraRighe has emptied the grid, so a waiting row is added for the next item. It exists in
    // righe_ alone until an item or a free text is entered.
    righe_.Append();
    cxLcd->SetCaption("");
    DenaroDato->SetText("");
    // From here a change to a row also composes its text with TestoScontrino.
    faseInserimento_ = true;
}

// Rebuilds the whole grid from the document and leaves the cursor on the first row. A caller that
// wants to stay on its row must note the record number first and set it again afterwards.
void TFRegistratoreCassa::MostraRighe() {
    carica_ = true;
    righe_.EmptyDataSet();
    // The items' codes and category (its short name, as the document rows' view gives it),
    // for the chooser's columns and the register's line.
    std::map<int, TDatiArticoloRiga> dati;
    if (amb_.Documento.Rec.Dati && !doc_.Righe().empty()) {
        try {
            Lettura(*amb_.Documento.Rec.Dati, [&](zel::db::Transaction& tr) {
                zel::db::Statement q(tr, "SELECT A.CODA, A.CODN, (SELECT FIRST 1 CD.D_BREVE FROM CAT_DES CD "
                                         "WHERE CD.ID_CAT = A.ID_CAT AND CD.ID_LING = 0) FROM AAA A WHERE A.ID_AAA = :ID");
                for (const rDOCDET& r : doc_.Righe()) {
                    // Free and waiting rows have no item to look up, and an item already read is
                    // skipped: two rows of item 7 cost one query.
                    if (r.ID_AAA() < 1 || dati.count(r.ID_AAA())) continue;
                    q.Set("ID", r.ID_AAA());
                    q.Execute();
                    if (q.Next())
                        dati[r.ID_AAA()] = {q.IsNull(0) ? "" : q.GetString(0), q.IsNull(1) ? "" : q.GetString(1),
                                            q.IsNull(2) ? "" : zel::Trim(q.GetString(2))};
                    // The statement is run again for the next item, so its cursor is closed first.
                    q.CloseCursor();
                }
            });
        } catch (const std::exception&) {
            // Only shown: the receipt's rows stand without them.
        }
    }
    // Kept beyond this call, because FaiComando takes the item's code and category from here when
    // the rows are sent.
    datiArticoli_ = dati;
    for (std::size_t i = 0; i < doc_.Righe().size(); ++i) {
        const rDOCDET& r = doc_.Righe()[i];
        // The batch is read only for a row that has one; the others show empty texts.
        const TLottoRiga l = r.ID_LOTTO() > 0 ? doc_.LottoRiga(i) : TLottoRiga{};
        const auto c = dati.find(r.ID_AAA());
        const TDatiArticoloRiga a = c != dati.end() ? c->second : TDatiArticoloRiga{};
        righe_.LoadRow({r.ID_AAA(), doc_.DescrizioneRiga(i), zel::Currency::FromDouble(r.PREZZOIVATO()),
                        zel::Trim(r.SCONTO()), r.QUANTITA(), r.IMPORTO(), l.NSERIE, l.LOTTO, r.ID_LOTTO(), r.CS(),
                        r.RAEE(), a.CODA, a.CODN, r.ID_UM(), r.ID_IVA(), a.CATEGORIA});
    }
    righe_.First();
    carica_ = false;
    MostraTotali();
}

// The totals are worked out again before they are read, so a caller need only have changed the
// rows.
void TFRegistratoreCassa::MostraTotali() {
    doc_.RicalcolaTotali();
    TOTALEFATTURA->SetCaption(zel::FormatFloat("#,##0.00", doc_.Testa().TOTALEFATTURA().ToDouble()));
    AggiornaResto();
}

// With a total of 12.50, typing 20 shows 7.50 and typing 10 shows -2.50. An empty, unreadable or
// zero amount clears the label. It runs both when the cashier types and when the total changes.
void TFRegistratoreCassa::AggiornaResto() {
    const std::optional<zel::Currency> d = zel::ParseTypedAmount(zel::Trim(DenaroDato->Text()));
    if (d && d->Raw() != 0)
        Resto->SetCaption(zel::FormatFloat("#,##0.00", (*d - doc_.Testa().TOTALEFATTURA()).ToDouble()));
    else Resto->SetCaption("");
}

void TFRegistratoreCassa::DenaroDatoChange() { AggiornaResto(); }

// Carries one edited field into the document and redraws. Past the document's rows it can only
// create a free row; on an existing row it changes the description, the discount, the quantity or
// the price.
void TFRegistratoreCassa::RigaCambiata(const std::string& campo) {
    const std::size_t i = RigaCorrente();
    const zel::db::Field f = righe_.FieldByName(campo);
    if (i >= doc_.Righe().size()) {
        // A row without item: typed text makes it a free row.
        if (campo != "MEMO" || f.IsNull() || zel::Trim(f.AsString()).empty()) return;
        // RigaLiberaF5 has put -1 on the waiting row beforehand. Text typed on a row without that
        // mark adds nothing to the document.
        if (!righe_.FieldByName("ID_AAA").IsNull() && righe_.FieldByName("ID_AAA").AsInteger() == -1) {
            // One piece at the receipt's own VAT code until the cashier types otherwise.
            doc_.AggiungiRigaLibera(f.AsString(), {}, zel::Currency::FromInt(1), doc_.Testa().ID_IVA());
            MostraRighe();
            // The new row is the last one, and since record numbers start at 1 its number equals
            // the count of rows.
            righe_.SetRecNo(static_cast<int>(doc_.Righe().size()));
            ArticoloProprieta();
        }
        return;
    }
    if (campo == "MEMO") {
        doc_.CambiaDescrizione(i, f.IsNull() ? "" : f.AsString());
    } else if (campo == "SCONTO") {
        const std::string s = f.IsNull() ? "" : zel::Trim(f.AsString());
        // An unreadable discount leaves the document as it was, and the redraw below puts the old
        // value back in the grid.
        if (!ScontoLeggibile(s)) Avvisa("Valore non valido per Sconto: " + s);
        else doc_.CambiaSconto(i, s);
    } else {
        // A cleared field counts as zero: for a price it is passed on as such, for a quantity it
        // becomes one piece.
        zel::Currency v = f.IsNull() ? zel::Currency() : f.AsCurrency();
        if (campo == "QUANTITA") {
            // No receipt sells nothing of an item.
            if (v.Raw() == 0) v = zel::Currency::FromInt(1);
            doc_.CambiaQuantita(i, v);
        } else {
            doc_.CambiaPrezzoIvato(i, v);
            // Starts the wait again, so the next row opens some time after the last price change.
            MandaACapo->SetEnabled(false);
            MandaACapo->SetEnabled(true);
        }
    }
    // The redraw moves the cursor to the first row, so the cashier's position is kept over it.
    const int rec = righe_.RecNo();
    MostraRighe();
    righe_.SetRecNo(rec);
    if (faseInserimento_) TestoScontrino();
}

// Opens the next waiting row by itself once the current one is complete. The timer switches itself
// off first, so one change of item or price gives one run.
void TFRegistratoreCassa::MandaACapoTimer() {
    MandaACapo->SetEnabled(false);
    if (!imp_.NuovaRiga || righe_.IsEmpty()) return;
    const std::size_t i = RigaCorrente();
    if (i >= doc_.Righe().size()) return;
    const rDOCDET& r = doc_.Righe()[i];
    // A row is complete with a price other than zero and an item or the free-row mark -1; 0 means
    // that the item is still to come.
    if (r.ID_AAA() != 0 && r.PREZZOIVATO() != 0) {
        righe_.Last();
        righe_.Append();
    }
}

// Composes the text of the current row: an amount of 12 gives DISP,:12 followed by the
// description. The result is left in comando_ and shown in the window, but this method sends
// nothing.
void TFRegistratoreCassa::TestoScontrino() {
    const std::size_t i = RigaCorrente();
    if (i >= doc_.Righe().size()) return;
    try {
        const rDOCDET& r = doc_.Righe()[i];
        const std::string testo = DescrizioneEcr(doc_.DescrizioneRiga(i), 15);
        const zel::Currency importo = Arrotonda2(static_cast<long double>(r.IMPORTO().ToDouble()));
        std::string s = zel::FormatFloat("0.##", importo.ToDouble());
        comando_ = "DISP,:" + s + " " + testo + ";";
        cxLcd->SetCaption(zel::FormatFloat("#,##0.00", importo.ToDouble()));
    } catch (const std::exception&) {
        Avvisa("Errore docdet afterpost !");
    }
}

// Composes the command for row invio_ and leaves it in comando_. Type 4 is sent from here; for the
// other types sending is left to StampaScontrino or to the transmit timer.
void TFRegistratoreCassa::FaiComando() {
    const std::vector<rDOCDET>& righe = doc_.Righe();
    if (invio_ >= righe.size()) return;
    const rDOCDET& r = righe[invio_];
    TRigaEcr e;
    e.ID_AAA = r.ID_AAA();
    // The typed text is passed for a free row only; the row's description goes along in either
    // case.
    e.MEMO = r.ID_AAA() == -1 ? r.MEMO() : "";
    e.articolo = doc_.DescrizioneRiga(invio_);
    e.CODA = r.CODICE();
    // The item's own code replaces the row's code when MostraRighe could read it. If that reading
    // failed, the row's code stands and the category stays empty.
    if (const auto a = datiArticoli_.find(r.ID_AAA()); a != datiArticoli_.end()) {
        e.CODA = a->second.CODA;
        e.CATEGORIA = a->second.CATEGORIA;
    }
    e.ID_IVA = r.ID_IVA();
    e.PREZZOIVATO = zel::Currency::FromDouble(r.PREZZOIVATO());
    e.QUANTITA = r.QUANTITA();
    e.SCONTO = zel::Trim(r.SCONTO());
    comando_ = ComponiRiga(imp_.RegCassa_NEcr, e);
    cxLcd->SetCaption(DescrizioneEcr(e.ID_AAA == -1 ? e.MEMO : e.articolo, imp_.RegCassa_NEcr == 3 ? 40 : 16));
    if (imp_.RegCassa_NEcr == 4) EcrInviaComando(4, comando_, rx_, {}, tx_);
}

// Prepares the receipt for payment or import: it closes the edit under way, drops the rows without
// an item and redraws. Free rows carry -1 and stay. The grid has no waiting row afterwards, so a
// caller that goes back to input must append one.
void TFRegistratoreCassa::TogliRigheVuote() {
    // The edit must be closed before MostraRighe empties the dataset.
    if (righe_.State() != zel::db::DataSetState::Browse) righe_.Post();
    // A new row without item lives only in the grid; a row F5 left waiting for one goes too.
    for (std::size_t i = doc_.Righe().size(); i-- > 0;)
        if (doc_.Righe()[i].ID_AAA() == 0) doc_.EliminaRiga(i);
    MostraRighe();
}

void TFRegistratoreCassa::GrigliaEnter() { inGriglia_ = true; }
void TFRegistratoreCassa::GrigliaExit() { inGriglia_ = false; }

void TFRegistratoreCassa::FormKeyDown(Word& Key, TShiftState) {
    // F5 counts only while the grid has the focus and the receipt is open; otherwise the key is
    // passed on untouched.
    if (Key != VK_F5 || !inGriglia_ || doc_.Stato() == TStatoDoc::stBrowse) return;
    // Zero marks the key as used, so nothing else acts on it.
    Key = 0;
    RigaLiberaF5();
}

// On a free row the item search is taken off the description column so that plain text can be
// typed; on the other rows it is put back.
void TFRegistratoreCassa::ArticoloProprieta() {
    // The shared search gives the column its editor once the grid is shown.
    for (int k = 0; !cxPopAAA_ && k < Griglia->ColumnCount(); ++k)
        if (Griglia->Columns(k).FieldName == "MEMO") cxPopAAA_ = Griglia->Columns(k).RepositoryItem;
    if (!cxPopAAA_) return;
    // A first row being inserted can be read although the dataset still counts as empty, hence the
    // second test.
    const bool riga = !righe_.IsEmpty() || righe_.State() == zel::db::DataSetState::Insert;
    const bool libera = riga && !righe_.FieldByName("ID_AAA").IsNull() && righe_.FieldByName("ID_AAA").AsInteger() == -1;
    for (int k = 0; k < Griglia->ColumnCount(); ++k)
        if (Griglia->Columns(k).FieldName == "MEMO") Griglia->Columns(k).RepositoryItem = libera ? nullptr : cxPopAAA_;
}

// F5 does one of two things: on the waiting row it marks a free row, and on a row of the document
// it switches the row's kind.
void TFRegistratoreCassa::RigaLiberaF5() {
    const std::size_t i = RigaCorrente();
    if (i >= doc_.Righe().size()) {
        // The new row: a free row, its text typed next.
        carica_ = true;
        // A dataset at rest takes no values, so an edit is opened first. A row already being
        // inserted needs none.
        if (righe_.State() == zel::db::DataSetState::Browse) righe_.Edit();
        // The document has no such row yet. RigaCambiata finds this mark when the text is typed
        // and adds the row then.
        righe_.FieldByName("ID_AAA").SetValue(-1);
        carica_ = false;
        ArticoloProprieta();
        return;
    }
    // False means that the row was not switched, so there is nothing to redraw.
    if (!doc_.ScambiaTipoRiga(i)) return;
    const int rec = righe_.RecNo();
    MostraRighe();
    righe_.SetRecNo(rec);
    ArticoloProprieta();
}

// Gives the reason why the till's document cannot be used, or an empty text when it can. A failed
// reading becomes a reason too, with the error's own text.
std::string TFRegistratoreCassa::RifiutoDocumentoCassa() {
    if (!amb_.Documento.Rec.Dati) return kDocumentoCassaMancante;
    std::string rifiuto;
    try {
        Lettura(*amb_.Documento.Rec.Dati, [&](zel::db::Transaction& tr) { rifiuto = RifiutoRegistratore(tr, imp_.ID_DocCassa); });
    } catch (const std::exception& e) {
        rifiuto = e.what();
    }
    return rifiuto;
}

// Saves the receipt with its payments and returns true only when it has received a number of its
// own. On false nothing may be sent as a receipt, since StampaScontrino relies on this result.
bool TFRegistratoreCassa::SalvaScontrino() {
    TogliRigheVuote();
    if (doc_.Righe().empty()) {
        // An empty receipt is not saved; the row that TogliRigheVuote removed is given back for
        // input.
        righe_.Append();
        return false;
    }
    rDOCMAST& t = doc_.Testa();
    std::string rifiuto;
    // The check uses the document name carried by the receipt, because CambiaCassa may have
    // changed the setting while the receipt was open.
    Lettura(*amb_.Documento.Rec.Dati, [&](zel::db::Transaction& tr) { rifiuto = RifiutoRegistratore(tr, t.ID_NOMEDOC()); });
    if (!rifiuto.empty()) {
        Avvisa(rifiuto);
        return false;
    }
    // A save that failed before may have left its payments here, and adding to them would count
    // the money twice.
    t.FDOCMAST_INCASSO.clear();
    doc_.RicalcolaTotali();
    // No list means a single payment: one entry for the whole total, its kind taken from the
    // closing command. A total of 30 closed with CARD gives kind 2 for 30.
    if (incassi_.empty()) {
        rDOCMAST_INCASSO i;
        i.SetID_TIPO_INCASSO(TipoIncasso(cmdChiusura_));
        i.SetCIFRA(t.TOTALEFATTURA());
        t.AggiungiIncasso(i);
    } else {
        for (const TIncasso& k : incassi_) {
            // The list also holds kinds the cashier left at zero. With 20, 0 and 10 only two
            // payments are written.
            if (k.CIFRA == zel::Currency()) continue;
            rDOCMAST_INCASSO i;
            i.SetID_TIPO_INCASSO(k.ID_TIPO_INCASSO);
            i.SetCIFRA(k.CIFRA);
            t.AggiungiIncasso(i);
        }
    }
    try {
        if (!doc_.Salvataggio() || doc_.Testa().ID_DOC() <= 0) return false;
    } catch (const std::exception& e) {
        Avvisa(e.what());
        return false;
    }
    // MultiploClick compares this number before and after its window to learn whether the receipt
    // was paid.
    ultimo_ = doc_.Testa().ID_DOC();
    try {
        // Comes after the save because it works on the rows of the saved receipt. A failure is
        // reported, but the receipt is already stored, so the method still returns true.
        ScriviAggiuntiviInSospeso(*amb_.Documento.Rec.Dati, doc_.Righe(), agg_, aggConsegne_);
    } catch (const std::exception& e) {
        Avvisa(std::string("Dati aggiuntivi delle righe degli ordini non salvati\n") + e.what());
    }
    return true;
}

void TFRegistratoreCassa::StampaScontrino(const std::string& chiusura) {
    // SalvaScontrino reads the closing command to find the kind of a single payment, so it is set
    // before the save.
    cmdChiusura_ = chiusura;
    // A payment in several kinds reaches the register kind by kind.
    chiusure_ = incassi_.empty() ? std::vector<std::string>{chiusura} : ComandiChiusura(PagamentiEcr(incassi_));
    chiusura_ = 0;
    if (!SalvaScontrino()) {
        if (imp_.RegCassa_NEcr == 6) EcrInviaComando(6, comando_, rx_, {}, tx_);
        return;
    }
    // The transmit timer reads these flags and indexes; they start from the first row before any
    // command goes out.
    mandaScontrino_ = true;
    newScontrino_ = apriCassetto_ = false;
    invio_ = 0;
    FaiComando();
    Log->Lines().Add("StampaScontrino->>" + comando_);
    // With type -1 no register is attached: the receipt is shown as a report if the settings say
    // so, and the next one opens at once.
    if (imp_.RegCassa_NEcr == -1) {
        mandaScontrino_ = false;
        comando_.clear();
        if (imp_.StampaReport) Anteprima(false);
        NuovoScontrino();
        return;
    }
    if (imp_.RegCassa_NEcr == 2) {
        mandaScontrino_ = false;
        comando_.clear();
        NuovoScontrino();
        return;
    }
    // For type 4 FaiComando has already sent the row; sending it here too would repeat it.
    if (imp_.RegCassa_NEcr != 4) EcrInviaComando(imp_.RegCassa_NEcr, comando_, rx_, {}, tx_);
}

// Sends the next piece of the receipt at each tick. An empty comando_ with mandaScontrino_ set
// means that the last piece is done. With two rows and two closing commands, the ticks after the
// first row give the second row, the first closing, the second closing, OPEN and then a new
// receipt. The order of the branches keeps that sequence.
void TFRegistratoreCassa::TxTimerTimer() {
    const int tipo = imp_.RegCassa_NEcr;
    // The timer is stopped at each tick and runs again only if the driver arms it through tx_.
    tx_.SetEnabled(false);
    if (comando_.empty() && mandaScontrino_) {
        if (invio_ + 1 < doc_.Righe().size()) {
            ++invio_;
            FaiComando();
        } else if (newScontrino_) {
            mandaScontrino_ = false;
            NuovoScontrino();
            return;
        } else if (!apriCassetto_ && chiusura_ + 1 < chiusure_.size()) {
            // Takes the current closing command and moves on to the next. The last one is left to
            // the branch below, because the drawer follows it.
            comando_ = chiusure_[chiusura_++] + ";";
            if (tipo == 4) EcrInviaComando(4, comando_, rx_, {}, tx_);
        } else if (!apriCassetto_) {
            comando_ = chiusure_[chiusura_] + ";";
            apriCassetto_ = true;
            if (tipo == 4) {
                EcrInviaComando(4, comando_, rx_, {}, tx_);
                newScontrino_ = true;
                apriCassetto_ = false;
                // The register closes the receipt: nothing follows its closing.
                mandaScontrino_ = false;
                NuovoScontrino();
            }
        } else {
            comando_ = "OPEN;";
            newScontrino_ = true;
            apriCassetto_ = false;
        }
    }
    Log->Lines().Add("TxTimer->>" + comando_);
    // Nothing to send: the tick ends with the timer stopped.
    if (comando_.empty()) return;
    // These types go through EcrInviaComando, while the others are written to the port by
    // EcrTrasmetti.
    if (tipo == 3 || tipo == 5 || tipo == 6) {
        try {
            EcrInviaComando(tipo, comando_, rx_, {}, tx_);
        } catch (const std::exception& e) {
            Avvisa(e.what());
        }
        // The driver may have armed the timer again; with no receipt going out there is no next
        // piece to send.
        if (!mandaScontrino_) tx_.SetEnabled(false);
    } else {
        EcrTrasmetti(porta_, imp_.RegCassa_Nporta, comando_, risposta_, tx_, rx_, tipo);
    }
}

void TFRegistratoreCassa::RxTimerTimer() {
    EcrRicevi(porta_, imp_.RegCassa_Nporta, comando_, risposta_, tx_, rx_, imp_.RegCassa_NEcr);
}

// The common path of the payment buttons and of the payment in several kinds: the cash-handling
// machine where it applies, then saving and sending.
void TFRegistratoreCassa::Pagamento(const std::string& chiusura) {
    if (mandaScontrino_) return;  // the last receipt is still going out
    if (incassi_.empty()) {
        // A single payment passes by the cash-handling machine first.
        TogliRigheVuote();
        doc_.RicalcolaTotali();
        const std::string cartella = imp_.CartellaSafeMoney;
        try {
            // An empty receipt skips the machine and is turned away later by SalvaScontrino.
            if (!doc_.Righe().empty() &&
                !PagamentoSafeMoney(cartella, TipoIncasso(chiusura), TotaleIncasso(),
                                    [&cartella] { return TMsgSafeMoney::Attendi(cartella); })) {
                // The machine did not complete the payment. TogliRigheVuote took the waiting row
                // away, so it is put back and the receipt stays open.
                if (righe_.State() == zel::db::DataSetState::Browse) righe_.Append();
                return;
            }
        } catch (const std::exception& e) {
            Avvisa(e.what());
            return;
        }
    }
    // Off while the receipt is saved and sent, because TestoScontrino would overwrite the command
    // waiting in comando_.
    faseInserimento_ = false;
    StampaScontrino(chiusura);
    // A receipt that is still open, either not saved or newly started, goes back to input.
    if (doc_.Stato() != TStatoDoc::stBrowse) faseInserimento_ = true;
}

void TFRegistratoreCassa::soldiClick() {
    // Amounts left from a payment in several kinds would make SalvaScontrino split this one too.
    incassi_.clear();
    Pagamento("CASH");
}
void TFRegistratoreCassa::AssegniClick() {
    incassi_.clear();
    Pagamento("CHEQ");
}
void TFRegistratoreCassa::CartaClick() {
    incassi_.clear();
    Pagamento("CARD");
}

// Opens the window for a payment in several kinds, which works on this till through the model it
// is given, and sees afterwards whether a receipt was saved.
void TFRegistratoreCassa::MultiploClick() {
    if (mandaScontrino_) return;  // the last receipt is still going out
    TogliRigheVuote();
    doc_.RicalcolaTotali();
    // Only a successful save changes ultimo_, so an equal number after the window means that
    // nothing was paid.
    const int prima = ultimo_;
    if (!doc_.Righe().empty() && TotaleIncasso() > zel::Currency()) {
        // Owned here, for the time of the payment.
        const auto f = std::make_unique<TFRegCassaIncassoMultiplo>(nullptr, imp_.CassaDefaultSize);
        f->ImpostaModello(this);
        f->ShowModal();
    }
    // Not paid: the receipt stays open on a new row.
    if (ultimo_ == prima && righe_.State() == zel::db::DataSetState::Browse) righe_.Append();
}

zel::Currency TFRegistratoreCassa::TotaleIncasso() const { return doc_.Testa().TOTALEFATTURA(); }

// Loads the kinds of payment for the cashier to fill in. If they cannot be read the list stays
// empty.
void TFRegistratoreCassa::IncassiMultipli() {
    incassi_.clear();
    doc_.RicalcolaTotali();
    try {
        Lettura(*amb_.Documento.Rec.Dati, [&](zel::db::Transaction& tr) { incassi_ = CaricaIncassiMultipli(tr); });
    } catch (const std::exception& e) {
        Avvisa(e.what());
    }
}

void TFRegistratoreCassa::ImpostaCifra(std::size_t riga, zel::Currency cifra) {
    // A row outside the list is ignored.
    if (riga < incassi_.size()) incassi_[riga].CIFRA = cifra;
}

void TFRegistratoreCassa::Salda(std::size_t riga) { SaldaIncasso(TotaleIncasso(), incassi_, riga); }

// Returns the reason for a refusal, or an empty text when the amounts were accepted. An empty text
// does not say that the receipt was saved: MultiploClick finds that out from ultimo_.
std::string TFRegistratoreCassa::effetuaIncassoMultiplo() {
    if (std::string no = RifiutoIncassoMultiplo(TotaleIncasso(), incassi_); !no.empty()) return no;
    // The word passed here does not decide the kinds: with a filled list, SalvaScontrino and
    // StampaScontrino take them from incassi_.
    Pagamento("CASH");
    // The closing commands are already in chiusure_ by now, so the list can go even while rows are
    // still being sent.
    incassi_.clear();
    return {};
}

// The cash-handling machine is told first. If that fails the cashier is warned, and the receipt is
// cancelled all the same.
void TFRegistratoreCassa::CancellaScontrino() {
    try {
        AnnullaSafeMoney(imp_.CartellaSafeMoney);
    } catch (const std::exception& e) {
        Avvisa(e.what());
    }
    doc_.Annulla();
    NuovoScontrino();
}

void TFRegistratoreCassa::CroceClick() {
    faseInserimento_ = true;
    CancellaScontrino();
}

// The document name takes effect with the next receipt, because NuovoScontrino reads it; the open
// one keeps its own. The other two settings are read when they are needed and so act at once.
void TFRegistratoreCassa::CambiaCassa(int ID_DocCassa, bool nuovaRiga, bool stampaReport) {
    imp_.ID_DocCassa = ID_DocCassa;
    imp_.NuovaRiga = nuovaRiga;
    imp_.StampaReport = stampaReport;
    etichettaCassa();
}

// Sends a single command outside a receipt. Types 4 and 7 write it straight to the port, types 0
// and 1 go through the driver, and the other types send nothing. The text is a copy, so the
// receipt's own comando_ is not touched.
void TFRegistratoreCassa::ComandoRegistratore(std::string comando) {
    const int tipo = imp_.RegCassa_NEcr;
    if (tipo == 4 || tipo == 7) {
        if (!porta_.PutString(comando)) Avvisa("Xon/Xoff Custom errore di trasmissione");
    } else if (tipo == 0 || tipo == 1) {
        EcrTrasmetti(porta_, imp_.RegCassa_Nporta, comando, risposta_, tx_, rx_, tipo);
    }
}

void TFRegistratoreCassa::CambiaListinoScontrino(int ID_LISTINO) { doc_.Testa().SetID_LISTINO(ID_LISTINO); }

void TFRegistratoreCassa::AzzeramentoFiscale() { ComandoRegistratore("1F"); }
// The number goes before the letter: operator 3 gives 3O.
void TFRegistratoreCassa::NuovoOperatore(int n) { ComandoRegistratore(std::to_string(n) + "O"); }
void TFRegistratoreCassa::ChiudiOperatore(int) { ComandoRegistratore("4f"); }

void TFRegistratoreCassa::AzzeramentoClick() {
    if (auto* f = dynamic_cast<TFEcrAzzeramento*>(CreaFinestraUnaVolta("TFEcrAzzeramento"))) {
        f->MyForm = this;
        f->Show();
    }
}

void TFRegistratoreCassa::OperatoreClick() {
    if (mandaScontrino_) return;  // the register is busy with a receipt
    if (auto* f = dynamic_cast<TFECROperatore*>(CreaFinestraUnaVolta("TFECROperatore"))) {
        f->MyForm = this;
        f->Show();
    }
}

void TFRegistratoreCassa::CassettoClick() {
    if (TForm* f = CreaFinestraUnaVolta("TFCassettoRegCassa")) {
        if (auto* c = dynamic_cast<TFCassettoRegCassa*>(f)) {
            c->SetFrm(this);
            // The drawer window starts from the price list of the receipt now open.
            c->SetID_L(doc_.Testa().ID_LISTINO());
        }
        f->Show();
    }
    else Avvisa("Le impostazioni del registratore di cassa non sono disponibili in questa versione");
}

void TFRegistratoreCassa::FoglioClick() {
    auto* f = dynamic_cast<TFOrdiniClienti*>(CreaFinestraUnaVolta("TFOrdiniClienti"));
    if (!f) {
        Avvisa("FOrdiniClienti non registrata");
        return;
    }
    f->ModalitaRegistratore();
    f->Show();
}

// Adds rows from customer orders to the receipt, opening a new one if the last is closed. It
// returns false, with a message, while a receipt is going out or when the order rows cannot be
// read.
bool TFRegistratoreCassa::ConsegnaOrdini(const TConsegnaOrdini& c) {
    if (mandaScontrino_) {
        Avvisa("Attendere la fine dello scontrino in corso prima di importare gli ordini");
        return false;
    }
    // A half-entered row is thrown away here, so that TogliRigheVuote does not post it.
    if (righe_.State() != zel::db::DataSetState::Browse) righe_.Cancel();
    TogliRigheVuote();
    if (doc_.Stato() == TStatoDoc::stBrowse) NuovoScontrino();
    // NuovoScontrino appends a waiting row, which has to go again before the rows are added.
    if (righe_.State() != zel::db::DataSetState::Browse) righe_.Cancel();
    // The receipt keeps its own name and carries no charges or discounts: only the customer changes.
    doc_.Testa().FID_CLI = c.ID_CLI;
    int ord = 1;
    // The new rows are numbered after the highest order number in use: rows 1, 2 and 5 make them
    // start at 6, and an empty receipt starts at 1.
    for (const rDOCDET& r : doc_.Righe()) ord = std::max(ord, r.ORD() + 1);
    std::vector<rDOCDET> righe;
    try {
        Lettura(*amb_.Documento.Rec.Dati, [&](zel::db::Transaction& tr) {
            righe = RigheDiConsegna(tr, c.Righe, doc_.Testa().ID_NOMEDOC(), 0, ord);
        });
    } catch (const std::exception& e) {
        Avvisa(std::string("Righe degli ordini non lette\n") + e.what());
        return false;
    }
    for (rDOCDET& r : righe) {
        r.FCCO.clear();
        r.FPESO = {};
        r.FTOT_PESO = {};
    }
    // Must come before the next step, which moves the rows away and leaves nothing to read here.
    // The texts are gathered in aggConsegne_ and written once the receipt has been saved.
    const std::vector<std::string> erroriAgg =
        AggiuntiviDelleConsegne(amb_.Documento.Rec.Connessione(), righe, agg_, aggConsegne_);
    doc_.IncollaRighe(std::move(righe));
    for (const std::string& e : erroriAgg) Avvisa("Dati aggiuntivi della riga non copiati\n" + e);
    // The destination is set when the chosen rows agree on one; otherwise the cashier is asked to
    // choose it.
    if (const auto d = DestinazioneComune(c.Righe)) doc_.ImpostaDestinazione(*d);
    else Avvisa("Scegliere la destinazione merci");
    MostraRighe();
    faseInserimento_ = true;
    return true;
}

// A receipt with rows that is still open keeps the window from closing. A waiting row alone does
// not count, because it is cancelled first and is not in the document.
void TFRegistratoreCassa::FormCloseQuery(bool& CanClose) {
    if (righe_.State() != zel::db::DataSetState::Browse) righe_.Cancel();
    if (!doc_.Righe().empty() && doc_.Stato() != TStatoDoc::stBrowse) {
        Avvisa("impossibile chiudere la finestra prima di aver salvato o cancellato lo scontrino");
        CanClose = false;
    }
}

// Sets up the serial number column in one of two ways: as plain text written to the row's batch,
// or with the batch control, where a choice arrives through ID_LOTTO.
void TFRegistratoreCassa::ImpostaLotti() {
    if (doc_.LottoInVendita()) {
        // The company types serial numbers: the column is plain text, written through to the row's batch.
        righe_.FieldByName("NSERIE").SetOnChange([this](zel::db::Field f) {
            const std::size_t i = RigaCorrente();
            if (carica_ || i >= doc_.Righe().size()) return;
            doc_.CambiaLotto(i, TCampoLotto::NSERIE, f.IsNull() ? "" : f.AsString());
        });
        return;
    }
    TAmbienteMagazzino m = AmbienteMagazzino();
    m.Record = amb_.Documento.Rec;
    lotti_ = new TFCTRLLotto(this, m);
    lotti_->SetGriglia(Griglia, "DOCDET");
    lotti_->SetmodalitaDefault(TModalitaLotto::mdPositivi);
    lotti_->ServiColonna("NSERIE", "NSERIE");
    // The batch chosen for a row goes into the receipt's row at once.
    righe_.FieldByName("ID_LOTTO").SetOnChange([this](zel::db::Field f) {
        const std::size_t i = RigaCorrente();
        if (carica_ || i >= doc_.Righe().size()) return;
        const int lotto = f.IsNull() ? 0 : f.AsInteger();
        // Choosing the same batch again changes nothing, so the document is left alone.
        if (doc_.Righe()[i].ID_LOTTO() == lotto) return;
        doc_.ScegliLotto(i, lotto);
        const TLottoRiga l = doc_.LottoRiga(i);
        // The two texts are set on the row itself instead of calling MostraRighe, so the cursor
        // stays where it is. The handlers are muted because the document already has the values.
        carica_ = true;
        righe_.FieldByName("NSERIE").SetValue(l.NSERIE);
        righe_.FieldByName("LOTTO").SetValue(l.LOTTO);
        carica_ = false;
    });
}

// Loads every picture into local variables before it touches the window, so a failure leaves the
// window as it was and the caller can set up the plain buttons. File names are made of folder,
// name and face number, such as cassetto0.zel, and all three faces of each button must be present.
bool TFRegistratoreCassa::CaricaGrafica() {
    const std::array<std::pair<TImage*, const char*>, 6> bottoni = {{{gCassetto, "cassetto"}, {gFoglio, "Foglio"},
                                                                     {gCroce, "croce"}, {gAssegni, "Assegni"},
                                                                     {gCarta, "Carta"}, {gSoldi, "Soldi"}}};
    std::vector<std::array<TPicture, 3>> facce(bottoni.size());
    TPicture sfondo, sfondoGriglia;
    try {
        for (std::size_t b = 0; b < bottoni.size(); ++b)
            for (int i = 0; i < 3; ++i)
                facce[b][static_cast<std::size_t>(i)].LoadFromFile(imp_.CartellaRisorse + bottoni[b].second +
                                                                    std::to_string(i) + ".zel");
        sfondo.LoadFromFile(imp_.CartellaRisorse + "display.zel");
        sfondoGriglia.LoadFromFile(imp_.CartellaRisorse + "SfondoRegCassa.zel");
    } catch (const std::exception&) {
        // A picture missing from the installation: the plain buttons, never a till without buttons.
        return false;
    }
    // Moved into a member because the mouse handlers below read the faces long after this method
    // has ended.
    facce_ = std::move(facce);
    Sfondo->Picture() = sfondo;
    Sfondo->SetVisible(true);
    SfondoGriglia->Picture() = sfondoGriglia;
    SfondoGriglia->SetVisible(true);
    // The order must match the list of images above, since the two are paired by position.
    const std::array<TButton*, 6> semplici = {Cassetto, Foglio, Croce, Assegni, Carta, soldi};
    for (std::size_t b = 0; b < bottoni.size(); ++b) {
        TImage* img = bottoni[b].first;
        img->Picture() = facce_[b][0];
        img->SetVisible(true);
        // The image takes over the handler that the layout gave to the button, so this has to run
        // after LoadForm.
        img->OnClick = semplici[b]->OnClick;
        // Face 2 shows while the button is pressed and face 0 at rest. The image and its index are
        // captured by value because they change with the loop.
        img->OnMouseDown = [this, img, b](TObject*, TMouseButton, TShiftState, int, int) { img->Picture() = facce_[b][2]; };
        img->OnMouseUp = [this, img, b](TObject*, TMouseButton, TShiftState, int, int) { img->Picture() = facce_[b][0]; };
        semplici[b]->SetVisible(false);
    }
    return true;
}

// Shows the plain buttons and lets the window be resized: the grid follows all four edges, while
// the totals and the money given keep to the bottom left.
void TFRegistratoreCassa::ImpostaPulsanti() {
    Sfondo->SetVisible(false);
    SfondoGriglia->SetVisible(false);
    for (TImage* img : {gCassetto, gFoglio, gCroce, gAssegni, gCarta, gSoldi}) img->SetVisible(false);
    for (TButton* b : {Cassetto, Foglio, Croce, Assegni, Carta, soldi}) b->SetVisible(true);
    Griglia->SetAnchors(akLeft | akTop | akRight | akBottom);
    for (TControl* c : std::initializer_list<TControl*>{LabTotale, TOTALEFATTURA, LabResto, Resto, LabIncasso, DenaroDato})
        c->SetAnchors(akLeft | akBottom);
    SetBorderStyle(TFormBorderStyle::bsSizeable);
    SetMinWidth(787);
    SetMinHeight(572);
}

// Stores the grid's layout, drops a receipt still open, closes the port and stops the timers. A
// failure to store the layout is reported and does not hold up the rest.
void TFRegistratoreCassa::FormClose(TCloseAction& Action) {
    if (!imp_.Griglia_Ini.empty()) {
        try {
            SalvaGriglia(*Griglia, "RegCassa", imp_.Griglia_Ini);
        } catch (const std::exception& e) {
            Avvisa(e.what());
        }
    }
    // FormCloseQuery has already refused an open receipt with rows, so what is cancelled here
    // after it is an empty one.
    if (doc_.Stato() != TStatoDoc::stBrowse) doc_.Annulla();
    EcrChiudiComunicazione(porta_, imp_.RegCassa_Nporta, imp_.RegCassa_NEcr);
    // Stops the window's own timers, so that no tick reaches the closed port.
    TxTimer->SetEnabled(false);
    RxTimer->SetEnabled(false);
    // The window frees itself once closed, and the destructor then detaches the callbacks.
    Action = caFree;
}

}  // namespace zelvora
