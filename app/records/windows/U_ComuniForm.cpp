/*
 * Holds the editors, lists, pictures and drop-downs that other windows share. CreaFComuni builds
 * the instance that FComuni returns and gives the shared TFComuni two callbacks, which rebuild or
 * free the search panels and reapply the number formats. Editor events arrive here with the editor
 * as Sender: list events read the list again and can open a card for a missing row, while
 * validations correct the text and report faults themselves. The memo and batch drop-downs run
 * through Init, Popup and CloseUp; Init stores the source and editor that the later steps use, so
 * each kind serves one editor at a time.
 */
#include "app/records/windows/U_ComuniForm.h"

#include "app/records/windows/U_SchedaBase.h"

#include "app/core/windows/U_RegistroFinestre.h"

#include "app/core/windows/U_ApriFinestre.h"

#include <filesystem>

#include "app/core/U_Eccezioni.h"
#include "app/core/U_GlobaliAziendaRoutine.h"
#include "app/core/U_GlobaliINI.h"
#include "app/core/U_GlobaliZel.h"
#include "app/records/U_ModuliCondivisi.h"
#include "app/records/U_MarcatoriLotti.h"
#include "app/records/U_ObjCliente.h"
#include "app/records/windows/U_MarcatoriLotti.h"
#include "app/core/windows/U_Messaggi.h"
#include "platform/core/Text.h"

ZEL_FORM(U_ComuniForm)

namespace zelvora {

using namespace zel::ui;

namespace {
const bool registrata = (RegisterWindowClass(&TFComuniForm::Classe), true);
// Set by CreaFComuni and cleared by the destructor, so FComuni returns null before the form exists
// and after it is gone.
TFComuniForm* istanza = nullptr;

// The popup item of each shared search, in TFComuni's order.
constexpr std::pair<const char*, const char*> kPop[] = {
    {"AAA", "cxPopAAA"},       {"CCC", "cxPopCCC"},     {"FORN", "cxPopFORN"},   {"AGENTI", "cxPopAGENTI"},
    {"BAN", "cxPopBAN"},       {"IVA", "cxPopIva"},     {"PAGAMEN", "cxPopPAGAMEN"}, {"SPED", "cxPopSPED"},
    {"VALUTE", "cxPopVALUTE"}, {"PDC_6", "cxPopPDC_6"}, {"PDC_10", "cxPopPDC_10"}, {"PDC_R", "cxPopPDC_R"},
    {"CAUS", "cxPopCAUS"}};

}  // namespace

const TWindowClass& TFComuniForm::Classe() {
    using T = TFComuniForm;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFComuniForm", zel::forms::U_ComuniForm);
        c.On("CifraValidate", &T::CifraValidate).On("QtaValidate", &T::QtaValidate)
            .On("DataEsercizioValidate", &T::DataEsercizioValidate).On("DataCheckValidate", &T::DataCheckValidate)
            .On("CodFiscValidate", &T::CodFiscValidate).On("BotTelClick", &T::BotTelClick)
            .On("BotWebClick", &T::BotWebClick).On("BotPivaClick", &T::BotPivaClick)
            .On("PopMemoInit", &T::PopMemoInit).On("PopMemoPopup", &T::PopMemoPopup)
            .On("PopMemoCloseUp", &T::PopMemoCloseUp).On("MemoXKeyDown", &T::MemoXKeyDown)
            .On("OkMemoClick", &T::OkMemoClick).On("AnnullaMemoClick", &T::AnnullaMemoClick)
            .On("GuardiaLista", &T::GuardiaLista).On("NuovaUM", &T::NuovaUM)
            .On("NuovoDaLista", &T::NuovoDaLista).On("PopLottoInit", &T::PopLottoInit)
            .On("PopLottoPopup", &T::PopLottoPopup).On("PopLottoCloseUp", &T::PopLottoCloseUp)
            .On("gLottiPopDblClick", &T::gLottiPopDblClick).On("gLottiPopKeyDown", &T::gLottiPopKeyDown)
            .On("NuovoLottoClick", &T::NuovoLottoClick);
        c.Component("PanMemo", &T::PanMemo).Component("MemoX", &T::MemoX).Component("BtnOkMemo", &T::BtnOkMemo)
            .Component("BtnAnnullaMemo", &T::BtnAnnullaMemo).Component("DsStampanti", &T::DsStampanti)
            .Component("Componenti", &T::Componenti).Component("RipostiglioComune", &T::RipostiglioComune)
            .Component("EditFEPA", &T::EditFEPA).Component("Mago", &T::Mago).Component("Lock", &T::Lock)
            .Component("Unlock", &T::Unlock).Component("imgVerde", &T::imgVerde)
            .Component("imgGiallo", &T::imgGiallo).Component("imgRosso", &T::imgRosso)
            .Component("PanLotto", &T::PanLotto).Component("gLottiPop", &T::gLottiPop)
            .Component("BtnNuovoLotto", &T::BtnNuovoLotto).Component("DsLottiPop", &T::DsLottiPop);
        return c;
    }();
    return c;
}

TFComuniForm::TFComuniForm(TComponent* AOwner, TModuliCondivisi& moduli, const std::string& zelDir)
    : TForm(AOwner),
      moduli_(moduli),
      comuni_(moduli.Comuni()),
      zelvoraIni_(zelDir + "Zelvora.ini"),
      stampanti_(zel::db::FieldDefs{{"ID", zel::db::FieldType::Integer}, {"Stampanti", zel::db::FieldType::String, 200}}),
      lottiPop_(zel::db::FieldDefs{{"ID_LOTTO", zel::db::FieldType::Integer},
                                   {"LOTTO", zel::db::FieldType::String, 30},
                                   {"NSERIE", zel::db::FieldType::String, 30},
                                   {"ALTRO", zel::db::FieldType::String, 30},
                                   {"DATA", zel::db::FieldType::Date},
                                   {"Q", zel::db::FieldType::Numeric, 0, 4}}) {
    (void)registrata;
    // Every component pointer used below is filled here. The data sources come from the layout
    // without the datasets built in code, which are attached one by one afterwards.
    LoadForm(*this, Classe());
    DsLottiPop->SetDataSet(&lottiPop_);
    gLottiPop->AddColumn("LOTTO", "Lotto", 100);
    gLottiPop->AddColumn("NSERIE", "N° serie", 100);
    gLottiPop->AddColumn("ALTRO", "Altro", 90);
    gLottiPop->AddColumn("DATA", "Data", 70).DisplayFormat = "dd/mm/yyyy";
    gLottiPop->AddColumn("Q", "Quantità", 60).DisplayFormat = "#,##0.###";
    gLottiPop->ColumnsChanged();
    // A missing or unreadable required picture throws from here, so the form is not built and
    // CreaFComuni never records it as the instance.
    CaricaImmagini(CartellaImmagini(zelDir));
    const TVariabiliINI ini(zelDir);
    colori_ = {ini.ClrEdit(), ini.ClrEditFocus(), ini.ClrBrowse(), ini.ClrBrowseFocus()};
    DsStampanti->SetDataSet(&stampanti_);
    // The e-invoice lists live as long as the modules (opened after each connection).
    Find<TDataSource>("DsFEPA_TIPO_DOCUMENTO")->SetDataSet(&moduli_.FEPA().FEPA_TIPO_DOCUMENTO);
    Find<TDataSource>("DsFEPA_MODALITA_PAGAMENTO")->SetDataSet(&moduli_.FEPA().FEPA_MODALITA_PAGAMENTO);
    Find<TDataSource>("DsFEPA_REGIME_FISCALE")->SetDataSet(&moduli_.FEPA().FEPA_REGIME_FISCALE);
    // Searches that already exist get their panels now, because CreaFComuni installs the
    // PopRicerca callback only after this constructor returns. Without searches, that callback
    // builds the panels later.
    if (!comuni_.Ricerche().empty()) CreaPopRicerca();
    // The province editor's button: the postal-code lookup for the record being edited.
    if (TEditRepositoryItem* cap = Item("BotCap"))
        cap->OnButtonClick = [](TObject* sender) {
            auto* e = dynamic_cast<TDBPopupEdit*>(sender);
            zel::db::Dataset* ds = e && e->DataSource() ? e->DataSource()->DataSet() : nullptr;
            // The lookup writes into the record's fields, so it opens only while the record is
            // being edited or inserted.
            if (!ds || (ds->State() != zel::db::DataSetState::Edit && ds->State() != zel::db::DataSetState::Insert))
                return;
            ApriRicercaCap(ds, "cap", "prov", "localita");
        };
}

TFComuniForm::~TFComuniForm() {
    MarkDestroying();
    if (istanza == this) istanza = nullptr;
    // Both callbacks hold a plain pointer to this form, so they must be dropped before it goes; a
    // later call would reach a destroyed object.
    if (comuni_.PopRicerca) comuni_.PopRicerca = nullptr;
    if (comuni_.EditorNumeri) comuni_.EditorNumeri = nullptr;
    if (DsStampanti) DsStampanti->SetDataSet(nullptr);
    // The printer and batch datasets are members and die before the components that the base class
    // destroys. Every source is detached here so that none still points at a dead dataset.
    for (int i = 0; i < ComponentCount(); ++i)
        if (auto* ds = dynamic_cast<TDataSource*>(Components(i))) ds->SetDataSet(nullptr);
}

void TFComuniForm::CaricaImmagini(const std::string& cartella) {
    // A required picture stops the start with an error that names the file. An optional one that
    // is missing leaves its image empty, which MostraImmagine later turns into a cleared light.
    const auto carica = [&](TImage* img, const char* file, bool richiesta) {
        const std::string percorso = cartella + file;
        if (!std::filesystem::is_regular_file(percorso)) {
            if (!richiesta) return;
            throw EZelvora("Immagine \"" + std::string(file) + "\" non trovata nella cartella delle risorse " +
                           cartella + ": reinstallare il programma.");
        }
        try {
            img->Picture().LoadFromFile(percorso);
        } catch (const std::exception& e) {
            if (richiesta) throw EZelvora("Immagine \"" + std::string(file) + "\" non leggibile: " + e.what());
            // An unreadable traffic light only leaves the customers' light off.
            img->Picture().Clear();
        }
    };
    carica(Mago, "mago.bmp", true);
    carica(Lock, "lucchetto_C.png", true);
    carica(Unlock, "lucchetto_A.png", true);
    carica(imgVerde, "sfVerde.png", false);
    carica(imgGiallo, "sfGiallo.png", false);
    carica(imgRosso, "sfRosso.png", false);
}

TEditRepositoryItem* TFComuniForm::Item(std::string_view nome) const {
    // The repositories are searched in this order and the first match wins, so a name present in
    // two of them resolves to the earlier one.
    for (TEditRepository* r : {Componenti, RipostiglioComune, EditFEPA})
        if (TEditRepositoryItem* i = r ? r->Item(nome) : nullptr) return i;
    return nullptr;
}

// Opens the shared table behind a list source. The table name is the source's name without its
// first two characters, so a source called "DsX" opens "X"; renaming a source in the layout
// therefore changes which table it reads.
void TFComuniForm::ApriLista(TDataSource* lista) {
    if (!lista) return;
    const std::string& n = lista->Name();
    if (n.rfind("DsFEPA_", 0) == 0) return;  // the e-invoice lists open with the connection
    // Read again at every use, so a row another window added since shows up; a list
    // being edited in place keeps the row the user is typing.
    const zel::db::Dataset* ds = lista->DataSet();
    if (ds && ds->Active() && ds->State() != zel::db::DataSetState::Browse) return;
    lista->SetDataSet(&moduli_.DatiComuni().Apri(n.substr(2)));
}

// Returns a shared lookup item with its list freshly read, or null for an unknown name. The
// printers are the exception: they come from the system rather than from a shared table, so their
// list is filled by Stampanti.
TEditRepositoryItem* TFComuniForm::Lookup(std::string_view nome) {
    TEditRepositoryItem* i = Item(nome);
    if (i && zel::SameText(nome, "LkStampanti")) Stampanti();
    else if (i) ApriLista(i->ListSource);
    return i;
}

// Decides whether a lookup may drop its list down. Allow is only ever lowered here: a grid cell
// depends on its source's AutoEdit, a bound editor on its record being in edit or insert, and a
// free editor passes.
void TFComuniForm::GuardiaLista(TObject* Sender, bool& Allow) {
    auto* lk = dynamic_cast<TLookupEdit*>(Sender);
    if (auto* cella = dynamic_cast<TGridCellEdit*>(Sender)) {
        // Inside a grid the grid's source decides: one that does not edit by itself gets no list.
        TDataSource* src = cella->Grid()->DataSource();
        if (!src || !src->AutoEdit()) {
            Allow = false;
            return;
        }
    } else if (lk && lk->DataSource()) {
        zel::db::Dataset* ds = lk->DataSource()->DataSet();
        if (!ds || (ds->State() != zel::db::DataSetState::Edit && ds->State() != zel::db::DataSetState::Insert)) {
            Allow = false;
            return;
        }
    }
    // Reached only when the list may open, so a refused drop-down costs no read.
    if (lk && lk->RepositoryItem()) ApriLista(lk->RepositoryItem()->ListSource);
}

// Handles text typed in a lookup that matches no row. It first reads the list again and picks a
// row that now matches; otherwise it finds the card for this list, asks the user, opens the card
// in insert state and brings the new key back into the editor. Each early return leaves the editor
// without a new key.
void TFComuniForm::NuovoDaLista(TObject* Sender, const std::string& testo) {
    auto* lk = dynamic_cast<TLookupEdit*>(Sender);
    TEditRepositoryItem* item = lk ? lk->RepositoryItem() : nullptr;
    if (!item) return;
    // With modale the method waits for the card and then sets the key; without it the card is
    // shown and the method returns. soloDati demands an editor with a data source, and noVuoto
    // ignores blank text.
    struct TScheda {
        const char* lista;
        const char* finestra;
        const char* descrizione;  // nullptr: nothing prefilled, no key back
        bool modale, soloDati, noVuoto;
    };
    // An entry that is not modal must also have soloDati: the private row used for free editors is
    // a local variable and would be gone while the card is still open.
    static const TScheda schede[] = {
        {"LkPagamenti", "TFPagamenti", "PAGAME", true, false, false},
        {"LkIva", "TFAliquoteIva", "IV_A", false, true, false},
        {"LKIvaGriglia", "TFAliquoteIva", "IV_A", false, true, false},
        {"LkIvaArticoli", "TFAliquoteIva", "IV_A", true, true, false},
        {"LkCausali", "TFCausali", "DESCON", true, true, true},
        {"LkValute", "TFValute", nullptr, true, false, false}};
    // A row another window added since the list was read is chosen, not created again.
    ApriLista(item->ListSource);
    if (const zel::db::Dataset* lista = item->ListSource ? item->ListSource->DataSet() : nullptr;
        lista && lista->Active() && !zel::Trim(testo).empty()) {
        // ListField can name several fields separated by semicolons, and only the first is
        // compared: "A;B" gives "A". Without a semicolon, find returns npos and the whole name is
        // taken.
        const std::string campo = item->ListField.substr(0, item->ListField.find(';'));
        if (lista->FindField(campo) >= 0)
            for (int r = 1; r <= lista->RecordCount(); ++r)
                if (zel::SameText(lista->ReadRow(r, [&](const zel::db::Dataset& d) { return d.FieldByName(campo).AsString(); }),
                                  zel::Trim(testo))) {
                    // Dataset rows count from 1 and the editor's choices from 0, so a match on row
                    // 3 selects choice 2. The first match ends the search and no card is opened.
                    lk->UserSelect(r - 1);
                    return;
                }
    }
    const TScheda* s = nullptr;
    for (const TScheda& x : schede)
        if (zel::SameText(item->Name(), x.lista)) s = &x;
    if (!s || (s->soloDati && !lk->DataSource()) || (s->noVuoto && zel::Trim(testo).empty())) return;
    if (!s->descrizione) lk->SetText(testo);  // the currency list keeps the typed text while it asks
    // Without a question callback the answer counts as no, so a card is never opened unasked.
    const auto& chiedi = comuni_.Ambiente().Chiedi;
    if (!chiedi || !chiedi(TDatiComuni::DomandaNuovo(s->lista, testo))) {
        // A refused cause does not stay in the box: key and text are emptied and the focus returns
        // to the editor for another choice. The other lists simply return.
        if (zel::SameText(s->lista, "LkCausali")) {
            lk->UserSetKeyValue(zel::db::Value());
            lk->SetText("");
            if (lk->CanFocus() && lk->ParentForm()) lk->SetFocus();
        }
        return;
    }
    TForm* f = CreaFinestraUnaVolta(s->finestra);
    if (!f) {
        Avvisa("Scheda non disponibile per l'inserimento rapido");
        return;
    }
    // The list shows the new row from now on.
    const std::string lista = item->ListSource && item->ListSource->Name().size() > 2 ? item->ListSource->Name().substr(2) : "";
    // The refresh can run after this method has returned, when a card that is not modal closes. It
    // therefore captures the modules and a copy of the table name, and neither the editor nor a
    // local reference.
    TModuliCondivisi* moduli = &moduli_;
    auto rinfresca = [moduli, lista] {
        // Only a table that is already open is read again; a closed one is read when a lookup next
        // needs it.
        if (!lista.empty() && moduli->DatiComuni().Aperto(lista)) moduli->DatiComuni().Apri(lista);
    };
    auto* scheda = dynamic_cast<TSchedaBase*>(f);
    // A window that is not a TSchedaBase, or an entry without a description field such as
    // LkValute, cannot take the text or return a key. It is shown modal, and afterwards only the
    // list is refreshed.
    if (!scheda || !s->descrizione) {
        f->ShowModal();
        rinfresca();
        return;
    }
    // A free editor gets the key through a row of its own.
    zel::db::Dataset proprio(zel::db::FieldDefs{{"CHIAVE", zel::db::FieldType::Integer}});
    zel::db::Dataset* ds = lk->DataSource() ? lk->DataSource()->DataSet() : nullptr;
    if (ds) {
        // The card writes its new key straight into the field the editor is bound to, in the
        // caller's own record.
        scheda->ds = ds;
        scheda->idRisultato = lk->DataField();
    } else {
        // The private row must be in insert state before the card opens, since the card puts the
        // key into its CHIAVE field.
        proprio.Append();
        scheda->ds = &proprio;
        scheda->idRisultato = "CHIAVE";
    }
    scheda->Inserimento();
    // A card without an edit box of that name still opens in insert state, just without the typed
    // text.
    if (auto* e = dynamic_cast<TEdit*>(f->FindComponent(s->descrizione))) {
        e->SetText(testo);
        Focalizza(e);
    }
    if (!s->modale) {
        // Shown without waiting: the list is read again once the card closes.
        auto chiusura = f->OnClose;
        // The handler already set on the card is kept and called first, so its own closing steps
        // still run before the list is read again.
        f->OnClose = [chiusura, rinfresca](TObject* sender, TCloseAction& a) {
            if (chiusura) chiusura(sender, a);
            rinfresca();
        };
        f->Show();
        return;
    }
    f->ShowModal();
    // The list is read before the key is set: the editor finds the text for a key in this list,
    // and the new row would otherwise be missing from it.
    rinfresca();
    const zel::db::Field k = ds ? ds->FieldByName(lk->DataField()) : proprio.FieldByName("CHIAVE");
    // A null key means the card gave nothing back, and the editor stays as it was.
    if (!k.IsNull()) {
        // A bound record already holds the key, which was just read from it, so the editor only
        // has to show it. A free editor has no record behind it and receives the key as if the
        // user had chosen it.
        if (ds) lk->SetKeyValue(k.AsValue());  // the text of the new row, now in the list
        else lk->UserSetKeyValue(k.AsValue());
    }
}

void TFComuniForm::NuovaUM(TObject* Sender, const std::string& testo) {
    auto* lk = dynamic_cast<TLookupEdit*>(Sender);
    if (!lk || zel::Trim(testo).empty()) return;
    // No id means no unit was added or found, for instance after a refusal. The key is then
    // emptied so that the typed text does not stand for a unit that does not exist.
    const std::optional<int> id = moduli_.DatiComuni().AggiungiUM(testo, comuni_.Ambiente().Chiedi);
    if (!id) {
        lk->UserSetKeyValue(zel::db::Value());
        return;
    }
    if (lk->RepositoryItem()) ApriLista(lk->RepositoryItem()->ListSource);  // the list shows the new unit
    lk->UserSetKeyValue(zel::db::Value(*id));
}

// Gives a grid's item column a search panel of its own, separate from the shared "AAA" one, so its
// options and target grid do not disturb other windows. The popup item and the panel are created
// under the given owner, and the panel takes over the search object.
TPannelloRicerca* TFComuniForm::RicercaArticolo(TComponent* owner, TDBGrid* griglia, const std::string& campo,
                                                TPannelloRicerca::TOpzioniArticolo opz) {
    const TAmbienteComuni& a = comuni_.Ambiente();
    auto r = std::make_unique<TRicerca>(a.Record, "AAA", "", a.Timer);
    TFComuni* comuni = &comuni_;
    // New items still go through the shared TFComuni. The callback keeps a pointer to it and not
    // to this form.
    r->OnNewRecord = [comuni](const std::string& t, const std::string& c, const std::string& al, zel::db::Dataset* ds,
                              const std::string& id) { comuni->NewArticolo(t, c, al, ds, id); };
    auto* item = new TEditRepositoryPopupItem(owner);
    auto* p = new TPannelloRicerca(owner, *r, item, FileRicercheIni());
    // The panel was built on a reference to the search. Moving the unique_ptr hands over ownership
    // without moving the object, so that reference stays valid.
    p->Possiedi(std::move(r));
    if (auto s = Stile("StileEdit")) {
        p->innerCAMPI->SetColor(s->Sfondo);
        p->innerXXX->SetColor(s->Sfondo);
    }
    if (auto s = Stile("EditPari")) p->innerGrid->SetColor(s->Sfondo);
    // The item is tied to the column whose field matches campo. If no column matches, the panel
    // exists but no cell opens it.
    for (int i = 0; i < griglia->ColumnCount(); ++i)
        if (zel::SameText(griglia->Columns(i).FieldName, campo)) griglia->Columns(i).RepositoryItem = item;
    griglia->ColumnsChanged();
    p->RicercaArticolo(griglia, opz);
    return p;
}

void TFComuniForm::CreaPopRicerca() {
    // The old panels go first, so this method can be called again after a new connection without
    // leaving two panels on the same popup item.
    FreePopRicerca();
    for (const auto& [tabella, voce] : kPop) {
        TRicerca* r = comuni_.Ricerca(tabella);
        TEditRepositoryItem* item = Item(voce);
        // A search that is not available, or an item absent from the layout, is skipped and the
        // others are still built.
        if (!r || !item) continue;
        auto* p = new TPannelloRicerca(this, *r, item, FileRicercheIni());
        // The chooser and the text box in the editing style, the results in the edit rows' colour.
        if (auto s = Stile("StileEdit")) {
            p->innerCAMPI->SetColor(s->Sfondo);
            p->innerXXX->SetColor(s->Sfondo);
        }
        if (auto s = Stile("EditPari")) p->innerGrid->SetColor(s->Sfondo);
        pannelli_.push_back(p);
    }
    // The chart-of-accounts drop-down of 6 digits is never narrower than 200 pixels.
    if (TEditRepositoryItem* p6 = Item("cxPopPDC_6"); p6 && p6->PopupWidth < 200) p6->PopupWidth = 200;
    EditorNumeri();
}

void TFComuniForm::FreePopRicerca() {
    // The panels are also owned by the form. Deleting them here and emptying the list at once
    // leaves no dangling pointer for the next rebuild.
    for (TPannelloRicerca* p : pannelli_) delete p;
    pannelli_.clear();
}

void TFComuniForm::EditorNumeri() {
    // The formats the connection's step worked out for the company's decimals.
    const auto applica = [this](const char* nome, const TFComuni::TFormatoNumero& f) {
        if (TEditRepositoryItem* e = Item(nome)) {
            e->DecimalPlaces = f.Decimali;
            // An empty mask keeps the formats from the layout, while the number of decimals is set
            // in either case.
            if (!f.Maschera.empty()) e->DisplayFormat = e->EditFormat = f.Maschera;
        }
    };
    applica("EuroN", comuni_.EuroN);
    applica("Qta", comuni_.Qta);
}

void TFComuniForm::Stampanti() {
    stampanti_.EmptyDataSet();
    // The namespace is spelled out because this method has the same name as the free function;
    // without it the call would resolve to the method itself.
    for (const TStampante& s : zelvora::Stampanti()) stampanti_.AppendRecord({s.ID, s.Stampanti});
    stampanti_.First();
}

bool TFComuniForm::cxGappend(TDBGrid* griglia) {
    zel::db::Dataset* ds = griglia && griglia->DataSource() ? griglia->DataSource()->DataSet() : nullptr;
    try {
        // A missing grid, source or open dataset takes the same path as a failed Append: the user
        // sees one general notice, the detail goes to the debug callback, and the caller gets
        // false.
        if (!ds || !ds->Active()) throw std::runtime_error("la griglia non ha dati");
        ds->Append();
        return true;
    } catch (const std::exception& e) {
        Avvisa("Errore nell'aggiunta del record nella griglia  !");
        if (comuni_.Ambiente().Record.Debug) comuni_.Ambiente().Record.Debug(e.what());
        return false;
    }
}

void TFComuniForm::Avvisa(const std::string& testo) const {
    if (comuni_.Ambiente().Record.Avviso) comuni_.Ambiente().Record.Avviso(testo);
}

// ---- validations: each reports its own fault and suppresses the standard error

void TFComuniForm::CifraValidate(TObject* Sender, std::string& testo, std::string&, bool& err) {
    TEsitoEditor e = ValidaCifra(testo);
    // Without a message the text and err stay untouched, so the editor's standard check still
    // decides.
    if (!e.messaggio) return;
    testo = e.testo;
    auto* c = dynamic_cast<TWinControl*>(Sender);
    // The notice is held back when the editor no longer has the focus, but the corrected text is
    // taken all the same.
    if (!c || c->Focused()) Avvisa(*e.messaggio);
    err = false;
}

void TFComuniForm::QtaValidate(TObject*, std::string& testo, std::string&, bool& err) {
    TEsitoEditor e = ValidaQuantita(testo);
    // Unlike CifraValidate, the returned text is taken and err is cleared even when there is
    // nothing to report.
    testo = e.testo;
    if (e.messaggio) Avvisa(*e.messaggio);
    err = false;
}

void TFComuniForm::DataEsercizioValidate(TObject*, std::string& testo, std::string&, bool& err) {
    // The fiscal year's limits come from the company's variables. While those are not available,
    // the text and the standard check are left alone.
    TVariabiliDB* v = comuni_.Ambiente().VarDB ? comuni_.Ambiente().VarDB() : nullptr;
    if (!v) return;
    TEsitoEditor e = ValidaDataEsercizio(testo, v->InizioEsercizio(), v->FineEsercizio());
    testo = e.testo;
    if (e.messaggio) Avvisa(*e.messaggio);
    err = false;
}

void TFComuniForm::DataCheckValidate(TObject*, std::string& testo, std::string&, bool& err) {
    if (err) testo.clear();  // an invalid date becomes empty
    err = false;
}

void TFComuniForm::CodFiscValidate(TObject*, std::string& testo, std::string&, bool& err) {
    // The check reports through the notice callback. Clearing err afterwards means that a code it
    // objects to does not hold the user in the editor.
    ValidaCodiceFiscale(testo, comuni_.Ambiente().Record.Avviso);
    err = false;
}

void TFComuniForm::BotTelClick(TObject* Sender) {
    if (auto* e = dynamic_cast<TCustomEdit*>(Sender)) CercaTelefonoWeb(e->Text());
}

void TFComuniForm::BotPivaClick(TObject* Sender) {
    if (auto* e = dynamic_cast<TCustomEdit*>(Sender)) VerificaPartitaIvaWeb(e->Text());
}

void TFComuniForm::BotWebClick(TObject* Sender) {
    auto* e = dynamic_cast<TCustomEdit*>(Sender);
    if (!e) return;
    const std::string a = zel::Trim(e->Text());
    // One button serves both kinds of address: text that WE classifies as 'E' starts a mail to it,
    // and any other result is opened as a web address.
    if (TFComuni::WE(a) == 'E') InviaMailClient(a, "", "", "");
    else ApriUrl(a);
}

// ---- the memo drop-down

zel::db::Dataset* TFComuniForm::MemoDataset() const { return memoDS_ ? memoDS_->DataSet() : nullptr; }

void TFComuniForm::PopMemoInit(TObject* Sender, bool& Allow) {
    TEditRepositoryItem* item = Item("PopMemo");
    const TDimensioniPop d = LeggiDimensioniPop(zelvoraIni_, "PopMemo");
    item->PopupWidth = d.W;
    item->PopupHeight = d.H;
    item->PopupColor = 0xF1F1F1;
    auto* e = dynamic_cast<TDBPopupEdit*>(Sender);
    // Source, field and editor are kept for the later steps: OkMemoClick writes through them, and
    // AnnullaMemoClick and PopMemoCloseUp use them to cancel, post or close.
    memoDS_ = e ? e->DataSource() : nullptr;
    memoCampo_ = e ? e->DataField() : std::string();
    memoEditor_ = e;
    zel::db::Dataset* ds = MemoDataset();
    // A record in browse state is not edited through the memo.
    if (!memoDS_ || !memoDS_->AutoEdit() || !ds || !ds->Active() || ds->FindField(memoCampo_) < 0) {
        Allow = false;
        return;
    }
    MemoX->SetText(ds->FieldByName(memoCampo_).AsString());
}

void TFComuniForm::PopMemoPopup(TObject*) {
    if (MemoX->CanFocus()) MemoX->SetFocus();
}

// Stores the size the user gave the drop-down, which PopMemoInit reads at the next opening. It
// does not copy MemoX into the field: only OkMemoClick does, so closing in another way loses the
// typed text.
void TFComuniForm::PopMemoCloseUp(TObject* Sender) {
    if (auto* e = dynamic_cast<TCustomPopupEdit*>(Sender))
        ScriviDimensioniPop(zelvoraIni_, "PopMemo", {e->PopupWindowWidth(), e->PopupWindowHeight()});
    if (zel::db::Dataset* ds = MemoDataset();
        ds && (ds->State() == zel::db::DataSetState::Edit || ds->State() == zel::db::DataSetState::Insert)) {
        // Post saves the whole record, with pending changes to its other fields, and Edit reopens
        // it so the user can go on. After AnnullaMemoClick the record is in browse state and this
        // is skipped.
        ds->Post();
        ds->Edit();
    }
    memoEditor_ = nullptr;
}

void TFComuniForm::MemoXKeyDown(Word& key, TShiftState) {
    if (key == VK_F5) {
        OkMemoClick();
        key = 0;
    }
}

void TFComuniForm::OkMemoClick() {
    zel::db::Dataset* ds = MemoDataset();
    if (!ds || !memoEditor_) return;
    // A field can be set only in edit or insert state, so a record in browse state is opened
    // first. The text is posted before the drop-down closes.
    if (ds->State() == zel::db::DataSetState::Browse) ds->Edit();
    ds->FieldByName(memoCampo_).SetValue(zel::db::Value(MemoX->Text()));
    ds->Post();
    ds->Edit();
    memoEditor_->CloseUp();
}

void TFComuniForm::AnnullaMemoClick() {
    // The pending changes go before the drop-down closes: closing posts what is pending.
    if (zel::db::Dataset* ds = MemoDataset(); ds && ds->State() != zel::db::DataSetState::Browse) ds->Cancel();
    if (memoEditor_) memoEditor_->CloseUp();
}

// ---- the batch drop-down

zel::db::Dataset* TFComuniForm::LottoDataset() const { return lottoDS_ ? lottoDS_->DataSet() : nullptr; }

// Prepares the batch list for the row's item. Allow goes to false at the start and becomes true
// only on the last line, so every early return, including a failed read, keeps the drop-down shut.
void TFComuniForm::PopLottoInit(TObject* Sender, bool& Allow) {
    TEditRepositoryItem* item = Item("PopLotto");
    const TDimensioniPop d = LeggiDimensioniPop(zelvoraIni_, "PopLotto");
    item->PopupWidth = d.W;
    item->PopupHeight = d.H;
    auto* e = dynamic_cast<TDBPopupEdit*>(Sender);
    lottoDS_ = e ? e->DataSource() : nullptr;
    lottoEditor_ = e;
    zel::db::Dataset* ds = LottoDataset();
    Allow = false;
    // A record in browse state, or a row without an item, gets no batch.
    if (!lottoDS_ || !lottoDS_->AutoEdit() || !ds || !ds->Active() || ds->IsEmpty() || ds->FindField("ID_AAA") < 0 ||
        ds->FindField("ID_LOTTO") < 0)
        return;
    const zel::db::Field a = ds->FieldByName("ID_AAA");
    // A null item becomes 0 and is refused by the next line. The value is kept in lottoAAA_ for
    // NuovoLottoClick.
    lottoAAA_ = a.IsNull() ? 0 : a.AsInteger();
    if (lottoAAA_ < 1) return;
    std::vector<TLottoElencato> v;
    try {
        v = LottiDellArticolo(*comuni_.Ambiente().Record.Dati, lottoAAA_);
    } catch (const std::exception& ex) {
        Avvisa(std::string("Impossibile leggere i lotti dell'articolo\n") + ex.what());
        return;
    }
    if (v.empty()) {
        // Nothing to choose from: the new batch straight away.
        NuovoLotto(*ds, lottoAAA_);
        return;
    }
    lottiPop_.EmptyDataSet();
    for (const TLottoElencato& l : v)
        lottiPop_.LoadRow({l.ID_LOTTO, l.LOTTO, l.NSERIE, l.ALTRO, l.DATA ? zel::db::Value(*l.DATA) : zel::db::Value(),
                           l.Q});
    lottiPop_.First();
    const zel::db::Field attuale = ds->FieldByName("ID_LOTTO");
    // The cursor starts on the batch the row already has, so pressing Enter at once confirms it. A
    // row without a batch starts on the first one.
    if (!attuale.IsNull()) lottiPop_.Locate("ID_LOTTO", zel::db::Value(attuale.AsInteger()));
    Allow = true;
}

void TFComuniForm::PopLottoPopup(TObject*) {
    if (gLottiPop->CanFocus()) gLottiPop->SetFocus();
}

void TFComuniForm::PopLottoCloseUp(TObject* Sender) {
    if (auto* e = dynamic_cast<TCustomPopupEdit*>(Sender))
        ScriviDimensioniPop(zelvoraIni_, "PopLotto", {e->PopupWindowWidth(), e->PopupWindowHeight()});
    // The list belongs to one item only, so it is emptied here and PopLottoInit reads it again for
    // the next row.
    lottiPop_.EmptyDataSet();
    lottoEditor_ = nullptr;
}

// Puts the chosen batch into the row and posts it at once. Unlike the memo, the row is not
// reopened for editing afterwards. Enter in the list comes here too.
void TFComuniForm::gLottiPopDblClick() {
    zel::db::Dataset* ds = LottoDataset();
    if (!ds || lottiPop_.IsEmpty()) return;
    const int id = lottiPop_.FieldByName("ID_LOTTO").AsInteger();
    if (ds->State() == zel::db::DataSetState::Browse) ds->Edit();
    ds->FieldByName("ID_LOTTO").SetValue(zel::db::Value(id));
    ds->Post();
    if (lottoEditor_) lottoEditor_->CloseUp();
}

void TFComuniForm::gLottiPopKeyDown(Word& key, TShiftState) {
    // Both keys are consumed by setting them to 0, so Enter and Escape act on the drop-down alone
    // and are not handled again elsewhere.
    if (key == VK_RETURN) {
        key = 0;
        gLottiPopDblClick();
    } else if (key == VK_ESCAPE) {
        key = 0;
        if (lottoEditor_) lottoEditor_->CloseUp();
    }
}

void TFComuniForm::NuovoLottoClick() {
    zel::db::Dataset* ds = LottoDataset();
    // Dataset and item are taken before the drop-down closes, since closing clears the state of
    // the popup. The modal window then opens with no list above it.
    const int aaa = lottoAAA_;
    if (lottoEditor_) lottoEditor_->CloseUp();
    if (ds) NuovoLotto(*ds, aaa);
}

// Opens the new-batch window on a row, from the button or when the item has no batches. The form
// has no owner, so the unique_ptr alone destroys it.
void TFComuniForm::NuovoLotto(zel::db::Dataset& righe, int ID_AAA) {
    std::unique_ptr<TFNewLotto> f(new TFNewLotto(nullptr, comuni_.Ambiente().Record));
    // The row and its item are handed over before NuovoLotto prepares the new batch for them.
    f->tabella = &righe;
    f->ID_AAA = ID_AAA;
    f->NuovoLotto();
    f->ShowModal();
    // The window put the new key into the row; the row is posted here, as its owner.
    if (righe.State() == zel::db::DataSetState::Edit || righe.State() == zel::db::DataSetState::Insert) righe.Post();
}

TFComuniForm* CreaFComuni(TComponent* owner, TModuliCondivisi& moduli, const std::string& zelDir) {
    auto* f = new TFComuniForm(owner, moduli, zelDir);
    istanza = f;
    // These lambdas keep a plain pointer to the form, and the form's destructor removes them. A
    // second form created here replaces both them and the recorded instance.
    moduli.Comuni().PopRicerca = [f](bool crea) {
        if (crea) f->CreaPopRicerca();
        else f->FreePopRicerca();
    };
    moduli.Comuni().EditorNumeri = [f] { f->EditorNumeri(); };
    return f;
}

TFComuniForm* FComuni() { return istanza; }

// Copies a shared picture into a window's own image. A bitmap is assigned directly and other
// formats are loaded again from their encoded bytes; a null or empty source clears the target, so
// no earlier picture remains.
void MostraImmagine(const TImage* condivisa, TImage& img) {
    const TPicture* p = condivisa ? &condivisa->Picture() : nullptr;
    if (!p || p->Empty()) img.Picture().Clear();
    else if (p->Format() == TPictureFormat::Bitmap) img.Picture().Assign(p->Bitmap());
    else img.Picture().LoadFromBytes(p->Encoded());
}

// Shows a customer's credit light and returns its value. The image is cleared first, so a customer
// without a key or a failed read returns 255 with no light left over from the previous customer.
int MostraSemaforoCliente(const TAmbienteRecord& amb, int ID_CLI, TImage& img) {
    img.Picture().Clear();
    if (ID_CLI < 1) return 255;
    int valore = 255;
    try {
        valore = TdbCliente(amb, ID_CLI).FidoValore();
    } catch (const std::exception& e) {
        // The window still shows the customer; the light stays off.
        MessaggioAttenzione(std::string("Impossibile leggere il fido del cliente:\n") + e.what());
        return 255;
    }
    // A program folder without the shared lights shows none; the value stays known.
    TFComuniForm* c = FComuni();
    // A value of 1 picks the yellow picture, while 255 is above 2 and leaves the image cleared. If
    // the picture file was missing, the value is still returned and only the light is absent.
    if (c && valore <= 2) MostraImmagine(valore == 0 ? c->imgVerde : valore == 1 ? c->imgGiallo : c->imgRosso, img);
    return valore;
}

}  // namespace zelvora
