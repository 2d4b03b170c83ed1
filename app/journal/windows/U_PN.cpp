/*
 * Runs the editing window for journal entries and hands the related windows their factories. The
 * entry itself lives in editor_; the in-memory datasets behind the grids and header fields are a
 * copy, rebuilt from it by Mostra, MostraRighe and MostraSlot, while field change handlers carry
 * typed values the other way. Two flags keep these directions apart: carica_ is raised while the
 * window fills its own controls, so those writes are not taken for typing, and segue_ while the
 * navigator is moved by code. Navigator moves arrive through Segui, which leaves an entry being
 * typed alone. A save first collects the header texts, then settles the non-deductible VAT, then
 * calls the editor, and the navigator is finally placed on the saved key.
 */
#include "app/journal/windows/U_PN.h"

#include <filesystem>

#include "app/core/U_FunzioniGlobali.h"
#include "app/core/U_GlobaliINI.h"
#include "app/core/windows/U_ApriFinestre.h"
#include "app/core/windows/U_Main.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/journal/windows/U_CampiPN.h"
#include "app/journal/windows/U_AlberoBilancioFinestra.h"
#include "app/journal/windows/U_AlberoPrimaNotaFinestra.h"
#include "app/journal/windows/U_BrogliaccioFinestra.h"
#include "app/journal/windows/U_BridgeEsportaFinestre.h"
#include "app/journal/windows/U_CassettoPNFinestra.h"
#include "app/journal/windows/U_ControlloIncassiIvaPerCassaFinestra.h"
#include "app/journal/windows/U_ControlloIvaPerCassaFinestra.h"
#include "app/journal/windows/U_ControlloPNFinestra.h"
#include "app/journal/windows/U_FPnVeloce.h"
#include "app/journal/windows/U_FormPNFinestra.h"
#include "app/journal/windows/U_MancatiIncassiPagamentiFinestra.h"
#include "app/journal/windows/U_PnMultipleFinestra.h"
#include "app/core/windows/U_ZelFunctionApri.h"
#include "app/journal/windows/U_RicercaPrimaNotaFinestra.h"
#include "app/journal/U_AllegatiPN.h"
#include "app/core/U_ZelRisorseGrafiche.h"
#include "platform/ui/FileDialogs.h"
#include "app/journal/windows/U_ScadenzarioFinestra.h"
#include "platform/core/SysUtils.h"
#include "app/core/windows/U_TastiNavigatore.h"
#include "app/records/windows/U_ComuniForm.h"
#include "app/records/windows/U_Contratti.h"
#include "app/records/windows/U_IvaIndetraibile.h"
#include "app/reports/windows/U_NotaCliente.h"
#include "app/reports/windows/U_Stampa.h"
#include "platform/core/Format.h"
#include "platform/core/Text.h"
#include "platform/db/Statement.h"

ZEL_FORM(U_PN)

namespace zelvora {

using namespace zel::ui;
using zel::db::FieldType;
using zel::db::Value;
using campi_pn::ColonnaImporto;
using campi_pn::Data;
using campi_pn::Importo;
using campi_pn::Numero;

namespace {
// The comma expression registers the window class while globals are initialised and yields true.
// The constructor names the constant again just so that it counts as used.
const bool registrata = (RegisterWindowClass(&TFPrimaNota::Classe), true);

// A function-local static is built on first use, so the environment exists even when it is reached
// during the start-up of other globals.
TAmbientePrimaNota& Ambiente() {
    static TAmbientePrimaNota a;
    return a;
}

// StampaClick opens the report under this title and FormClose closes it by the same title, so both
// must keep using the constant.
const char* const kReportPrimaNota = "Report Prima nota";

// The opposite of the campi_pn::Data overload, which LeggiTestata uses to turn text into a date. A
// missing date gives an empty text, so an empty field stands for "no date" in both directions.
std::string Data(const TDataNull& d) { return d ? zel::DateToStr(*d) : ""; }
// Reads a null amount as zero, so clearing a slot's amount cell sends zero to the editor.
zel::Currency Importo(const zel::db::Field& f) { return f.IsNull() ? zel::Currency() : f.AsCurrency(); }
}  // namespace

// The factories below read the environment when a window is created, not when it is registered. It
// may therefore be set after RegistraFinestrePrimaNota, but must be in place before the first
// window opens.
void ImpostaAmbientePrimaNota(TAmbientePrimaNota amb) { Ambiente() = std::move(amb); }
const TAmbientePrimaNota& AmbientePrimaNota() { return Ambiente(); }

// Ties each class name to a function that builds the window, so CreaFinestraUnaVolta can open it
// by name without the caller knowing its constructor. Settings are asked for inside the lambdas,
// so a window opened after a change of fiscal year gets the new dates.
void RegistraFinestrePrimaNota() {
    RegistraFinestra("TFPrimaNota", [](TComponent* owner) -> TForm* { return new TFPrimaNota(owner, AmbientePrimaNota()); });
    RegistraFinestra("TFRicercaPrimaNota",
                     [](TComponent* owner) -> TForm* { return new TFRicercaPrimaNota(owner, AmbientePrimaNota().Record); });
    RegistraFinestra("TFControlloPN", [](TComponent* owner) -> TForm* {
        const TAmbientePrimaNota& a = AmbientePrimaNota();
        const TImpostazioniPN imp = a.Impostazioni ? a.Impostazioni() : TImpostazioniPN{};
        // Without a known fiscal year no date is out of it.
        return new TFControlloPN(owner, a.Record, imp.InizioEsercizio.value_or(zel::EncodeDate(1900, 1, 1)),
                                 imp.FineEsercizio.value_or(zel::EncodeDate(9999, 12, 31)));
    });
    RegistraFinestra("TFControlloIncassiIvaPerCassa", [](TComponent* owner) -> TForm* {
        return new TFControlloIncassiIvaPerCassa(owner, AmbientePrimaNota().Record);
    });
    RegistraFinestra("TFControlloIvaPerCassa", [](TComponent* owner) -> TForm* {
        return new TFControlloIvaPerCassa(owner, AmbientePrimaNota().Record);
    });
    // Without a known fiscal year both ends of the period become today, giving a one-day range,
    // unlike TFControlloPN above, which falls back to 1900-9999. One end may also be missing
    // alone; value_or treats each separately.
    RegistraFinestra("TFBrogliaccio", [](TComponent* owner) -> TForm* {
        const TAmbientePrimaNota& a = AmbientePrimaNota();
        const TImpostazioniPN imp = a.Impostazioni ? a.Impostazioni() : TImpostazioniPN{};
        const zel::TDateTime oggi = zel::Date();
        return new TFBrogliaccio(owner, a.Record, imp.InizioEsercizio.value_or(oggi), imp.FineEsercizio.value_or(oggi),
                                 a.FileGriglie);
    });
    RegistraFinestra("TFAlberoPrimaNota",
                     [](TComponent* owner) -> TForm* { return new TFAlberoPrimaNota(owner, AmbientePrimaNota().Record); });
    RegistraFinestra("TFAlberoBilancio", [](TComponent* owner) -> TForm* {
        const TAmbientePrimaNota& a = AmbientePrimaNota();
        const TImpostazioniPN imp = a.Impostazioni ? a.Impostazioni() : TImpostazioniPN{};
        const zel::TDateTime oggi = zel::Date();
        return new TFAlberoBilancio(owner, a.Record, imp.InizioEsercizio.value_or(oggi), imp.FineEsercizio.value_or(oggi));
    });
    // With no settings provider, the VAT regime and the cash-basis switch come from a default
    // TImpostazioniPN.
    RegistraFinestra("TFFormPN", [](TComponent* owner) -> TForm* {
        const TAmbientePrimaNota& a = AmbientePrimaNota();
        const TImpostazioniPN imp = a.Impostazioni ? a.Impostazioni() : TImpostazioniPN{};
        return new TFFormPN(owner, a.Record, a.Dialoghi.Domanda, imp.RegimeIva, imp.IvaPerCassa);
    });
    RegistraFinestra("TFcassettoPN", [](TComponent* owner) -> TForm* { return new TFcassettoPN(owner, AmbientePrimaNota()); });
    RegistraFinestra("TFPnMultiple", [](TComponent* owner) -> TForm* { return new TFPnMultiple(owner, AmbientePrimaNota()); });
    RegistraFinestra("TFContabilitaSemplificataMancatiIncassiPagamenti", [](TComponent* owner) -> TForm* {
        return new TFContabilitaSemplificataMancatiIncassiPagamenti(owner, AmbientePrimaNota());
    });
    RegistraFinestreBridge();
}

// Builds the class description once, at the first call, and returns the same object afterwards.
// The strings are the names that join the form resource to the members, so renaming a handler or
// component in the form means changing its string here too.
const TWindowClass& TFPrimaNota::Classe() {
    using T = TFPrimaNota;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFPrimaNota", zel::forms::U_PN, "TShapedForm");
        c.On("FormKeyDown", &T::FormKeyDown).On("FormKeyUp", &T::FormKeyUp).On("FormKeyPress", &T::FormKeyPress)
            .On("CausaleChange", &T::CausaleChange).On("NDOCALFAExit", &T::NDOCALFAExit)
            .On("DATDOCExit", &T::DATDOCExit).On("DATREGExit", &T::DATREGExit).On("LucchettoClick", &T::LucchettoClick).On("LabDATREGClick", &T::LabDATREGClick).On("LabPagamentoClick", &T::LabPagamentoClick).On("LabCausaleClick", &T::LabCausaleClick).On("LabDescrizioneClick", &T::LabDescrizioneClick).On("InvertiClick", &T::InvertiClick).On("ControlloClick", &T::ControlloClick).On("rateiEnter", &T::rateiEnter).On("ContrattoChange", &T::ContrattoChange).On("VediContratto", &T::VediContratto).On("NuovoContratto", &T::NuovoContratto).On("NPROTDblClick", &T::NPROTDblClick).On("NPROTExit", &T::NPROTExit).On("GrPNCONTEnter", &T::GrPNCONTEnter).On("GrPNCONTExit", &T::GrPNCONTExit).On("NSOGGExit", &T::NSOGGExit).On("PagamentoExit", &T::PagamentoExit)
            .On("IvaPerCassaClick", &T::IvaPerCassaClick).On("RegistroIvaClick", &T::RegistroIvaClick)
            .On("OkIvaClick", &T::OkIvaClick).On("NoIvaClick", &T::NoIvaClick).On("BPnClick", &T::BPnClick)
            .On("BRivaClick", &T::BRivaClick).On("LabNREGClick", &T::LabNREGClick).On("BscaClick", &T::BscaClick).On("FormClose", &T::FormClose);
        c.Component("PopREGISTRO_IVA", &T::PopREGISTRO_IVA)
            .Component("MenuRighe", &T::MenuRighe).Component("BPn", &T::BPn).Component("Inverti", &T::Inverti).Component("Controllo", &T::Controllo).Component("LabRatei", &T::LabRatei).Component("ratei", &T::ratei).Component("PanCompetenze", &T::PanCompetenze).Component("gCompetenzeTW", &T::gCompetenzeTW).Component("DsComp", &T::DsComp).Component("LabContratto", &T::LabContratto).Component("LabDescrizione", &T::LabDescrizione).Component("cxContratto", &T::cxContratto).Component("btnVediContratto", &T::btnVediContratto).Component("btnNuovoContratto", &T::btnNuovoContratto).Component("BRiva", &T::BRiva).Component("Bsca", &T::Bsca)
            .Component("OkIva", &T::OkIva).Component("NoIva", &T::NoIva).Component("cxDESCON", &T::cxDESCON)
            .Component("NREG", &T::NREG).Component("DATREG", &T::DATREG).Component("NPROT", &T::NPROT)
            .Component("NDOCALFA", &T::NDOCALFA).Component("DATDOC", &T::DATDOC).Component("NSOGG", &T::NSOGG)
            .Component("Pagamento", &T::Pagamento).Component("etichetta", &T::etichetta)
            .Component("SOGGETTO", &T::SOGGETTO).Component("PAGAME", &T::PAGAME)
            .Component("REGISTRO_IVA", &T::REGISTRO_IVA).Component("TotIva", &T::TotIva)
            .Component("IVA_PER_CASSA", &T::IVA_PER_CASSA).Component("Lucchetto", &T::Lucchetto).Component("DsTestata", &T::DsTestata).Component("DsPNCONT", &T::DsPNCONT)
            .Component("DsREIV", &T::DsREIV).Component("DsSCADFA", &T::DsSCADFA).Component("DsPer_Pn", &T::DsPer_Pn)
            .Component("Pagine", &T::Pagine).Component("PagPN", &T::PagPN).Component("PagReiv", &T::PagReiv)
            .Component("PagScad", &T::PagScad).Component("GrPNCONT", &T::GrPNCONT).Component("greiv", &T::greiv)
            .Component("GrSCADFA", &T::GrSCADFA).Component("GrReiv", &T::GrReiv).Component("PanReiv", &T::PanReiv);
        return c;
    }();
    return c;
}

// Settings are requested once here and handed to the editor, so this window keeps the values it
// was opened with. The field names of the datasets are repeated as text by the grid columns, the
// handlers and the LoadRow calls, whose values must follow the order of the fields listed here.
TFPrimaNota::TFPrimaNota(TComponent* AOwner, const TAmbientePrimaNota& amb)
    : TShapedForm(AOwner),
      amb_(amb),
      editor_(amb.Record, amb.Dialoghi, amb.Impostazioni ? amb.Impostazioni() : TImpostazioniPN{}),
      // The searches write the key of what they find: ID_CLI or ID_FOR (copied
      // into NSOGG), ID_PAG.
      tes_(zel::db::Dataset::CreateInMemory({{"ID_CLI", FieldType::Integer},
                                             {"ID_FOR", FieldType::Integer},
                                             {"NSOGG", FieldType::Integer},
                                             {"ID_PAG", FieldType::Integer}})),
      pnc_(zel::db::Dataset::CreateInMemory({{"CCO", FieldType::String, 10},
                                             {"DES", FieldType::String, 124},
                                             {"DARE", FieldType::Numeric, 0, 2},
                                             {"AVERE", FieldType::Numeric, 0, 2}})),
      reiv_(zel::db::Dataset::CreateInMemory({{"IV_A", FieldType::String, 140},
                                              {"IMPONIBILE", FieldType::Numeric, 0, 2},
                                              {"IMPOSTACAL", FieldType::Numeric, 0, 2},
                                              {"IMPOSTAIND", FieldType::Numeric, 0, 2},
                                              {"IMPORTO", FieldType::Numeric, 0, 2}})),
      scad_(zel::db::Dataset::CreateInMemory({{"SCAD", FieldType::Date},
                                              {"IMPOR", FieldType::Numeric, 0, 2},
                                              {"PAGATO", FieldType::Integer}})),
      per_(zel::db::Dataset::CreateInMemory({{"PER_PN", FieldType::Integer},
                                             {"IMPONIBILE", FieldType::Numeric, 0, 2},
                                             {"IMPORTO", FieldType::Numeric, 0, 2},
                                             {"IMPOSTA", FieldType::Numeric, 0, 2},
                                             {"IMPOSTAIND", FieldType::Numeric, 0, 2}})),
      comp_(zel::db::Dataset::CreateInMemory({{"RIGA", FieldType::Integer},
                                              {"ID_PNCONT", FieldType::Integer},
                                              {"CCO", FieldType::String, 10},
                                              {"DES", FieldType::String, 124},
                                              {"CIFRA", FieldType::Numeric, 0, 2},
                                              {"DAL", FieldType::Date},
                                              {"AL", FieldType::Date}})) {
    (void)registrata;
    // Loading must come before anything that touches a control, since the component pointers
    // registered in Classe are filled from the form; Lucchetto is used right after.
    LoadForm(*this, Classe());
    // The padlock starts open.
    MostraImmagine(FComuni() ? FComuni()->Unlock : nullptr, *Lucchetto);
    // The header dataset holds a single record for the life of the window. The subject and payment
    // fields are bound to it, and CampiTestata rewrites that record instead of adding others.
    tes_.Append();
    DsTestata->SetDataSet(&tes_);
    DsComp->SetDataSet(&comp_);
    gCompetenzeTW->AddColumn("CCO", "N° Conto", 90).ReadOnly = true;
    gCompetenzeTW->AddColumn("DES", "Descrizione", 220).ReadOnly = true;
    gCompetenzeTW->AddColumn("CIFRA", "Valore", 80);
    gCompetenzeTW->AddColumn("DAL", "Dal", 60);
    gCompetenzeTW->AddColumn("AL", "Al", 60);
    gCompetenzeTW->ColumnsChanged();
    ratei->SetPopupControl(PanCompetenze);
    ratei->PopupColor = 0xF1F1F1;
    // The popup is filled at the moment it drops down, and an answer of false keeps it shut when
    // there are no lines to give a period to.
    ratei->OnInitPopup = [this](TObject*, bool& allow) { allow = CaricaCompetenze(); };
    // A period changed reaches its line at once; "Valore" stays here.
    for (const char* campo : {"DAL", "AL"})
        comp_.FieldByName(campo).SetOnChange([this](zel::db::Field) {
            // CaricaCompetenze fills DAL and AL with the same field writes a user would cause.
            // Without this test, loading the popup would write the periods back into the entry.
            if (carica_ || comp_.IsEmpty()) return;
            const auto data = [this](const char* c) {
                const zel::db::Field f = comp_.FieldByName(c);
                return f.IsNull() ? TDataNull() : TDataNull(f.AsDateTime());
            };
            // RIGA carries the position of the line inside the entry. The popup lists the lines
            // chosen by the editor, so its own record number cannot be used. Both dates are sent
            // together: changing DAL passes the current AL along and does not lose it.
            editor_.SetCompetenza(static_cast<std::size_t>(comp_.FieldByName("RIGA").AsInteger()), data("DAL"), data("AL"));
        });
    DsPNCONT->SetDataSet(&pnc_);
    DsREIV->SetDataSet(&reiv_);
    DsSCADFA->SetDataSet(&scad_);
    DsPer_Pn->SetDataSet(&per_);
    GrPNCONT->AddColumn("CCO", "Sottoconto", 100);
    GrPNCONT->AddColumn("DES", "Descrizione", 400).ReadOnly = true;
    ColonnaImporto(GrPNCONT, "DARE", "DARE", 120, true);
    ColonnaImporto(GrPNCONT, "AVERE", "AVERE", 120, true);
    GrPNCONT->SetFooterVisible(true);
    greiv->AddColumn("IV_A", "Tipo iva ", 260);
    ColonnaImporto(greiv, "IMPONIBILE", "Imponibile", 110, true);
    ColonnaImporto(greiv, "IMPOSTACAL", "Imposta detraibile", 120, true);
    ColonnaImporto(greiv, "IMPOSTAIND", "Imposta indetraibile", 120, true);
    ColonnaImporto(greiv, "IMPORTO", "Totale", 110, true);
    greiv->SetFooterVisible(true);
    GrSCADFA->AddColumn("SCAD", "Scadenza", 100);
    ColonnaImporto(GrSCADFA, "IMPOR", "Importo", 120, true);
    TColumn& pagato = GrSCADFA->AddColumn("PAGATO", "Pagato", 60);
    pagato.ReadOnly = true;
    pagato.Alignment = taCenter;
    // A PAGATO of 1 shows "X"; 0 and null both show an empty cell. The column is read-only because
    // the value changes through PagatoClick, which may have to create or reopen a payment.
    pagato.OnGetText = [](const zel::db::Field& f) { return !f.IsNull() && f.AsInteger() == 1 ? std::string("X") : ""; };
    GrSCADFA->SetFooterVisible(true);
    // A footer in red: the instalments do not add up to the entry.
    GrSCADFA->OnGetFooterStyle = [this](const TColumn&, TCellStyle& s) {
        try {
            if (editor_.ScadenzeDiverse()) s.Color = clRed;
        } catch (const std::exception&) {
            if (amb_.Dialoghi.Debug) amb_.Dialoghi.Debug("Errore2");
        }
    };
    // The "Pagato" cell is a tick: a click settles or reopens the due date.
    GrSCADFA->OnCellClick = [this](TColumn& c) {
        if (c.FieldName == "PAGATO") PagatoClick();
    };
    GrReiv->AddColumn("PER_PN", "Tipo iva", 160);
    ColonnaImporto(GrReiv, "IMPONIBILE", "Imponibile", 110, true);
    ColonnaImporto(GrReiv, "IMPORTO", "Importo", 110, false);
    ColonnaImporto(GrReiv, "IMPOSTA", "Imposta", 100, true);
    ColonnaImporto(GrReiv, "IMPOSTAIND", "Imposta indetraibile", 120, false, true);
    GrReiv->SetFooterVisible(true);
    // Amounts are typed as users write them ("1.234,56"); the cell hands the field
    // the plain number, or refuses the text with a message.
    importo_ = new TEditRepositoryItem(this, ekCurrency);
    // Runs on the text before the field sees it: "1.234,56" is parsed and becomes 1234.56 written
    // with four decimals. Empty text passes untouched so a cell can be cleared, and text that
    // cannot be parsed is left as it is for the field to refuse.
    importo_->OnValidate = [](TObject*, std::string& testo, std::string&, bool& errore) {
        if (errore || zel::Trim(testo).empty()) return;
        if (auto v = zel::ParseTypedAmount(testo)) testo = v->ToFixed(4);
    };
    // Amount columns are recognised by their display format, so the format string also works as a
    // marker. A column given another format, or made read-only, does not get the amount editor and
    // its parsing of typed separators.
    for (TDBGrid* g : {GrPNCONT, GrReiv})
        for (int i = 0; i < g->ColumnCount(); ++i)
            if (g->Columns(i).DisplayFormat == "#,##0.00" && !g->Columns(i).ReadOnly) g->Columns(i).RepositoryItem = importo_;

    for (const char* chiave : {"ID_CLI", "ID_FOR"})
        tes_.FieldByName(chiave).SetOnChange([this](zel::db::Field f) {
            // Writing NSOGG fires the handler just below, so a pick from either search takes the
            // same road as a typed number. Null is skipped, since emptying the search key does not
            // mean that the subject was removed.
            if (!carica_ && !f.IsNull()) tes_.FieldByName("NSOGG").SetValue(f.AsInteger());
        });
    // A cleared field reaches Soggetto as 0, meaning no subject. Aperta is tested because Soggetto
    // reads and writes the open entry.
    tes_.FieldByName("NSOGG").SetOnChange([this](zel::db::Field f) {
        if (!carica_ && editor_.Aperta()) Soggetto(f.IsNull() ? 0 : f.AsInteger());
    });
    // Same path as the subject: picking a payment term or clearing the field ends in
    // ImpostaPagamento, which may also rebuild the due dates.
    tes_.FieldByName("ID_PAG").SetOnChange([this](zel::db::Field f) {
        if (!carica_ && editor_.Aperta()) ImpostaPagamento(f.IsNull() ? 0 : f.AsInteger());
    });

    // Lines typed in the grid reach the entry field by field, as the old field events did.
    pnc_.OnNewRecord = [this](zel::db::Dataset&) {
        // Adds the matching line to the entry, because the handlers below address PNCONT by grid
        // record number minus one. If the two lists differed in length, an amount could land on
        // the wrong line or on none.
        if (!carica_) editor_.Modello().AggiungiRiga();
    };
    // A line deleted in the grid leaves the entry too.
    pnc_.BeforeDelete = [this](zel::db::Dataset&) {
        // Record numbers start at 1 and the vector at 0: deleting grid record 3 erases righe[2].
        // The erase happens before the grid drops its record, while RecNo still names the line
        // being deleted.
        if (carica_ || !editor_.Aperta()) return;
        auto& righe = editor_.PN().PNCONT;
        const int i = pnc_.RecNo() - 1;
        if (i >= 0 && i < static_cast<int>(righe.size())) righe.erase(righe.begin() + i);
    };
    // The editor looks after the account and what depends on it; RigaInGriglia then copies
    // description and amounts back into the same grid record, so the row shows what the entry
    // really holds.
    pnc_.FieldByName("CCO").SetOnChange([this](zel::db::Field f) {
        if (carica_) return;
        const int i = pnc_.RecNo() - 1;
        editor_.SetConto(i, f.AsString());
        RigaInGriglia(i);
    });
    // A line has one amount and one side. Typing 100 here sets the line through SetDare, and
    // RigaInGriglia then rewrites both cells from it, so an amount previously shown under AVERE
    // goes away when the side changes.
    pnc_.FieldByName("DARE").SetOnChange([this](zel::db::Field f) {
        if (carica_ || f.IsNull()) return;
        const int i = pnc_.RecNo() - 1;
        editor_.SetDare(i, f.AsCurrency());
        RigaInGriglia(i);
    });
    pnc_.FieldByName("AVERE").SetOnChange([this](zel::db::Field f) {
        if (carica_ || f.IsNull()) return;
        const int i = pnc_.RecNo() - 1;
        editor_.SetAvere(i, f.AsCurrency());
        RigaInGriglia(i);
    });
    // Due dates typed while the entry is edited: a date, an amount, a row deleted.
    scad_.FieldByName("SCAD").SetOnChange([this](zel::db::Field f) {
        if (carica_) return;
        editor_.SetDataScadenza(scad_.RecNo() - 1, f.IsNull() ? TDataNull() : TDataNull(f.AsDateTime()));
    });
    // When the editor refuses the amount, the grid must go back to the entry's value. The reload
    // is posted and not called directly because MostraRighe empties scad_, the dataset whose field
    // event is still running.
    scad_.FieldByName("IMPOR").SetOnChange([this](zel::db::Field f) {
        if (carica_) return;
        if (!editor_.SetImportoScadenza(scad_.RecNo() - 1, f.IsNull() ? zel::Currency() : f.AsCurrency()))
            Application().Post([this] { MostraRighe(); });
    });
    // The editor removes the due date first. If it refuses, the exception stops the dataset's
    // delete, so grid and entry keep the same rows.
    scad_.BeforeDelete = [this](zel::db::Dataset&) {
        if (carica_) return;
        if (!editor_.CancellaScadenza(scad_.RecNo() - 1)) throw zel::SysUtils::EAbort();
    };
    // A cleared rate is sent as 0, which MostraSlot shows again as an empty cell. The slots are
    // reloaded at once because the editor may have changed the amounts that depend on the rate.
    per_.FieldByName("PER_PN").SetOnChange([this](zel::db::Field f) {
        if (carica_) return;
        editor_.SetRateSlot(per_.RecNo() - 1, f.IsNull() ? 0 : f.AsInteger());
        MostraSlot();
    });
    // Three of the four amounts can be typed. IMPOSTAIND has no handler: it is shown from the slot
    // and does not flow back from the grid.
    const std::pair<const char*, TCampoIva> campi[] = {
        {"IMPONIBILE", TCampoIva::Imponibile}, {"IMPORTO", TCampoIva::Importo}, {"IMPOSTA", TCampoIva::Imposta}};
    for (const auto& [nome, campo] : campi) {
        // The copy is there for the lambda: before C++20 a structured binding cannot be captured.
        const TCampoIva k = campo;
        per_.FieldByName(nome).SetOnChange([this, k](zel::db::Field f) {
            if (carica_) return;
            editor_.SetImportoSlot(per_.RecNo() - 1, k, Importo(f));
            MostraSlot();
        });
    }

    // causali_ and the items of cxDESCON are parallel lists: the key at position n belongs to the
    // text at position n. A causal without a description is therefore still added, with empty
    // text, and the combo must not be sorted on its own.
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
        // The enabled automatisms come with negative keys.
        zel::db::Statement st(tr, "Select ID_CAUS, DESCON From CAUS_PLUS Order By Upper(DESCON)");
        while (st.Next()) {
            causali_.push_back(static_cast<int>(st.GetInt64(0)));
            cxDESCON->Items().Add(st.IsNull(1) ? "" : st.GetString(1));
        }
    });
    Pagine->SetActivePage(PagPN);

    NAV = new TNAV(this);
    NAV->SetParent(this);
    NAV->SetAlign(alTop);
    NAV->SetHeight(40);
    // This small query serves the navigator and holds just the key and number of one entry. ID_PN
    // must stay its first column, since Segui reads it as Fields(0).
    cds_ = std::make_unique<TCdsChiave>(amb_.Record.Connessione(), "Select ID_PN, NREG From PN Where ID_PN = :ID",
                                        "ID");
    NAV->CDS = cds_.get();
    NAV->S->SetDataSet(&cds_->Data());
    NAV->Dati = &amb_.Record.Connessione().Connessione();
    NAV->NAVtabella = "PN";
    NAV->NAVid = "ID_PN";
    NAV->NAVOrdina = "NREG";
    if (FormMain) NAV->Bmp = FormMain->ZelBmp();
    NAV->cerca->OnClick = [this](TObject*) { CercaClick(); };
    NAV->cassetto->OnClick = [this](TObject*) { CassettoClick(); };
    NAV->Ingranaggio->SetVisible(true);
    NAV->Ingranaggio->SetHint("Controlli prima nota");
    NAV->Ingranaggio->OnClick = [this](TObject*) { ControlliClick(); };
    NAV->Tabella->SetVisible(true);
    NAV->Tabella->SetHint("Vista tabellare");
    NAV->Tabella->OnClick = [this](TObject*) {
        if (TForm* f = CreaFinestraUnaVolta("TFBrogliaccio")) f->Show();
    };
    NAV->Immagine->SetVisible(true);
    NAV->Immagine->OnClick = [this](TObject*) { ImmagineClick(); };
    NAV->NoImmagine->SetVisible(true);
    NAV->NoImmagine->OnClick = [this](TObject*) { EliminaAllegatoClick(); };
    // Any move of the navigator ends here, so the buttons that change entry need no display code
    // of their own. Posiziona silences this path when the code itself moves the navigator.
    NAV->S->OnDataChange = [this](TObject*) { Segui(); };
    NAV->new_->OnClick = [this](TObject*) { NuovoClick(); };
    NAV->Edit->OnClick = [this](TObject*) { ModificaClick(); };
    NAV->Salva->OnClick = [this](TObject*) { SalvaClick(); };
    NAV->cancella->OnClick = [this](TObject*) { CancellaClick(); };
    NAV->refresh->OnClick = [this](TObject*) { AggiornaClick(); };
    NAV->Stampa->OnClick = [this](TObject*) { StampaClick(); };
    NAV->CaricaBmp();
    // The buttons and the data source are wired before this point, since positioning the navigator
    // can already call back. The closing Segui shows the entry reached, or an empty window when
    // there is none. SalvaClick repeats these three calls after an empty new entry is dropped.
    NAV->Max();
    NAV->apertura();
    Segui();
}

TFPrimaNota::~TFPrimaNota() {
    // The quick-entry window is shared and keeps a pointer to the editor that opened it last. It
    // is cleared only when it still points here, because another editor may have taken it over
    // since.
    if (FPnVeloce && FPnVeloce->frm == this) FPnVeloce->frm = nullptr;
    if (NAV) {
        // The navigator outlives this part of the window: it must not call back.
        NAV->S->OnDataChange = nullptr;
        NAV->S->SetDataSet(nullptr);
        NAV->CDS = nullptr;
    }
    for (TDataSource* d : {DsTestata, DsPNCONT, DsREIV, DsSCADFA, DsPer_Pn})
        if (d) d->SetDataSet(nullptr);
}

// Shows the entry on which the navigator stands. It does nothing while an entry is being changed
// or inserted, so a data change of the navigator cannot replace what the user is typing; code that
// wants to leave insertion must reset Stato first, as ApriMultipla does.
void TFPrimaNota::Segui() {
    if (segue_ || editor_.Stato == TPrimaNota::TStato::stEdit || editor_.Stato == TPrimaNota::TStato::stInsert) return;
    const zel::db::Dataset& d = cds_->Data();
    const int k = d.Active() && !d.IsEmpty() ? static_cast<int>(d.Fields(0).AsLargeInt()) : 0;
    editor_.Apri(k);  // 0: no entry, an empty window
    Mostra();
}

// Moves the navigator without showing anything. ApriChiave changes the navigator's data and would
// call Segui, opening the entry a second time, so segue_ is held up meanwhile and the caller opens
// or displays the entry itself.
void TFPrimaNota::Posiziona(int idPn) {
    segue_ = true;
    cds_->ApriChiave(idPn);
    segue_ = false;
}

// Loads the entry again from its key even when it is already the current one, which is how
// PagatoClick and AggiornaClick pick up changes. It does not ask whether something is being typed;
// VaiAScrittura and AggiornaClick test that before calling.
void TFPrimaNota::Apri(int idPn) {
    Posiziona(idPn);
    editor_.Apri(idPn);
    Mostra();
}

// The entrance for callers that want a given entry shown. False means that the user was told to
// save first and the window has not moved.
bool TFPrimaNota::VaiAScrittura(int idPn) {
    if (editor_.Stato == TPrimaNota::TStato::stEdit || editor_.Stato == TPrimaNota::TStato::stInsert) {
        if (amb_.Dialoghi.Avviso) amb_.Dialoghi.Avviso("Salvare la scrittura prima di passare ad un'altra");
        return false;
    }
    Apri(idPn);
    return true;
}

// With the navigator open on an empty result there is nothing to search, so the search window is
// not created.
void TFPrimaNota::CercaClick() {
    if (cds_ && cds_->Data().Active() && cds_->Data().IsEmpty()) return;
    if (TForm* f = CreaFinestraUnaVolta("TFRicercaPrimaNota")) f->Show();
}

void TFPrimaNota::ControlliClick() { Centra(CreaFinestraUnaVolta("TFControlloPN")); }

// Places a window over the middle of this one before showing it: with this window at left 100 and
// 800 wide, a window 400 wide goes to 100 + (800 - 400) / 2 = 300. Null is accepted, so the result
// of CreaFinestraUnaVolta can be passed straight in.
void TFPrimaNota::Centra(TForm* f) {
    if (!f) return;
    f->SetLeft(Left() + (Width() - f->Width()) / 2);
    f->SetTop(Top() + (Height() - f->Height()) / 2);
    f->Show();
}

// The journal tree is a trial window: offered only on a workstation with the beta switch.
void TFPrimaNota::LabNREGClick() {
    TVariabiliINI* ini = amb_.VariabiliINI ? amb_.VariabiliINI() : nullptr;
    if (!ini || !ini->Beta()) return;
    if (TForm* f = CreaFinestraUnaVolta("TFAlberoPrimaNota")) f->Show();
}

void TFPrimaNota::CassettoClick() {
    // Both the provider and what it returns are tested, because either may be absent; without
    // company and workstation settings the preferences window is not opened.
    if (!amb_.VariabiliDB || !amb_.VariabiliDB() || !amb_.VariabiliINI || !amb_.VariabiliINI()) {
        if (amb_.Dialoghi.Avviso) amb_.Dialoghi.Avviso("Impostazioni dell'azienda non disponibili");
        return;
    }
    Centra(CreaFinestraUnaVolta("TFcassettoPN"));
}

// A provider in the environment, when set, decides in place of the editor's settings. This governs
// whether the padlock is seen; whether it can be used depends on the editing state and is set in
// AbilitaTestata.
void TFPrimaNota::AggiornaLucchetto() {
    Lucchetto->SetVisible(amb_.MostraLucchetto ? amb_.MostraLucchetto() : editor_.Impostazioni().PotereBlocco);
}

// Redraws the whole window from the editor. Header texts are written under carica_, which is
// lowered before CampiTestata and MostraRighe because these raise it themselves; MostraRighe then
// also refreshes the enabled state and the VAT slots.
void TFPrimaNota::Mostra() {
    carica_ = true;
    const bool aperta = editor_.Aperta();
    if (aperta) {
        const TScritturaModelloPN& s = editor_.PN();
        const rPN& pn = s.Pn;
        // A causal that is not in the list leaves -1, so the combo shows nothing and does not keep
        // the one of the previous entry.
        int indice = -1;
        for (std::size_t i = 0; i < causali_.size(); ++i)
            if (causali_[i] == pn.ID_CAUS()) indice = static_cast<int>(i);
        cxDESCON->SetItemIndex(indice);
        NREG->SetText(pn.NREG() ? std::to_string(pn.NREG()) : "");
        DATREG->SetText(Data(pn.DATREG()));
        NPROT->SetText(pn.NPROT() ? std::to_string(pn.NPROT()) : "");
        NDOCALFA->SetText(pn.NDOCALFA());
        DATDOC->SetText(Data(pn.DATDOC()));
        // TSOGG also drives the search offered for the subject: 0 is a customer, 1 a supplier, and
        // anything else is captioned as an account.
        etichetta->SetCaption(pn.TSOGG() == 0 ? "Cliente" : pn.TSOGG() == 1 ? "Fornitore" : "Conto");
        SOGGETTO->SetCaption(s.CF_SOGGETTO);
        PAGAME->SetCaption(s.PAGAMEN_PAGAME);
        REGISTRO_IVA->SetCaption(s.REGISTRI_IVA_REGISTRO);
        IVA_PER_CASSA->SetChecked(pn.IVA_PER_CASSA() == 1);
        SetLock_on_off(pn.BLOCCO() == 1);
    } else {
        SetLock_on_off(false);
        cxDESCON->SetItemIndex(-1);
        for (TEdit* e : {NREG, DATREG, NPROT, NDOCALFA, DATDOC}) e->SetText("");
        for (TLabel* l : {SOGGETTO, PAGAME, REGISTRO_IVA}) l->SetCaption("");
    }
    carica_ = false;
    CampiTestata();
    MostraRighe();
}

// Brings the subject and payment keys of the entry into the bound record. A key of 0 is stored as
// null so the field looks empty instead of showing "0". ID_CLI and ID_FOR are cleared because they
// just receive the result of a search, which the handler copies into NSOGG.
void TFPrimaNota::CampiTestata() {
    // The previous value is put back at the end, so a call made inside an already guarded stretch
    // does not lift the guard too early.
    const bool era = carica_;
    carica_ = true;
    const bool aperta = editor_.Aperta();
    const auto chiave = [](int v) { return v ? Value(v) : Value(); };
    if (tes_.State() == zel::db::DataSetState::Browse) tes_.Edit();
    tes_.FieldByName("ID_CLI").Clear();
    tes_.FieldByName("ID_FOR").Clear();
    tes_.FieldByName("NSOGG").SetValue(aperta ? chiave(editor_.PN().Pn.NSOGG()) : Value());
    tes_.FieldByName("ID_PAG").SetValue(aperta ? chiave(editor_.PN().Pn.ID_PAG()) : Value());
    carica_ = era;
}

// Rebuilds the line, VAT and due date grids from the entry, then the enabled state and the slots,
// so callers need nothing more after changing the entry. It leaves carica_ false whatever it was
// before, so it must not be called in the middle of a guarded load.
void TFPrimaNota::MostraRighe() {
    carica_ = true;
    const bool aperta = editor_.Aperta();
    pnc_.EmptyDataSet();
    reiv_.EmptyDataSet();
    scad_.EmptyDataSet();
    if (aperta) {
        // The entry keeps one amount with a side, the grid two columns: a line of 100 with DARAV
        // "D" puts 100 under DARE and zero under AVERE, and "A" does the reverse. Rows are loaded
        // in PNCONT order, which the record-number arithmetic of the handlers relies on.
        for (const auto& r : editor_.PN().PNCONT)
            pnc_.LoadRow({Value(r.R.CCO()), Value(r.PDC_IT_DES), Importo(r.R.DARAV() == "D" ? r.R.CIFRA() : zel::Currency()),
                          Importo(r.R.DARAV() == "A" ? r.R.CIFRA() : zel::Currency())});
        for (const auto& r : editor_.PN().REIV)
            reiv_.LoadRow({Value(r.TestoIVA()), Value(r.R.IMPONIBILE()), Value(r.ImpostaCAL()), Value(r.IMPOSTA_INDET),
                           Value(r.R.IMPORTO())});
        for (const auto& d : editor_.PN().SCADFA)
            scad_.LoadRow({d.R.SCAD() ? Value(*d.R.SCAD()) : Value(), Value(d.R.IMPOR()), Value(int{d.R.PAGATO()})});
    }
    // Loading leaves the cursors on the first row. A caller that wants to stay on its line has to
    // note the record number before and set it again, as InvertiClick does.
    for (zel::db::Dataset* d : {&pnc_, &reiv_, &scad_}) d->First();
    carica_ = false;
    AbilitaTestata();
    MostraSlot();
}

// The line as the entry now holds it, into the grid's current record.
void TFPrimaNota::RigaInGriglia(int i) {
    const auto& righe = editor_.PN().PNCONT;
    // The index comes from the grid's cursor, which may stand on no record at all; then there is
    // nothing to copy.
    if (i < 0 || i >= static_cast<int>(righe.size())) return;
    const auto& r = righe[static_cast<std::size_t>(i)];
    // Writing DARE and AVERE would fire their change handlers, which call this method again. The
    // flag breaks that circle.
    carica_ = true;
    pnc_.FieldByName("DES").SetValue(r.PDC_IT_DES);
    pnc_.FieldByName("DARE").SetValue(Importo(r.R.DARAV() == "D" ? r.R.CIFRA() : zel::Currency()));
    pnc_.FieldByName("AVERE").SetValue(Importo(r.R.DARAV() == "A" ? r.R.CIFRA() : zel::Currency()));
    carica_ = false;
}

// Reloads the VAT slots from the editor, keeping the cursor on the same slot. It is also called
// from the change handlers of per_ itself, so one typed value can refresh the other amounts of its
// row and the total.
void TFPrimaNota::MostraSlot() {
    const bool era = carica_;
    carica_ = true;
    // A record still being edited is dropped, not posted: its change handler has already given the
    // value to the editor, and the reload below brings it back.
    if (per_.State() != zel::db::DataSetState::Browse && per_.Active()) per_.Cancel();
    const int rec = per_.RecNo();
    per_.EmptyDataSet();
    zel::Currency totale;
    for (const TSlotIva& s : editor_.Per_Pn) {
        // A slot with no rate shows an empty cell, as its amounts do.
        per_.LoadRow({s.PER_PN > 0 ? Value(s.PER_PN) : Value(), Importo(s.V.IMPONIBILE), Importo(s.V.IMPORTO),
                      Importo(s.V.IMPOSTA), Importo(s.V.ImpostaIND)});
        // The total is taxable amount plus tax over all slots: 100 with 22 of tax adds 122. It is
        // rounded to two decimals once at the end, not slot by slot.
        totale += s.V.IMPONIBILE + s.V.IMPOSTA;
    }
    per_.First();
    if (rec > 0) per_.SetRecNo(rec);
    TotIva->SetCaption(zel::FormatFloat("#,#0.00", Arrotonda(totale, 2).ToDouble()));
    carica_ = era;
}

// Derives what can be used from the editor's state and from what the causal asks for, and holds no
// state of its own. It can therefore be called after a refused action as well, as SalvaClick does,
// and the controls still match the editor.
void TFPrimaNota::AbilitaTestata() {
    const bool modifica = editor_.Stato == TPrimaNota::TStato::stEdit || editor_.Stato == TPrimaNota::TStato::stInsert;
    const bool aperta = editor_.Aperta();
    // With nothing open the kind counts as 2, neither customer nor supplier, so the subject field
    // stays disabled and has no search attached.
    const int tsogg = aperta ? editor_.PN().Pn.TSOGG() : 2;
    // The causal can be chosen just while a new entry is inserted; a change to an existing entry
    // keeps the one it was booked with.
    cxDESCON->SetEnabled(editor_.Stato == TPrimaNota::TStato::stInsert);
    DATREG->SetEnabled(modifica);
    NPROT->SetEnabled(modifica && editor_.RichProtocollo == 1);
    NDOCALFA->SetEnabled(modifica && editor_.RichNumeroDoc == 1);
    DATDOC->SetEnabled(modifica && editor_.RichNumeroDoc == 1);
    Pagamento->SetEnabled(modifica && editor_.RichPagamento == 1);
    NSOGG->SetEnabled(modifica && editor_.TipoSoggetto <= 1 && tsogg != 2);
    // The subject's search follows the subject kind: customers, suppliers, none.
    if (TFComuniForm* c = FComuni()) {
        NSOGG->SetRepositoryItem(tsogg == 0 ? c->Item("cxPopCCC") : tsogg == 1 ? c->Item("cxPopFORN") : nullptr);
        Pagamento->SetRepositoryItem(c->Item("cxPopPAGAMEN"));
    }
    // The VAT popup needs three things together: editing in progress, a causal that involves a
    // register, and a register actually set on the entry. GrPNCONTEnter relies on this state to
    // decide whether to open the slots.
    PopREGISTRO_IVA->SetEnabled(modifica && editor_.RegistroIva != 0 && aperta && editor_.PN().Pn.RIVA() != 0);
    // Cash-basis VAT only for a company under it, on an entry with a register and a payment term.
    IVA_PER_CASSA->SetEnabled(modifica && editor_.Impostazioni().IvaPerCassa == 1 && aperta &&
                              editor_.PN().Pn.RIVA() >= 1 && editor_.PN().Pn.ID_PAG() >= 1);
    AggiornaLucchetto();
    LabDescrizione->SetVisible(amb_.Debug && amb_.Debug());
    Lucchetto->SetEnabled(modifica);
    GrPNCONT->SetReadOnly(!modifica);
    GrSCADFA->SetReadOnly(!modifica);
    Inverti->SetVisible(modifica);
    // The navigator: only "save" while an entry is typed.
    if (NAV) modifica ? NAV->Modifica() : NAV->Naviga();
    AggiornaIconaAllegato();
    TVariabiliINI* ini = amb_.VariabiliINI ? amb_.VariabiliINI() : nullptr;
    // Contract controls follow a workstation setting. The list is read from the database only when
    // they are shown, since this method runs at each redisplay.
    const bool contratti = ini && ini->Contratti();
    for (TControl* c : std::initializer_list<TControl*>{LabContratto, cxContratto, btnVediContratto, btnNuovoContratto})
        c->SetVisible(contratti);
    cxContratto->SetEnabled(modifica);
    if (contratti) FiltraContratti();
}

// Fills the combo with the contracts of the entry's subject and keeps their keys in contratti_ at
// the same positions. Position 0 is an empty choice with key 0, so a contract can be taken off
// again. With contracts 7 and 12 the keys are 0, 7, 12, and an entry tied to 12 selects position
// 2.
void TFPrimaNota::FiltraContratti() {
    const bool era = carica_;
    carica_ = true;
    cxContratto->Items().Clear();
    contratti_.assign(1, 0);
    cxContratto->Items().Add("");
    int scelto = 0;
    // A failure while reading is reported and the window goes on with the choices collected so
    // far; the combo shows the blank one if the entry's contract had not been reached.
    try {
        for (const TContratto& c : editor_.ContrattiSoggetto()) {
            contratti_.push_back(c.ID_CONTRATTI);
            cxContratto->Items().Add(TDbContratti(amb_.Record.Connessione(), c.ID_CONTRATTI).CONTRATTOTXT());
            if (editor_.Aperta() && c.ID_CONTRATTI == editor_.PN().Pn.ID_CONTRATTI())
                scelto = static_cast<int>(contratti_.size()) - 1;
        }
    } catch (const std::exception& e) {
        if (amb_.Dialoghi.Avviso) amb_.Dialoghi.Avviso(e.what());
    }
    cxContratto->SetItemIndex(scelto);
    carica_ = era;
}

void TFPrimaNota::ContrattoChange() {
    const int i = cxContratto->ItemIndex();
    if (carica_ || i < 0 || i >= static_cast<int>(contratti_.size())) return;
    // The blank first choice sends key 0, which removes the contract from the entry.
    editor_.SetContratto(contratti_[static_cast<std::size_t>(i)]);
}

void TFPrimaNota::VediContratto() {
    if (!editor_.Aperta() || editor_.PN().Pn.ID_CONTRATTI() < 1) return;
    const int tsogg = editor_.PN().Pn.TSOGG(), nsogg = editor_.PN().Pn.NSOGG();
    // The first argument is a customer key and the second a supplier key; the one that does not
    // apply is 0, so the contracts window opens on the right kind of subject.
    apriContratti(tsogg == 0 ? nsogg : 0, tsogg == 1 ? nsogg : 0);
}

// A contract needs a customer or supplier to belong to, so the subject is checked first. The
// window is opened on that subject and then found again by class name to start a new contract in
// it; if no such window is there, nothing more happens.
void TFPrimaNota::NuovoContratto() {
    const int nsogg = editor_.Aperta() ? editor_.PN().Pn.NSOGG() : 0;
    if (nsogg < 1) {
        if (amb_.Dialoghi.Avviso) amb_.Dialoghi.Avviso("Scegliere soggetto per il contratto");
        return;
    }
    const int tsogg = editor_.PN().Pn.TSOGG();
    if (tsogg != 0 && tsogg != 1) return;
    apriContratti(tsogg == 0 ? nsogg : 0, tsogg == 1 ? nsogg : 0);
    if (auto* c = dynamic_cast<TFContratti*>(IstanzaFinestra("TFContratti"))) c->NuovoClick();
}

std::string TFPrimaNota::CartellaAllegati() const {
    // An empty answer means that no attachment folder is set up, and the callers below then look
    // for no files.
    return amb_.CartellaAllegati ? amb_.CartellaAllegati() : std::string();
}

// Looks in the folder for files of the current entry, then sets the icon and the delete button to
// match. The result stays in foto_, which decides whether the next click on the image opens the
// files or attaches one, so this must run after each change to the files.
void TFPrimaNota::AggiornaIconaAllegato() {
    if (!NAV) return;
    const int id = editor_.Aperta() ? editor_.PN().Pn.ID_PN() : 0;
    const std::string cartella = CartellaAllegati();
    foto_ = id > 0 && !cartella.empty() && !FileAllegati(cartella, id).empty();
    if (NAV->Bmp) NAV->Immagine->SetAnimGlyph(foto_ ? NAV->Bmp->Immagine() : NAV->Bmp->ImmagineGrigio());
    NAV->Immagine->Disegna();
    NAV->NoImmagine->SetEnabled(foto_);
    NAV->NoImmagine->Disegna();
}

// One button with two jobs: with attachments present it opens them, otherwise it asks for a file
// to attach. A new entry has no key yet, and since file names are made from the key it cannot take
// attachments before it is saved.
void TFPrimaNota::ImmagineClick() {
    const int id = editor_.Aperta() ? editor_.PN().Pn.ID_PN() : 0;
    const std::string cartella = CartellaAllegati();
    if (id < 1 || cartella.empty()) return;
    const bool debug = amb_.Debug && amb_.Debug() && amb_.Dialoghi.Debug;
    const std::string nome = NomeFileAllegato(id);
    try {
        // foto_ was set at the last refresh while the files are listed again here, so a file
        // removed from the folder meanwhile is simply not opened.
        if (foto_) {
            if (debug) amb_.Dialoghi.Debug("cosa cerco\ndirectory: " + cartella + " nome file: " + nome);
            // Each file on its own: one refused (not a document or an image) is named
            // and the others still open.
            for (const std::string& f : FileAllegati(cartella, id)) {
                if (debug) amb_.Dialoghi.Debug("Trovato\ndirectory: " + cartella + " nome file: " + f);
                try {
                    zel::os::OpenWithSystem(f, amb_.AvvioVisualizzatore);
                } catch (const std::exception& e) {
                    if (amb_.Dialoghi.Avviso) amb_.Dialoghi.Avviso(f + "\n" + e.what());
                }
            }
            return;
        }
        TOpenDialog o(this);
        if (!o.Execute()) return;
        AggiungiAllegato(cartella, id, o.FileName());
    } catch (const std::exception& e) {
        if (amb_.Dialoghi.Avviso) amb_.Dialoghi.Avviso(e.what());
    }
    AggiornaIconaAllegato();
}

// Removes one file per click, the last of the list, and names it in the question. With three
// attachments, two remain and the icon stays lit. Without a dialog to ask through, nothing is
// deleted.
void TFPrimaNota::EliminaAllegatoClick() {
    const int id = editor_.Aperta() ? editor_.PN().Pn.ID_PN() : 0;
    const std::string cartella = CartellaAllegati();
    const std::vector<std::string> file = id > 0 && !cartella.empty() ? FileAllegati(cartella, id) : std::vector<std::string>();
    if (file.empty()) return AggiornaIconaAllegato();
    const std::string nome = std::filesystem::path(file.back()).filename().string();
    if (!amb_.Dialoghi.Domanda || !amb_.Dialoghi.Domanda("Cancellare il file associato " + nome + "?", "OK", "Annulla"))
        return;
    // The error_code form reports failure without throwing. remove also returns false when the
    // file was already gone; ec is then clear, and the message carries no system reason.
    std::error_code ec;
    if (!std::filesystem::remove(file.back(), ec) && amb_.Dialoghi.Avviso)
        amb_.Dialoghi.Avviso("Impossibile cancellare il file " + file.back() + (ec ? ": " + ec.message() : std::string()));
    AggiornaIconaAllegato();
}

// The header's texts into the entry (fields without events of their own).
bool TFPrimaNota::LeggiTestata() {
    // With no entry open there is nothing to collect, and that is not a failure, so callers go on.
    if (!editor_.Aperta()) return true;
    // A grid line still being edited is posted first, so that it is part of the entry before the
    // editor works on it.
    if (pnc_.State() == zel::db::DataSetState::Edit || pnc_.State() == zel::db::DataSetState::Insert) pnc_.Post();
    rPN& pn = editor_.PN().Pn;
    pn.SetDATREG(Data(DATREG->Text()));
    if (editor_.PN().Pn.DATDOC() != Data(DATDOC->Text())) {
        pn.SetDATDOC(Data(DATDOC->Text()));
        editor_.Gs = true;
    }
    // A save started from the keyboard can come while the cursor is still in a field, before its
    // exit event has run. The exit handlers are therefore called here for values that differ from
    // the entry.
    if (NDOCALFA->Text() != pn.NDOCALFA()) NDOCALFAExit();
    int nsogg = 0, pag = 0;
    // Both numbers are checked before either is applied, so a bad payment code does not leave a
    // new subject half taken. False stops the save or the opening of the VAT slots.
    if (!Numero(*NSOGG, nsogg, "Soggetto") || !Numero(*Pagamento, pag, "Pagamento")) return false;
    if (nsogg != pn.NSOGG()) NSOGGExit();
    // Setting the subject may have changed the payment term and refreshed its field. PagamentoExit
    // reads the field again and compares once more, so the older number held in pag is not forced
    // onto the entry.
    if (pag != pn.ID_PAG()) PagamentoExit();
    return true;
}

void TFPrimaNota::NuovoClick() {
    editor_.Inserimento();
    Mostra();
    BPnClick();
}

// With no entry open, "edit" starts a new one. Otherwise the data on screen is already right and
// just the enabled state is renewed, which also covers the case where the editor does not enter
// editing.
void TFPrimaNota::ModificaClick() {
    if (!editor_.Aperta()) {
        NuovoClick();
        return;
    }
    editor_.Modifica();
    AbilitaTestata();
}

// The order matters: header texts must be in the entry before it is checked, and the
// non-deductible VAT must be spread on its lines before Salvataggio. If the save is refused, the
// window stays as it is so the user can correct and try again.
void TFPrimaNota::SalvaClick() {
    if (!LeggiTestata()) return;
    ApriIvaIndetraibile();
    if (!editor_.Salvataggio()) {
        AbilitaTestata();
        return;
    }
    if (editor_.Aperta()) {
        // The navigator still stands where it was before an insertion, so it is moved to the saved
        // key; Mostra then shows the entry the editor already holds.
        Posiziona(editor_.PN().Pn.ID_PN());
        Mostra();
    } else {  // an empty new entry was dropped: back to the last one
        NAV->Max();
        NAV->apertura();
        Segui();
    }
}

void TFPrimaNota::CancellaClick() {
    // The number is taken before the deletion, because afterwards the entry can no longer supply
    // it and the navigator needs it to choose a neighbour.
    const std::int64_t nreg = editor_.Aperta() ? editor_.PN().Pn.NREG() : 0;
    if (!editor_.Cancella()) return;
    NAV->spostaCancellato(nreg);
    NAV->Naviga();
    Segui();
}

// Reacts to a choice made by the user during insertion; the item set by Mostra is filtered out by
// carica_. A normal causal reshapes the entry, so the whole window is redrawn, and a quick-entry
// causal also opens its own window.
void TFPrimaNota::CausaleChange() {
    if (carica_ || editor_.Stato != TPrimaNota::TStato::stInsert) return;
    const int i = cxDESCON->ItemIndex();
    if (i < 0 || i >= static_cast<int>(causali_.size())) return;
    // The sign separates the two kinds of list item: key -5 is automatism 5 and goes to the
    // multiple-entry window with its sign removed.
    if (const int id = causali_[static_cast<std::size_t>(i)]; id < 0) return ApriMultipla(-id);
    editor_.SetCausale(causali_[static_cast<std::size_t>(i)]);
    Mostra();
    if (editor_.RegVeloce == 1) ApriVeloce();
}

// An automatism is booked by the multiple-entry window: the entry being typed
// here is dropped and the window, new each time, shows the first entry it saves.
void TFPrimaNota::ApriMultipla(int idCausW) {
    // Segui refuses to move while the state is insertion, so the state is reset by hand first. The
    // window then falls back to the entry under the navigator before the modal window opens.
    editor_.Stato = TPrimaNota::TStato::stBrowse;
    Segui();
    auto* f = dynamic_cast<TFPnMultiple*>(CreaFinestraUnaVolta("TFPnMultiple"));
    if (!f) {
        if (amb_.Dialoghi.Avviso) amb_.Dialoghi.Avviso("FPnMultiple non registrata");
        return;
    }
    f->SetID_CAUS(idCausW);
    f->ShowModal();
}

// The quick entry of a quick-entry causal: created once, loaded with the causal
// and this entry's protocol, shown beside this window.
void TFPrimaNota::ApriVeloce() {
    // The result of new is not stored: the FPnVeloce pointer used on the next line is expected to
    // be set by the construction itself. The window belongs to this window's owner, so it can
    // outlive this editor.
    if (!FPnVeloce) new TFPnVeloce(Owner(), amb_.Record, amb_.Dialoghi, amb_.FileGriglie ? amb_.FileGriglie() : "");
    // Tells the shared window which editor it works for now. The destructor clears the pointer if
    // it still refers to this one.
    FPnVeloce->frm = this;
    FPnVeloce->Veloce().PN.NPROT = editor_.PN().Pn.NPROT();
    FPnVeloce->SetID_CAUS(editor_.PN().Pn.ID_CAUS());
    FPnVeloce->Show();
}

// The date is written to the entry before the check, because the check works on the entry. A
// refused date sends the cursor back to the field.
void TFPrimaNota::DATREGExit() {
    if (carica_ || !editor_.Aperta()) return;
    editor_.PN().Pn.SetDATREG(Data(DATREG->Text()));
    if (!editor_.ControllaDataRegistrazione()) DATREG->SetFocus();
}

void TFPrimaNota::NDOCALFAExit() {
    if (carica_ || !editor_.Aperta()) return;
    editor_.Modello().SetNDOCALFA(NDOCALFA->Text());
}

// Same order as the registration date: written to the entry first, then checked, with the cursor
// returned to the field on refusal.
void TFPrimaNota::DATDOCExit() {
    if (carica_ || !editor_.Aperta()) return;
    editor_.PN().Pn.SetDATDOC(Data(DATDOC->Text()));
    if (!editor_.ControllaDataDocumento()) DATDOC->SetFocus();
}

// A number typed and not yet taken by the field (the field's change took it otherwise).
void TFPrimaNota::NSOGGExit() {
    if (carica_ || !editor_.Aperta()) return;
    int n = 0;
    // The comparison matters because a number taken by the field's change handler has already gone
    // through Soggetto. Without it, leaving the field would reload the lines and show the
    // subject's note a second time.
    if (Numero(*NSOGG, n, "Soggetto") && n != editor_.PN().Pn.NSOGG()) Soggetto(n);
}

// The single path for a new subject, whether searched, typed or cleared. The editor may change
// other parts of the entry along with it, so names, payment term and grids are all read back from
// there. The note comes last, when the window already shows the new subject.
void TFPrimaNota::Soggetto(int nsogg) {
    editor_.SetSoggetto(nsogg);
    SOGGETTO->SetCaption(editor_.PN().CF_SOGGETTO);
    PAGAME->SetCaption(editor_.PN().PAGAMEN_PAGAME);
    CampiTestata();
    MostraRighe();
    if (cxContratto->Visible()) FiltraContratti();
    if (editor_.NotaSoggetto)
        MostraNotaSoggetto(amb_.Record.Connessione(), editor_.TipoSoggetto == 0 ? 'C' : 'F', nsogg);
}

void TFPrimaNota::NPROTDblClick() {
    // The protocol is read-only until the editor agrees to unlock it; NPROTExit locks it again.
    // Read-only is separate from the enabled state, which depends on the causal.
    if (editor_.SbloccaProtocollo()) NPROT->SetReadOnly(false);
}

// A protocol typed by hand goes to the entry and its due dates; the field locks again.
void TFPrimaNota::NPROTExit() {
    if (!NPROT->ReadOnly() && editor_.Aperta()) {
        int n = 0;
        if (!Numero(*NPROT, n, "Protocollo")) return;  // stays open for a correction
        editor_.Modello().SetNPROT(n);
    }
    NPROT->SetReadOnly(true);
}

// Fills the accruals popup and tells whether it may open. The line still being typed is posted
// first so that it can appear in the list.
bool TFPrimaNota::CaricaCompetenze() {
    if (pnc_.State() == zel::db::DataSetState::Edit || pnc_.State() == zel::db::DataSetState::Insert) pnc_.Post();
    const std::vector<TPrimaNota::TRigaCompetenza> righe = editor_.RigheCompetenza();
    const bool era = carica_;
    carica_ = true;
    comp_.EmptyDataSet();
    for (const auto& r : righe)
        comp_.LoadRow({Value(static_cast<std::int64_t>(r.Riga)), Value(r.ID_PNCONT), Value(r.CCO), Value(r.DES),
                       Importo(r.CIFRA), r.DAL ? Value(*r.DAL) : Value(), r.AL ? Value(*r.AL) : Value()});
    comp_.First();
    carica_ = era;
    // The height grows by 22 per line over a base of 60 and stops at 300: three lines give 126,
    // eleven would give 302 and are cut to 300.
    ratei->PopupHeight = std::min(60 + 22 * static_cast<int>(righe.size()), 300);
    return !righe.empty();
}

void TFPrimaNota::rateiEnter() {
    const bool modifica = editor_.Stato == TPrimaNota::TStato::stEdit || editor_.Stato == TPrimaNota::TStato::stInsert;
    if (!modifica || !editor_.Aperta()) return;
    const int tsogg = editor_.PN().Pn.TSOGG();
    // A customer or supplier entry without a subject sends the cursor to the subject before
    // accrual periods can be entered. CanFocus is tested because the field may be disabled.
    if ((tsogg == 0 || tsogg == 1) && editor_.PN().Pn.NSOGG() == 0 && NSOGG->CanFocus()) NSOGG->SetFocus();
}

// The account card of the current line's account over the fiscal year.
void TFPrimaNota::ControlloClick() {
    const int i = pnc_.RecNo() - 1;
    if (!editor_.Aperta() || i < 0 || i >= static_cast<int>(editor_.PN().PNCONT.size())) return;
    const std::string cco = zel::Trim(editor_.PN().PNCONT[static_cast<std::size_t>(i)].R.CCO());
    if (cco.empty()) return;
    const TImpostazioniPN& imp = editor_.Impostazioni();
    // A fiscal year end that is not known is passed as a default TDateTime, not as today's date as
    // in the windows registered above.
    ApriControlloSchedaContabile(cco, imp.InizioEsercizio.value_or(zel::TDateTime{}),
                                 imp.FineEsercizio.value_or(zel::TDateTime{}));
}

// The current record number is noted first, since MostraRighe returns the cursor to the first row.
// Posting the open line keeps typed values from being lost when the grid is emptied. Index i is
// zero-based for the editor and goes back to i + 1 for the grid.
void TFPrimaNota::InvertiClick() {
    const int i = pnc_.RecNo() - 1;
    if (!editor_.Aperta() || i < 0 || i >= static_cast<int>(editor_.PN().PNCONT.size())) return;
    if (pnc_.State() == zel::db::DataSetState::Edit || pnc_.State() == zel::db::DataSetState::Insert) pnc_.Post();
    editor_.InvertiDareAvere(i);
    MostraRighe();
    pnc_.SetRecNo(i + 1);
}

// Lines come after the subject and, on a new entry, after the VAT amounts.
void TFPrimaNota::GrPNCONTEnter() {
    if (!editor_.Aperta() || editor_.Stato != TPrimaNota::TStato::stInsert) return;
    const rPN& pn = editor_.PN().Pn;
    if ((pn.TSOGG() == 0 || pn.TSOGG() == 1) && pn.NSOGG() == 0) {
        NSOGG->SetFocus();
        return;
    }
    // The VAT slots open on their own when they apply and hold no amounts yet. Once amounts exist,
    // entering the grid leaves the user on the lines.
    if (!editor_.CiSonoImportiIva() && PopREGISTRO_IVA->Enabled()) RegistroIvaClick();
}

// Leaving the lines while editing completes them in order: the open row is posted, non-deductible
// VAT is spread, and only then is the balance checked, since the spreading can change the amounts.
// An entry out of balance takes the cursor back to the grid.
void TFPrimaNota::GrPNCONTExit() {
    if (!editor_.Aperta() || (editor_.Stato != TPrimaNota::TStato::stEdit && editor_.Stato != TPrimaNota::TStato::stInsert))
        return;
    if (pnc_.State() == zel::db::DataSetState::Edit || pnc_.State() == zel::db::DataSetState::Insert) pnc_.Post();
    ApriIvaIndetraibile();
    if (!editor_.ControllaPareggio()) GrPNCONT->SetFocus();
}

void TFPrimaNota::LabDATREGClick() {
    // Available in debug mode and for an entry with a key, since the window opened here is given
    // that key before it is shown.
    if (!amb_.Debug || !amb_.Debug() || !editor_.Aperta() || editor_.PN().Pn.ID_PN() < 1) return;
    auto* f = dynamic_cast<TFControlloIvaPerCassa*>(CreaFinestraUnaVolta("TFControlloIvaPerCassa"));
    if (!f) return;
    f->SetID_PN(editor_.PN().Pn.ID_PN());
    Centra(f);
}

void TFPrimaNota::LabCausaleClick() {
    if (!amb_.Debug || !amb_.Debug() || !editor_.Aperta() || editor_.PN().Pn.ID_PN() < 1) return;
    ApriPrimaNotaNew(editor_.PN().Pn.ID_PN(), 0);
}

void TFPrimaNota::LabDescrizioneClick() {
    if (!amb_.Debug || !amb_.Debug()) return;
    ApriPrimaNotaNew({1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 34}, 0);
}

void TFPrimaNota::LabPagamentoClick() {
    if (!amb_.Debug || !amb_.Debug()) return;
    Centra(CreaFinestraUnaVolta("TFAlberoBilancio"));
}

void TFPrimaNota::LucchettoClick() {
    if (carica_ || !editor_.Aperta()) return;
    // The editor may refuse the change; then the picture stays as it was. The new state is read
    // back from the entry and not assumed.
    if (editor_.CambiaBlocco()) SetLock_on_off(editor_.PN().Pn.BLOCCO() == 1);
}

// Changes the picture only when the state differs from lock_. The constructor shows the open
// padlock first, so that picture and the initial value of lock_ must agree.
void TFPrimaNota::SetLock_on_off(bool v) {
    if (v == lock_) return;
    lock_ = v;
    TFComuniForm* c = FComuni();
    MostraImmagine(c ? (v ? c->Lock : c->Unlock) : nullptr, *Lucchetto);
}

void TFPrimaNota::PagamentoExit() {
    if (carica_ || !editor_.Aperta()) return;
    int n = 0;
    if (Numero(*Pagamento, n, "Pagamento") && n != editor_.PN().Pn.ID_PAG()) ImpostaPagamento(n);
}

// Sets the payment term and reads its name from the database, since the record takes just the key.
// Due dates are generated again when the causal asks for a payment term, so dates or amounts typed
// by hand before are replaced. Display comes last, once the schedule is settled.
void TFPrimaNota::ImpostaPagamento(int idPag) {
    editor_.PN().Pn.SetID_PAG(idPag);
    editor_.Modello().Corrente().PAGAMEN_PAGAME =
        LeggiTesto(amb_.Record, "Select PAGAME From PAGAMEN Where ID_PAG = :ID", {{"ID", editor_.PN().Pn.ID_PAG()}});
    if (editor_.RichPagamento == 1) editor_.GeneraScadenze();
    PAGAME->SetCaption(editor_.PN().PAGAMEN_PAGAME);
    CampiTestata();
    MostraRighe();
}

void TFPrimaNota::IvaPerCassaClick() {
    // Mostra ticks the box by code, and carica_ keeps that from being written back as a user's
    // choice.
    if (carica_ || !editor_.Aperta()) return;
    editor_.Modello().SetIVA_PER_CASSA(IVA_PER_CASSA->Checked() ? 1 : 0);
}

// Collects the header first, because the slots are prepared from it; a wrong number in a field or
// a refusal by the editor leaves the panel closed.
void TFPrimaNota::RegistroIvaClick() {
    if (!LeggiTestata()) return;
    if (!editor_.ApriRegistroIva()) return;
    // The rate is picked among the shared VAT rates; the cell shows its description.
    if (TFComuniForm* c = FComuni()) GrReiv->Columns(0).RepositoryItem = c->Lookup("LkIva");
    // A receipts register is typed gross, any other one net.
    const bool lordo = editor_.TipoRegistro == 3;
    // One of the two amount columns is hidden, so the user types either net (column 1) or gross
    // (column 2). TastoSlot reads the visibility of column 2 to know which one is in use, so the
    // column order must not change.
    GrReiv->Columns(1).Visible = !lordo;
    GrReiv->Columns(2).Visible = lordo;
    GrReiv->ColumnsChanged();
    MostraSlot();
    PanReiv->SetVisible(true);
    GrReiv->SetSelectedIndex(lordo ? 2 : 1);
}

// Confirms the slots: pending cell, posted record, then ButtaRegistroIva, which carries the slots
// into the entry. The grids are reloaded after that, and the non-deductible part is dealt with
// last because it is spread over the resulting lines.
void TFPrimaNota::OkIvaClick() {
    // A rate or amount still open in its cell counts.
    GrReiv->HideEditor();
    if (per_.State() == zel::db::DataSetState::Edit) per_.Post();
    PanReiv->SetVisible(false);
    editor_.ButtaRegistroIva();
    MostraRighe();
    BPnClick();
    ApriIvaIndetraibile();
}

// Asks how to divide non-deductible VAT among the lines. It is called after the slots are
// confirmed, on leaving the lines and before a save, and returns at once when the amount is zero.
// The dialog works on a copy of the rows, so cancelling leaves the entry untouched.
void TFPrimaNota::ApriIvaIndetraibile() {
    if (!editor_.Aperta()) return;
    const zel::Currency iva = editor_.IvaIndetraibileSlot();
    if (iva == zel::Currency()) return;
    std::vector<TRigaIndetraibile> righe = editor_.RigheIndetraibile();
    // Created without an owner, so the unique_ptr alone frees the dialog, on the early return as
    // well.
    std::unique_ptr<TFIvaIndetraibile> f(CreateForm<TFIvaIndetraibile>(nullptr));
    if (!f->Imposta(righe, iva)) return;
    editor_.ApplicaRigheIndetraibile(righe);
    MostraRighe();
}

void TFPrimaNota::AggiornaClick() {
    if (editor_.Stato == TPrimaNota::TStato::stEdit || editor_.Stato == TPrimaNota::TStato::stInsert) {
        if (amb_.Dialoghi.Avviso) amb_.Dialoghi.Avviso("Salvare la scrittura prima applicare il refresh");
        return;
    }
    // A stored entry is read again from the database; with none, the window is just redrawn from
    // the editor.
    if (editor_.Aperta() && editor_.PN().Pn.ID_PN() > 0) Apri(editor_.PN().Pn.ID_PN());
    else Mostra();
}

void TFPrimaNota::StampaClick() { ApriStampa("31", kReportPrimaNota, std::vector<std::string>{}); }

void TFPrimaNota::FormKeyDown(Word& Key, TShiftState Shift) {
    // The lines grid handles its own keys, so the window's shortcuts stay out of it. The tests
    // that follow run from the most specific control to the general navigator keys, and their
    // order decides who gets Enter and Esc.
    if (GrPNCONT->Focused()) return;
    // Enter and Esc in an open search are the search's: the row taken, the search closed,
    // never the next field or the save of the entry being typed.
    for (TDBPopupEdit* e : {NSOGG, Pagamento})
        if (e->DroppedDown()) return;
    // The slots' keys are the popup's own: a cell editor keeps Enter and Esc,
    // and neither may save the entry or move to the next header control.
    if (PanReiv->Visible() && (GrReiv->CellEditor() || GrReiv->Focused())) {
        // An open cell editor keeps the key for itself; when the grid merely has the focus,
        // TastoSlot decides.
        if (!GrReiv->CellEditor()) TastoSlot(Key);
        return;
    }
    const bool modifica =
        editor_.Stato == TPrimaNota::TStato::stEdit || editor_.Stato == TPrimaNota::TStato::stInsert;
    // The buttons are passed in a fixed order, and modifica tells the shared key handler whether
    // an entry is being typed.
    TastiNavigatore(*this, Key, Shift, modifica,
                    {NAV->Primo, NAV->precedente, NAV->seguente, NAV->ultimo, NAV->new_, NAV->Edit, NAV->Salva});
}

void TFPrimaNota::FormKeyUp(Word& Key, TShiftState Shift) { NavTastoRilasciato(Key, Shift, NAV, this); }

void TFPrimaNota::FormKeyPress(char32_t& Key) {
    // Characters from 0x80 up are left out because the separator function takes a plain char and
    // the conversion would cut them.
    if (Key >= 0x80 || !PanReiv->Visible() || !(GrReiv->CellEditor() || GrReiv->Focused())) return;
    // Every slot column but the rate (the first) is an amount.
    const int colonna = GrReiv->CellEditor() ? GrReiv->EditorColumn() : GrReiv->SelectedIndex();
    if (colonna >= 1) Key = static_cast<unsigned char>(TastoSeparatoreDecimale(static_cast<char>(Key)));
}

// Enter walks through the slots: from the rate to the visible amount column, from there to the
// following slot, and on the last slot it confirms. Esc leaves without confirming. A key that was
// used is set to 0 so that it does not also act elsewhere in the window.
void TFPrimaNota::TastoSlot(Word& Key) {
    const auto chiudi = [&] {
        PanReiv->SetVisible(false);
        BPnClick();
        if (GrPNCONT->CanFocus()) GrPNCONT->SetFocus();
    };
    if (Key == VK_ESCAPE) {
        // Nothing is written: the entry keeps its VAT lines and account lines.
        chiudi();
        Key = 0;
    } else if (Key == VK_RETURN) {
        // The amount column is 2 for a gross register and 1 for a net one. From the rate, the loop
        // below skips hidden columns, so with column 1 hidden Enter goes from 0 straight to 2.
        const int importo = GrReiv->Columns(2).Visible ? 2 : 1;
        if (GrReiv->SelectedIndex() != importo) {
            int c = GrReiv->SelectedIndex() + 1;
            while (c < GrReiv->ColumnCount() && !GrReiv->Columns(c).Visible) ++c;
            if (c < GrReiv->ColumnCount()) GrReiv->SetSelectedIndex(c);
        } else if (per_.RecNo() < per_.RecordCount()) {
            if (per_.State() == zel::db::DataSetState::Edit) per_.Post();
            GrReiv->SetRow(per_.RecNo());
        } else {
            if (per_.State() == zel::db::DataSetState::Edit) per_.Post();
            // Enter on the last slot writes the slots to the entry as the OK button does.
            // Non-deductible VAT is not asked for here: chiudi moves the cursor to the lines, and
            // the question comes when these are left or the entry is saved.
            editor_.ButtaRegistroIva();
            MostraRighe();
            chiudi();
        }
        Key = 0;
    }
}

void TFPrimaNota::NoIvaClick() {
    // The open cell is closed with both arguments false, unlike the plain HideEditor in
    // OkIvaClick, and ButtaRegistroIva is not called, so the entry's VAT lines stay as they were.
    GrReiv->HideEditor(false, false);
    PanReiv->SetVisible(false);
}

// Turns a due date from paid to unpaid or back. The editor decides what that takes: Salda opens
// the payment window, Recupera reopens a settled due date, and with any other result nothing
// further is done here.
void TFPrimaNota::PagatoClick() {
    const int i = scad_.RecNo() - 1;
    if (scad_.IsEmpty() || !editor_.PuoCambiarePagato(i)) return;
    // A copy, not a reference: the entry may be loaded again below, which replaces the SCADFA
    // rows. The entry's key is kept aside for the same reason.
    const rSCADFA r = editor_.PN().SCADFA[static_cast<std::size_t>(i)].R;
    const int idPn = editor_.PN().Pn.ID_PN();
    const TEsitoPagato esito = editor_.CambioPagato(i, r.PAGATO() == 1 ? 0 : 1);
    if (esito == TEsitoPagato::Salda) {
        // The payment window gets this single due date with its amount; the entry is then read
        // again, so the tick reflects what was really stored.
        ApriGenerazionePagamenti(TTipoPag::tpSingolo, {{r.ID_SCADFA(), r.IMPOR()}}, true);
        Apri(idPn);
    } else if (esito == TEsitoPagato::Recupera) {
        const std::string testo = TestoRecuperoScadenza(editor_.PN().CF_SOGGETTO, r.NDOC(), Data(r.DATDOC()),
                                                        zel::FormatCurr("#,##0.00", r.IMPOR()));
        const bool ok = amb_.Dialoghi.Domanda && amb_.Dialoghi.Domanda(testo, "OK", "Annulla");
        int apri = 0;
        try {
            // The user's answer goes into RiapriScadenza even when it is no, and what comes back
            // is the key of an entry to show, or 0.
            const auto lavoro = [&](TAnnoSeguente& a) { apri = RiapriScadenza(a, r.ID_SCADFA(), ok); };
            // The settings may supply their own way of running work that can touch the following
            // year; without it the job runs on the current connection.
            if (editor_.Impostazioni().LavoroAnni) editor_.Impostazioni().LavoroAnni(lavoro);
            else LavoroScadenze(amb_.Record.Connessione(), nullptr, lavoro);
        } catch (const std::exception& e) {
            if (amb_.Dialoghi.Avviso) amb_.Dialoghi.Avviso(e.what());
        }
        // The settling entry, to change or delete, else this one again.
        Apri(apri > 0 ? apri : idPn);
    }
}

void TFPrimaNota::BPnClick() { Pagine->SetActivePage(PagPN); }
void TFPrimaNota::BRivaClick() { Pagine->SetActivePage(PagReiv); }
void TFPrimaNota::BscaClick() { Pagine->SetActivePage(PagScad); }

// Closes the windows that work for this editor, looking each up by class name, so those never
// opened are skipped. A new window that depends on this one must be added to the list. caFree then
// destroys the form itself, and the destructor detaches the navigator.
void TFPrimaNota::FormClose(TCloseAction& Action) {
    // The report windows of this editor go with it, and its search and preferences.
    ChiudiFinestra(kReportPrimaNota);
    for (const char* classe : {"TFRicercaPrimaNota", "TFcassettoPN", "TFControlloPN", "TFControlloIncassiIvaPerCassa",
                               "TFControlloIvaPerCassa", "TFBrogliaccio", "TFAlberoPrimaNota", "TFAlberoBilancio"})
        if (TForm* f = IstanzaFinestra(classe)) f->Close();
    Action = caFree;
}

}  // namespace zelvora
